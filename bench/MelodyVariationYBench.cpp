// Four melody variation Y variations of an eight-bar, four-voice phrase: read, analyse, vary,
// write. Once with the voices in one track (chord strategies), once one voice per track (melodic).
#include "algorithms/MelodyVariationYAlgorithm.h"
#include "platform/ProductFolders.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <array>

namespace
{
    constexpr int variationsPerRun = 4;

    /** Eight bars of 4/4 at 480 ticks per quarter note: four voices of eighth notes. */
    juce::MidiFile makeEightBarsFourVoices (bool trackPerVoice)
    {
        std::array<juce::MidiMessageSequence, 4> voices;
        const int basePitches[] = { 48, 55, 64, 72 };
        for (int eighth = 0; eighth < 8 * 8; ++eighth)
        {
            for (int voice = 0; voice < 4; ++voice)
            {
                const auto pitch = basePitches[voice] + (eighth * (voice + 1)) % 5;
                const auto start = eighth * 240;
                voices[(size_t) voice].addEvent (juce::MidiMessage::noteOn (1, pitch, (juce::uint8) 96), start);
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

    void melodyVariationYEightBars (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        // The algorithm logs; keep that out of the user's own log.
        platform::setUserDataRootForTesting (platform::getPrivateTempFolder().getChildFile ("bench-data"));
        const auto root = platform::getPrivateTempFolder().getChildFile ("bench-melodyvariationy");
        const auto outputFolder = root.getChildFile ("out");
        outputFolder.createDirectory();

        const auto source = root.getChildFile ("eight-bars.mid");
        {
            source.deleteFile();
            juce::FileOutputStream stream (source);
            makeEightBarsFourVoices (state.range (0) != 0).writeTo (stream);
        }

        MelodyVariationYAlgorithm algorithm;
        const AlgorithmParams params { juce::JSON::parse (R"({ "intensity": 60, "rhythm": "Free" })"), 0 };

        for (auto _ : state)
        {
            std::vector<AlgorithmResult> results;
            algorithm.process (results, source, outputFolder, params, variationsPerRun);
            benchmark::DoNotOptimize (results.data());

            state.PauseTiming();
            if (results.size() != (size_t) variationsPerRun)
                state.SkipWithError ("melody variation Y made too few variations");
            for (const auto& result : results)
            {
                if (! result.success)
                    state.SkipWithError ("melody variation Y failed");
                juce::File (result.outputPath).deleteFile();
            }
            state.ResumeTiming();
        }

        // Compute per variation; the budget is 10 ms.
        state.counters["perVariation"] = benchmark::Counter ((double) state.iterations() * variationsPerRun,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        root.deleteRecursively();
    }
}

BENCHMARK (melodyVariationYEightBars)->Arg (0)->Arg (1)->ArgNames ({ "trackPerVoice" })->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
