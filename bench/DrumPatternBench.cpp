// Four drum variations over an eight-bar, four-voice phrase: read, pick, thin, write.
#include "algorithms/DrumPatternAlgorithm.h"
#include "platform/ProductFolders.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
    constexpr int variations = 4;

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

    void drumPatternFourVariationsEightBars (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        // The algorithm logs and reads the drum mapping; keep both out of the user's folder.
        platform::setUserDataRootForTesting (platform::getPrivateTempFolder().getChildFile ("bench-data"));
        const auto root = platform::getPrivateTempFolder().getChildFile ("bench-drumpattern");
        const auto outputFolder = root.getChildFile ("out");
        outputFolder.createDirectory();

        const auto source = root.getChildFile ("eight-bars.mid");
        {
            source.deleteFile();
            juce::FileOutputStream stream (source);
            makeEightBarsFourVoices().writeTo (stream);
        }

        DrumPatternAlgorithm algorithm;
        // Thinning on, so every hit draws twice: the costlier path.
        const AlgorithmParams params { juce::JSON::parse (R"({ "genre": "Hip-Hop", "drumDensity": 75 })"), 42 };

        for (auto _ : state)
        {
            std::vector<AlgorithmResult> results;
            algorithm.process (results, source, outputFolder, params, variations);
            benchmark::DoNotOptimize (results.data());

            state.PauseTiming();
            if (results.size() != (size_t) variations)
                state.SkipWithError ("drum pattern gave the wrong number of results");
            for (const auto& result : results)
            {
                if (! result.success)
                    state.SkipWithError ("drum pattern failed");
                juce::File (result.outputPath).deleteFile();
            }
            state.ResumeTiming();
        }

        // Per variation, against the 10 ms budget.
        state.counters["secondsPerVariation"] = benchmark::Counter ((double) state.iterations() * variations,
                                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        root.deleteRecursively();
    }
}

BENCHMARK (drumPatternFourVariationsEightBars)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
