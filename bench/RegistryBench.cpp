// The MIDI path through a receiver slot: one WriteMidi of a 64-event block on the generator's audio
// thread, one ReadMidi on the receiver's of 16, 64, 256 events and of a full ring.
#include "platform/ProductFolders.h"
#include "registry/RegistryLayout.h"
#include "registry/SharedRegistry.h"

#include <benchmark/benchmark.h>

namespace
{
    constexpr int eventsPerBlock = 64;
    // A note event takes 9 bytes of the ring; the space lost where a write wraps costs up to two.
    constexpr int fullRingEvents = registry::ringBytes / (registry::recordHeadBytes + 3) - 2;

    /** A scratch registry with one receiver, a generator client and a block of events. */
    struct SlotPair
    {
        explicit SlotPair (int numEvents = eventsPerBlock)
        {
            // Keep the bench's registry and log out of the user's folder.
            platform::setUserDataRootForTesting (platform::getPrivateTempFolder().getChildFile ("bench-data"));
            receiver = std::make_unique<SharedRegistry>();
            generator = std::make_unique<SharedRegistry>();
            generator->hardReset ("bench");
            slot = receiver->registerSlot ("Bench", "benc0000benc0000benc0000benc0000", true);

            for (int i = 0; i < numEvents; ++i)
                block.addEvent (juce::MidiMessage::noteOn (1 + i % 16, 36 + i % 64, (juce::uint8) 100), i);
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

static void readMidi (benchmark::State& state)
{
    const auto numEvents = (int) state.range (0);
    SlotPair pair (numEvents);
    for (auto _ : state)
    {
        state.PauseTiming();
        pair.generator->WriteMidi (pair.slot, pair.block, ++pair.stamp);
        pair.out.clear();
        state.ResumeTiming();
        benchmark::DoNotOptimize (pair.receiver->ReadMidi (pair.slot, pair.out));
    }
    if (pair.out.getNumEvents() != numEvents)
        state.SkipWithError ("ReadMidi did not return the block");
    state.SetItemsProcessed (state.iterations() * numEvents);
}

BENCHMARK (writeMidiOf64Events);
BENCHMARK (readMidi)->Arg (16)->Arg (64)->Arg (256)->Arg (fullRingEvents);

BENCHMARK_MAIN();
