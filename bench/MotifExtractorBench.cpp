// Four motif extractor variations of an eight-bar, four-voice phrase: read, search the top voice
// for recurring motifs, arrange, write.
#include "algorithms/MotifExtractorAlgorithm.h"
#include "bench/AlgorithmBenchSupport.h"

namespace
{
    void motifExtractorEightBars (benchmark::State& state)
    {
        MotifExtractorAlgorithm algorithm;
        algorithm_bench::run (state, algorithm, R"({ "arrangement": "Progressive", "numBars": 8 })", 0, false);
    }
}

BENCHMARK (motifExtractorEightBars)->Unit (benchmark::kMicrosecond);
