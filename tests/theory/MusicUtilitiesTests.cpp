/*
 * Checks the scale, triad, register, genre and step pattern helpers, mostly as tables of cases run
 * through one loop. Melodies come from makeNotes, which lays the notes end to end, so a case gives
 * only pitch, length and sometimes channel. The tests of random mutation keep a second generator
 * on the same seed, replay the expected draws on it, and then compare the next raw output of both.
 * If those agree, the function under test consumed just the expected number of outputs.
 */
#include "tests/theory/SequentialNotes.h"
#include "theory/MusicUtilities.h"

#include <gtest/gtest.h>

namespace
{
    // The name must be a key of scaleIntervalTable, because the result of find is dereferenced
    // without a check.
    ScaleChoice makeScale (int rootPitch, const char* name)
    {
        return { rootPitch, name, *scaleIntervalTable.find (name) };
    }
}

// Fixes the order in which candidates are ranked: covered duration first, then the detected key,
// then the tonic that sounds longest, then the first or last note. Each case is built so that the
// earlier rules leave a tie for the next one to settle. An empty list gives C major at root 60.
TEST (detectBestScale, choosesTheScaleThatCoversMostDurationThenBreaksTies)
{
    struct Case
    {
        const char* name;
        std::vector<MidiNote> notes;
        int rootPitch;
        const char* scaleName;
    };

    const Case cases[] = {
        { "no notes", {}, 60, "Major" },
        // C major, A minor, D Dorian ... cover the same; the detected key decides.
        { "white notes, detected C major",
          makeNotes ({ { 60, 480 }, { 62, 480 }, { 64, 480 }, { 65, 480 }, { 67, 480 }, { 69, 480 }, { 71, 480 } }), 60, "Major" },
        { "white notes with a long A, detected A minor",
          makeNotes ({ { 60, 480 }, { 62, 480 }, { 64, 480 }, { 65, 480 }, { 67, 480 }, { 69, 960 }, { 71, 480 } }), 69, "Minor" },
        // D minor is detected but misses B; among the full covers D sounds longest.
        { "white notes with a long D",
          makeNotes ({ { 60, 480 }, { 62, 1440 }, { 64, 480 }, { 65, 480 }, { 67, 480 }, { 69, 480 }, { 71, 480 } }), 62, "Dorian" },
        // The detected A minor lacks G sharp: coverage comes before the key.
        { "A harmonic minor",
          makeNotes ({ { 69, 480 }, { 71, 480 }, { 72, 480 }, { 74, 480 }, { 76, 480 }, { 77, 480 }, { 80, 480 } }), 69, "Harmonic Minor" },
        // Equal bins and no key among the full covers: the first or last note's tonic wins.
        { "C, D sharp, F sharp: F sharp is last", makeNotes ({ { 60, 480 }, { 63, 480 }, { 66, 480 } }), 66, "Lydian" },
        { "D sharp, F sharp, C: D sharp is first", makeNotes ({ { 63, 480 }, { 66, 480 }, { 60, 480 } }), 63, "Dorian" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto scale = detectBestScale (c.notes);
        EXPECT_EQ (scale.rootPitch, c.rootPitch);
        EXPECT_EQ (scale.scaleName, c.scaleName);
        // The intervals travel with the name in the result, so both must describe the same table
        // entry.
        EXPECT_EQ (scale.intervals, *scaleIntervalTable.find (c.scaleName));
    }
}

// For input that carries little or no usable melody, the test leaves open which scale is chosen.
// It fixes only that the root lies in the octave 60 to 71 and that the scale is a real table
// entry.
TEST (detectBestScale, degenerateInputsGiveAScaleOfTheTable)
{
    struct Case
    {
        const char* name;
        std::vector<MidiNote> notes;
    };

    const Case cases[] = {
        { "one note", makeNotes ({ { 67, 480 } }) },
        { "drum channel only", makeNotes ({ { 36, 120, 9 }, { 38, 120, 9 }, { 42, 60, 9 } }) },
        { "zero-length notes", makeNotes ({ { 61, 0 }, { 66, 0 } }) },
        { "pitches outside 0 to 127", makeNotes ({ { -5, 480 }, { 140, 480 } }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto scale = detectBestScale (c.notes);
        EXPECT_GE (scale.rootPitch, 60);
        EXPECT_LE (scale.rootPitch, 71);
        // This must stop the test on failure, since the next line dereferences the lookup of the
        // same name.
        ASSERT_TRUE (scaleIntervalTable.contains (scale.scaleName));
        EXPECT_EQ (scale.intervals, *scaleIntervalTable.find (scale.scaleName));
    }
}

// Several pitches lie below the root, so the distance has to wrap to 0 to 11 and not stay
// negative. With root 69, pitch 60 is 9 below, which wraps to interval 3 and belongs to the minor
// scale; pitch 68 is 1 below, wraps to 11 and does not. An empty interval list contains nothing,
// not even the root.
TEST (isInScale, testsPitchClassesInEveryOctave)
{
    struct Case
    {
        ScaleChoice scale;
        int pitch;
        bool expected;
    };

    const auto cMajor = makeScale (60, "Major");
    const auto aMinor = makeScale (69, "Minor");

    const Case cases[] = {
        { cMajor, 61, false }, { cMajor, 62, true }, { cMajor, 48, true }, { cMajor, 84, true }, { cMajor, 66, false }, { aMinor, 60, true }, { aMinor, 67, true }, { aMinor, 68, false }, { aMinor, 57, true }, { aMinor, 70, false }, { ScaleChoice { 60, "Major", {} }, 60, false }, { ScaleChoice { 62, "Custom", { 7, 0 } }, 69, true },   // unsorted intervals are searched as they stand
    };

    for (const auto& c : cases)
        EXPECT_EQ (isInScale (c.scale, c.pitch), c.expected) << c.scale.rootPitch << " " << c.scale.scaleName << " pitch " << c.pitch;
}

TEST (nearestScalePitch, movesToTheClosestScalePitchUpwardFirst)
{
    struct Case
    {
        ScaleChoice scale;
        int pitch;
        int expected;
    };

    const auto cMajor = makeScale (60, "Major");
    // With a single pitch class the neighbours are twelve semitones apart, so a pitch can be up to
    // six away from both. Pitch 65 is five above 60 and seven below 72 and goes down; 66 is six
    // from each, and the tie goes up.
    const ScaleChoice onlyC { 60, "C only", { 0 } };

    const Case cases[] = {
        { cMajor, 64, 64 },
        { cMajor, 61, 62 },   // C and D are both one away: up first
        { cMajor, 66, 67 },
        { makeScale (69, "Minor"), 68, 69 },
        { onlyC, 66, 72 },   // six away both ways
        { onlyC, 65, 60 },
        { ScaleChoice { 60, "empty", {} }, 61, 61 },   // nothing within six semitones
        { cMajor, 127, 127 },
        { onlyC, 126, 132 },   // not clamped to the MIDI range
    };

    for (const auto& c : cases)
        EXPECT_EQ (nearestScalePitch (c.pitch, c.scale), c.expected) << c.scale.scaleName << " pitch " << c.pitch;
}

// The tonic is a pitch class and the pitch a MIDI note, so the distance is taken modulo 12. For
// tonic 9 and pitch 72 it is 63, which leaves 3, the minor third. For tonic 7 and pitch 59 it is
// 52, which leaves 4, the major third.
TEST (isTriadTone, acceptsRootThirdAndFifthOfTheKey)
{
    struct Case
    {
        int tonic;
        bool isMajor;
        int pitch;
        bool expected;
    };

    const Case cases[] = {
        { 9, false, 72, true },    // C in A minor
        { 9, false, 73, false },   // C sharp
        { 9, false, 64, true },    // E
        { 9, false, 57, true },
        { 0, true, 64, true },
        { 0, true, 63, false },
        { 0, true, 79, true },
        { 7, true, 59, true },   // B, the third of G major
        { 7, true, 62, true },
        { 7, true, 60, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isTriadTone (c.tonic, c.isMajor, c.pitch), c.expected) << c.tonic << (c.isMajor ? " major " : " minor ") << c.pitch;
}

TEST (findRegisterRange, findsOnlyTheExactName)
{
    const auto* mid = findRegisterRange ("mid");
    // An unknown name gives a null pointer, so callers have to test the result before they read
    // the limits, as this assertion does.
    ASSERT_NE (mid, nullptr);
    EXPECT_EQ (mid->lowNote, 48);
    EXPECT_EQ (mid->highNote, 72);

    EXPECT_EQ (findRegisterRange ("Mid"), nullptr);
    EXPECT_EQ (findRegisterRange ("middle"), nullptr);
    EXPECT_EQ (findRegisterRange (""), nullptr);
}

// Index 0 is both House and the fallback, so the result alone can't tell a known name from an
// unknown one. Letter case is ignored, but spaces are neither trimmed nor skipped: "hiphop" gives
// 2 while "hip hop" gives 0.
TEST (genreIndexFromName, mapsGenreWordsAndEverythingElseToHouse)
{
    struct Case
    {
        const char* name;
        int expected;
    };

    const Case cases[] = {
        { "House", 0 },
        { "", 0 },
        { " techno", 0 },
        { "techno ", 0 },
        { "drum and bass", 0 },
        { "techno", 1 },
        { "TECHNO", 1 },
        { "Hip-Hop", 2 },
        { "hiphop", 2 },
        { "hip hop", 0 },
        { "trap", 3 },
        { "Trap", 3 },
        { "R&B", 4 },
        { "RnB", 4 },
        { "rnb", 4 },
        { "R & B", 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (genreIndexFromName (c.name), c.expected) << "'" << c.name << "'";
}

TEST (mutatePatternSteps, probabilityZeroCopiesAndDrawsTwoOutputsPerStep)
{
    const std::vector<int> steps { 0, 3, -5, 12, 7 };
    SeededRandom random (1234);
    SeededRandom twin (1234);

    EXPECT_EQ (mutatePatternSteps (steps.data(), (int) steps.size(), 0.0f, random), steps);

    // A step costs one nextDouble even when it stays put, and a nextDouble takes two raw outputs,
    // so five steps move the twin on by ten.
    for (size_t i = 0; i < steps.size() * 2; ++i)
        twin.nextRaw();
    EXPECT_EQ (random.nextRaw(), twin.nextRaw());
}

TEST (mutatePatternSteps, probabilityOneMovesEveryStepByOneInDrawOrder)
{
    const std::vector<int> steps { 0, 3, -5, 12, 7, 0, 0, 1 };

    // The direction depends on the draws, so several seeds are tried. The twin must make its two
    // draws per step in the same order as the function, or the later steps would be compared with
    // the wrong direction.
    for (juce::uint64 seed : { 1u, 77u, 4096u })
    {
        SeededRandom random (seed);
        SeededRandom twin (seed);
        const auto mutated = mutatePatternSteps (steps.data(), (int) steps.size(), 1.0f, random);

        ASSERT_EQ (mutated.size(), steps.size());
        for (size_t i = 0; i < steps.size(); ++i)
        {
            twin.nextDouble();   // the draw that decides whether the step moves
            const int direction = twin.nextDouble() < 0.5 ? 1 : -1;
            EXPECT_EQ (mutated[i], steps[i] + direction) << "seed " << seed << " step " << i;
        }

        EXPECT_EQ (random.nextRaw(), twin.nextRaw());   // four outputs per moved step, no more
    }
}

TEST (mutatePatternSteps, emptyInputGivesAnEmptyListAndDrawsNothing)
{
    SeededRandom random (9);
    SeededRandom twin (9);
    // With a count of zero the pointer may be null, and even probability 1 must not touch the
    // generator.
    EXPECT_TRUE (mutatePatternSteps (nullptr, 0, 1.0f, random).empty());
    EXPECT_EQ (random.nextRaw(), twin.nextRaw());
}

// The result is the share of equal positions within the shorter length. For { 1, 2 } against { 1,
// 0, 3, 4 } two positions are compared and one agrees, giving 0.5. If either side is empty the
// result is 0, not a division by zero.
TEST (patternSimilarity, comparesTheSharedPrefix)
{
    struct Case
    {
        const char* name;
        std::vector<int> steps;
        std::vector<int> other;
        float expected;
    };

    const Case cases[] = {
        { "identical", { 3, 2, -2, -3, 12, -24 }, { 3, 2, -2, -3, 12, -24 }, 1.0f },
        { "other empty", { 3, 2 }, {}, 0.0f },
        { "steps empty", {}, { 3, 2 }, 0.0f },
        { "other shorter, both equal", { 1, 2, 3, 4 }, { 1, 2 }, 1.0f },
        { "other shorter, one equal", { 1, 2, 3, 4 }, { 1, 5 }, 0.5f },
        { "other shorter, none equal", { 1, 2, 3, 4 }, { 0, 0 }, 0.0f },
        { "steps shorter", { 1, 2 }, { 1, 0, 3, 4 }, 0.5f },
        { "three of four", { 0, 3, -3, 5 }, { 0, 3, 3, 5 }, 0.75f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (patternSimilarity (c.steps.data(), (int) c.steps.size(), c.other), c.expected) << c.name;
}

TEST (patternSimilarity, longPatternsMatchTheScalarCount)
{
    SeededRandom random (31);
    // The lengths differ, so the count has to stop at 997. That number is odd, so a count taken in
    // blocks of any even width would be left with a remainder to handle.
    std::vector<int> steps (1000), other (997);
    // Five possible values make about one position in five match, so the expected count is far
    // from both zero and the full length.
    for (auto& s : steps)
        s = random.nextInt (-2, 2);
    for (auto& s : other)
        s = random.nextInt (-2, 2);

    int matches = 0;
    for (size_t i = 0; i < other.size(); ++i)
        matches += steps[i] == other[i] ? 1 : 0;

    // Both numbers are small enough to be exact as floats, so one division gives the same bits and
    // an exact comparison is fair.
    EXPECT_EQ (patternSimilarity (steps.data(), (int) steps.size(), other), (float) matches / 997.0f);
}
