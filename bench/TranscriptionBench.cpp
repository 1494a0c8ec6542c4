// The transcription pipeline with the models embedded in the plug-in: the note CNN per feature
// frame, each stage on 60 s of audio, and the whole transcription of 60 s of 44.1 kHz audio on
// one thread (resampling, features, CNN, note events), which a user waits for after an import.
// The note CNN and the whole transcription run twice: "kernels:0" with the portable convolutions
// only, "kernels:1" with the ones chosen for this processor (AVX2 and FMA where it has them).
#include "tests/transcription/TestAudio.h"
#include "transcription/AudioTranscriber.h"
#include "transcription/ConvolutionKernels.h"
#include "transcription/FeatureExtractor.h"
#include "transcription/ModelResources.h"
#include "transcription/NoteCnn.h"
#include "transcription/StreamingResampler.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>

namespace
{
    constexpr double sourceRate = 44100.0;
    constexpr double audioSeconds = 60.0;

    /** Chooses the convolution kernels for one benchmark run, as its "kernels" argument says. */
    struct KernelChoice
    {
        explicit KernelChoice (const benchmark::State& state) { ConvolutionKernels::forcePortableForTesting (state.range (0) == 0); }
        ~KernelChoice() { ConvolutionKernels::forcePortableForTesting (false); }
    };

    const std::vector<float>& sourceAudio()
    {
        static const auto audio = testaudio::melody (sourceRate, audioSeconds);
        return audio;
    }

    const std::vector<float>& pipelineAudio()
    {
        static const auto audio = testaudio::melody (22050.0, audioSeconds);
        return audio;
    }

    void noteCnnPerFrame (benchmark::State& state)
    {
        const KernelChoice kernels (state);
        auto cnn = std::make_unique<NoteCnn> (ModelResources::noteCnnDocuments());
        if (! cnn->isAvailable())
        {
            state.SkipWithError (cnn->getLoadError().toRawUTF8());
            return;
        }

        FeatureExtractor extractor;
        std::int64_t numFrames = 0;
        const auto* features = extractor.extract (pipelineAudio().data(), pipelineAudio().size(), &numFrames);

        std::array<float, 264> contours {};
        std::array<float, 88> notes {}, onsets {};
        std::int64_t frame = 0;
        for (auto _ : state)
        {
            cnn->processFrame (features + frame * NoteCnn::inputSize, contours.data(), notes.data(), onsets.data());
            benchmark::DoNotOptimize (onsets.data());
            frame = (frame + 1) % numFrames;
        }

        // 60 s of audio is 5168 frames at 256 samples per frame and 22050 Hz.
        state.counters["seconds_per_60s_audio"] = benchmark::Counter ((double) state.iterations() / 5168.0,
                                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void resampling60s (benchmark::State& state)
    {
        const auto& audio = sourceAudio();
        StreamingResampler resampler;
        std::vector<float> output (audio.size() / 2 + 100);
        for (auto _ : state)
        {
            resampler.prepare (sourceRate, (int) audio.size(), 22050.0);
            benchmark::DoNotOptimize (resampler.process (audio.data(), output.data(), (int) audio.size()));
        }
    }

    void featureModel60s (benchmark::State& state)
    {
        FeatureExtractor extractor;
        std::int64_t numFrames = 0;
        for (auto _ : state)
            benchmark::DoNotOptimize (extractor.extract (pipelineAudio().data(), pipelineAudio().size(), &numFrames));
        state.counters["frames"] = (double) numFrames;
    }

    void reconvert60s (benchmark::State& state)
    {
        AudioTranscriber transcriber;
        transcriber.transcribe (sourceAudio().data(), (int) sourceAudio().size(), sourceRate);
        int notes = 0;
        for (auto _ : state)
            notes = transcriber.reconvert (0.7f, 0.5f, 80.0f).noteCount;
        state.counters["notes"] = notes;
    }

    void transcription60sEndToEnd (benchmark::State& state)
    {
        const KernelChoice kernels (state);
        AudioTranscriber transcriber;
        int notes = 0;
        for (auto _ : state)
            notes = transcriber.transcribe (sourceAudio().data(), (int) sourceAudio().size(), sourceRate).noteCount;
        state.counters["notes"] = notes;
    }

    void transcriberConstruction (benchmark::State& state)
    {
        for (auto _ : state)
        {
            auto transcriber = std::make_unique<AudioTranscriber>();
            benchmark::DoNotOptimize (transcriber.get());
        }
    }
}

BENCHMARK (noteCnnPerFrame)->ArgName ("kernels")->Arg (0)->Arg (1);
BENCHMARK (resampling60s)->Unit (benchmark::kMillisecond);
BENCHMARK (featureModel60s)->Unit (benchmark::kMillisecond);
BENCHMARK (reconvert60s)->Unit (benchmark::kMillisecond);
BENCHMARK (transcription60sEndToEnd)->ArgName ("kernels")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (transcriberConstruction)->Unit (benchmark::kMillisecond);
