// Shared by the algorithm benchmarks: the eight-bar, four-voice input, the scratch files around it
// and one timed loop that calls an algorithm's process directly (the manager's pause after each
// result would dominate).
#pragma once

#include "algorithms/BaseAlgorithm.h"
#include "tests/support/ScratchFolder.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <array>
#include <chrono>

namespace algorithm_bench
{
    constexpr int variationsPerRun = 4;
    constexpr double budgetMsPerVariation = 10.0;

    /** The note velocities of the eight-bar input: 80, 88, 96 and 104 from the lowest voice up, or
        96 for all. */
    enum class Velocities
    {
        risingPerVoice,
        flat
    };

    /** Eight bars of 4/4 at 480 ticks per quarter note: four voices of eighth notes, in one
        track or one track per voice. */
    inline juce::MidiFile makeEightBarsFourVoices (bool trackPerVoice, Velocities velocities = Velocities::risingPerVoice)
    {
        std::array<juce::MidiMessageSequence, 4> voices;
        const int basePitches[] = { 48, 55, 64, 72 };
        for (int eighth = 0; eighth < 8 * 8; ++eighth)
        {
            for (int voice = 0; voice < 4; ++voice)
            {
                const auto pitch = basePitches[voice] + (eighth * (voice + 1)) % 5;
                const auto velocity = velocities == Velocities::flat ? 96 : 80 + 8 * voice;
                const auto start = eighth * 240;
                voices[(size_t) voice].addEvent (juce::MidiMessage::noteOn (1, pitch, (juce::uint8) velocity), start);
                voices[(size_t) voice].addEvent (juce::MidiMessage::noteOff (1, pitch), start + 200);
            }
        }

        juce::MidiFile file;
        file.setTicksPerQuarterNote (480);
        if (trackPerVoice)
        {
            for (auto& voice : voices)
            {
                voice.updateMatchedPairs();
                file.addTrack (voice);
            }
        }
        else
        {
            juce::MidiMessageSequence all;
            for (const auto& voice : voices)
                all.addSequence (voice, 0.0);
            all.updateMatchedPairs();
            file.addTrack (all);
        }
        return file;
    }

    /** What a benchmark runs in: JUCE, and a fresh scratch folder under the run's own (the
        algorithms log into the run's product folder, never the user's) holding the input as
        "eight-bars.mid" and an empty output folder in its subfolder folderName. The scratch folder
        goes when this does. */
    struct BenchFiles
    {
        BenchFiles (const juce::String& folderName, const juce::MidiFile& input)
            : root (scratch.get().getChildFile (folderName))
        {
            outputFolder = root.getChildFile ("out");
            outputFolder.createDirectory();

            source = root.getChildFile ("eight-bars.mid");
            juce::FileOutputStream stream (source);
            input.writeTo (stream);
        }

        juce::ScopedJuceInitialiser_GUI juceRuntime;   // first, so that it comes before and outlives the files
        ScratchFolder scratch;
        juce::File root, outputFolder, source;
    };

    /** Whether a compute time over budgetMsPerVariation fails the benchmark or is only reported. */
    enum class Budget
    {
        report,
        enforce
    };

    /** Times process with a number of variations on input; reports the compute per variation
        (budget: 10 ms) as the counter "perVariation". */
    inline void run (benchmark::State& state, BaseAlgorithm& algorithm, const juce::MidiFile& input, const char* parametersJson,
                     juce::int64 seed, int variations = variationsPerRun, Budget budget = Budget::report)
    {
        BenchFiles files ("bench-" + algorithm.getId(), input);
        const AlgorithmParams params { juce::JSON::parse (parametersJson), seed };
        double computeMs = 0.0;

        for (auto _ : state)
        {
            const auto started = std::chrono::steady_clock::now();
            std::vector<AlgorithmResult> results;
            algorithm.process (results, files.source, files.outputFolder, params, variations);
            benchmark::DoNotOptimize (results.data());
            computeMs += std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count();

            state.PauseTiming();
            if (results.size() != (size_t) variations)
                state.SkipWithError ("wrong number of variations");
            for (const auto& result : results)
            {
                if (! result.success)
                    state.SkipWithError (result.errorMessage.toRawUTF8());
                juce::File (result.outputPath).deleteFile();
            }
            state.ResumeTiming();
        }

        state.counters["perVariation"] = benchmark::Counter ((double) state.iterations() * variations,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);

        const auto msPerVariation = computeMs / (double) std::max<benchmark::IterationCount> (1, state.iterations()) / variations;
        if (budget == Budget::enforce && msPerVariation >= budgetMsPerVariation)
            state.SkipWithError ("a variation took 10 ms or more");
    }

    /** run on the eight-bar, four-voice input with four variations. */
    inline void run (benchmark::State& state, BaseAlgorithm& algorithm, const char* parametersJson, juce::int64 seed,
                     bool trackPerVoice)
    {
        run (state, algorithm, makeEightBarsFourVoices (trackPerVoice), parametersJson, seed);
    }
}
