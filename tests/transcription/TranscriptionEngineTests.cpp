/*
 * Checks the engine that runs audio through the feature model, the note CNN and the note builder.
 * Its posteriorgrams are compared with referenceRows, which drives a separate extractor and CNN
 * frame by frame, with the padding written out. Other tests check how sensitivities become
 * thresholds, that earlier audio leaves no trace, that empty audio runs no model, and that
 * unusable models are refused. The helper run resets the engine, then sets the parameters, then
 * transcribes, so each run starts from the same state.
 */
#include "tests/transcription/TestAudio.h"
#include "tests/transcription/TranscriptionTestSupport.h"
#include "transcription/FeatureExtractor.h"
#include "transcription/TranscriptionEngine.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace
{
    using Posteriorgram = TranscriptionEngine::Posteriorgram;

    // Uses the same feature model and note documents as referenceRows, without which the rows of
    // the two could not be compared.
    std::unique_ptr<TranscriptionEngine> makeEngine()
    {
        return std::make_unique<TranscriptionEngine> (ModelResources::featuresModelOrt(), transcriptiontest::randomDocuments());
    }

    struct Rows
    {
        Posteriorgram contours, notes, onsets;
    };

    // The rows as the definition reads: the CNN sees ten zero frames, the feature frames, ten
    // zero frames, and answers each call with the frame ten calls back, so feature frame t comes
    // out of call t + 20.
    Rows referenceRows (const std::vector<float>& audio)
    {
        FeatureExtractor extractor (ModelResources::featuresModelOrt());
        std::int64_t numFrames = 0;
        const auto* data = extractor.extract (audio.data(), audio.size(), &numFrames);
        // The features are copied into one flat array, frame after frame, NoteCnn::inputSize
        // values each.
        const std::vector<float> features (data, data + numFrames * NoteCnn::inputSize);

        auto cnn = std::make_unique<NoteCnn> (transcriptiontest::randomDocuments());
        const std::vector<float> zeros (NoteCnn::inputSize, 0.0f);
        std::vector<float> contour (264), note (88), onset (88);
        Rows rows;
        // With 3 feature frames there are 23 calls: calls 0 to 9 see zeros, 10 to 12 the frames,
        // 13 to 22 zeros again.
        for (std::int64_t call = 0; call < numFrames + 20; ++call)
        {
            const auto inputFrame = call - 10;
            const auto* input = inputFrame >= 0 && inputFrame < numFrames ? features.data() + inputFrame * NoteCnn::inputSize : zeros.data();
            cnn->processFrame (input, contour.data(), note.data(), onset.data());
            // The first 20 answers belong to no feature frame. Dropping them leaves exactly
            // numFrames rows, in the example those of calls 20 to 22.
            if (call >= 20)
            {
                rows.contours.push_back (contour);
                rows.notes.push_back (note);
                rows.onsets.push_back (onset);
            }
        }
        return rows;
    }

    void run (TranscriptionEngine& engine, const std::vector<float>& audio)
    {
        engine.reset();
        engine.setParameters (0.7f, 0.5f, 80.0f);
        engine.transcribeToNotes (audio.data(), (int) audio.size());
    }
}

TEST (TranscriptionEngine, makeConversionParamsTurnsSensitivitiesIntoThresholds)
{
    // Each threshold is 1 minus its sensitivity: the note sensitivity sets the frame threshold and
    // the split sensitivity the onset threshold. The length is rounded to the nearest frame: 80 ms
    // is 6.89 frames and gives 7, 5 ms is 0.43 and gives 0.
    struct Case
    {
        float noteSensitivity, splitSensitivity, minNoteLengthMs;
        float onsetThreshold, frameThreshold;
        int minNoteLengthFrames;
    };

    // A frame is 256 / 22050 s, about 11.61 ms.
    const Case cases[] {
        { 0.7f, 0.5f, 80.0f, 0.5f, 0.3f, 7 },
        { 0.7f, 0.5f, 10.0f, 0.5f, 0.3f, 1 },
        { 0.2f, 0.9f, 5.0f, 1.0f - 0.9f, 0.8f, 0 },
        { 0.5f, 0.5f, 100.0f, 0.5f, 0.5f, 9 },
        { 0.95f, 0.05f, 1000.0f, 0.95f, 1.0f - 0.95f, 86 },
    };

    for (const auto& c : cases)
    {
        const auto params = TranscriptionEngine::makeConversionParams (c.noteSensitivity, c.splitSensitivity, c.minNoteLengthMs);
        EXPECT_FLOAT_EQ (params.onsetThreshold, c.onsetThreshold) << c.splitSensitivity;
        EXPECT_FLOAT_EQ (params.frameThreshold, c.frameThreshold) << c.noteSensitivity;
        EXPECT_EQ (params.minNoteLengthFrames, c.minNoteLengthFrames) << c.minNoteLengthMs << " ms";
        // The tolerance is the same for all sensitivities and lengths.
        EXPECT_EQ (params.energyToleranceFrames, 11);
    }

    // setParameters must lead to the same values as the static conversion in the first case.
    auto engine = makeEngine();
    engine->setParameters (0.7f, 0.5f, 80.0f);
    EXPECT_EQ (engine->getParams().minNoteLengthFrames, 7);
    EXPECT_FLOAT_EQ (engine->getParams().frameThreshold, 0.3f);
}

TEST (TranscriptionEngine, transcribeToNotesGivesTheCnnRowsOfEveryFeatureFrame)
{
    struct Case
    {
        int samples;
        bool fewerFramesThanLookahead;
    };

    // The same engine takes all three in turn, the short ones first, where the audio ends before
    // the CNN has seen its full lookahead.
    const Case cases[] { { 3 * 256, true }, { 2000, true }, { 22050, false } };

    auto engine = makeEngine();
    for (const auto& c : cases)
    {
        const auto audio = testaudio::harmonicTone (440.0, 22050.0, c.samples / 22050.0, 0.0, c.samples / 22050.0);
        const auto reference = referenceRows (audio);
        const auto numFrames = (std::int64_t) reference.notes.size();
        ASSERT_GT (numFrames, 0);
        // Makes sure that each length still falls on the intended side of the lookahead; otherwise
        // a change in the framing could quietly leave the short case untested.
        EXPECT_EQ (numFrames < NoteCnn::getLookaheadFrames(), c.fewerFramesThanLookahead) << numFrames << " frames";

        run (*engine, audio);
        EXPECT_EQ (engine->getFrameCount(), numFrames) << c.samples;
        // Compared without tolerance, value by value: the engine must feed the CNN the very same
        // frames and zeros in the same order.
        EXPECT_EQ (engine->getContours(), reference.contours) << c.samples;
        EXPECT_EQ (engine->getNotes(), reference.notes) << c.samples;
        EXPECT_EQ (engine->getOnsets(), reference.onsets) << c.samples;
    }
}

TEST (TranscriptionEngine, transcribeToNotesGivesTheSameResultsWhenRunAgain)
{
    const auto tone = testaudio::harmonicTone (330.0, 22050.0, 1.0, 0.1, 0.6);
    const auto noise = testaudio::noise (5, 22050.0, 0.7, 0.3f);

    auto engine = makeEngine();
    run (*engine, tone);
    // These are copies, since auto drops the reference; the runs below replace what the engine
    // holds.
    const auto notes = engine->getNotes();
    const auto onsets = engine->getOnsets();
    const auto contours = engine->getContours();
    const auto events = transcriptiontest::framesOf (engine->getNoteEvents());

    // Other audio in between leaves state in the CNN and the builder that the next run must drop.
    run (*engine, noise);
    // Shows that the noise really changed the rows, without which an equal third run would say
    // nothing about leftover state.
    EXPECT_NE (engine->getNotes(), notes);
    run (*engine, tone);

    EXPECT_EQ (engine->getNotes(), notes);
    EXPECT_EQ (engine->getOnsets(), onsets);
    EXPECT_EQ (engine->getContours(), contours);
    EXPECT_EQ (transcriptiontest::framesOf (engine->getNoteEvents()), events);
}

TEST (TranscriptionEngine, transcribeToNotesOfNoAudioRunsNoModel)
{
    auto engine = makeEngine();
    run (*engine, testaudio::harmonicTone (440.0, 22050.0, 0.5, 0.0, 0.5));
    ASSERT_EQ (engine->getNumFeatureRuns(), 1);

    const std::vector<float> someSamples (100, 0.25f);
    // Both forms of no audio: a null pointer with a positive count, and a valid pointer with a
    // count of zero.
    engine->transcribeToNotes (nullptr, 100);
    engine->transcribeToNotes (someSamples.data(), 0);

    EXPECT_EQ (engine->getNumFeatureRuns(), 1);
    // No reset came before these calls, so the rows and notes of the earlier tone must be dropped
    // by the empty transcription itself.
    EXPECT_EQ (engine->getFrameCount(), 0);
    EXPECT_TRUE (engine->getNotes().empty());
    EXPECT_TRUE (engine->getNoteEvents().empty());
}

TEST (TranscriptionEngine, resetForgetsThePosteriorgramsAndNotes)
{
    auto engine = makeEngine();
    run (*engine, testaudio::harmonicTone (440.0, 22050.0, 0.5, 0.0, 0.5));
    ASSERT_GT (engine->getFrameCount(), 0);

    engine->reset();
    EXPECT_EQ (engine->getFrameCount(), 0);
    EXPECT_TRUE (engine->getContours().empty());
    EXPECT_TRUE (engine->getNotes().empty());
    EXPECT_TRUE (engine->getOnsets().empty());
    EXPECT_TRUE (engine->getNoteEvents().empty());

    // Converting again after a reset must find nothing, not bring back notes from rows kept
    // elsewhere.
    engine->reconvertNotes();
    EXPECT_TRUE (engine->getNoteEvents().empty());
}

TEST (TranscriptionEngine, constructorRefusesModelsItCannotUseWithAClearMessage)
{
    const auto& texts = transcriptiontest::randomTexts();
    // Must outlive the cases, since featureModel is a view and does not hold the text itself.
    const std::string notAModel = "certainly not a model";

    struct Case
    {
        const char* name;
        std::string_view featureModel;
        // In the last case the feature model is usable and only the second document is not: "{}"
        // is well-formed JSON without content.
        NoteCnn::Documents documents;
        const char* mentions;
    };

    const Case cases[] {
        { "feature model", notAModel, transcriptiontest::randomDocuments(), "feature model" },
        { "no feature model", {}, transcriptiontest::randomDocuments(), "feature model" },
        { "note documents", ModelResources::featuresModelOrt(), { texts.contour, "{}", texts.onsetInput, texts.onsetOutput }, "note model" },
    };

    for (const auto& c : cases)
    {
        try
        {
            TranscriptionEngine engine (c.featureModel, c.documents);
            // Reached only when the constructor accepts the models. It records the failure and
            // lets the remaining cases run.
            ADD_FAILURE() << c.name << ": no exception";
        }
        catch (const std::runtime_error& e)
        {
            const std::string message = e.what();
            // Searching backwards from position 0 can match only at the very start, so this tests
            // for the prefix.
            EXPECT_EQ (message.rfind ("Transcription unavailable: ", 0), 0u) << message;
            EXPECT_NE (message.find (c.mentions), std::string::npos) << message;
        }
    }
}
