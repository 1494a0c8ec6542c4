// Shared by the algorithm benchmarks: the eight-bar, four-voice input and one timed loop that
// calls an algorithm's process directly (the manager's pause after each result would dominate).
#pragma once

#include "algorithms/BaseAlgorithm.h"
#include "platform/ProductFolders.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <array>

namespace algorithm_bench
{
    constexpr int variationsPerRun = 4;

    /** Eight bars of 4/4 at 480 ticks per quarter note: four voices of eighth notes, in one
        track or one track per voice. */
    inline juce::MidiFile makeEightBarsFourVoices (bool trackPerVoice)
    {
        std::array<juce::MidiMessageSequence, 4> voices;
        const int basePitches[] = { 48, 55, 64, 72 };
        for (int eighth = 0; eighth < 8 * 8; ++eighth)
        {
            for (int voice = 0; voice < 4; ++voice)
            {
                const auto pitch = basePitches[voice] + (eighth * (voice + 1)) % 5;
                const auto start = eighth * 240;
                voices[(size_t) voice].addEvent (juce::MidiMessage::noteOn (1, pitch, (juce::uint8) (80 + 8 * voice)), start);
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

    /** Times process with four variations on the input; reports the compute per variation
        (budget: 10 ms) as the counter "perVariation". */
    inline void run (benchmark::State& state, BaseAlgorithm& algorithm, const char* parametersJson, juce::int64 seed,
                     bool trackPerVoice)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        // The algorithm logs; keep that out of the user's own log.
        platform::setUserDataRootForTesting (platform::getPrivateTempFolder().getChildFile ("bench-data"));
        const auto root = platform::getPrivateTempFolder().getChildFile ("bench-" + algorithm.getId());
        const auto outputFolder = root.getChildFile ("out");
        outputFolder.createDirectory();

        const auto source = root.getChildFile ("eight-bars.mid");
        {
            source.deleteFile();
            juce::FileOutputStream stream (source);
            makeEightBarsFourVoices (trackPerVoice).writeTo (stream);
        }

        const AlgorithmParams params { juce::JSON::parse (parametersJson), seed };

        for (auto _ : state)
        {
            std::vector<AlgorithmResult> results;
            algorithm.process (results, source, outputFolder, params, variationsPerRun);
            benchmark::DoNotOptimize (results.data());

            state.PauseTiming();
            if (results.size() != (size_t) variationsPerRun)
                state.SkipWithError ("too few variations");
            for (const auto& result : results)
            {
                if (! result.success)
                    state.SkipWithError (result.errorMessage.toRawUTF8());
                juce::File (result.outputPath).deleteFile();
            }
            state.ResumeTiming();
        }

        state.counters["perVariation"] = benchmark::Counter ((double) state.iterations() * variationsPerRun,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        root.deleteRecursively();
    }
}
