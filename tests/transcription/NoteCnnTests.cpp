/*
 * Drives a whole NoteCnn, frame by frame, with generated weight documents. The contour, note and
 * onset results become ready after different numbers of calls, and delay lines hold the earlier
 * ones back so that the three rows of one call belong to the same frame. The tests measure that
 * delay with an impulse, look at the rows before the lines are filled, and check that reset clears
 * all the state. The rest covers processFrame's freedom from allocations and the behaviour when a
 * document cannot be loaded.
 */
#include "tests/support/AllocationCounter.h"
#include "tests/support/SettingsFixture.h"
#include "tests/transcription/CnnTestDocuments.h"
#include "transcription/NoteCnn.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <set>

namespace
{
    // The result only points into the texts, so they have to stay alive while it is in use.
    NoteCnn::Documents viewOf (const cnntest::DocumentTexts& texts)
    {
        return { texts.contour, texts.note, texts.onsetInput, texts.onsetOutput };
    }

    struct Rows
    {
        std::array<float, 264> contours;
        std::array<float, 88> notes;
        std::array<float, 88> onsets;
    };

    Rows process (NoteCnn& cnn, const std::vector<float>& frame)
    {
        Rows rows;
        // −1 stands for "not written": a row that processFrame leaves alone cannot pass for a zero
        // row.
        rows.contours.fill (-1.0f);
        rows.notes.fill (-1.0f);
        rows.onsets.fill (-1.0f);
        EXPECT_TRUE (cnn.processFrame (frame.data(), rows.contours.data(), rows.notes.data(), rows.onsets.data()));
        return rows;
    }

    // Compares exactly, since both objects run the same weights through the same arithmetic and
    // differ only where the impulse arrives.
    template <size_t N>
    std::set<int> differingIndices (const std::array<float, N>& a, const std::array<float, N>& b)
    {
        std::set<int> indices;
        for (size_t i = 0; i < N; ++i)
            if (a[i] != b[i])
                indices.insert ((int) i);
        return indices;
    }

    // Every layer passes channel 0 of the feature it is centred on through its centre tap, so a
    // single value shows up in each output exactly as late as the delay lines make it.
    cnntest::DocumentTexts makeImpulseDocuments (const cnntest::WeightPosition& onsetOutputWeight)
    {
        using cnntest::makeDocument;
        using cnntest::singleWeights;
        using cnntest::toText;
        const auto noBias = cnntest::zeroBiases();

        // A centre tap delays by half the kernel's reach: 1 + 2 calls in the contour layers, 3 + 3
        // in the note layers and 1 in the onset output, 10 in all. The onset input layer delays by
        // 2, so its features must wait 7 more calls to meet the note values after 9. Its output
        // channel 31 becomes channel 32 of the onset output's input, behind the note values in
        // channel 0.
        return { toText (makeDocument (cnntest::contourLayers, singleWeights ({ { 0, { 1, 19, 0, 0 } }, { 1, { 2, 2, 0, 0 } } }), noBias)),
                 toText (makeDocument (cnntest::noteLayers, singleWeights ({ { 0, { 3, 3, 0, 0 } }, { 1, { 3, 1, 0, 0 } } }), noBias)),
                 toText (makeDocument (cnntest::onsetInputLayers, singleWeights ({ { 0, { 2, 2, 0, 31 } } }), noBias)),
                 toText (makeDocument (cnntest::onsetOutputLayers, singleWeights ({ { 0, onsetOutputWeight } }), noBias)) };
    }
}

TEST (NoteCnn, processFrameReturnsAllThreeRowsOfTheFrameTenCallsBack)
{
    ASSERT_EQ (NoteCnn::getLookaheadFrames(), 10);

    struct Case
    {
        const char* path;
        cnntest::WeightPosition onsetOutputWeight;
    };

    // The onset output sees the impulse either through the note values (concat channel 0) or
    // through onset feature 31 of the onset input model (concat channel 32).
    for (const auto& c : { Case { "onsets from the note values", { 1, 1, 0, 0 } }, Case { "onsets from the onset features", { 1, 1, 32, 0 } } })
    {
        SCOPED_TRACE (c.path);
        const auto texts = makeImpulseDocuments (c.onsetOutputWeight);
        auto withImpulse = std::make_unique<NoteCnn> (viewOf (texts));
        auto silent = std::make_unique<NoteCnn> (viewOf (texts));
        ASSERT_TRUE (withImpulse->isAvailable()) << withImpulse->getLoadError();

        // Late enough that the delay lines are full before the impulse enters.
        constexpr int impulseCall = 12;
        constexpr int bin = 40;
        constexpr int feature = 3 * bin + 1;   // the centre of note bin 40

        const std::vector<float> zeros (2112, 0.0f);
        auto impulse = zeros;
        // A frame holds 8 channels for each feature, so this is channel 0 of feature 121, at index
        // 968.
        impulse[(size_t) feature * 8] = 1.0f;

        std::set<int> contourCalls, noteCalls, onsetCalls;
        // Calls 0 to 31: the impulse is due at call 22, and the nine calls after it must show no
        // echo.
        for (int call = 0; call < impulseCall + 2 * NoteCnn::getLookaheadFrames(); ++call)
        {
            const auto heard = process (*withImpulse, call == impulseCall ? impulse : zeros);
            // The resting outputs need not be zero and change while the delay lines fill, so the
            // impulse is found by comparison with a twin that hears silence.
            const auto quiet = process (*silent, zeros);

            const auto contours = differingIndices (heard.contours, quiet.contours);
            const auto notes = differingIndices (heard.notes, quiet.notes);
            const auto onsets = differingIndices (heard.onsets, quiet.onsets);
            if (! contours.empty())
            {
                contourCalls.insert (call);
                // Exactly one feature may react; a wrong padding would move the impulse to a
                // neighbour.
                EXPECT_EQ (contours, std::set<int> { feature });
            }
            if (! notes.empty())
            {
                noteCalls.insert (call);
                EXPECT_EQ (notes, std::set<int> { bin });
            }
            if (! onsets.empty())
            {
                onsetCalls.insert (call);
                EXPECT_EQ (onsets, std::set<int> { bin });
            }
        }

        // Comparing whole sets rules out an early or repeated response as well as a missing one.
        const std::set<int> tenCallsLater { impulseCall + NoteCnn::getLookaheadFrames() };
        EXPECT_EQ (contourCalls, tenCallsLater);
        EXPECT_EQ (noteCalls, tenCallsLater);
        EXPECT_EQ (onsetCalls, tenCallsLater);
    }
}

TEST (NoteCnn, processFrameGivesZeroRowsUntilItsDelayLinesHaveBeenWritten)
{
    const auto texts = cnntest::makeRandomDocumentTexts (21);
    auto cnn = std::make_unique<NoteCnn> (viewOf (texts));
    ASSERT_TRUE (cnn->isAvailable()) << cnn->getLoadError();

    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE (run == 0 ? "after construction" : "after a reset");
        for (int call = 0; call < 9; ++call)
        {
            const auto rows = process (*cnn, cnntest::makeFeatureFrame (22, call));
            const auto contoursZero = std::all_of (rows.contours.begin(), rows.contours.end(), [] (float v) { return v == 0.0f; });
            const auto notesZero = std::all_of (rows.notes.begin(), rows.notes.end(), [] (float v) { return v == 0.0f; });
            // Contours are ready after 3 calls and wait 7 more to reach the common delay of 10, so
            // calls 0 to 6 read unwritten slots of their line.
            EXPECT_EQ (contoursZero, call < 7) << "call " << call;
            // Notes are ready after 9 calls and wait only 1, so just call 0 gives zeros.
            EXPECT_EQ (notesZero, call < 1) << "call " << call;
            // Onsets complete the delay of 10 themselves and pass through no line, so they are
            // above zero from the first call.
            EXPECT_GT (*std::min_element (rows.onsets.begin(), rows.onsets.end()), 0.0f) << "call " << call;
        }
        // Prepares the second run, which has to show the same zero rows although the lines have
        // been written meanwhile.
        cnn->reset();
    }
}

TEST (NoteCnn, resetMakesTwoObjectsAgreeWhateverEitherProcessedBefore)
{
    const auto texts = cnntest::makeRandomDocumentTexts (31);
    auto fresh = std::make_unique<NoteCnn> (viewOf (texts));
    auto used = std::make_unique<NoteCnn> (viewOf (texts));

    // An odd number of frames, so that no ring index is back at 0 by chance.
    for (int call = 0; call < 13; ++call)
        process (*used, cnntest::makeFeatureFrame (32, call));
    used->reset();

    // 20 calls go past the ten-call delay, so frames left over in any line would have come out by
    // then.
    for (int call = 0; call < 20; ++call)
    {
        const auto frame = cnntest::makeFeatureFrame (33, call);
        const auto expected = process (*fresh, frame);
        const auto actual = process (*used, frame);
        // Exact equality is fair here, as both objects do the same sums in the same order.
        ASSERT_EQ (actual.contours, expected.contours) << "call " << call;
        ASSERT_EQ (actual.notes, expected.notes) << "call " << call;
        ASSERT_EQ (actual.onsets, expected.onsets) << "call " << call;
    }
}

TEST (NoteCnn, processFrameAllocatesNothing)
{
    const auto texts = cnntest::makeRandomDocumentTexts (41);
    auto cnn = std::make_unique<NoteCnn> (viewOf (texts));
    ASSERT_TRUE (cnn->isAvailable());

    // Made before counting starts, because building the vector allocates.
    const auto frame = cnntest::makeFeatureFrame (42, 0);
    std::array<float, 264> contours {};
    std::array<float, 88> notes {}, onsets {};
    // One call outside the count, so that anything set up at first use is not charged to the calls
    // below.
    cnn->processFrame (frame.data(), contours.data(), notes.data(), onsets.data());

    ScopedAllocationCounter allocations;
#ifdef EIGEN_RUNTIME_NO_MALLOC
    // Eigen's own heap goes around operator new: have it refuse instead (Debug builds).
    Eigen::internal::set_is_malloc_allowed (false);
#endif
    for (int call = 0; call < 30; ++call)
        cnn->processFrame (frame.data(), contours.data(), notes.data(), onsets.data());
    // reset and the first call after it are held to the same rule.
    cnn->reset();
    cnn->processFrame (frame.data(), contours.data(), notes.data(), onsets.data());
#ifdef EIGEN_RUNTIME_NO_MALLOC
    // The flag is global to Eigen, so it has to be restored or later allocations in this program
    // would trip its assertion.
    Eigen::internal::set_is_malloc_allowed (true);
#endif
    EXPECT_EQ (allocations.getCount(), 0);
}

// The fixture provides the log that the test below reads to see how a load failure is reported.
class NoteCnnLoading : public SettingsFixture
{
};

TEST_F (NoteCnnLoading, constructorLeavesTheNoteCnnUnavailableWhenADocumentFailsAndNeverThrows)
{
    start();

    struct Case
    {
        const char* what;
        // Damages the texts in place; what it leaves alone stays valid, so the expected error can
        // be tied to one model.
        std::function<void (cnntest::DocumentTexts&)> spoil;
        const char* error;
    };

    // Parses the text, lets the change edit it and writes it back, so the result is still valid
    // JSON with its keys in the original order.
    const auto rewrite = [] (std::string& text, const std::function<void (nlohmann::ordered_json&)>& change) {
        auto document = nlohmann::ordered_json::parse (text);
        change (document);
        text = cnntest::toText (document);
    };

    // The errors are beginnings only, as the JSON library adds its own details to a syntax error.
    // With all four texts empty, the contour model is the one named.
    const Case cases[] = {
        { "missing key", [&] (cnntest::DocumentTexts& t) { rewrite (t.note, [] (auto& d) { d["layers"][0].erase ("strides"); }); },
          "note model: document layer 0: missing key \"strides\"" },
        { "short bias", [&] (cnntest::DocumentTexts& t) { rewrite (t.onsetOutput, [] (auto& d) { d["layers"][0]["weights"][1].clear(); }); },
          "onset output model: document layer 0: the bias holds 0 numbers, expected 1" },
        { "does not fit", [&] (cnntest::DocumentTexts& t) { rewrite (t.contour, [] (auto& d) { d["layers"][1]["strides"] = 3; }); },
          "contour model: document layer 1: Wrong stride! Expected: 1 (the document gives 3)" },
        { "syntax", [] (cnntest::DocumentTexts& t) { t.onsetInput.resize (100); },
          "onset input model: document: [json.exception.parse_error" },
        { "no documents", [] (cnntest::DocumentTexts& t) { t = {}; },
          "contour model: document: [json.exception.parse_error" },
    };

    const auto good = cnntest::makeRandomDocumentTexts (51);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Removes the previous case's log, so the line looked for below must come from this one.
        logFile().deleteFile();
        // Each case spoils its own copy; the good texts are needed again for the next case and at
        // the end.
        auto texts = good;
        c.spoil (texts);

        std::unique_ptr<NoteCnn> cnn;
        EXPECT_NO_THROW (cnn = std::make_unique<NoteCnn> (viewOf (texts)));
        // If the constructor did throw, the pointer is still null and must not be used below.
        ASSERT_NE (cnn, nullptr);
        EXPECT_FALSE (cnn->isAvailable());
        EXPECT_TRUE (cnn->getLoadError().startsWith (c.error)) << cnn->getLoadError();
        EXPECT_TRUE (readLog().contains ("NoteCnn: document not loaded, transcription unavailable: " + juce::String (c.error))) << readLog();

        std::array<float, 264> contours;
        std::array<float, 88> notes, onsets;
        // 7 would remain wherever processFrame writes nothing, so the zeros below prove that it
        // clears all three rows even when it returns false.
        contours.fill (7.0f);
        notes.fill (7.0f);
        onsets.fill (7.0f);
        const auto frame = cnntest::makeFeatureFrame (52, 0);
        EXPECT_FALSE (cnn->processFrame (frame.data(), contours.data(), notes.data(), onsets.data()));
        EXPECT_EQ (*std::max_element (contours.begin(), contours.end()), 0.0f);
        EXPECT_EQ (*std::max_element (notes.begin(), notes.end()), 0.0f);
        EXPECT_EQ (*std::max_element (onsets.begin(), onsets.end()), 0.0f);
    }

    // The undamaged texts do load, so the failures above come from the changes and not from the
    // generated documents.
    auto loaded = std::make_unique<NoteCnn> (viewOf (good));
    EXPECT_TRUE (loaded->isAvailable());
    EXPECT_TRUE (loaded->getLoadError().isEmpty());
}
