// The MIDI path through a receiver slot: one WriteMidi of a 64-event block on the generator's audio
// thread, one ReadMidi on the receiver's of 16, 64, 256 events and of a full ring.
#include "registry/RegistryLayout.h"
#include "registry/SharedRegistry.h"
#include "tests/support/ScratchFolder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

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

namespace
{
    /** Times one call on its own with the steady clock, whose two readings cost about 20 ns,
        where pausing the benchmark's timer around the work between calls would cost 100. */
    template <typename Call>
    void timeCall (benchmark::State& state, Call&& call)
    {
        const auto start = std::chrono::steady_clock::now();
        call();
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }
}

static void writeMidiOf64Events (benchmark::State& state)
{
    const ScopedDataRoot dataRoot;
    SlotPair pair;
    for (auto _ : state)
    {
        timeCall (state, [&] { benchmark::DoNotOptimize (pair.generator->WriteMidi (pair.slot, pair.block, ++pair.stamp)); });
        pair.drain();
    }
}

static void readMidi (benchmark::State& state)
{
    const ScopedDataRoot dataRoot;
    const auto numEvents = (int) state.range (0);
    SlotPair pair (numEvents);
    for (auto _ : state)
    {
        pair.generator->WriteMidi (pair.slot, pair.block, ++pair.stamp);
        pair.out.clear();
        timeCall (state, [&] { benchmark::DoNotOptimize (pair.receiver->ReadMidi (pair.slot, pair.out)); });
    }
    if (pair.out.getNumEvents() != numEvents)
        state.SkipWithError ("ReadMidi did not return the block");
}

BENCHMARK (writeMidiOf64Events)->UseManualTime();
BENCHMARK (readMidi)->UseManualTime()->Arg (16)->Arg (64)->Arg (256)->Arg (fullRingEvents);
