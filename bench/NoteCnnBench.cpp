// The note CNN per feature frame, with documents of the real shapes filled with seeded random
// values (the trained weights change the values, not the cost).
#include "tests/transcription/CnnTestDocuments.h"
#include "transcription/ConvolutionKernels.h"
#include "transcription/NoteCnn.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>

namespace
{
    /** Chooses the convolution kernels for one benchmark run, as its "kernels" argument says
        (0: the portable ones only, 1: those chosen for this processor). */
    struct KernelChoice
    {
        explicit KernelChoice (const benchmark::State& state) { ConvolutionKernels::forcePortableForTesting (state.range (0) == 0); }
        ~KernelChoice() { ConvolutionKernels::forcePortableForTesting (false); }
    };

    void noteCnnPerFrame (benchmark::State& state)
    {
        const KernelChoice kernels (state);

        const auto texts = cnntest::makeRandomDocumentTexts (2024);
        auto cnn = std::make_unique<NoteCnn> (NoteCnn::Documents { texts.contour, texts.note, texts.onsetInput, texts.onsetOutput });
        if (! cnn->isAvailable())
        {
            state.SkipWithError (cnn->getLoadError().toRawUTF8());
            return;
        }

        std::vector<std::vector<float>> frames;
        for (int i = 0; i < 16; ++i)
            frames.push_back (cnntest::makeFeatureFrame (7, i));

        std::array<float, 264> contours {};
        std::array<float, 88> notes {}, onsets {};
        size_t next = 0;
        for (auto _ : state)
        {
            cnn->processFrame (frames[next].data(), contours.data(), notes.data(), onsets.data());
            benchmark::DoNotOptimize (onsets.data());
            next = (next + 1) % frames.size();
        }

        // 60 s of audio is 5168 frames at 256 samples per frame and 22050 Hz.
        state.counters["seconds_per_60s_audio"] = benchmark::Counter ((double) state.iterations() / 5168.0,
                                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    template <typename Model>
    void modelPerFrame (benchmark::State& state, const std::vector<cnntest::LayerShape>& layers)
    {
        const KernelChoice kernels (state);
        auto model = std::make_unique<Model>();
        const auto text = cnntest::toText (cnntest::makeDocument (layers, cnntest::randomKernels (5, layers), cnntest::randomBiases (5)));
        if (! model->loadDocumentText (text, false, {}).isLoaded())
        {
            state.SkipWithError ("document not loaded");
            return;
        }

        typename Model::InputFrame input;
        input.setRandom();
        for (auto _ : state)
        {
            model->forward (input);
            benchmark::DoNotOptimize (model->getOutput().data());
        }
    }

    // Each model alone, to see where a frame's time goes.
    void contourModelPerFrame (benchmark::State& state) { modelPerFrame<ContourModel> (state, cnntest::contourLayers); }
    void noteModelPerFrame (benchmark::State& state) { modelPerFrame<NoteModel> (state, cnntest::noteLayers); }
    void onsetInputModelPerFrame (benchmark::State& state) { modelPerFrame<OnsetInputModel> (state, cnntest::onsetInputLayers); }
    void onsetOutputModelPerFrame (benchmark::State& state) { modelPerFrame<OnsetOutputModel> (state, cnntest::onsetOutputLayers); }
}

BENCHMARK (noteCnnPerFrame)->ArgName ("kernels")->Arg (0)->Arg (1);
BENCHMARK (contourModelPerFrame)->ArgName ("kernels")->Arg (0)->Arg (1);
BENCHMARK (noteModelPerFrame)->ArgName ("kernels")->Arg (0)->Arg (1);
BENCHMARK (onsetInputModelPerFrame)->ArgName ("kernels")->Arg (0)->Arg (1);
BENCHMARK (onsetOutputModelPerFrame)->ArgName ("kernels")->Arg (0)->Arg (1);
