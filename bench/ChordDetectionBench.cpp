// One chord detection over an eight-bar, four-voice phrase: what the input analysis and the
// chord-following algorithms pay per run.
#include "theory/ChordDetector.h"

#include <benchmark/benchmark.h>

namespace
{
    // I-vi-IV-V twice, bass plus three upper voices struck on every beat, held a little short of
    // the next beat, with the small timing and velocity spread of a played take.
    std::vector<MidiNote> eightBarsFourVoices()
    {
        const int voicings[4][4] = { { 36, 52, 55, 60 }, { 45, 52, 57, 60 }, { 41, 53, 57, 60 }, { 43, 50, 55, 59 } };
        std::vector<MidiNote> notes;
        for (int bar = 0; bar < 8; ++bar)
            for (int beat = 0; beat < 4; ++beat)
                for (int voice = 0; voice < 4; ++voice)
                {
                    const int spread = ((bar * 7 + beat * 3 + voice * 5) % 9) - 4;
                    const int start = bar * 1920 + beat * 480 + spread * 2;
                    notes.push_back ({ voicings[bar % 4][voice], std::max (0, start), 400, 70 + spread * 3, 0 });
                }
        return notes;
    }
}

static void chordDetectionEightBarsFourVoices (benchmark::State& state)
{
    const auto notes = eightBarsFourVoices();

    for (auto _ : state)
    {
        auto segments = detectChordSegments (notes, 480, 8 * 1920);
        benchmark::DoNotOptimize (segments.data());
    }
    state.counters["notes"] = (double) notes.size();
}

BENCHMARK (chordDetectionEightBarsFourVoices);
