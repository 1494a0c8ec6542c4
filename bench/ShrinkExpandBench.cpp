// One shrink/expand run on an eight-bar, four-voice phrase: read, transform, write.
#include "algorithms/ShrinkExpandAlgorithm.h"
#include "bench/AlgorithmBenchSupport.h"

namespace
{
    void shrinkExpandEightBars (benchmark::State& state)
    {
        ShrinkExpandAlgorithm algorithm;
        algorithm_bench::run (state, algorithm, algorithm_bench::makeEightBarsFourVoices (false, algorithm_bench::Velocities::flat),
                              R"({ "expansionFactor": "1.5x" })", 0, 1);
    }
}

BENCHMARK (shrinkExpandEightBars)->Unit (benchmark::kMicrosecond);
