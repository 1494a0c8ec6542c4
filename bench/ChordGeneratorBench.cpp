// One chord-generator run of four variations on an eight-bar, four-voice phrase: read, harmonise,
// humanise, write. Reported per run and per variation.
#include "algorithms/ChordGeneratorAlgorithm.h"
#include "bench/AlgorithmBenchSupport.h"

namespace
{
    void chordGeneratorEightBars (benchmark::State& state, const char* parameters)
    {
        ChordGeneratorAlgorithm algorithm;
        algorithm_bench::run (state, algorithm, algorithm_bench::makeEightBarsFourVoices (false, algorithm_bench::Velocities::flat),
                              parameters, 0);
    }
}

BENCHMARK_CAPTURE (chordGeneratorEightBars, followMelody, R"({ "rhythmPattern": "Follow melody", "harmonicVariation": "Full", "complexity": "9ths" })")
    ->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (chordGeneratorEightBars, tranceGate, R"({ "rhythmPattern": "Trance Gate", "harmonicVariation": "Subtle", "complexity": "7ths" })")
    ->Unit (benchmark::kMicrosecond);
