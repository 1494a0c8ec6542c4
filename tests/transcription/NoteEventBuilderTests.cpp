/*
 * Checks how NoteEventBuilder turns grids of note and onset levels, one row per frame and one
 * column per bin, into note events. Most tests draw a small scene by hand: a silent grid, some
 * frames of a bin filled with a level, perhaps one onset cell, and then a literal list of the
 * expected frames and pitches. The random test instead keeps one builder through several
 * conversions and compares them with each other and with a fresh builder, since convert's last
 * argument decides whether the grids count as new audio. The last test calls inferOnsets directly.
 */
#include "transcription/NoteEventBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>

namespace
{
    using Posteriorgram = NoteEventBuilder::Posteriorgram;

    // Each row has 88 bins. The expected pitches below are the bin plus 21, so bin 48 is pitch 69
    // and the last bin, 87, is pitch 108.
    Posteriorgram silence (int numFrames)
    {
        return Posteriorgram ((size_t) numFrames, std::vector<float> (88, 0.0f));
    }

    /** Sets frames fromFrame..toFrame − 1 of one bin. */
    void fill (Posteriorgram& p, int bin, int fromFrame, int toFrame, float value)
    {
        // Values are overwritten, not added, and no bounds are checked: toFrame may be at most the
        // number of rows.
        for (int frame = fromFrame; frame < toFrame; ++frame)
            p[(size_t) frame][(size_t) bin] = value;
    }

    // Holds only the whole numbers of an event, so that expected lists can be written as literals
    // and compared exactly. Times and amplitude are checked apart from it.
    struct Note
    {
        int startFrame;
        int endFrame;
        int pitch;

        // EXPECT_EQ on two vectors of notes needs this comparison for their elements.
        bool operator== (const Note& other) const
        {
            return startFrame == other.startFrame && endFrame == other.endFrame && pitch == other.pitch;
        }
    };

    // GoogleTest picks this up when it prints a failed comparison; without it the notes would
    // appear as raw bytes.
    std::ostream& operator<< (std::ostream& stream, const Note& note)
    {
        return stream << "{" << note.startFrame << ".." << note.endFrame << " pitch " << note.pitch << "}";
    }

    // Keeps the order of the events, so comparing the result also checks the order in which
    // convert returns them.
    std::vector<Note> notesOf (const std::vector<NoteEvent>& events)
    {
        std::vector<Note> notes;
        for (const auto& event : events)
            notes.push_back ({ event.startFrame, event.endFrame, event.pitch });
        return notes;
    }

    // Takes a new builder for each call, so no case can depend on what an earlier conversion left
    // behind.
    std::vector<Note> convertFresh (const Posteriorgram& notes, const Posteriorgram& onsets, const NoteConversionParams& params)
    {
        NoteEventBuilder builder;
        return notesOf (builder.convert (notes, onsets, params, true));
    }

    void expectSameEvents (const std::vector<NoteEvent>& actual, const std::vector<NoteEvent>& expected)
    {
        // A failed ASSERT leaves only this helper, not the calling test. It is needed before the
        // loop, which would otherwise index past the end of a shorter expected list.
        ASSERT_EQ (actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i)
        {
            EXPECT_EQ (actual[i].startFrame, expected[i].startFrame) << i;
            EXPECT_EQ (actual[i].endFrame, expected[i].endFrame) << i;
            EXPECT_EQ (actual[i].pitch, expected[i].pitch) << i;
            // Amplitudes are compared without tolerance: the same input through the same
            // arithmetic must give the same float.
            EXPECT_EQ (actual[i].amplitude, expected[i].amplitude) << i;
        }
    }
}

TEST (NoteEventBuilder, convertOfNoFramesOrOneFrameGivesNoNotes)
{
    NoteEventBuilder builder;
    EXPECT_TRUE (builder.convert ({}, {}, {}, true).empty());

    // One loud frame in both grids: the empty result comes from the number of frames, not from
    // quiet input.
    auto loud = silence (1);
    fill (loud, 40, 0, 1, 0.9f);
    EXPECT_TRUE (builder.convert (loud, loud, {}, true).empty());
}

TEST (NoteEventBuilder, convertEndsAnOnsetNoteAfterItsLastSoundingFrameAndAnEnergyNoteAtIt)
{
    // Pass 1: an onset peak at frame 10 starts the note.
    auto notes = silence (60);
    auto onsets = silence (60);
    // Frames 10 to 29 sound, so the onset note's end of 30 is the first silent frame.
    fill (notes, 48, 10, 30, 0.8f);
    onsets[10][48] = 0.9f;

    NoteEventBuilder builder;
    const auto onsetNotes = builder.convert (notes, onsets, {}, true);
    ASSERT_EQ (notesOf (onsetNotes), (std::vector<Note> { { 10, 30, 69 } }));
    EXPECT_NEAR (onsetNotes[0].amplitude, 0.8, 1.0e-6);
    // A frame lasts 256 samples at 22050 Hz, so frame 10 starts at about 0.116 s and frame 30 at
    // about 0.348 s.
    EXPECT_DOUBLE_EQ (onsetNotes[0].startTime, 10 * 256.0 / 22050.0);
    EXPECT_DOUBLE_EQ (onsetNotes[0].endTime, 30 * 256.0 / 22050.0);

    // Pass 2: the same kind of energy without any onset, its peak at frame 15.
    notes = silence (60);
    fill (notes, 30, 10, 30, 0.8f);
    // The peak lies inside the note, so the expected start at 10 is reached only by also searching
    // backwards from frame 15.
    notes[15][30] = 0.9f;
    const auto energyNotes = builder.convert (notes, silence (60), {}, true);
    ASSERT_EQ (notesOf (energyNotes), (std::vector<Note> { { 10, 29, 51 } }));
    // The mean of the posteriorgram over frames 10..28.
    EXPECT_NEAR (energyNotes[0].amplitude, (18 * 0.8 + 0.9) / 19.0, 1.0e-6);
}

TEST (NoteEventBuilder, convertKeepsOnlyNotesLongerThanTheMinimumLength)
{
    struct Case
    {
        bool withOnset;
        int soundingFrames;
        std::vector<Note> expected;
    };

    // With a minimum of 7 frames an onset note needs 8 sounding frames; an energy note, which
    // does not count its last sounding frame, needs 9.
    const Case cases[] = { { true, 7, {} }, { true, 8, { { 10, 18, 81 } } }, { false, 8, {} }, { false, 9, { { 10, 18, 81 } } } };

    NoteConversionParams params;
    // The length must exceed the minimum. Seven sounding frames with an onset give 10..17, a
    // length of 7, which is dropped; eight give 10..18, a length of 8, which is kept.
    params.minNoteLengthFrames = 7;

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.withOnset ? "onset, " : "no onset, ") + std::to_string (c.soundingFrames) + " frames");
        auto notes = silence (50);
        auto onsets = silence (50);
        fill (notes, 60, 10, 10 + c.soundingFrames, 0.8f);
        if (c.withOnset)
            onsets[10][60] = 0.9f;

        EXPECT_EQ (convertFresh (notes, onsets, params), c.expected);
    }
}

TEST (NoteEventBuilder, convertBridgesTenQuietFramesInsideANoteButNotEleven)
{
    struct Case
    {
        bool withOnset;
        int gapFrames;
        std::vector<Note> expected;
    };

    // The onset case keeps its gap just below the threshold, so that the return of the note is
    // no onset of its own.
    const Case cases[] = {
        { false, 10, { { 10, 39, 61 } } },
        { false, 11, { { 10, 19, 61 }, { 31, 40, 61 } } },
        { true, 10, { { 10, 40, 61 } } },
        { true, 11, { { 10, 20, 61 }, { 31, 40, 61 } } },
    };

    NoteConversionParams params;
    // Low enough for the separate pieces to survive when the gap splits the note: the shortest,
    // such as 10..19, are 9 frames long.
    params.minNoteLengthFrames = 3;

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.withOnset ? "onset, gap of " : "no onset, gap of ") + std::to_string (c.gapFrames));
        auto notes = silence (80);
        auto onsets = silence (80);
        // A gap of 10 brings the note back at frame 30, a gap of 11 at frame 31.
        const auto returnFrame = 20 + c.gapFrames;
        // With the scaling that the inferOnsets test checks, the return from 0.45 to 0.55 is a
        // rise of 0.1 against the first rise of 0.55, worth about 0.1 / 0.55 × 0.9 = 0.16, far
        // below the marked onset of 0.9.
        const auto level = c.withOnset ? 0.55f : 0.8f;
        fill (notes, 40, 10, 20, level);
        fill (notes, 40, 20, returnFrame, c.withOnset ? 0.45f : 0.1f);
        fill (notes, 40, returnFrame, returnFrame + 10, level);
        // Without an onset, the 0.9 at frame 15 puts the highest energy in the first block, so the
        // search has to cross the gap forwards from there.
        if (c.withOnset)
            onsets[10][40] = 0.9f;
        else
            notes[15][40] = 0.9f;

        EXPECT_EQ (convertFresh (notes, onsets, params), c.expected);
    }
}

TEST (NoteEventBuilder, convertStartsANoteAtAnOnsetEqualToItsNeighbour)
{
    auto notes = silence (50);
    auto onsets = silence (50);
    fill (notes, 60, 10, 30, 0.8f);
    onsets[10][60] = 0.9f;
    // If a peak had to be greater than both neighbours, neither of these two would start a note.
    // Frame 10, left over before the note, is too short to become one.
    onsets[11][60] = 0.9f;

    // Frame 11 equals frame 10 and, scanned first, takes the note.
    EXPECT_EQ (convertFresh (notes, onsets, {}), (std::vector<Note> { { 11, 30, 81 } }));
}

TEST (NoteEventBuilder, convertClearsOnlyTheNeighbourInsideTheRangeAtTheEdgeBins)
{
    struct Case
    {
        int edgeBin;
        int step;   // towards the inside
        std::vector<Note> expected;
    };

    // The edge note clears its inner neighbour (which would otherwise win pass 2 with its 0.9)
    // and leaves the bin beyond it for pass 2.
    const Case cases[] = { { 87, -1, { { 10, 29, 106 }, { 10, 30, 108 } } }, { 0, 1, { { 10, 29, 23 }, { 10, 30, 21 } } } };

    NoteConversionParams params;
    // The rises at frame 10 equal the levels, 1.0, 0.9 and 0.8, and the largest onset is 1.0, so
    // scaled rises of the inner bins stay below 0.95.
    params.onsetThreshold = 0.95f;   // only the edge bin's own onset starts a note

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.edgeBin);
        auto notes = silence (50);
        auto onsets = silence (50);
        fill (notes, c.edgeBin, 10, 30, 1.0f);
        fill (notes, c.edgeBin + c.step, 10, 30, 0.9f);
        fill (notes, c.edgeBin + 2 * c.step, 10, 30, 0.8f);
        onsets[10][(size_t) c.edgeBin] = 1.0f;

        // The edge note comes second in the expected lists, though it is found in pass 1, because
        // events with the same start are ordered by their end: 29 before 30.
        EXPECT_EQ (convertFresh (notes, onsets, params), c.expected);
    }
}

TEST (NoteEventBuilder, convertCountsAPosteriorEqualToTheFrameThresholdAsSoundingButNotAsAPeak)
{
    struct Case
    {
        const char* what;
        float peak;
        bool withOnset;
        std::vector<Note> expected;
    };

    const Case cases[] = {
        { "plateau at the threshold", 0.5f, false, {} },
        { "energy note over the plateau", 0.8f, false, { { 10, 29, 61 } } },
        { "onset note over the plateau", 0.8f, true, { { 10, 30, 61 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto notes = silence (50);
        auto onsets = silence (50);
        fill (notes, 40, 10, 30, 0.5f);
        // In the first case this writes 0.5 over 0.5, so the plateau stays flat and nothing starts
        // a note. In the others frames 11 to 29 lie exactly at the threshold and must carry the
        // note to its end.
        notes[10][40] = c.peak;
        if (c.withOnset)
            onsets[10][40] = 0.9f;

        EXPECT_EQ (convertFresh (notes, onsets, {}), c.expected);
    }
}

TEST (NoteEventBuilder, convertWithoutNewAudioStartsAgainFromTheNotePosteriorgram)
{
    // A few hundred frames of notes and chords over noise, with onsets at their starts.
    std::mt19937 random (7);
    // The noise stays below 0.2, under the lowest note level of 0.35, so it cannot pass for a note
    // at either frame threshold used here.
    std::uniform_real_distribution<float> noise (0.0f, 0.2f);
    auto notes = silence (400);
    auto onsets = silence (400);
    for (auto* p : { &notes, &onsets })
        for (auto& row : *p)
            for (auto& value : row)
                value = noise (random);

    std::uniform_int_distribution<int> bins (0, 87), starts (0, 370), lengths (5, 40);
    std::uniform_real_distribution<float> levels (0.35f, 0.95f);
    for (int i = 0; i < 40; ++i)
    {
        const auto bin = bins (random);
        const auto start = starts (random);
        // A start of 370 with a length of 40 would reach frame 410, beyond the 400 rows.
        const auto end = std::min (start + lengths (random), 400);
        // Every frame draws its own level, so a note can dip below the frame threshold on its way
        // and has an uneven shape.
        for (int frame = start; frame < end; ++frame)
            notes[(size_t) frame][(size_t) bin] = levels (random);
        onsets[(size_t) start][(size_t) bin] = levels (random);
    }

    NoteConversionParams params;
    NoteConversionParams other;
    other.onsetThreshold = 0.6f;
    other.frameThreshold = 0.4f;
    other.minNoteLengthFrames = 4;

    NoteEventBuilder builder;
    const auto first = builder.convert (notes, onsets, params, true);
    // Guards the comparisons below, which would mean little between nearly empty lists.
    ASSERT_GT (first.size(), 10u);
    EXPECT_TRUE (std::is_sorted (first.begin(), first.end(), [] (const NoteEvent& a, const NoteEvent& b) {
        return a.startFrame != b.startFrame ? a.startFrame < b.startFrame : a.endFrame < b.endFrame;
    }));

    {
        SCOPED_TRACE ("same parameters");
        // Taking a note clears energy, as the edge bin test shows. If this call went on from the
        // cleared grid, it would miss notes that the first call found.
        expectSameEvents (builder.convert (notes, onsets, params, false), first);
    }
    {
        SCOPED_TRACE ("other parameters");
        NoteEventBuilder fresh;
        expectSameEvents (builder.convert (notes, onsets, other, false), fresh.convert (notes, onsets, other, true));
    }
    {
        SCOPED_TRACE ("back to the first parameters");
        expectSameEvents (builder.convert (notes, onsets, params, false), first);
    }
    {
        SCOPED_TRACE ("after a reset");
        // After a reset nothing from the first call may be needed, even though the next call still
        // says that the audio is not new.
        builder.reset();
        expectSameEvents (builder.convert (notes, onsets, params, false), first);
    }
}

TEST (NoteEventBuilder, inferOnsetsScalesRisesToTheLargestOnsetAndKeepsTheModelsOnsetsWithoutRises)
{
    auto notes = silence (6);
    auto onsets = silence (6);
    // The largest rise, 0.4, is scaled to the largest onset, 0.8, a factor of 2; the rise of 0.2
    // in bin 9 therefore becomes 0.4. If the 0.6 in frame 1 counted towards the maximum, the
    // factor would be 0.8 / 0.6 instead.
    fill (notes, 5, 3, 6, 0.4f);   // rises by 0.4 at frame 3: the largest rise
    fill (notes, 9, 2, 6, 0.2f);   // rises by 0.2 at frame 2
    fill (notes, 7, 1, 6, 0.6f);   // a rise in frame 1 infers nothing
    onsets[4][20] = 0.8f;

    const auto merged = NoteEventBuilder::inferOnsets (onsets, notes);
    EXPECT_FLOAT_EQ (merged[3][5], 0.8f);
    EXPECT_FLOAT_EQ (merged[2][9], 0.4f);
    EXPECT_EQ (merged[1][7], 0.0f);
    EXPECT_EQ (merged[4][20], 0.8f);
    // Bin 5 holds its level of 0.4 here without rising, so nothing is inferred.
    EXPECT_EQ (merged[4][5], 0.0f);

    // No level changes, so the largest rise is zero. Dividing by it would give NaN, which equals
    // nothing and would fail the comparison.
    Posteriorgram constant (6, std::vector<float> (88, 0.7f));
    EXPECT_EQ (NoteEventBuilder::inferOnsets (onsets, constant), onsets);
}
