// The MIDI path through a receiver slot: one WriteMidi of a 64-event block on the generator's audio
// thread, one ReadMidi of 64 events on the receiver's.
#include "platform/ProductFolders.h"
#include "registry/SharedRegistry.h"

#include <benchmark/benchmark.h>

namespace
{
    constexpr int eventsPerBlock = 64;

    /** A scratch registry with one receiver, a generator client and a block of 64 events. */
    struct SlotPair
    {
        SlotPair()
        {
            // Keep the bench's registry and log out of the user's folder.
            platform::setUserDataRootForTesting (platform::getPrivateTempFolder().getChildFile ("bench-data"));
            receiver = std::make_unique<SharedRegistry>();
            generator = std::make_unique<SharedRegistry>();
            generator->hardReset ("bench");
            slot = receiver->registerSlot ("Bench", "benc0000benc0000benc0000benc0000", true);

            for (int i = 0; i < eventsPerBlock; ++i)
                block.addEvent (juce::MidiMessage::noteOn (1 + i % 16, 36 + i, (juce::uint8) 100), i * 8);
            out.ensureSize (16 * 1024);
            drain();
        }

        ~SlotPair()
        {
            receiver->unregisterSlot (slot, "");
        }

        void drain()
        {
            out.clear();
            receiver->ReadMidi (slot, out);
        }

        std::unique_ptr<SharedRegistry> receiver, generator;
        int slot = -1;
        juce::MidiBuffer block, out;
        juce::int64 stamp = 0;
    };
}

static void writeMidiOf64Events (benchmark::State& state)
{
    SlotPair pair;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (pair.generator->WriteMidi (pair.slot, pair.block, ++pair.stamp));
        state.PauseTiming();
        pair.drain();
        state.ResumeTiming();
    }
    state.SetItemsProcessed (state.iterations() * eventsPerBlock);
}

static void readMidiOf64Events (benchmark::State& state)
{
    SlotPair pair;
    for (auto _ : state)
    {
        state.PauseTiming();
        pair.generator->WriteMidi (pair.slot, pair.block, ++pair.stamp);
        pair.out.clear();
        state.ResumeTiming();
        benchmark::DoNotOptimize (pair.receiver->ReadMidi (pair.slot, pair.out));
    }
    if (pair.out.getNumEvents() != eventsPerBlock)
        state.SkipWithError ("ReadMidi did not return the block");
    state.SetItemsProcessed (state.iterations() * eventsPerBlock);
}

BENCHMARK (writeMidiOf64Events);
BENCHMARK (readMidiOf64Events);

BENCHMARK_MAIN();
