// A generator and two receivers in one process, played block by block: the generator loops a clip
// under tempo changes, a host loop, loop changes, panics and stops, while each receiver now and
// then misses blocks (its process stopped) and then runs them back to back, as a host catching up
// does. Whatever the receivers emit must end every note soon after the stall that delayed it.
#include "generator/MelvantaAudioProcessor.h"
#include "receiver/MelvantaReceiverProcessor.h"
#include "registry/SharedRegistry.h"
#include "tests/generator/SimulatedHost.h"
#include "tests/support/SettingsFixture.h"

#include <array>
#include <cmath>
#include <map>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int blocksPerSecond = (int) (sampleRate / blockSize);

    /** Two bars of quavers under a dense controller sweep, so that a stall of a second fills the ring. */
    juce::MidiBuffer makeClip()
    {
        juce::MidiBuffer clip;
        const int pitches[] = { 48, 52, 55, 59, 60, 64, 67, 71 };
        for (int i = 0; i < 16; ++i)
        {
            clip.addEvent (juce::MidiMessage::noteOn (2, pitches[i % 8], (juce::uint8) 90), i * 12000);
            clip.addEvent (juce::MidiMessage::noteOff (2, pitches[i % 8]), i * 12000 + 9000);
        }
        for (int i = 0; i < 1600; ++i)
            clip.addEvent (juce::MidiMessage::controllerEvent (2, 1, i % 128), i * 120 + 7);
        return clip;
    }

    /** One receiver as its host runs it, with what its output keeps sounding. */
    struct CatchingUpReceiver
    {
        std::unique_ptr<MelvantaReceiverProcessor> processor = std::make_unique<MelvantaReceiverProcessor> (PluginVariant::effect);
        juce::AudioBuffer<float> audio { 2, blockSize };
        juce::MidiBuffer midi;
        juce::int64 blocksRun = 0, stalledUntil = -1;
        std::map<std::pair<int, int>, juce::int64> soundingSince;
        double longestSeconds = 0.0;

        CatchingUpReceiver()
        {
            processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
            processor->prepareToPlay (sampleRate, blockSize);
            midi.ensureSize (16384);
        }

        /** Runs the blocks it owes up to `generatorBlock`, at most a few per generator block. */
        void follow (juce::int64 generatorBlock)
        {
            for (int i = 0; i < 8 && generatorBlock >= stalledUntil && blocksRun <= generatorBlock; ++i)
                runBlock();
        }

        void runBlock()
        {
            midi.clear();
            processor->processBlock (audio, midi);

            for (const auto event : midi)
            {
                const auto m = event.getMessage();
                const auto at = blocksRun * blockSize + event.samplePosition;
                const auto key = std::make_pair (m.getChannel(), m.getNoteNumber());

                if (m.isNoteOn())
                    soundingSince.emplace (key, at);
                else if (m.isNoteOff())
                    endNote (soundingSince.find (key), at);
                else if (m.isAllNotesOff() || m.isAllSoundOff())
                    for (auto it = soundingSince.begin(); it != soundingSince.end();)
                        it = it->first.first == m.getChannel() ? endNote (it, at) : std::next (it);
            }

            ++blocksRun;
        }

        std::map<std::pair<int, int>, juce::int64>::iterator endNote (std::map<std::pair<int, int>, juce::int64>::iterator it, juce::int64 at)
        {
            if (it == soundingSince.end())
                return it;
            longestSeconds = juce::jmax (longestSeconds, (double) (at - it->second) / sampleRate);
            return soundingSince.erase (it);
        }
    };
}

class ReceiverCatchUpTest : public SettingsFixture
{
};

TEST_F (ReceiverCatchUpTest, receiversThatStallAndCatchUpEndEveryNoteSoonAfterTheStall)
{
    std::array<CatchingUpReceiver, 2> receivers;
    for (auto& r : receivers)
        ASSERT_TRUE (r.processor->isConnected());

    MelvantaAudioProcessor generator (PluginVariant::instrument);
    generator.setAutoRecordOnPlay (false);
    generator.setSyncToDAWEnabled (true);
    SimulatedHost host (generator, sampleRate, blockSize);
    host.head.playing = true;

    const auto clip = makeClip();
    const double tempos[] = { 120.0, 132.0, 87.0, 104.0 };
    const double clipLoops[] = { 4.0, 3.0 };
    int tempoIndex = 0, clipLoopIndex = 0;

    auto restartPlayback = [&] {
        std::vector<ParallelStream> streams;
        for (const auto& r : receivers)
            streams.push_back ({ clip, r.processor->getSlot() });
        generator.startParallelPlayback (streams, 120.0, clipLoops[clipLoopIndex]);
    };
    restartPlayback();

    // Stalls of each receiver in a cycle of 25 s: { receiver, start in the cycle, seconds }.
    struct Stall
    {
        int receiver;
        double at, seconds;
    };
    const Stall stalls[] = { { 0, 3.0, 0.1 }, { 1, 6.0, 0.6 }, { 0, 8.5, 2.0 }, { 1, 18.0, 1.2 } };
    constexpr double longestStallSeconds = 2.0;

    const auto numBlocks = (juce::int64) (600 * blocksPerSecond);
    juce::int64 restartAt = -1;

    for (juce::int64 block = 1; block < numBlocks; ++block)
    {
        const auto every = [block] (double seconds) { return block % (juce::int64) (seconds * blocksPerSecond) == 0; };

        if (every (4))
            host.head.bpm = tempos[(size_t) (++tempoIndex % 4)];

        if (every (7))
        {
            host.head.looping = ! host.head.looping;
            host.head.loopStartPpq = std::floor (host.head.ppq / 4.0) * 4.0;
            host.head.loopEndPpq = host.head.loopStartPpq + 8.0;
            clipLoopIndex = (clipLoopIndex + 1) % 2;
            restartPlayback();
        }

        if (every (11))
        {
            generator.panic();
            restartPlayback();
        }

        if (every (13))
        {
            host.head.playing = false;
            restartAt = block + blocksPerSecond / 2;
        }
        if (block == restartAt)
        {
            host.head.playing = true;
            restartPlayback();
        }

        host.run (blockSize);
        if (host.head.looping && host.head.ppq >= host.head.loopEndPpq)
            host.head.ppq -= host.head.loopEndPpq - host.head.loopStartPpq;

        for (const auto& stall : stalls)
            if ((block - (juce::int64) (stall.at * blocksPerSecond)) % (25 * blocksPerSecond) == 0)
                receivers[(size_t) stall.receiver].stalledUntil = block + (juce::int64) (stall.seconds * blocksPerSecond);

        for (auto& r : receivers)
            r.follow (block);
    }

    // The streams end; their resets reach the receivers.
    generator.stopParallelStreams();
    for (juce::int64 block = numBlocks; block < numBlocks + 4 * blocksPerSecond; ++block)
    {
        host.run (blockSize);
        for (auto& r : receivers)
            r.follow (block);
    }

    for (size_t i = 0; i < receivers.size(); ++i)
    {
        // A clip note lasts a quarter of a second even at the slowest tempo; a stall delays its note-off.
        EXPECT_LE (receivers[i].longestSeconds, longestStallSeconds + 1.0) << "receiver " << i;
        EXPECT_TRUE (receivers[i].soundingSince.empty()) << "receiver " << i << " still sounds "
                                                         << receivers[i].soundingSince.size() << " notes";
    }
}
