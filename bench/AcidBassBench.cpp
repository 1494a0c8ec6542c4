// Four acid bass variations of an eight-bar, four-voice phrase: read, find the chords, build and
// walk the two-bar phrase, tile it over the track, write.
#include "algorithms/AcidBassAlgorithm.h"
#include "bench/AlgorithmBenchSupport.h"

namespace
{
    void acidBassEightBars (benchmark::State& state, const char* parametersJson)
    {
        AcidBassAlgorithm algorithm;
        algorithm_bench::run (state, algorithm, parametersJson, 1, false);
    }
}

BENCHMARK_CAPTURE (acidBassEightBars, patterns, R"({ "melodySource": "Patterns", "noteDensity": 1 })")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (acidBassEightBars, random, R"({ "melodySource": "Random", "noteDensity": 1 })")->Unit (benchmark::kMicrosecond);
