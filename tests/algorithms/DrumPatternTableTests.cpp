/*
 * Checks a fixed table of drum patterns, indexed by genre, instrument and entry, against listed
 * values and musical rules spelled out in the tests. Small helpers turn a pattern into its hit
 * steps or into a readable text, which serves both for comparison and for spotting duplicates. One
 * test covers the instrument list and the genre masks; the others walk the cells for shape, first
 * entries, playing rules and variety. The tests only read the table, so their order does not
 * matter.
 */
#include "algorithms/DrumPatternTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{
    // The order is the genre index used by the table, the masks and the numbers tested in
    // roleViolation, so 0 is house and 3 is trap. Reordering it here would mislabel failures
    // without changing what is checked.
    const char* const genreNames[numDrumGenres] { "house", "techno", "hip-hop", "trap", "R&B" };

    // The steps come back in ascending order, and a velocity of 0 counts as a rest. The fixed
    // order lets two results be compared directly as placements, as the variety test does.
    std::vector<int> hitSteps (const DrumPatternEntry& pattern)
    {
        std::vector<int> steps;
        for (int k = 0; k < numDrumSteps; ++k)
            if (pattern.steps[k] != 0)
                steps.push_back (k);
        return steps;
    }

    /** "step:velocity" of every hit, the way the first patterns are listed. */
    std::string describe (const DrumPatternEntry& pattern)
    {
        std::string text;
        // The separator is left out while the text is still empty, so steps 4 and 12 at velocity
        // 127 give "4:127 12:127" with no space at either end.
        for (auto k : hitSteps (pattern))
            text += (text.empty() ? "" : " ") + std::to_string (k) + ":" + std::to_string (pattern.steps[k]);
        return text;
    }

    std::string where (int genre, int instrument, int index)
    {
        return std::string (genreNames[genre]) + " " + drumInstruments[instrument].name + " #" + std::to_string (index)
               + " \"" + drumPatternTable[genre][instrument].entries[index].name + "\"";
    }

    /** Why a pattern does not do its instrument's job in the genre; empty when it does. */
    std::string roleViolation (int genre, int instrument, const DrumPatternEntry& pattern)
    {
        // The rules run in order and the first one broken supplies the text, so a pattern that
        // breaks several reports only one. Steps 0, 4, 8 and 12 are the four beats.
        const auto* v = pattern.steps;
        const auto hits = hitSteps (pattern);
        const auto count = (int) hits.size();

        switch (instrument)
        {
            case kickIndex:
                if (v[0] == 0)
                    return "the kick must land on one";
                if ((genre == 0 || genre == 1) && (v[4] == 0 || v[8] == 0 || v[12] == 0))
                    return "house and techno kicks keep four on the floor";
                // Steps 4 and 12 are beats two and four. Trap is tested separately below because
                // its listed first kick, 0:127 12:127, plays beat four and would fail this rule.
                if ((genre == 2 || genre == 4) && (v[4] != 0 || v[12] != 0))
                    return "hip-hop and R&B kicks leave the backbeats to the snare";
                if (genre == 3 && v[4] != 0)
                    return "the trap kick leaves beat two to the snare";
                return {};

            case snareIndex:
            case clapIndex:
                if (v[4] == 0 || v[12] == 0)
                    return "the backbeat (steps 4 and 12) must be played";
                // Each other hit has to stay below both backbeats, so an equal velocity already
                // fails. The listed techno snare 4:127 12:127 15:100 passes, while 15:127 in its
                // place would not.
                for (auto k : hits)
                    if (k != 4 && k != 12 && (v[k] >= v[4] || v[k] >= v[12]))
                        return "a ghost note or pickup must be softer than the backbeat";
                return {};

            case crashIndex:
                if (v[0] == 0)
                    return "the crash marks the downbeat";
                if (count > 3)
                    return "at most three crashes";
                for (auto k : hits)
                    if (v[k] > v[0])
                        return "the downbeat crash is the loudest";
                return {};

            case hiHatClosedIndex:
                if (count < (genre == 3 ? 8 : 4))
                    return "the closed hat keeps time (at least four hits, eight in trap)";
                return {};

            case hiHatOpenIndex:
                if (count > 4)
                    return "the open hat is an accent: at most four hits";
                for (auto k : hits)
                    if (k % 4 == 0)
                        return "the open hat stays off the quarter beats";
                return {};

            case rideIndex:
                if (count < 2)
                    return "the ride is a pulse: at least two hits";
                for (auto k : hits)
                    if (k % 2 != 0)
                        return "the ride stays on the eighth-note grid";
                return {};

            case rimshotIndex:
                if (count > 5)
                    return "the rimshot is colour: at most five hits";
                if (v[0] != 0)
                    return "the rimshot leaves the downbeat alone";
                return {};

            case tomIndex:
                if (count > 6)
                    return "a tom fill has at most six hits";
                for (auto k : hits)
                    if (k < 6)
                        return "tom fills sit in the second half of the bar";
                return {};

            // An index without a rule returns text and not an empty string, so a newly added
            // instrument fails the role test until it gets a case here.
            default:
                return "unknown instrument";
        }
    }
}

TEST (drumInstruments, namesNotesAndGenreSetsAreTheListedOnes)
{
    struct Instrument
    {
        const char* name;
        int note;
    };
    const Instrument expected[numDrumInstruments] {
        { "Kick", 36 },
        { "Snare", 38 },
        { "Clap", 39 },
        { "Crash", 49 },
        { "HiHat Closed", 42 },
        { "HiHat Open", 46 },
        { "Ride", 51 },
        { "Rimshot", 37 },
        { "Tom", 45 },
    };
    for (int i = 0; i < numDrumInstruments; ++i)
    {
        EXPECT_STREQ (drumInstruments[i].name, expected[i].name);
        EXPECT_EQ (drumInstruments[i].note, expected[i].note);
    }

    // Bit i of a mask stands for drumInstruments[i]. House has 61 = 1 + 4 + 8 + 16 + 32, which is
    // kick, clap, crash, closed hat and open hat; trap has 31, the first five instruments.
    const int masks[numDrumGenres] { 61, 93, 187, 31, 187 };
    for (int g = 0; g < numDrumGenres; ++g)
    {
        EXPECT_EQ (drumGenreMasks[g], masks[g]) << genreNames[g];
        EXPECT_EQ (drumGenreMasks[g] & (1 << tomIndex), 0) << "no genre plays the tom";
    }
}

TEST (drumPatternTable, everyCellHoldsTenDistinctNamedPatternsWithHitsInTheVelocityRange)
{
    int total = 0;
    for (int g = 0; g < numDrumGenres; ++g)
    {
        for (int i = 0; i < numDrumInstruments; ++i)
        {
            const auto& cell = drumPatternTable[g][i];
            ASSERT_NE (cell.entries, nullptr);
            // This check and the one before it end the test on failure, because the loops below
            // read cell.entries up to cell.count.
            ASSERT_EQ (cell.count, numPatternsPerCell) << genreNames[g] << " " << drumInstruments[i].name;

            std::set<std::string> names, bodies;
            for (int p = 0; p < cell.count; ++p)
            {
                SCOPED_TRACE (where (g, i, p));
                const auto& pattern = cell.entries[p];
                ASSERT_NE (pattern.name, nullptr);
                EXPECT_GT (std::string (pattern.name).size(), 0u);
                EXPECT_FALSE (hitSteps (pattern).empty());
                for (int k = 0; k < numDrumSteps; ++k)
                    EXPECT_TRUE (pattern.steps[k] == 0 || (pattern.steps[k] >= 45 && pattern.steps[k] <= 127))
                        << "step " << k << " velocity " << (int) pattern.steps[k];

                EXPECT_TRUE (names.insert (pattern.name).second) << "name used twice in the cell";
                // The text includes velocities, so two patterns with the same steps but different
                // loudness count as distinct here. The variety test further down compares steps
                // alone.
                EXPECT_TRUE (bodies.insert (describe (pattern)).second) << "pattern repeats another in the cell";
                ++total;
            }
        }
    }
    // 5 genres times 9 instruments times 10 patterns. The literal also catches a change of the
    // size constants, which the loops would follow silently.
    EXPECT_EQ (total, 450);
}

TEST (drumPatternTable, firstPatternOfEveryCellIsTheListedOne)
{
    // Rows follow the genre index and columns the instrument index. The texts must match describe
    // exactly, with ascending steps and single spaces.
    const char* const first[numDrumGenres][numDrumInstruments] {
        { "0:127 4:127 8:127 12:127", "4:127 12:127", "4:110 12:110", "0:127",
          "1:100 3:100 5:100 7:100 9:100 11:100 13:100 15:100", "2:110 6:110 10:110 14:110",
          "0:100 4:80 8:100 12:80", "2:80 7:90 10:80", "6:110 14:120" },
        { "0:127 3:110 4:127 8:127 11:110 12:127", "4:127 12:127 15:100", "4:110 12:110", "0:127",
          "0:100 1:85 2:95 3:85 4:100 5:85 6:95 7:85 8:100 9:85 10:95 11:85 12:100 13:85 14:95 15:85",
          "6:110", "0:100 4:80 8:100 12:80", "2:85 7:95 10:90", "14:120" },
        { "0:127 8:127", "4:127 12:127", "4:110 12:110", "0:127",
          "0:100 2:85 3:100 5:100 6:85 7:100 8:100 10:85 11:100 13:100 14:85 15:100",
          "6:110", "0:100 8:90", "2:90 7:100 10:80", "14:120" },
        { "0:127 12:127", "4:127 12:127", "4:110 12:110", "0:127",
          "0:100 1:85 2:100 3:85 4:100 5:85 6:100 7:85 8:100 9:85 10:100 11:85 12:100 13:85 14:100 15:85",
          "6:110", "0:100 8:90", "2:95 7:100 10:90", "14:120" },
        { "0:127 8:127", "4:127 12:127", "4:110 12:110", "0:127",
          "0:100 2:80 3:100 5:100 6:80 7:100 8:100 10:80 11:100 13:100 14:80 15:100",
          "6:110", "0:100 8:90", "2:90 7:95 10:85", "14:120" },
    };

    for (int g = 0; g < numDrumGenres; ++g)
        for (int i = 0; i < numDrumInstruments; ++i)
            EXPECT_EQ (describe (drumPatternTable[g][i].entries[0]), first[g][i]) << where (g, i, 0);
}

TEST (drumPatternTable, everyPatternPlaysItsInstrumentsRoleInTheGenre)
{
    for (int g = 0; g < numDrumGenres; ++g)
        for (int i = 0; i < numDrumInstruments; ++i)
            for (int p = 0; p < drumPatternTable[g][i].count; ++p)
                EXPECT_EQ (roleViolation (g, i, drumPatternTable[g][i].entries[p]), "") << where (g, i, p);
}

TEST (drumPatternTable, cellsOfferRhythmicVarietyNotOnlyLouderCopies)
{
    // A cell may hold velocity variants, but most of its patterns must differ in where they hit;
    // the crash, which is mostly one hit on one, needs only a few placements.
    for (int g = 0; g < numDrumGenres; ++g)
    {
        for (int i = 0; i < numDrumInstruments; ++i)
        {
            // The set keeps each placement once and ignores velocity. If three of ten patterns hit
            // the same steps, it holds at most eight.
            std::set<std::vector<int>> placements;
            for (int p = 0; p < drumPatternTable[g][i].count; ++p)
                placements.insert (hitSteps (drumPatternTable[g][i].entries[p]));

            EXPECT_GE ((int) placements.size(), i == crashIndex ? 5 : 8) << genreNames[g] << " " << drumInstruments[i].name;
        }
    }
}
