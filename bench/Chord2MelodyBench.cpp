// Chord-to-melody runs of four variations on an eight-bar, four-voice phrase, one per mode
// (and Generated once more with phrasing): read, find chords, build the melody, write.
#include "algorithms/Chord2MelodyAlgorithm.h"
#include "bench/AlgorithmBenchSupport.h"

namespace
{
    void chord2MelodyEightBars (benchmark::State& state, const char* parameters)
    {
        Chord2MelodyAlgorithm algorithm;
        algorithm_bench::run (state, algorithm, algorithm_bench::makeEightBarsFourVoices (false, algorithm_bench::Velocities::flat),
                              parameters, 0, algorithm_bench::variationsPerRun, algorithm_bench::Budget::enforce);
    }
}

BENCHMARK_CAPTURE (chord2MelodyEightBars, patterns, R"({ "source": "Patterns" })")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (chord2MelodyEightBars, generated, R"({ "source": "Generated" })")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (chord2MelodyEightBars, generatedNaturalPhrasing, R"({ "source": "Generated", "phrasing": "Natural" })")
    ->Unit (benchmark::kMicrosecond);
