/*
 * Checks the steps that turn chosen boundary ticks and a note list into named chord segments.
 * buildSegmentsFromBoundaries cuts the time line at the kept ticks, nameSegmentFromNotes finds
 * root and quality for a set of notes, and mergeSameChordSegments joins neighbours that carry the
 * same chord. Segment lists are mostly compared as text made by ChordTestNotes::describe, which
 * shows name, span and confidence; pitches are checked apart.
 */
#include "theory/ChordSegmentAssembly.h"

#include "tests/theory/ChordTestNotes.h"

#include <gtest/gtest.h>

namespace
{
    // The median polyphony is set by the caller, not worked out from the notes, so a test can
    // choose the onset density directly. The stable sort orders by start and keeps notes of one
    // chord in the order given.
    ArticulationStats statsWith (std::initializer_list<std::tuple<std::initializer_list<int>, int, int>> chords, int medianPolyphony = 3)
    {
        ArticulationStats stats;
        for (const auto& [pitches, start, end] : chords)
            for (int pitch : pitches)
                stats.notes.push_back ({ pitch, pitch % 12, start, end, 100 });
        std::stable_sort (stats.notes.begin(), stats.notes.end(),
                          [] (const DetectorNote& a, const DetectorNote& b) { return a.startTick < b.startTick; });
        stats.medianOnsetPolyphony = medianPolyphony;
        return stats;
    }

    BoundaryCandidate kept (int tick, float probability)
    {
        BoundaryCandidate c;
        c.tick = tick;
        c.probability = probability;
        return c;
    }

    // The root is a pitch class. The pitches can be replaced without touching root or quality, so
    // a segment holding only { 60 } still counts as the same C major when neighbours are compared.
    ChordSegment cMajor (int start, int end, float confidence, std::vector<int> pitches = { 48, 52, 55 })
    {
        ChordSegment s;
        s.root = 0;
        s.quality = "Major";
        s.startTick = start;
        s.endTick = end;
        s.confidence = confidence;
        s.pitches = std::move (pitches);
        return s;
    }
}

TEST (buildSegmentsFromBoundaries, cutsAtTheKeptTicksAndCarriesTheClosingProbability)
{
    const auto threeChords = statsWith ({ { { 48, 52, 55 }, 0, 960 }, { { 53, 57, 60 }, 960, 1920 }, { { 55, 59, 62 }, 1920, 3840 } });
    struct Case
    {
        const char* name;
        ArticulationStats stats;
        std::vector<BoundaryCandidate> kept;
        int total;
        const char* expected;
    };
    // Pieces run from 0 through the kept ticks to the total. A piece closed by the total itself
    // gets 0.5, unless a kept tick lies exactly there. In the gap case the cuts are 0, 960, 2880
    // and 3840: the first chord still sounds after 960, but no note starts between 960 and 2880,
    // so that piece is dropped.
    const Case cases[] = {
        { "no kept candidate: one piece to the total, 0.5",
          statsWith ({ { { 48, 52, 55 }, 0, 960 }, { { 60 }, 1900, 2400 }, { { 67 }, 1920, 2400 } }),
          {},
          1920,
          "CMajor(0-1920 c=0.50)" },
        { "a kept tick of 0 leaves one piece, closed by the end",
          statsWith ({ { { 48, 52, 55 }, 0, 960 } }),
          { kept (0, 0.9f) },
          3840,
          "CMajor(0-3840 c=0.50)" },
        { "each piece carries the probability of the change that closes it",
          threeChords,
          { kept (960, 0.9f), kept (1920, 0.7f) },
          3840,
          "CMajor(0-960 c=0.90) FMajor(960-1920 c=0.70) GMajor(1920-3840 c=0.50)" },
        { "pieces without onsets leave gaps",
          statsWith ({ { { 48, 52, 55 }, 0, 1920 }, { { 55, 59, 62 }, 2880, 3840 } }),
          { kept (960, 0.8f), kept (2880, 0.9f) },
          3840,
          "CMajor(0-960 c=0.80) GMajor(2880-3840 c=0.50)" },
        { "a kept tick at the total adds no piece and closes the last",
          statsWith ({ { { 48, 52, 55 }, 0, 960 }, { { 55, 59, 62 }, 960, 3840 } }),
          { kept (960, 0.9f), kept (3840, 0.6f) },
          3840,
          "CMajor(0-960 c=0.90) GMajor(960-3840 c=0.60)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ChordTestNotes::describe (buildSegmentsFromBoundaries (c.kept, c.stats, c.total)), c.expected) << c.name;

    // The pitches of a segment come out ascending and without duplicates.
    const auto segments = buildSegmentsFromBoundaries ({}, statsWith ({ { { 55, 48, 55, 52 }, 0, 960 } }), 960);
    ASSERT_EQ (segments.size(), 1u);
    EXPECT_EQ (segments[0].pitches, (std::vector<int> { 48, 52, 55 }));
}

TEST (nameSegmentFromNotes, findsTheRootOfInvertedTriads)
{
    struct Case
    {
        const char* name;
        std::initializer_list<int> pitches;
        int root;
        const char* quality;
    };
    // With three pitch classes the root is the one whose fifth, seven semitones up, is also
    // present: for E G C that is C, with G. The lowest note stays the root when the two lowest
    // pitches are too far apart, as with 40 and 48, eight semitones, even though C has its fifth
    // there.
    const Case cases[] = {
        { "E3 G3 C4: first inversion of C", { 52, 55, 60 }, 0, "Major" },
        { "G3 C4 E4: second inversion of C", { 55, 60, 64 }, 0, "Major" },
        { "C3 E3 G3: root position keeps the bass", { 48, 52, 55 }, 0, "Major" },
        { "E3 G3 B3: no other class has its fifth", { 52, 55, 59 }, 4, "Minor" },
        { "C4 E4 A4: first inversion of A minor", { 60, 64, 69 }, 9, "Minor" },
        { "E2 C3 G3: lowest two a sixth apart keep the bass", { 40, 48, 55 }, 4, "Minor" },
        { "C3 E3 G3 Bb3: four classes keep the bass", { 48, 52, 55, 58 }, 0, "Dom7" },
        { "D3 F3 A3 C4: four classes keep the bass", { 50, 53, 57, 60 }, 2, "Min7" },
    };
    for (const auto& c : cases)
    {
        std::vector<DetectorNote> notes;
        // All notes share length and velocity, so no pitch class outweighs another and only the
        // intervals decide.
        for (int pitch : c.pitches)
            notes.push_back ({ pitch, pitch % 12, 0, 480, 100 });
        const auto name = nameSegmentFromNotes (notes);
        EXPECT_EQ (name.root, c.root) << c.name;
        EXPECT_EQ (name.quality, c.quality) << c.name;
    }
}

TEST (nameSegmentFromNotes, weighsPitchClassesByDuration)
{
    // C E G held for a bar with a B flat of some length: a barely sounding seventh does not make
    // a seventh chord.
    const auto qualityWithSeventh = [] (int seventhTicks) {
        std::vector<DetectorNote> notes {
            { 48, 0, 0, 1920, 100 },
            { 52, 4, 0, 1920, 100 },
            { 55, 7, 0, 1920, 100 },
            { 58, 10, 0, seventhTicks, 100 },
        };
        return nameSegmentFromNotes (notes).quality;
    };
    // The limit lies somewhere between 10 and 60 ticks against a bar of 1920; the test does not
    // fix it more closely.
    EXPECT_EQ (qualityWithSeventh (10), "Major");
    EXPECT_EQ (qualityWithSeventh (60), "Dom7");
    EXPECT_EQ (qualityWithSeventh (1920), "Dom7");
}

TEST (mergeSameChordSegments, mergesEqualNeighboursOnlyOnWeakEvidence)
{
    struct Case
    {
        const char* name;
        ArticulationStats stats;
        std::vector<ChordSegment> segments;
        const char* expected;
    };
    // Sustained material; one note starts at 1920 against a median polyphony of 3 (density 0.33).
    auto sparse = statsWith ({ { { 48, 52, 55 }, 0, 1920 }, { { 60 }, 1920, 3840 } });
    // Two notes start at 1920 against a median of 3, a density of 0.67, which is enough to count
    // as a new attack.
    auto dense = statsWith ({ { { 48, 52, 55 }, 0, 1920 }, { { 48, 52 }, 1920, 3840 } });
    auto staccato = statsWith ({ { { 48, 52, 55 }, 0, 120 }, { { 48, 52, 55 }, 1920, 2040 } });
    // Staccato notes end long before the next chord, here at 120 of 1920, so repeated attacks say
    // little about a change. The flag makes touching equal chords merge whatever their confidence.
    staccato.staccato = true;

    // Without staccato, a merge needs the same chord, touching spans, few onsets in the later
    // segment and a low confidence on at least one side. The result keeps the first segment's
    // confidence, so 0.9 followed by 0.5 gives 0.90. A gap of 120 ticks, from 1800 to 1920, is
    // enough to prevent it.
    const Case cases[] = {
        { "confident changes stay apart", sparse, { cMajor (0, 1920, 0.9f), cMajor (1920, 3840, 0.9f, { 60 }) }, "CMajor(0-1920 c=0.90) CMajor(1920-3840 c=0.90)" },
        { "a weak change with few onsets merges, keeping the first confidence",
          sparse,
          { cMajor (0, 1920, 0.5f), cMajor (1920, 3840, 0.9f, { 60 }) },
          "CMajor(0-3840 c=0.50)" },
        { "a weak later change counts too", sparse, { cMajor (0, 1920, 0.9f), cMajor (1920, 3840, 0.5f, { 60 }) }, "CMajor(0-3840 c=0.90)" },
        { "many onsets keep a weak change", dense, { cMajor (0, 1920, 0.5f), cMajor (1920, 3840, 0.5f) }, "CMajor(0-1920 c=0.50) CMajor(1920-3840 c=0.50)" },
        { "a silence between them keeps them apart", sparse, { cMajor (0, 1800, 0.5f), cMajor (1920, 3840, 0.5f) }, "CMajor(0-1800 c=0.50) CMajor(1920-3840 c=0.50)" },
        { "staccato always merges", staccato, { cMajor (0, 1920, 0.95f), cMajor (1920, 3840, 0.95f) }, "CMajor(0-3840 c=0.95)" },
        { "other chords interrupt", staccato, { cMajor (0, 960, 0.9f), ChordSegment { 7, "Major", 960, 1920, { 55 }, 0.9f }, cMajor (1920, 3840, 0.9f) }, "CMajor(0-960 c=0.90) GMajor(960-1920 c=0.90) CMajor(1920-3840 c=0.90)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ChordTestNotes::describe (mergeSameChordSegments (c.segments, c.stats, 480)), c.expected) << c.name;

    // The merged segment holds the union of both pitch lists, sorted, with the shared 48 only
    // once.
    const auto merged = mergeSameChordSegments ({ cMajor (0, 1920, 0.5f, { 48, 55 }), cMajor (1920, 3840, 0.5f, { 52, 60, 48 }) }, sparse, 480);
    ASSERT_EQ (merged.size(), 1u);
    EXPECT_EQ (merged[0].pitches, (std::vector<int> { 48, 52, 55, 60 }));
}
