// The receiver's block callback while it owns a slot: idle (an empty ring), and with 16, 64 or 256
// events or a full ring that a generator wrote into the slot since the last block, at 512 samples
// and at 64 samples and 48 kHz. Only the block callback is timed.
#include "platform/ProductFolders.h"
#include "receiver/MelvantaReceiverProcessor.h"
#include "registry/RegistryLayout.h"
#include "registry/SharedRegistry.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
    // A note event takes 9 bytes of the ring; the space lost where a write wraps costs up to two.
    constexpr int fullRingEvents = registry::ringBytes / (registry::recordHeadBytes + 3) - 2;

    void runReceiverBlocks (benchmark::State& state, int numEvents, int blockSize)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        // The registry and the log live in a folder of their own, never the user's.
        const auto root = platform::getPrivateTempFolder().getChildFile ("bench-receiver-data");
        root.deleteRecursively();
        platform::setUserDataRootForTesting (root);
        {
            MelvantaReceiverProcessor receiver (PluginVariant::effect);
            receiver.setRateAndBufferSizeDetails (48000.0, blockSize);
            receiver.prepareToPlay (48000.0, blockSize);
            SharedRegistry generator;

            juce::MidiBuffer events;
            for (int i = 0; i < numEvents; ++i)
                events.addEvent (i % 2 == 0 ? juce::MidiMessage::noteOn (1 + i % 16, 36 + i % 64, (juce::uint8) 100)
                                            : juce::MidiMessage::noteOff (1 + i % 16, 36 + (i - 1) % 64),
                                 (i * blockSize) / juce::jmax (1, numEvents));

            juce::AudioBuffer<float> audio (2, blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize (8192);
            juce::int64 stamp = 0;

            // The first read after a claim drops what the ring held for an earlier owner.
            receiver.processBlock (audio, midi);

            for (auto _ : state)
            {
                if (numEvents > 0)
                    generator.WriteMidi (receiver.getSlot(), events, ++stamp);
                midi.clear();

                const auto start = std::chrono::steady_clock::now();
                receiver.processBlock (audio, midi);
                const auto end = std::chrono::steady_clock::now();

                benchmark::DoNotOptimize (midi.data.begin());
                state.SetIterationTime (std::chrono::duration<double> (end - start).count());
            }

            if (midi.getNumEvents() != numEvents)
                state.SkipWithError ("the receiver did not emit what was written");
            receiver.releaseResources();
        }
        platform::setUserDataRootForTesting ({});
        root.deleteRecursively();
    }
}

static void receiverBlock (benchmark::State& s) { runReceiverBlocks (s, (int) s.range (0), (int) s.range (1)); }

// Arguments: events in the ring, block size.
BENCHMARK (receiverBlock)->UseManualTime()->ArgNames ({ "events", "block" })
    ->ArgsProduct ({ { 0, 16, 64, 256, fullRingEvents }, { 512, 64 } });

BENCHMARK_MAIN();
