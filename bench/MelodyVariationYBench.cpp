// Four melody variation Y variations of an eight-bar, four-voice phrase: read, analyse, vary,
// write. Once with the voices in one track (chord strategies), once one voice per track (melodic).
#include "algorithms/MelodyVariationYAlgorithm.h"
#include "bench/AlgorithmBenchSupport.h"

namespace
{
    void melodyVariationYEightBars (benchmark::State& state)
    {
        MelodyVariationYAlgorithm algorithm;
        const auto input = algorithm_bench::makeEightBarsFourVoices (state.range (0) != 0, algorithm_bench::Velocities::flat);
        algorithm_bench::run (state, algorithm, input, R"({ "intensity": 60, "rhythm": "Free" })", 0);
    }
}

BENCHMARK (melodyVariationYEightBars)->Arg (0)->Arg (1)->ArgNames ({ "trackPerVoice" })->Unit (benchmark::kMicrosecond);
