// One shrink/expand run on an eight-bar, four-voice phrase: read, transform, write.
#include "algorithms/ShrinkExpandAlgorithm.h"
#include "platform/ProductFolders.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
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

    void shrinkExpandEightBars (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        // The algorithm logs; keep that out of the user's own log.
        platform::setUserDataRootForTesting (platform::getPrivateTempFolder().getChildFile ("bench-data"));
        const auto root = platform::getPrivateTempFolder().getChildFile ("bench-shrinkexpand");
        const auto outputFolder = root.getChildFile ("out");
        outputFolder.createDirectory();

        const auto source = root.getChildFile ("eight-bars.mid");
        {
            source.deleteFile();
            juce::FileOutputStream stream (source);
            makeEightBarsFourVoices().writeTo (stream);
        }

        ShrinkExpandAlgorithm algorithm;
        const AlgorithmParams params { juce::JSON::parse (R"({ "expansionFactor": "1.5x" })"), 0 };

        for (auto _ : state)
        {
            std::vector<AlgorithmResult> results;
            algorithm.process (results, source, outputFolder, params, 1);
            benchmark::DoNotOptimize (results.data());

            state.PauseTiming();
            if (results.empty() || ! results.front().success)
                state.SkipWithError ("shrink/expand failed");
            else
                juce::File (results.front().outputPath).deleteFile();
            state.ResumeTiming();
        }

        root.deleteRecursively();
    }
}

BENCHMARK (shrinkExpandEightBars)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
