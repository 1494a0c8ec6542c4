// One chord and melody shuffle run of four variations on an eight-bar, four-voice file (drums,
// bass, chords and melody on their own tracks): read, cut, reorder and write each variation.
#include "algorithms/ChordMelodyShuffleAlgorithm.h"
#include "bench/AlgorithmBenchSupport.h"

namespace
{
    constexpr int ppq = 480;

    void addNote (juce::MidiMessageSequence& track, int channel, int pitch, int startTick, int lengthTicks)
    {
        track.addEvent (juce::MidiMessage::noteOn (channel, pitch, (juce::uint8) 96), startTick);
        track.addEvent (juce::MidiMessage::noteOff (channel, pitch), startTick + lengthTicks);
    }

    /** Eight bars of 4/4: a drum groove on channel 10, eighth-note bass, a three-note chord per
        half bar and a sixteenth-note melody, each voice on its own track. */
    juce::MidiFile makeEightBarsBand()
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
        ChordMelodyShuffleAlgorithm algorithm;
        algorithm_bench::run (state, algorithm, makeEightBarsBand(), parametersJson, 0, algorithm_bench::variationsPerRun,
                              algorithm_bench::Budget::enforce);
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
