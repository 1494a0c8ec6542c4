// The generator's processor in this test process plays into the slot of the receiver bundle loaded
// in a melvanta-host process; the host reports what the receiver emitted on its own track.
#include "HostProcess.h"
#include "ReceiverHostSupport.h"
#include "RegistryFileSnapshot.h"

#include "generator/MelvantaAudioProcessor.h"
#include "registry/SharedRegistry.h"
#include "tests/generator/SimulatedHost.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

using namespace ReceiverHostSupport;

namespace
{
    struct OutEvent
    {
        juce::int64 sample = 0;
        juce::MidiMessage message;
    };

    std::vector<OutEvent> midiOutOf (const HostOutcome& result)
    {
        std::vector<OutEvent> events;
        if (auto* list = result.json["midiOut"].getArray())
            for (const auto& e : *list)
            {
                juce::MemoryBlock bytes;
                bytes.loadFromHexString (e["bytes"].toString());
                events.push_back ({ (juce::int64) e["sample"], juce::MidiMessage (bytes.getData(), (int) bytes.getSize()) });
            }
        return events;
    }

    /** Runs the processor's blocks at the pace of a 48 kHz device, so the receiver in the other
        process reads them as they come. */
    void runPaced (SimulatedHost& host, int numBlocks)
    {
        const auto blockMs = blockSize * 1000.0 / sampleRate;
        auto next = juce::Time::getMillisecondCounterHiRes();
        for (int i = 0; i < numBlocks; ++i)
        {
            host.run (blockSize);
            next += blockMs;
            const auto wait = next - juce::Time::getMillisecondCounterHiRes();
            if (wait > 0)
                std::this_thread::sleep_for (std::chrono::microseconds ((juce::int64) (wait * 1000.0)));
        }
    }

    /** Notes the receiver still holds at the end of its output. */
    int countHangingNotes (const std::vector<OutEvent>& events)
    {
        std::map<std::pair<int, int>, int> held;
        for (const auto& e : events)
        {
            const auto& m = e.message;
            if (m.isNoteOn())
                ++held[{ m.getChannel(), m.getNoteNumber() }];
            else if (m.isNoteOff())
                held[{ m.getChannel(), m.getNoteNumber() }] = 0;
            else if (m.isAllNotesOff() || m.isAllSoundOff())
                for (auto& [key, count] : held)
                    if (key.first == m.getChannel())
                        count = 0;
        }
        int hanging = 0;
        for (const auto& [key, count] : held)
            hanging += count > 0 ? 1 : 0;
        return hanging;
    }
}

TEST (HostGeneratorToReceiver, anArmedGenerationSoundsOnTheReceiversTrackAndStopsCleanly)
{
    HostScratchFolder scratch;
    const auto file = registryFile (scratch);

    HostProcess receiver (scratch);
    ASSERT_TRUE (receiver.start (receiverRun (9.0)));
    const auto receiverId = waitForRunningReceiver (scratch, 2);
    ASSERT_TRUE (receiverId.isNotEmpty()) << scratch.getLogFile().loadFileAsString();
    const auto slot = RegistryFileSnapshot::read (file).findSlot (receiverId);
    ASSERT_GE (slot, 0);

    const ScopedHostDataRoot root (scratch);
    juce::MidiBuffer clip;
    const int onsets[] = { 0, 4800, 12000 };
    const int pitches[] = { 60, 64, 67 };
    for (int i = 0; i < 3; ++i)
    {
        clip.addEvent (juce::MidiMessage::noteOn (1, pitches[i], (juce::uint8) 100), onsets[i]);
        clip.addEvent (juce::MidiMessage::noteOff (1, pitches[i]), onsets[i] + 20000);   // the last still sounds at the stop
    }

    {
        MelvantaAudioProcessor processor (PluginVariant::instrument);
        processor.setAutoRecordOnPlay (false);
        processor.setSyncToDAWEnabled (true);
        SimulatedHost host (processor, sampleRate, blockSize);
        host.head.playing = true;
        runPaced (host, 4);

        // The host plays; the generation waits for the bar line, where the host then is.
        host.head.ppq = 2.0;
        processor.armGenerationForSlot (clip, 120.0, 2.0, slot, "e2e");
        runPaced (host, 10);
        EXPECT_FALSE (processor.getGenEngine().playing.load());
        host.head.ppq = 4.0;
        runPaced (host, 60);
        ASSERT_TRUE (processor.getGenEngine().playing.load());

        // DAW-Sync: the host's stop stops the generation and resets the slot.
        host.head.playing = false;
        runPaced (host, 20);
        EXPECT_FALSE (processor.getGenEngine().playing.load());

        // Start again, then panic; then once more, then disconnect.
        processor.armGenerationForSlot (clip, 120.0, 2.0, slot, "e2e");
        runPaced (host, 30);
        processor.panic();
        runPaced (host, 20);

        processor.armGenerationForSlot (clip, 120.0, 2.0, slot, "e2e");
        runPaced (host, 30);
        processor.disconnectTargetReceiver();
        runPaced (host, 20);
    }

    const auto result = receiver.finish (60000);
    ASSERT_EQ (result.exitCode, 0) << result.describe();
    const auto out = midiOutOf (result);

    std::vector<OutEvent> noteOns;
    for (const auto& e : out)
        if (e.message.isNoteOn())
            noteOns.push_back (e);

    juce::String described;
    for (const auto& e : out)
        described << e.sample << ":" << e.message.getDescription() << "\n";
    SCOPED_TRACE (described.toStdString());

    // Three passes each started with C4 then E4 (and G4 in the first, long enough for it).
    ASSERT_GE (noteOns.size(), 3u);
    EXPECT_EQ (noteOns[0].message.getNoteNumber(), 60);
    EXPECT_EQ (noteOns[1].message.getNoteNumber(), 64);
    EXPECT_EQ (noteOns[2].message.getNoteNumber(), 67);
    EXPECT_NEAR ((double) (noteOns[1].sample - noteOns[0].sample), 4800.0, 2.0 * blockSize);
    EXPECT_NEAR ((double) (noteOns[2].sample - noteOns[0].sample), 12000.0, 2.0 * blockSize);

    EXPECT_EQ (countHangingNotes (out), 0);
}
