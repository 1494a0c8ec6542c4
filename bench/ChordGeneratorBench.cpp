// One chord-generator run of four variations on an eight-bar, four-voice phrase: read, harmonise,
// humanise, write. Reported per run and per variation.
#include "algorithms/ChordGeneratorAlgorithm.h"
#include "platform/ProductFolders.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
    constexpr int variationCount = 4;

    /** Eight bars of 4/4 at 480 ticks per quarter note: four voices of eighth notes. */
    juce::MidiFile makeEightBarsFourVoices()
    {
        juce::MidiMessageSequence notes;
        const int voices[] = { 48, 55, 64, 72 };
        for (int eighth = 0; eighth < 8 * 8; ++eighth)
        {
            for (int voice = 0; voice < 4; ++voice)
            {
                const auto pitch = voices[voice] + (eighth * (voice + 1)) % 5;
                const auto start = eighth * 240;
                notes.addEvent (juce::MidiMessage::noteOn (1, pitch, (juce::uint8) 96), start);
                notes.addEvent (juce::MidiMessage::noteOff (1, pitch), start + 200);
            }
        }
        notes.updateMatchedPairs();

        juce::MidiFile file;
        file.setTicksPerQuarterNote (480);
        file.addTrack (notes);
        return file;
    }

    void chordGeneratorEightBars (benchmark::State& state, const char* parameters)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        // The algorithm logs; keep that out of the user's own log.
        platform::setUserDataRootForTesting (platform::getPrivateTempFolder().getChildFile ("bench-data"));
        const auto root = platform::getPrivateTempFolder().getChildFile ("bench-chordgen");
        const auto outputFolder = root.getChildFile ("out");
        outputFolder.createDirectory();

        const auto source = root.getChildFile ("eight-bars.mid");
        {
            source.deleteFile();
            juce::FileOutputStream stream (source);
            makeEightBarsFourVoices().writeTo (stream);
        }

        ChordGeneratorAlgorithm algorithm;
        const AlgorithmParams params { juce::JSON::parse (parameters), 0 };

        for (auto _ : state)
        {
            std::vector<AlgorithmResult> results;
            algorithm.process (results, source, outputFolder, params, variationCount);
            benchmark::DoNotOptimize (results.data());

            state.PauseTiming();
            for (const auto& result : results)
            {
                if (! result.success)
                    state.SkipWithError ("chord generator failed");
                juce::File (result.outputPath).deleteFile();
            }
            if (results.size() != (size_t) variationCount)
                state.SkipWithError ("chord generator gave the wrong number of variations");
            state.ResumeTiming();
        }

        state.counters["perVariationUs"] = benchmark::Counter ((double) state.iterations() * variationCount,
                                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        root.deleteRecursively();
    }
}

BENCHMARK_CAPTURE (chordGeneratorEightBars, followMelody, R"({ "rhythmPattern": "Follow melody", "harmonicVariation": "Full", "complexity": "9ths" })")
    ->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (chordGeneratorEightBars, tranceGate, R"({ "rhythmPattern": "Trance Gate", "harmonicVariation": "Subtle", "complexity": "7ths" })")
    ->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
