// The block callbacks of both plug-ins, with no host MIDI and with a played part as host MIDI, at
// 512 samples and 44.1 kHz and at 64 samples and 48 kHz.
#include "bench/BlockBenchSupport.h"
#include "generator/MelvantaAudioProcessor.h"
#include "receiver/MelvantaReceiverProcessor.h"
#include "tests/support/ScratchFolder.h"

#include <benchmark/benchmark.h>

namespace
{
    template <typename Processor>
    void runBlocks (benchmark::State& state, PluginVariant variant, bool withMidi)
    {
        // The processors log and the receiver claims a slot: a product folder of this case's own.
        const ScopedDataRoot dataRoot;
        const auto format = block_bench::formatOf (state);
        {
            Processor processor (variant);
            processor.setRateAndBufferSizeDetails (format.rate, format.blockSize);
            processor.prepareToPlay (format.rate, format.blockSize);

            const auto input = block_bench::cutIntoBlocks (block_bench::makePart (format.rate), format);
            juce::AudioBuffer<float> audio (2, format.blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize (1024);
            size_t next = 0;

            // The host's share of a block: a cleared buffer and this block's events.
            block_bench::runBatches (state, [&] {
                audio.clear();
                midi.clear();
                if (withMidi)
                {
                    midi.addEvents (input[next], 0, -1, 0);
                    next = next + 1 < input.size() ? next + 1 : 0;
                }
                processor.processBlock (audio, midi);
                benchmark::DoNotOptimize (audio.getReadPointer (0));
            });
            processor.releaseResources();
        }
    }
}

static void generatorEffectIdle (benchmark::State& s) { runBlocks<MelvantaAudioProcessor> (s, PluginVariant::effect, false); }
static void generatorEffectWithMidi (benchmark::State& s) { runBlocks<MelvantaAudioProcessor> (s, PluginVariant::effect, true); }
static void receiverEffectIdle (benchmark::State& s) { runBlocks<MelvantaReceiverProcessor> (s, PluginVariant::effect, false); }

BENCHMARK (generatorEffectIdle)->Apply (block_bench::addFormats);
BENCHMARK (generatorEffectWithMidi)->Apply (block_bench::addFormats);
BENCHMARK (receiverEffectIdle)->Apply (block_bench::addFormats);
