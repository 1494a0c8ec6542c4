// The block callbacks of both plug-ins at a typical block size, with and without host MIDI.
#include "generator/MelvantaAudioProcessor.h"
#include "platform/ProductFolders.h"
#include "receiver/MelvantaReceiverProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
    template <typename Processor>
    void runBlocks (benchmark::State& state, PluginVariant variant, bool withMidi)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        // The processors log; keep that out of the user's own log.
        platform::setUserDataRootForTesting (platform::getPrivateTempFolder().getChildFile ("bench-data"));
        Processor processor (variant);
        constexpr int blockSize = 512;
        processor.setRateAndBufferSizeDetails (48000.0, blockSize);
        processor.prepareToPlay (48000.0, blockSize);

        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);

        for (auto _ : state)
        {
            audio.clear();
            midi.clear();
            if (withMidi)
            {
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
                midi.addEvent (juce::MidiMessage::noteOff (1, 60), 256);
            }
            processor.processBlock (audio, midi);
            benchmark::DoNotOptimize (audio.getReadPointer (0));
        }
        processor.releaseResources();
    }
}

static void generatorEffectIdle (benchmark::State& s)      { runBlocks<MelvantaAudioProcessor> (s, PluginVariant::effect, false); }
static void generatorEffectWithMidi (benchmark::State& s)  { runBlocks<MelvantaAudioProcessor> (s, PluginVariant::effect, true); }
static void receiverEffectIdle (benchmark::State& s)       { runBlocks<MelvantaReceiverProcessor> (s, PluginVariant::effect, false); }

BENCHMARK (generatorEffectIdle);
BENCHMARK (generatorEffectWithMidi);
BENCHMARK (receiverEffectIdle);

BENCHMARK_MAIN();
