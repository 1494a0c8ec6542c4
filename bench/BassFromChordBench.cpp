// Four bass-from-chords variations of an eight-bar, four-voice phrase per pattern: read, detect
// the chords, write the bass line, place, humanise and bend it, write.
#include "algorithms/BassFromChordAlgorithm.h"
#include "bench/AlgorithmBenchSupport.h"

namespace
{
    void bassFromChordEightBars (benchmark::State& state, const char* parametersJson)
    {
        BassFromChordAlgorithm algorithm;
        algorithm_bench::run (state, algorithm, parametersJson, 1, false);
    }
}

BENCHMARK_CAPTURE (bassFromChordEightBars, root, R"({ "pattern": "Root", "density": 100 })")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (bassFromChordEightBars, walking, R"({ "pattern": "Walking" })")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (bassFromChordEightBars, lowest, R"({ "pattern": "Lowest", "density": 100 })")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (bassFromChordEightBars, rolling, R"({ "pattern": "Rolling", "density": 100 })")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (bassFromChordEightBars, velmor, R"({ "pattern": "Velmor Style", "density": 100, "slideDensity": 100 })")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (bassFromChordEightBars, pitchBender, R"({ "pattern": "Pitch Bender", "density": 100 })")->Unit (benchmark::kMicrosecond);
