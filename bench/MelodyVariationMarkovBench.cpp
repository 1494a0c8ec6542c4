// Four Markov melody variations of an eight-bar, four-voice phrase: read, learn the chain, walk
// it, thin, write. Once with the voices in one track, once one voice per track.
#include "algorithms/MelodyVariationMarkovAlgorithm.h"
#include "bench/AlgorithmBenchSupport.h"

namespace
{
    void melodyVariationMarkovEightBars (benchmark::State& state)
    {
        MelodyVariationMarkovAlgorithm algorithm;
        algorithm_bench::run (state, algorithm, R"({ "variation": 60, "tonality": "In Key", "density": 70 })", 1,
                              state.range (0) != 0);
    }
}

BENCHMARK (melodyVariationMarkovEightBars)->Arg (0)->Arg (1)->ArgNames ({ "trackPerVoice" })->Unit (benchmark::kMicrosecond);
