// Chord-to-melody runs of four variations on an eight-bar, four-voice phrase, one per mode
// (and Generated once more with phrasing): read, find chords, build the melody, write.
#include "algorithms/Chord2MelodyAlgorithm.h"
#include "platform/ProductFolders.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <chrono>

namespace
{
    constexpr int variationsPerRun = 4;
    constexpr double budgetMsPerVariation = 10.0;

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

    void chord2MelodyEightBars (benchmark::State& state, const char* parameters)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        // The algorithm logs; keep that out of the user's own log.
        platform::setUserDataRootForTesting (platform::getPrivateTempFolder().getChildFile ("bench-data"));
        const auto root = platform::getPrivateTempFolder().getChildFile ("bench-chord2melody");
        const auto outputFolder = root.getChildFile ("out");
        outputFolder.createDirectory();

        const auto source = root.getChildFile ("eight-bars.mid");
        {
            source.deleteFile();
            juce::FileOutputStream stream (source);
            makeEightBarsFourVoices().writeTo (stream);
        }

        Chord2MelodyAlgorithm algorithm;
        const AlgorithmParams params { juce::JSON::parse (parameters), 0 };
        double totalMs = 0.0;

        for (auto _ : state)
        {
            const auto started = std::chrono::steady_clock::now();
            std::vector<AlgorithmResult> results;
            algorithm.process (results, source, outputFolder, params, variationsPerRun);
            benchmark::DoNotOptimize (results.data());
            const auto elapsedMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count();
            totalMs += elapsedMs;

            state.PauseTiming();
            const auto allSucceeded = results.size() == (size_t) variationsPerRun
                                      && std::all_of (results.begin(), results.end(), [] (const AlgorithmResult& r) { return r.success; });
            for (const auto& result : results)
                juce::File (result.outputPath).deleteFile();
            if (! allSucceeded)
                state.SkipWithError ("chord to melody failed");
            state.ResumeTiming();
        }

        const auto msPerVariation = totalMs / (double) std::max<juce::int64> (1, state.iterations()) / variationsPerRun;
        state.counters["msPerVariation"] = msPerVariation;
        if (msPerVariation >= budgetMsPerVariation)
            state.SkipWithError ("a variation took 10 ms or more");

        root.deleteRecursively();
    }
}

BENCHMARK_CAPTURE (chord2MelodyEightBars, patterns, R"({ "source": "Patterns" })")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (chord2MelodyEightBars, generated, R"({ "source": "Generated" })")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (chord2MelodyEightBars, generatedNaturalPhrasing, R"({ "source": "Generated", "phrasing": "Natural" })")
    ->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
