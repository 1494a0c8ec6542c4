/*
 * Runs AudioTranscriber on short generated melodies and checks its ready flag, resampling, note
 * times and reconversion. A transcribe call runs the models, keeps their posteriorgrams in the
 * engine and sets ready; reconvert then makes new notes from what was kept, so it needs an earlier
 * successful transcribe and a flag that is still set. The weights are random, so the notes
 * themselves have no musical meaning. The tests therefore compare a result with a second engine, a
 * fresh transcriber or the engine's own note events.
 */
#include "tests/transcription/TestAudio.h"
#include "tests/transcription/TranscriptionTestSupport.h"
#include "transcription/AudioTranscriber.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <tuple>

namespace
{
    using transcriptiontest::eventsOf;

    // Tests that compare two instances need both to be built from the same weights, so they go
    // through this one function.
    std::unique_ptr<AudioTranscriber> makeTranscriber()
    {
        return std::make_unique<AudioTranscriber> (ModelResources::featuresModelOrt(), transcriptiontest::randomDocuments());
    }

    // An empty result carries the inverted pitch range 127 to 0, so the two pitches mean something
    // only when noteCount is above zero.
    void expectEmpty (const TranscriptionResult& result, double durationSeconds)
    {
        EXPECT_TRUE (result.midi.isEmpty());
        EXPECT_EQ (result.noteCount, 0);
        EXPECT_EQ (result.durationSeconds, durationSeconds);
        EXPECT_EQ (result.lowestPitch, 127);
        EXPECT_EQ (result.highestPitch, 0);
    }
}

TEST (AudioTranscriber, transcribeOfNoAudioGivesTheEmptyResultAndStaysNotReady)
{
    auto transcriber = makeTranscriber();
    const auto audio = testaudio::melody (44100.0, 1.0);
    // A successful run first sets ready, so the first empty case shows the flag being cleared and
    // not merely left unset.
    transcriber->transcribe (audio.data(), (int) audio.size(), 44100.0);
    ASSERT_TRUE (transcriber->ready);

    struct Case
    {
        const float* samples;
        int count;
        double sampleRate;
    };

    // Each case breaks one argument and keeps the others usable. The duration must be 0 in each of
    // them, even where 1000 samples are announced, and a rate of 0 must not be divided by.
    const Case cases[] { { nullptr, 1000, 44100.0 }, { audio.data(), 0, 44100.0 }, { audio.data(), 1000, 0.0 } };
    for (const auto& c : cases)
    {
        expectEmpty (transcriber->transcribe (c.samples, c.count, c.sampleRate), 0.0);
        EXPECT_FALSE (transcriber->ready);
    }
}

TEST (AudioTranscriber, transcribeResamplesOnlyAudioMoreThanOneHertzAwayFromTheModelRate)
{
    struct Case
    {
        double sampleRate;
        bool resampled;
    };

    // A distance of exactly 1 Hz is already resampled, while half a hertz is taken as the model's
    // own rate.
    const Case cases[] { { 22050.0, false }, { 22050.5, false }, { 22049.5, false }, { 22051.0, true }, { 22049.0, true } };

    const auto audio = testaudio::melody (22050.0, 1.0);
    TranscriptionEngine direct (ModelResources::featuresModelOrt(), transcriptiontest::randomDocuments());
    // This engine gets the samples as they are, without a resampler, and so serves as the
    // reference for audio that was passed through untouched.
    direct.reset();
    direct.setParameters (0.7f, 0.5f, 80.0f);
    direct.transcribeToNotes (audio.data(), (int) audio.size());

    auto transcriber = makeTranscriber();
    // The samples stay the same and only the stated rate changes. One transcriber handles all
    // cases in turn, so a run must not carry over anything from the one before, or the rates near
    // 22050 Hz would no longer match the reference.
    for (const auto& c : cases)
    {
        transcriber->transcribe (audio.data(), (int) audio.size(), c.sampleRate);
        // Resampled audio starts two history samples late, which every posterior shows.
        EXPECT_EQ (transcriber->getEngine().getNotes() != direct.getNotes(), c.resampled) << c.sampleRate << " Hz";
        EXPECT_EQ (transcriber->getEngine().getContours() != direct.getContours(), c.resampled) << c.sampleRate << " Hz";
    }
}

TEST (AudioTranscriber, transcribeBringsEveryRateToTheModelsFrameRate)
{
    struct Case
    {
        double sampleRate;
        int count;
    };

    // 100 Hz: the two history samples alone become 441 samples at the model's rate.
    const Case cases[] { { 100.0, 50 }, { 8000.0, 8000 }, { 44100.0, 22050 }, { 96000.0, 96000 }, { 192000.0, 48000 } };

    auto transcriber = makeTranscriber();
    for (const auto& c : cases)
    {
        const auto audio = testaudio::melody (c.sampleRate, c.count / c.sampleRate);
        const auto result = transcriber->transcribe (audio.data(), c.count, c.sampleRate);
        const auto seconds = c.count / c.sampleRate;
        EXPECT_TRUE (transcriber->ready) << c.sampleRate;
        // The duration comes from the source's sample count and rate; the history samples of the
        // resampler do not lengthen it.
        EXPECT_EQ (result.durationSeconds, seconds) << c.sampleRate;
        // A frame covers 256 samples at 22050 Hz, about 86 frames per second. The 50 samples at
        // 100 Hz last 0.5 s and the two history samples add 0.02 s, which gives about 44.8 frames.
        // Leaving the history out would matter most at such a low rate.
        const auto expectedFrames = (seconds + StreamingResampler::historyLength / c.sampleRate) * 22050.0 / 256.0;
        // The engine counts whole frames while the formula gives a fraction, hence the tolerance.
        EXPECT_NEAR ((double) transcriber->getEngine().getFrameCount(), expectedFrames, 1.5) << c.sampleRate;
    }
}

TEST (AudioTranscriber, transcribeTimesNotesInSamplesOfTheSourceRate)
{
    auto transcriber = makeTranscriber();
    // Wide thresholds, so that the random test weights give plenty of notes.
    transcriber->noteSensitivity = 0.9f;
    transcriber->splitSensitivity = 0.9f;
    transcriber->minNoteLengthMs = 20.0f;

    const auto audio = testaudio::melody (44100.0, 1.0);
    ASSERT_EQ (audio.size(), 44100u);
    const auto result = transcriber->transcribe (audio.data(), 44100, 44100.0);

    EXPECT_TRUE (transcriber->ready);
    EXPECT_EQ (result.durationSeconds, 1.0);
    const auto& notes = transcriber->getEngine().getNoteEvents();
    // Without any note the comparisons below would pass on two empty sets.
    ASSERT_GT (notes.size(), 0u);
    EXPECT_EQ (result.noteCount, (int) notes.size());

    // 44100 samples become 22051 at the model's rate; frame t then starts at source sample 512 t,
    // or one before it where t × 256 / 22050 s falls just short in floating point.
    EXPECT_EQ ((size_t) transcriber->getEngine().getFrameCount(), transcriber->getEngine().getNotes().size());
    // Multisets make the comparison independent of the order in which the engine and the MIDI
    // buffer list the notes, yet still count equal entries.
    std::multiset<std::pair<int, int>> expectedOns, actualOns;
    for (const auto& note : notes)
        expectedOns.insert ({ note.startFrame, note.pitch });
    for (const auto metadata : result.midi)
    {
        if (metadata.getMessage().isNoteOn())
        {
            EXPECT_TRUE (metadata.samplePosition % 512 == 0 || metadata.samplePosition % 512 == 511) << metadata.samplePosition;
            // Adding 1 before the division puts both allowed positions on the same frame: 1023 and
            // 1024 both give 2.
            actualOns.insert ({ (metadata.samplePosition + 1) / 512, metadata.getMessage().getNoteNumber() });
        }
    }
    EXPECT_EQ (actualOns, expectedOns);
    // Covers what the note-on check leaves out: the whole event list must equal a direct
    // conversion at the source rate, not at the model's.
    EXPECT_EQ (eventsOf (result.midi), eventsOf (TranscriptionResult::fromNoteEvents (notes, 44100.0, 1.0).midi));
}

TEST (AudioTranscriber, reconvertEqualsAFreshTranscriptionWithoutRunningTheModels)
{
    const auto audio = testaudio::melody (48000.0, 2.0);

    auto transcriber = makeTranscriber();
    const auto first = transcriber->transcribe (audio.data(), (int) audio.size(), 48000.0);
    // The run counter is read before the conversion, so an unchanged value afterwards shows that
    // the feature model was not run again.
    const auto runs = transcriber->getEngine().getNumFeatureRuns();

    const auto again = transcriber->reconvert (0.9f, 0.85f, 25.0f);
    EXPECT_EQ (transcriber->getEngine().getNumFeatureRuns(), runs);
    EXPECT_EQ (transcriber->noteSensitivity, 0.9f);
    EXPECT_EQ (transcriber->splitSensitivity, 0.85f);
    EXPECT_EQ (transcriber->minNoteLengthMs, 25.0f);

    // Gets the same settings before its first run and so reaches the expected notes by the full
    // path. That works because transcribe uses the fields as they stand.
    auto fresh = makeTranscriber();
    fresh->noteSensitivity = 0.9f;
    fresh->splitSensitivity = 0.85f;
    fresh->minNoteLengthMs = 25.0f;
    const auto expected = fresh->transcribe (audio.data(), (int) audio.size(), 48000.0);

    ASSERT_GT (expected.noteCount, 0);
    // Makes sure the new settings change the notes at all; otherwise equality with the fresh
    // result would say little about reconvert.
    EXPECT_NE (eventsOf (again.midi), eventsOf (first.midi));
    EXPECT_EQ (eventsOf (again.midi), eventsOf (expected.midi));
    EXPECT_EQ (again.noteCount, expected.noteCount);
    EXPECT_EQ (again.durationSeconds, 2.0);
    EXPECT_EQ (again.lowestPitch, expected.lowestPitch);
    EXPECT_EQ (again.highestPitch, expected.highestPitch);

    // And back: the kept posteriorgrams give the first result again.
    EXPECT_EQ (eventsOf (transcriber->reconvert (0.7f, 0.5f, 80.0f).midi), eventsOf (first.midi));
}

// Both sensitivities are held between 0.05 and 0.95, and the shortest note is at least 10 ms, with
// 500 ms still accepted unchanged. The fields must hold the limited values and not the arguments,
// because they are what the owner reads back.
TEST (AudioTranscriber, reconvertClampsTheSensitivitiesAndTheShortestNote)
{
    struct Case
    {
        float note, split, minMs;
        float storedNote, storedSplit, storedMinMs;
    };

    const Case cases[] { { 1.5f, -1.0f, 2.0f, 0.95f, 0.05f, 10.0f }, { 0.0f, 1.0f, 10.0f, 0.05f, 0.95f, 10.0f }, { 0.6f, 0.4f, 500.0f, 0.6f, 0.4f, 500.0f } };

    const auto audio = testaudio::melody (22050.0, 0.5);
    auto transcriber = makeTranscriber();
    transcriber->transcribe (audio.data(), (int) audio.size(), 22050.0);
    for (const auto& c : cases)
    {
        transcriber->reconvert (c.note, c.split, c.minMs);
        EXPECT_EQ (transcriber->noteSensitivity, c.storedNote);
        EXPECT_EQ (transcriber->splitSensitivity, c.storedSplit);
        EXPECT_EQ (transcriber->minNoteLengthMs, c.storedMinMs);
        const auto params = transcriber->getEngine().getParams();
        EXPECT_EQ (params.minNoteLengthFrames, TranscriptionEngine::makeConversionParams (c.storedNote, c.storedSplit, c.storedMinMs).minNoteLengthFrames);
        // A higher sensitivity means a lower threshold: a request of 1.5 is stored as 0.95 and
        // gives a threshold of about 0.05. The subtraction may round, hence the tolerant
        // comparison.
        EXPECT_FLOAT_EQ (params.frameThreshold, 1.0f - c.storedNote);
    }
}

TEST (AudioTranscriber, reconvertAfterTheOwnerClearedReadyGivesTheEmptyResult)
{
    auto transcriber = makeTranscriber();
    // Nothing has been transcribed yet, so there are no posteriorgrams to convert.
    expectEmpty (transcriber->reconvert (0.7f, 0.5f, 80.0f), 0.0);

    const auto audio = testaudio::melody (44100.0, 1.0);
    transcriber->transcribe (audio.data(), (int) audio.size(), 44100.0);
    // Shows that the kept data does yield notes at these settings, so the empty result for the
    // same values below can only come from the flag.
    ASSERT_GT (transcriber->reconvert (0.95f, 0.95f, 10.0f).noteCount, 0);

    // The flag is a public field that the owner clears to declare the kept data out of date. From
    // then on reconvert ignores that data, and even the duration falls back to 0.
    transcriber->ready = false;
    for (const auto& args : { std::make_tuple (0.7f, 0.5f, 80.0f), std::make_tuple (0.95f, 0.95f, 10.0f) })
        expectEmpty (transcriber->reconvert (std::get<0> (args), std::get<1> (args), std::get<2> (args)), 0.0);
}
