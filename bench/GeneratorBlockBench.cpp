// The generator's block callback at 512 samples: idle, recording, playing one generation into a
// receiver's slot, and with five live slots.
#include "generator/MelvantaAudioProcessor.h"
#include "platform/ProductFolders.h"
#include "registry/SharedRegistry.h"

#include <benchmark/benchmark.h>

namespace
{
    constexpr int blockSize = 512;
    constexpr double rate = 48000.0;

    class TransportHead : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (playing);
            info.setBpm (120.0);
            info.setPpqPosition (ppq);
            return info;
        }

        bool playing = false;
        double ppq = 0.0;
    };

    juce::MidiBuffer makeClip (int pitch)
    {
        juce::MidiBuffer midi;
        for (int i = 0; i < 16; ++i)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, pitch + (i % 5), (juce::uint8) 100), i * 6000);
            midi.addEvent (juce::MidiMessage::noteOff (1, pitch + (i % 5)), i * 6000 + 3000);
        }
        return midi;
    }

    enum class Scenario { idle, recording, oneSlot, fiveLiveSlots };

    void runScenario (benchmark::State& state, Scenario scenario)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        platform::setUserDataRootForTesting (platform::getPrivateTempFolder().getChildFile ("bench-data"));

        SharedRegistry receivers;
        for (int i = 0; i < 5; ++i)
            receivers.registerSlot ("Bench " + juce::String (i), "bench-" + juce::String (i), true);

        MelvantaAudioProcessor processor (PluginVariant::effect);
        TransportHead head;
        processor.setPlayHead (&head);
        processor.setAutoRecordOnPlay (scenario == Scenario::recording);
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        head.playing = scenario != Scenario::idle;

        if (scenario == Scenario::oneSlot)
            processor.armGenerationForSlot (makeClip (60), 120.0, 2.0, 0, "bench");

        if (scenario == Scenario::fiveLiveSlots)
        {
            processor.setLiveModeEnabled (true);
            for (int slot = 0; slot < 5; ++slot)
                processor.toggleLiveClip ({ "clip" + juce::String (slot), makeClip (48 + slot * 5), 120.0, 2.0, slot });
        }

        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        int block = 0;

        for (auto _ : state)
        {
            audio.clear();
            midi.clear();
            if (scenario == Scenario::recording && block % 8 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);
            processor.processBlock (audio, midi);
            head.ppq += blockSize / rate * 2.0;
            benchmark::DoNotOptimize (midi.data.getRawDataPointer());

            // Receivers drain their rings, as the receiver plug-ins would.
            if (++block % 4 == 0)
            {
                juce::MidiBuffer drained;
                drained.ensureSize (65536);
                state.PauseTiming();
                for (int slot = 0; slot < 5; ++slot)
                    receivers.ReadMidi (slot, drained);
                state.ResumeTiming();
            }
        }

        processor.setPlayHead (nullptr);
    }
}

static void generatorIdle (benchmark::State& s)          { runScenario (s, Scenario::idle); }
static void generatorRecording (benchmark::State& s)     { runScenario (s, Scenario::recording); }
static void generatorIntoOneSlot (benchmark::State& s)   { runScenario (s, Scenario::oneSlot); }
static void generatorFiveLiveSlots (benchmark::State& s) { runScenario (s, Scenario::fiveLiveSlots); }

BENCHMARK (generatorIdle);
BENCHMARK (generatorRecording);
BENCHMARK (generatorIntoOneSlot);
BENCHMARK (generatorFiveLiveSlots);

BENCHMARK_MAIN();
