// The receiver's block callback while it owns a slot: idle (an empty ring), and with 16, 64 or 256
// events or a full ring that a generator wrote into the slot since the last block, at 512 samples
// and 44.1 kHz and at 64 samples and 48 kHz. Only the block callback is timed.
#include "bench/BlockBenchSupport.h"
#include "receiver/MelvantaReceiverProcessor.h"
#include "registry/RegistryLayout.h"
#include "registry/SharedRegistry.h"
#include "tests/support/ScratchFolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace
{
    // A note event takes 9 bytes of the ring; the space lost where a write wraps costs up to two.
    constexpr int fullRingEvents = registry::ringBytes / (registry::recordHeadBytes + 3) - 2;

    void runReceiverBlocks (benchmark::State& state)
    {
        const auto numEvents = (int) state.range (0);
        const auto format = block_bench::formatOf (state, 1);
        // The registry and the log live in a folder of this case's own.
        const ScopedDataRoot dataRoot;

        MelvantaReceiverProcessor receiver (PluginVariant::effect);
        receiver.setRateAndBufferSizeDetails (format.rate, format.blockSize);
        receiver.prepareToPlay (format.rate, format.blockSize);
        SharedRegistry generator;

        juce::MidiBuffer events;
        for (int i = 0; i < numEvents; ++i)
            events.addEvent (i % 2 == 0 ? juce::MidiMessage::noteOn (1 + i % 16, 36 + i % 64, (juce::uint8) 100)
                                        : juce::MidiMessage::noteOff (1 + i % 16, 36 + (i - 1) % 64),
                             (i * format.blockSize) / juce::jmax (1, numEvents));

        juce::AudioBuffer<float> audio (2, format.blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (8192);
        juce::int64 stamp = 0;

        // The first read after a claim drops what the ring held for an earlier owner.
        receiver.processBlock (audio, midi);

        if (numEvents == 0)
        {
            block_bench::runBatches (state, [&] {
                midi.clear();
                receiver.processBlock (audio, midi);
                benchmark::DoNotOptimize (midi.data.begin());
            });
        }
        else
        {
            // Every block needs the generator's write before it, so each block is timed on its
            // own: the clock's two readings add about 20 ns to blocks of half a microsecond and
            // more, where pausing the benchmark's timer would add 100.
            double seconds = 0.0;
            for (auto _ : state)
            {
                generator.WriteMidi (receiver.getSlot(), events, ++stamp);
                midi.clear();

                const auto start = std::chrono::steady_clock::now();
                receiver.processBlock (audio, midi);
                const auto end = std::chrono::steady_clock::now();

                benchmark::DoNotOptimize (midi.data.begin());
                const auto blockSeconds = std::chrono::duration<double> (end - start).count();
                state.SetIterationTime (blockSeconds);
                seconds += blockSeconds;
            }
            // The timed part only (the CPU time holds the writes too).
            state.counters["perBlock"] = seconds / (double) std::max<benchmark::IterationCount> (1, state.iterations());
        }

        if (midi.getNumEvents() != numEvents)
            state.SkipWithError ("the receiver did not emit what was written");
        receiver.releaseResources();
    }
}

// Arguments: events in the ring, then the format.
BENCHMARK (runReceiverBlocks)->Name ("receiverBlock")->ArgNames ({ "events", "rate", "block" })->ArgsProduct ({ { 0 }, { 44100 }, { 512 } })->ArgsProduct ({ { 0 }, { 48000 }, { 64 } });
BENCHMARK (runReceiverBlocks)->Name ("receiverBlock")->UseManualTime()->ArgNames ({ "events", "rate", "block" })->ArgsProduct ({ { 16, 64, 256, fullRingEvents }, { 44100 }, { 512 } })->ArgsProduct ({ { 16, 64, 256, fullRingEvents }, { 48000 }, { 64 } });
