// Four riff generator variations of an eight-bar, four-voice phrase: read, find chord tones,
// lay out the riff, write.
#include "algorithms/RiffGeneratorAlgorithm.h"
#include "bench/AlgorithmBenchSupport.h"

namespace
{
    void riffGeneratorEightBars (benchmark::State& state)
    {
        RiffGeneratorAlgorithm algorithm;
        algorithm_bench::run (state, algorithm, R"({ "numBars": 8 })", 1, false);
    }
}

BENCHMARK (riffGeneratorEightBars)->Unit (benchmark::kMicrosecond);
