// The band arranger on an eight-bar, four-voice phrase: a loop (five member runs) and a song (ten
// sections of eight bars, about forty member runs, five combined files).
#include "algorithms/ArrangerAlgorithm.h"
#include "bench/AlgorithmBenchSupport.h"

namespace
{
    constexpr int tracksPerArrangement = 5;

    void runArrangement (benchmark::State& state, const char* parametersJson, const char* folderName)
    {
        const algorithm_bench::BenchFiles files (folderName, algorithm_bench::makeEightBarsFourVoices (false));
        const AlgorithmParams params { juce::JSON::parse (parametersJson), 1 };
        ArrangerAlgorithm arranger;

        for (auto _ : state)
        {
            std::vector<AlgorithmResult> results;
            arranger.process (results, files.source, files.outputFolder, params, 1);
            benchmark::DoNotOptimize (results.data());

            state.PauseTiming();
            if (results.size() != (size_t) tracksPerArrangement)
                state.SkipWithError ("not five tracks");
            for (const auto& result : results)
                if (! result.success)
                    state.SkipWithError (result.errorMessage.toRawUTF8());
            // The members' own files of a song stay beside the tracks: clear them all.
            for (const auto& file : files.outputFolder.findChildFiles (juce::File::findFiles, false))
                file.deleteFile();
            state.ResumeTiming();
        }

        state.counters["perTrack"] = benchmark::Counter ((double) state.iterations() * tracksPerArrangement,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void arrangerLoopEightBars (benchmark::State& state)
    {
        runArrangement (state, R"({ "inputType": "Melody", "genre": "House", "numBars": 8 })", "bench-arranger-loop");
    }

    void arrangerSongEightBars (benchmark::State& state)
    {
        runArrangement (state, R"({ "inputType": "Melody", "structure": "Song", "numBars": 8 })", "bench-arranger-song");
    }
}

BENCHMARK (arrangerLoopEightBars)->Unit (benchmark::kMillisecond);
BENCHMARK (arrangerSongEightBars)->Unit (benchmark::kMillisecond);
