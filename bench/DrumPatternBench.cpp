// Four drum variations over an eight-bar, four-voice phrase: read, pick, thin, write.
#include "algorithms/DrumPatternAlgorithm.h"
#include "bench/AlgorithmBenchSupport.h"

namespace
{
    void drumPatternFourVariationsEightBars (benchmark::State& state)
    {
        // The algorithm also reads the drum mapping: the bench's own data root keeps it out of the user's folder.
        DrumPatternAlgorithm algorithm;
        // Thinning on, so every hit draws twice: the costlier path.
        algorithm_bench::run (state, algorithm, algorithm_bench::makeEightBarsFourVoices (false, algorithm_bench::Velocities::flat),
                              R"({ "genre": "Hip-Hop", "drumDensity": 75 })", 42);
    }
}

BENCHMARK (drumPatternFourVariationsEightBars)->Unit (benchmark::kMicrosecond);
