// One chord and melody shuffle run of four variations on an eight-bar, four-voice file (drums,
// bass, chords and melody on their own tracks): read, cut, reorder and write each variation.
#include "algorithms/ChordMelodyShuffleAlgorithm.h"
#include "platform/ProductFolders.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
    constexpr int ppq = 480;
    constexpr int variations = 4;
    constexpr double budgetMsPerVariation = 10.0;

    void addNote (juce::MidiMessageSequence& track, int channel, int pitch, int startTick, int lengthTicks)
    {
        track.addEvent (juce::MidiMessage::noteOn (channel, pitch, (juce::uint8) 96), startTick);
        track.addEvent (juce::MidiMessage::noteOff (channel, pitch), startTick + lengthTicks);
    }

    /** Eight bars of 4/4: a drum groove on channel 10, eighth-note bass, a three-note chord per
        half bar and a sixteenth-note melody, each voice on its own track. */
    juce::MidiFile makeEightBarsFourVoices()
    {
        juce::MidiMessageSequence drums, bass, chords, melody;
        for (int sixteenth = 0; sixteenth < 8 * 16; ++sixteenth)
        {
            const auto start = sixteenth * ppq / 4;
            const auto barIndex = sixteenth / 16;
            addNote (drums, 10, sixteenth % 8 == 4 ? 38 : (sixteenth % 4 == 0 ? 36 : 42), start, ppq / 8);
            if (sixteenth % 2 == 0)
                addNote (bass, 1, 36 + (barIndex * 5) % 12 + (sixteenth % 4 == 2 ? 7 : 0), start, ppq / 2 - 20);
            if (sixteenth % 8 == 0)
                for (auto interval : { 0, 4, 7 })
                    addNote (chords, 2, 60 + (barIndex * 5) % 12 + interval, start, 2 * ppq - 30);
            addNote (melody, 3, 72 + (sixteenth * 7) % 12, start, ppq / 4 - 10);
        }

        juce::MidiFile file;
        file.setTicksPerQuarterNote (ppq);
        for (auto* track : { &drums, &bass, &chords, &melody })
        {
            track->updateMatchedPairs();
            file.addTrack (*track);
        }
        return file;
    }

    void chordMelodyShuffleEightBars (benchmark::State& state, const char* parametersJson)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        // The algorithm logs; keep that out of the user's own log.
        platform::setUserDataRootForTesting (platform::getPrivateTempFolder().getChildFile ("bench-data"));
        const auto root = platform::getPrivateTempFolder().getChildFile ("bench-chordmelodyshuffle");
        const auto outputFolder = root.getChildFile ("out");
        outputFolder.createDirectory();

        const auto source = root.getChildFile ("eight-bars.mid");
        {
            source.deleteFile();
            juce::FileOutputStream stream (source);
            makeEightBarsFourVoices().writeTo (stream);
        }

        ChordMelodyShuffleAlgorithm algorithm;
        const AlgorithmParams params { juce::JSON::parse (parametersJson), 0 };
        double computeMs = 0.0;

        for (auto _ : state)
        {
            const auto started = juce::Time::getMillisecondCounterHiRes();
            std::vector<AlgorithmResult> results;
            algorithm.process (results, source, outputFolder, params, variations);
            benchmark::DoNotOptimize (results.data());
            computeMs += juce::Time::getMillisecondCounterHiRes() - started;

            state.PauseTiming();
            if ((int) results.size() != variations)
                state.SkipWithError ("wrong number of variations");
            for (const auto& result : results)
            {
                if (! result.success)
                    state.SkipWithError ("chord and melody shuffle failed");
                juce::File (result.outputPath).deleteFile();
            }
            state.ResumeTiming();
        }

        const auto msPerVariation = computeMs / (double) std::max<benchmark::IterationCount> (1, state.iterations()) / variations;
        state.counters["ms_per_variation"] = msPerVariation;
        if (msPerVariation >= budgetMsPerVariation)
            state.SkipWithError ("over the 10 ms budget per variation");

        root.deleteRecursively();
    }
}

BENCHMARK_CAPTURE (chordMelodyShuffleEightBars, automatic, R"({})")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (chordMelodyShuffleEightBars, bars, R"({ "mode": "Bars", "keepEnd": "false" })")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (chordMelodyShuffleEightBars, precomputedChords,
                   R"({ "chordTempo": 120, "precomputedChords": [
                        { "root": 0, "type": "major", "startTime": 0, "endTime": 4 },
                        { "root": 5, "type": "major", "startTime": 4, "endTime": 8 },
                        { "root": 10, "type": "major", "startTime": 8, "endTime": 12 },
                        { "root": 3, "type": "major", "startTime": 12, "endTime": 16 } ] })")
    ->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
