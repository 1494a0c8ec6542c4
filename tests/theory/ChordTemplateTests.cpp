/*
 * Pins down chord template matching and the texts built around it. The first tests check the
 * ordered table of chord qualities and the note names, the next feed hand-made pitch class
 * profiles to the matcher and compare root, quality, score and confidence, and the last checks how
 * a segment is written out. The parts lean on each other: between equal scores the earlier table
 * row wins for a given root, so reordering the table changes the matches expected here as well as
 * the list of names.
 */
#include "theory/ChordQuality.h"
#include "theory/ChordSegment.h"
#include "theory/ChordTemplate.h"

#include <gtest/gtest.h>

namespace
{
    // Classes that are not listed stay at zero and a class listed twice keeps its last energy.
    // Nothing is normalised, so each case decides its own total.
    PitchClassProfile profileOf (std::initializer_list<std::pair<int, float>> bins)
    {
        PitchClassProfile chroma {};
        for (const auto& [pc, energy] : bins)
            chroma[(size_t) pc] = energy;
        return chroma;
    }
}

TEST (ChordQuality, tableHoldsTheSeventeenQualitiesInSearchOrder)
{
    const auto& table = getChordQualityTable();
    juce::StringArray names;
    for (const auto& row : table)
    {
        names.add (row.name);
        // Ends the test on an empty row, because front() below is undefined on an empty vector.
        ASSERT_FALSE (row.intervals.empty());
        EXPECT_EQ (row.intervals.front(), 0) << row.name;
        for (size_t i = 1; i < row.intervals.size(); ++i)
        {
            // Strictly rising intervals below 12 mean that a chord holds each pitch class once.
            // The eleventh of Min11 is therefore stored as 5, not 17.
            EXPECT_GT (row.intervals[i], row.intervals[i - 1]) << row.name;
            EXPECT_LT (row.intervals[i], 12) << row.name;
        }
    }
    EXPECT_EQ (names.joinIntoString (" "),
               "Major Minor Dim Aug Sus2 Sus4 Dom7 Maj7 Min7 HalfDim7 Dim7 MinMaj7 Add9 Min9 Maj9 Dom9 Min11");
    EXPECT_EQ (table[9].intervals, (std::vector<int> { 0, 3, 6, 10 }));
    EXPECT_EQ (table[16].intervals, (std::vector<int> { 0, 3, 5, 7, 10 }));
    EXPECT_EQ (&table, &getChordQualityTable());
}

TEST (ChordQuality, chordNamesUseSharpsAndNoSpace)
{
    EXPECT_EQ (makeChordName (1, "Minor"), "C#Minor");
    EXPECT_EQ (makeChordName (9, "Min7"), "AMin7");
    EXPECT_EQ (makeChordName (10, "Major"), "A#Major");
    // Numbers outside 0 to 11 wrap in both directions: 13 becomes 1, and -1 becomes 11, where a
    // plain C++ remainder would leave -1.
    EXPECT_EQ (getNoteName (13), "C#");
    EXPECT_EQ (getNoteName (-1), "B");
}

TEST (matchChordTemplate, findsTheRootAndQualityThatExplainTheProfile)
{
    const float third = 1.0f / 3.0f;
    PitchClassProfile uniform;
    uniform.fill (1.0f / 12.0f);
    struct Case
    {
        const char* name;
        PitchClassProfile chroma;
        std::optional<std::vector<int>> allowedRoots;
        int preferredRoot;
        int root;
        const char* quality;
        float score;
        float confidence;
    };
    // The expected scores follow one sum: twice the energy inside the chord, minus 0.1 times the
    // energy outside it, minus 0.01 per chord note. Four notes holding everything give 2 - 0.04 =
    // 1.96. An outside bin of 0.05 costs nothing, one of 0.06 costs 0.006. Confidence is the score
    // limited to 0 to 1, so -0.03 gives 0 and 0.725 stays.
    const Case cases[] = {
        { "silence keeps the first candidate", {}, std::nullopt, -1, 0, "Major", -0.03f, 0.0f },
        { "equal C E G", profileOf ({ { 0, third }, { 4, third }, { 7, third } }), std::nullopt, -1, 0, "Major", 1.97f, 1.0f },
        { "C E G B is the seventh chord", profileOf ({ { 0, 0.25f }, { 4, 0.25f }, { 7, 0.25f }, { 11, 0.25f } }), std::nullopt, -1, 0, "Maj7", 1.96f, 1.0f },
        { "only the allowed root is tried", profileOf ({ { 0, third }, { 4, third }, { 7, third } }), std::vector<int> { 9 }, 9, 9, "Min7", 1.96f, 1.0f },
        { "C G ties go to the lowest root", profileOf ({ { 0, 0.5f }, { 7, 0.5f } }), std::nullopt, -1, 0, "Major", 1.97f, 1.0f },
        { "C G ties go to the preferred root", profileOf ({ { 0, 0.5f }, { 7, 0.5f } }), std::nullopt, 7, 7, "Sus4", 1.97f, 1.0f },
        { "a faint bin does not count against", profileOf ({ { 0, 0.32f }, { 4, 0.32f }, { 7, 0.31f }, { 1, 0.05f } }), std::nullopt, -1, 0, "Major", 1.87f, 1.0f },
        { "a bin above the floor does", profileOf ({ { 0, 0.32f }, { 4, 0.32f }, { 7, 0.30f }, { 1, 0.06f } }), std::nullopt, -1, 0, "Major", 1.88f - 0.006f - 0.03f, 1.0f },
        { "spread energy favours the first five-note chord", uniform, std::nullopt, -1, 0, "Min9", 2.0f * 5.0f / 12.0f - 0.1f * 7.0f / 12.0f - 0.05f, 0.725f },
    };

    for (const auto& c : cases)
    {
        const auto match = matchChordTemplate (c.chroma, 0.1f, c.allowedRoots, c.preferredRoot);
        EXPECT_EQ (match.root, c.root) << c.name;
        EXPECT_EQ (match.quality, c.quality) << c.name;
        EXPECT_NEAR (match.score, c.score, 1e-5f) << c.name;
        EXPECT_NEAR (match.confidence, c.confidence, 1e-5f) << c.name;
    }
}

TEST (matchChordTemplate, aSmallerChordWinsATieBetweenAllowedRoots)
{
    // E G Bb with a trace of C: C Dom7 and E Dim explain the same energy once the size term is
    // counted. Unrestricted, the earlier root keeps it; among allowed roots the smaller chord wins.
    const auto chroma = profileOf ({ { 4, 1.0f / 3.0f }, { 7, 1.0f / 3.0f }, { 10, 1.0f / 3.0f }, { 0, 0.005f } });

    // C Dom7 scores 2 * 1.005 - 0.04 and E Dim 2 * 1 - 0.03, both 1.97. The trace of C is too
    // faint to count against E Dim.
    const auto free = matchChordTemplate (chroma, 0.1f, std::nullopt, -1);
    EXPECT_EQ (free.root, 0);
    EXPECT_EQ (free.quality, "Dom7");

    const auto restricted = matchChordTemplate (chroma, 0.1f, std::vector<int> { 0, 4 }, -1);
    EXPECT_EQ (restricted.root, 4);
    EXPECT_EQ (restricted.quality, "Dim");
}

TEST (formatChordSegment, writesTheChordItsSpanAndTwoDecimals)
{
    struct Case
    {
        int root;
        const char* quality;
        int start, end;
        float confidence;
        const char* text;
    };
    // 0.125 is exact in binary and so a true tie: it goes up to 0.13, where rounding half to even
    // would give 0.12.
    const Case cases[] = {
        { 1, "Minor", 0, 480, 0.5f, " C#Minor(0-480 c=0.50)" },
        { 1, "Minor", 0, 480, 0.125f, " C#Minor(0-480 c=0.13)" },
        { 7, "Min7", 1920, 3840, 0.5f, " GMin7(1920-3840 c=0.50)" },
        { 0, "Major", 0, 1920, 1.0f, " CMajor(0-1920 c=1.00)" },
        { 11, "Dom9", 5, 7, 0.004f, " BDom9(5-7 c=0.00)" },
        { 11, "Dom9", 5, 7, 0.995f, " BDom9(5-7 c=1.00)" },
    };
    for (const auto& c : cases)
    {
        ChordSegment segment;
        segment.root = c.root;
        segment.quality = c.quality;
        segment.startTick = c.start;
        segment.endTick = c.end;
        segment.confidence = c.confidence;
        EXPECT_EQ (formatChordSegment (segment), c.text);
    }
    EXPECT_EQ (formatTwoDecimals (-0.125), "-0.13");
    EXPECT_EQ (formatTwoDecimals (12.375), "12.38");
}
