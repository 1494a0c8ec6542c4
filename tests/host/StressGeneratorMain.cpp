// A generator host process for the routing stress run: the generator's processor, driven block by
// block at the pace of a 48 kHz device, plays a looped clip into every receiver the registry
// lists, sends numbered preview notes to them, and changes the tempo, the host loop, the clip's
// loop, the transport and panics as it goes. Its counters live in a mapped file, so that what it
// wrote is still readable after it was killed. One thread: it is the message and audio thread.
//
// melvanta_host_stress_generator --seconds S --counters FILE [--id-base N]

#include "StressCounters.h"

#include "generator/MelvantaAudioProcessor.h"
#include "registry/SharedRegistry.h"
#include "tests/generator/SimulatedHost.h"

#include <juce_events/juce_events.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <thread>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int blocksPerSecond = (int) (sampleRate / blockSize);

    /** Two bars of quavers on channel 2, so that they never meet the previews on channel 1, under
        a controller sweep dense enough (400 a second) that a stall of two seconds fills the ring. */
    juce::MidiBuffer makeClip()
    {
        juce::MidiBuffer clip;
        const int pitches[] = { 48, 52, 55, 59, 60, 64, 67, 71 };
        for (int i = 0; i < 16; ++i)
        {
            const auto start = i * 12000;
            clip.addEvent (juce::MidiMessage::noteOn (2, pitches[i % 8], (juce::uint8) 90), start);
            clip.addEvent (juce::MidiMessage::noteOff (2, pitches[i % 8]), start + 9000);
        }
        for (int i = 0; i < 1600; ++i)
            clip.addEvent (juce::MidiMessage::controllerEvent (2, 1, i % 128), i * 120 + 7);
        return clip;
    }

    struct Arguments
    {
        double seconds = 30.0;
        juce::File counters;
        int idBase = 0;
    };

    bool parse (int argc, char** argv, Arguments& args)
    {
        for (int i = 1; i + 1 < argc; i += 2)
        {
            const juce::String name (argv[i]), value (argv[i + 1]);
            if (name == "--seconds")
                args.seconds = value.getDoubleValue();
            else if (name == "--counters")
                args.counters = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            else if (name == "--id-base")
                args.idBase = value.getIntValue();
            else
                return false;
        }
        return args.seconds > 0.0 && args.counters != juce::File();
    }
}

int main (int argc, char** argv)
{
    Arguments args;
    if (! parse (argc, argv, args))
    {
        std::fprintf (stderr, "usage: melvanta_host_stress_generator --seconds S --counters FILE [--id-base N]\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;

    StressCounterFile counterFile (args.counters, true);
    auto* counters = counterFile.get();
    if (counters == nullptr)
    {
        std::fprintf (stderr, "cannot map %s\n", args.counters.getFullPathName().toRawUTF8());
        return 1;
    }

    MelvantaAudioProcessor processor (PluginVariant::instrument);
    processor.setAutoRecordOnPlay (false);
    processor.setSyncToDAWEnabled (true);
    auto& registry = processor.getRegistry();

    SimulatedHost host (processor, sampleRate, blockSize);
    host.head.playing = true;

    const auto clip = makeClip();
    const double tempos[] = { 120.0, 132.0, 87.0, 104.0 };
    const double clipLoops[] = { 4.0, 3.0 };
    int tempoIndex = 0, clipLoopIndex = 0;

    std::array<bool, SharedRegistry::numSlots> playingTo {};
    std::array<juce::int64, SharedRegistry::numSlots> nextId {};
    nextId.fill (args.idBase);

    auto restartPlayback = [&] {
        std::vector<ParallelStream> streams;
        for (int slot = 0; slot < SharedRegistry::numSlots; ++slot)
            if (playingTo[(size_t) slot])
                streams.push_back ({ clip, slot });
        processor.startParallelPlayback (streams, 120.0, clipLoops[clipLoopIndex]);
    };

    const auto numBlocks = (juce::int64) (args.seconds * blocksPerSecond);
    const auto blockMs = blockSize * 1000.0 / sampleRate;
    auto next = juce::Time::getMillisecondCounterHiRes();
    juce::int64 stoppedUntil = -1;

    for (juce::int64 block = 0; block < numBlocks; ++block)
    {
        // What the generator's window does twice a second: clear dead receivers, follow the list.
        if (block % (blocksPerSecond / 2) == 0)
        {
            registry.cleanupGhostSlots();
            std::array<bool, SharedRegistry::numSlots> live {};
            for (const auto& receiver : registry.getReceivers())
                live[(size_t) receiver.slotIndex] = true;
            if (live != playingTo)
            {
                playingTo = live;
                restartPlayback();
            }
        }

        if (block > 0 && block % (4 * blocksPerSecond) == 0)
            host.head.bpm = tempos[(size_t) (++tempoIndex % 4)];

        if (block > 0 && block % (7 * blocksPerSecond) == 0)
        {
            // The host loop comes and goes; the clip's loop changes length.
            host.head.looping = ! host.head.looping;
            host.head.loopStartPpq = std::floor (host.head.ppq / 4.0) * 4.0;
            host.head.loopEndPpq = host.head.loopStartPpq + 8.0;
            clipLoopIndex = (clipLoopIndex + 1) % 2;
            restartPlayback();
        }

        if (block > 0 && block % (11 * blocksPerSecond) == 0)
        {
            processor.panic();
            restartPlayback();
        }

        if (block > 0 && block % (13 * blocksPerSecond) == 0)
        {
            host.head.playing = false;
            stoppedUntil = block + blocksPerSecond / 2;
        }
        if (block == stoppedUntil)
        {
            host.head.playing = true;
            restartPlayback();
        }

        // A numbered preview to each receiver, staggered: pitch and velocity carry the number.
        for (int slot = 0; slot < SharedRegistry::numSlots; ++slot)
        {
            if (! playingTo[(size_t) slot] || (block + slot) % 6 != 0)
                continue;
            const auto id = nextId[(size_t) slot]++;
            processor.previewNote (StressIds::pitchOf (id), (juce::uint8) StressIds::velocityOf (id), slot);
        }

        host.run (blockSize);
        if (host.head.looping && host.head.ppq >= host.head.loopEndPpq)
            host.head.ppq -= host.head.loopEndPpq - host.head.loopStartPpq;

        for (int slot = 0; slot < SharedRegistry::numSlots; ++slot)
        {
            const auto c = registry.getEventCounts (slot);
            counters->store (slot, c.written, c.dropped, c.unsent);
        }
        counters->blocks.store (block + 1);

        next += blockMs;
        const auto wait = next - juce::Time::getMillisecondCounterHiRes();
        if (wait > 0)
            std::this_thread::sleep_for (std::chrono::microseconds ((juce::int64) (wait * 1000.0)));
    }

    // Stop as a musician would: the streams end, their resets and note-offs go out.
    processor.stopParallelStreams();
    for (int i = 0; i < blocksPerSecond; ++i)
    {
        host.run (blockSize);
        std::this_thread::sleep_for (std::chrono::microseconds ((juce::int64) (blockMs * 1000.0)));
    }

    for (int slot = 0; slot < SharedRegistry::numSlots; ++slot)
    {
        const auto c = registry.getEventCounts (slot);
        counters->store (slot, c.written, c.dropped, c.unsent);
    }
    counters->finished.store (1);
    return 0;
}
