/*
 * Runs the same input once with the convolution kernels chosen for this processor and once with
 * the portable ones, and compares the results. The choice is state shared by the whole process, so
 * the run with the chosen kernels comes first and the portable one sits in a scope of its own. One
 * test compares the rows of a NoteCnn within a tolerance; the other demands identical notes from a
 * complete transcription.
 */
#include "tests/transcription/CnnTestDocuments.h"
#include "tests/transcription/TestAudio.h"
#include "tests/transcription/TranscriptionTestSupport.h"
#include "transcription/AudioTranscriber.h"
#include "transcription/ConvolutionKernels.h"
#include "transcription/ModelResources.h"
#include "transcription/NoteCnn.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

namespace
{
    /** Runs a test body with the portable kernels only, then puts the choice back. */
    struct PortableOnly
    {
        // The destructor sets false whatever was in force before, so these objects must not be
        // nested: the end of the inner one would also lift the outer one's choice.
        PortableOnly() { ConvolutionKernels::forcePortableForTesting (true); }
        ~PortableOnly() { ConvolutionKernels::forcePortableForTesting (false); }
    };

    struct Rows
    {
        // Three contour features for each of the 88 notes.
        std::array<float, 264> contours {};
        std::array<float, 88> notes {}, onsets {};
    };

    std::vector<Rows> runFrames (const NoteCnn::Documents& documents, const std::vector<std::vector<float>>& frames)
    {
        // A new object starts with empty delay lines, so two calls with the same frames differ in
        // nothing but the kernels in force.
        auto cnn = std::make_unique<NoteCnn> (documents);
        EXPECT_TRUE (cnn->isAvailable()) << cnn->getLoadError();
        std::vector<Rows> rows (frames.size());
        for (size_t i = 0; i < frames.size(); ++i)
            cnn->processFrame (frames[i].data(), rows[i].contours.data(), rows[i].notes.data(), rows[i].onsets.data());
        return rows;
    }

    template <size_t N>
    float largestDifference (const std::array<float, N>& a, const std::array<float, N>& b)
    {
        float largest = 0.0f;
        for (size_t i = 0; i < N; ++i)
            largest = std::max (largest, std::abs (a[i] - b[i]));
        return largest;
    }
}

// The wide kernels change only the order of the sums, so every row agrees with the portable
// kernels' to rounding: on random weights (every layer of every model, all outputs in use) and
// on the trained ones.
TEST (ConvolutionKernels, processorKernelsGiveThePortableRowsWithinRounding)
{
    if (! ConvolutionKernels::hasAvx2AndFma())
        GTEST_SKIP() << "this processor has no AVX2 and FMA: only the portable kernels can run";
    // Without this, a processor with AVX2 but no wide kernel would compare the portable kernels
    // with themselves and pass.
    ASSERT_NE (ConvolutionKernels::getBlockedConvolution(), nullptr);

    // The documents are views into these texts, which therefore have to outlive them.
    const auto randomTexts = cnntest::makeRandomDocumentTexts (2024);
    const NoteCnn::Documents random { randomTexts.contour, randomTexts.note, randomTexts.onsetInput, randomTexts.onsetOutput };
    const struct
    {
        const char* name;
        NoteCnn::Documents documents;
    } cases[] {
        { "random weights", random },
        { "trained weights", ModelResources::noteCnnDocuments() },
    };

    // The rows lag ten calls behind the frames, so 40 frames leave 30 calls whose rows belong to a
    // real frame.
    std::vector<std::vector<float>> frames;
    for (int i = 0; i < 40; ++i)
        frames.push_back (cnntest::makeFeatureFrame (11, i));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Has to run before PortableOnly exists, or it would use the portable kernels too.
        const auto wide = runFrames (c.documents, frames);
        std::vector<Rows> portable;
        {
            const PortableOnly only;
            // Shows that the switch took effect; otherwise both runs could use the same kernels
            // and agree trivially.
            EXPECT_EQ (ConvolutionKernels::getBlockedConvolution(), nullptr);
            EXPECT_EQ (ConvolutionKernels::getChannelMajorConvolution(), nullptr);
            portable = runFrames (c.documents, frames);
        }

        float contours = 0.0f, notes = 0.0f, onsets = 0.0f;
        bool anyNonZero = false;
        for (size_t i = 0; i < frames.size(); ++i)
        {
            contours = std::max (contours, largestDifference (wide[i].contours, portable[i].contours));
            notes = std::max (notes, largestDifference (wide[i].notes, portable[i].notes));
            onsets = std::max (onsets, largestDifference (wide[i].onsets, portable[i].onsets));
            // Two runs that both give zeros would also agree, so some contour has to rise well
            // above the tolerance used below.
            for (auto v : wide[i].contours)
                anyNonZero = anyNonZero || v > 1.0e-3f;
        }

        EXPECT_TRUE (anyNonZero) << "the frames never reached the outputs";
        EXPECT_LT (contours, 2.0e-5f);
        EXPECT_LT (notes, 2.0e-5f);
        EXPECT_LT (onsets, 2.0e-5f);
    }
}

TEST (ConvolutionKernels, aTranscriptionGivesTheSameNotesOnEitherKernels)
{
    const auto audio = testaudio::melody (44100.0, 6.0);

    // The transcriber is built inside the lambda, so both its construction and its run happen
    // under the kernels in force at the call.
    const auto transcribe = [] (const std::vector<float>& samples) {
        AudioTranscriber transcriber (ModelResources::featuresModelOrt(), ModelResources::noteCnnDocuments());
        return transcriber.transcribe (samples.data(), (int) samples.size(), 44100.0);
    };

    const auto chosen = transcribe (audio);
    TranscriptionResult portable;
    {
        const PortableOnly only;
        portable = transcribe (audio);
    }

    // Guards the equalities below against two empty results.
    EXPECT_GT (chosen.noteCount, 10);
    EXPECT_EQ (chosen.noteCount, portable.noteCount);
    // Compared exactly: the rounding differences between the kernels must not add, drop or move an
    // event.
    EXPECT_EQ (transcriptiontest::eventsOf (chosen.midi), transcriptiontest::eventsOf (portable.midi));
}
