/*
 * Guards the fixed music tables: scales, chord types, chord rhythms, registers and accent presets.
 * Small tables are compared row by row, while the large rhythm table is checked through chosen
 * rows and through rules that each row must keep. Iteration order is tested as carefully as
 * content, so a new or renamed row must be put in its code point place and the expected lists and
 * sizes here updated with it. Lookups go through find, which gives a pointer to the row, or
 * contains.
 */
#include "theory/MusicTables.h"

#include <gtest/gtest.h>

namespace
{
    // Keeps the names in the table's own iteration order, which is what the order checks are
    // about.
    template <typename Value>
    std::vector<juce::String> namesOf (const NamedTable<Value>& table)
    {
        std::vector<juce::String> names;
        for (const auto& row : table)
            names.push_back (row.first);
        return names;
    }

    // Comparing each name with its neighbour is enough to prove the whole order. The strict
    // comparison also rules out duplicate names.
    template <typename Value>
    void expectCodePointOrder (const NamedTable<Value>& table)
    {
        const auto names = namesOf (table);
        for (size_t i = 1; i < names.size(); ++i)
            EXPECT_LT (names[i - 1].compare (names[i]), 0) << names[i - 1] << " before " << names[i];
    }

    using IntervalRows = std::vector<std::pair<juce::String, std::vector<int>>>;

    void expectRows (const NamedTable<std::vector<int>>& table, const IntervalRows& expected)
    {
        // Stops before the loop could index past the end of expected. A fatal assertion leaves
        // only this helper, so the calling test carries on.
        ASSERT_EQ (table.size(), expected.size());
        size_t i = 0;
        for (const auto& [name, intervals] : table)
        {
            EXPECT_EQ (name, expected[i].first);
            EXPECT_EQ (intervals, expected[i].second) << name;
            ++i;
        }
    }
}

// Each row lists semitones above the tonic, starting at 0 and staying below 12. Rows are in name
// order, not grouped by musical relation, because the comparison goes by position.
TEST (scaleIntervalTable, iteratesFromDorianToPhrygianWithItsIntervals)
{
    expectRows (scaleIntervalTable, {
                                        { "Dorian", { 0, 2, 3, 5, 7, 9, 10 } },
                                        { "Harmonic Minor", { 0, 2, 3, 5, 7, 8, 11 } },
                                        { "Lydian", { 0, 2, 4, 6, 7, 9, 11 } },
                                        { "Major", { 0, 2, 4, 5, 7, 9, 11 } },
                                        { "Melodic Minor", { 0, 2, 3, 5, 7, 9, 11 } },
                                        { "Minor", { 0, 2, 3, 5, 7, 8, 10 } },
                                        { "Mixolydian", { 0, 2, 4, 5, 7, 9, 10 } },
                                        { "Phrygian", { 0, 1, 3, 5, 7, 8, 10 } },
                                    });
}

// Ninths are stored as 14, an octave plus 2, so unlike the scale rows these intervals are not
// folded into one octave.
TEST (chordTypeIntervalTable, iteratesItsTwelveTypesInCodePointOrder)
{
    expectRows (chordTypeIntervalTable, {
                                            { "augmented", { 0, 4, 8 } },
                                            { "diminished", { 0, 3, 6 } },
                                            { "diminished7", { 0, 3, 6, 9 } },
                                            { "dominant7", { 0, 4, 7, 10 } },
                                            { "dominant9", { 0, 4, 7, 10, 14 } },
                                            { "halfDiminished7", { 0, 3, 6, 10 } },
                                            { "major", { 0, 4, 7 } },
                                            { "major7", { 0, 4, 7, 11 } },
                                            { "major9", { 0, 4, 7, 11, 14 } },
                                            { "minor", { 0, 3, 7 } },
                                            { "minor7", { 0, 3, 7, 10 } },
                                            { "minor9", { 0, 3, 7, 10, 14 } },
                                        });
}

TEST (MusicTables, everyTableIteratesInCodePointOrder)
{
    expectCodePointOrder (scaleIntervalTable);
    expectCodePointOrder (chordTypeIntervalTable);
    expectCodePointOrder (chordRhythmPatternTable);
    expectCodePointOrder (registerRangeTable);
    expectCodePointOrder (acidAccentPresetTable);

    // Upper case before lower case, and a name before its longer variants.
    const auto rhythms = namesOf (chordRhythmPatternTable);
    // The exact size makes adding or removing a rhythm a deliberate change, and it guards the
    // indexing of the next lines.
    ASSERT_EQ (rhythms.size(), 25u);
    EXPECT_EQ (rhythms.front(), "Block Chords");
    // A name that is the beginning of another sorts first, so a base row comes directly before its
    // ".2" variant.
    EXPECT_EQ (rhythms[1], "Block Chords.2");
    EXPECT_EQ (rhythms.back(), "Trap Triplet");
}

TEST (MusicTables, lookupIsExactAndCaseSensitive)
{
    struct Case
    {
        bool found;
        bool expected;
        const char* what;
    };

    // The lookups run while this array is being built, leaving only true or false in each row. The
    // text is what identifies a failing lookup.
    const Case cases[] = {
        { scaleIntervalTable.contains ("Major"), true, "scale Major" },
        { scaleIntervalTable.contains ("major"), false, "scale names are capitalised" },
        { chordTypeIntervalTable.contains ("major"), true, "chord type major" },
        { chordTypeIntervalTable.contains ("Major"), false, "chord type names are lower case" },
        { scaleIntervalTable.contains ("Major "), false, "no trimming" },
        { scaleIntervalTable.contains (""), false, "empty name" },
        { chordRhythmPatternTable.contains ("Block Chords.4"), true, "a variant" },
        { chordRhythmPatternTable.contains ("Sustained 1 bar.2"), false, "sustained rows have no variants" },
        { registerRangeTable.contains ("mid"), true, "register mid" },
        { registerRangeTable.contains ("Mid"), false, "register Mid" },
        { acidAccentPresetTable.contains ("None"), true, "preset None" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.found, c.expected) << c.what;
}

TEST (MusicTables, chordGeneratorScalesAreTheMajorAndMinorRows)
{
    // Compares addresses, not contents: both names must refer to the table rows themselves, so
    // that a change to a row cannot leave a separate copy behind.
    EXPECT_EQ (&majorScaleIntervals, scaleIntervalTable.find ("Major"));
    EXPECT_EQ (&naturalMinorScaleIntervals, scaleIntervalTable.find ("Minor"));
    EXPECT_EQ (majorScaleIntervals, (std::vector<int> { 0, 2, 4, 5, 7, 9, 11 }));
    EXPECT_EQ (naturalMinorScaleIntervals, (std::vector<int> { 0, 2, 3, 5, 7, 8, 10 }));
}

TEST (chordRhythmPatternTable, rowsThatGeneratorsDependOn)
{
    struct Case
    {
        const char* name;
        std::vector<int> onsetTicks;
        int durationTicks;
    };

    // Ticks count 1920 to the bar and 480 to the quarter note, so the triplet row steps by 480 / 3
    // = 160. The first two rows have no onsets and a duration of 0, meaning that the table gives
    // no fixed rhythm for them. A duration may exceed the bar, as 3840 does for two bars.
    const Case cases[] = {
        { "Follow melody", {}, 0 },
        { "Random", {}, 0 },
        { "Sustained 2 bar", { 0 }, 3840 },
        { "Sustained 0.25 bar", { 0 }, 480 },
        { "Block Chords.2", { 0, 960, 1440 }, 420 },
        { "Offbeat Stabs.3", { 240, 720, 1680 }, 140 },
        { "House Stab.3", { 0, 720, 960, 1440 }, 200 },
        { "Trance Gate", { 0, 240, 480, 720, 960, 1200, 1440, 1680 }, 180 },
        { "Trance Gate.4", { 240, 480, 960, 1200, 1680 }, 160 },
        { "Trap Triplet", { 0, 160, 320, 960, 1120, 1280 }, 134 },
        { "Trap Sparse", { 0, 1680 }, 360 },
    };

    for (const auto& c : cases)
    {
        const auto* row = chordRhythmPatternTable.find (c.name);
        // A missing row must end the test here, since the next lines dereference the pointer.
        ASSERT_NE (row, nullptr) << c.name;
        EXPECT_EQ (row->onsetTicks, c.onsetTicks) << c.name;
        EXPECT_EQ (row->durationTicks, c.durationTicks) << c.name;
    }
}

TEST (chordRhythmPatternTable, everyRowFitsOneBarAndEveryVariantHasItsBase)
{
    for (const auto& [name, pattern] : chordRhythmPatternTable)
    {
        SCOPED_TRACE (name);
        // Onsets and duration are either both present or both absent; a row with only one of them
        // fails.
        EXPECT_EQ (pattern.onsetTicks.empty(), pattern.durationTicks == 0);

        for (size_t i = 0; i < pattern.onsetTicks.size(); ++i)
        {
            EXPECT_GE (pattern.onsetTicks[i], 0);
            // Only the onsets have to lie inside the bar. The length of the notes is not limited
            // here.
            EXPECT_LT (pattern.onsetTicks[i], 1920);
            if (i > 0)
            {
                // Strictly rising, so a row cannot strike the same tick twice.
                EXPECT_LT (pattern.onsetTicks[i - 1], pattern.onsetTicks[i]);
            }
        }

        const auto dot = name.lastIndexOfChar ('.');
        // Tells a variant number from a dot inside a name. "Block Chords.2" leaves "2" and must
        // have the base "Block Chords", while "Sustained 0.25 bar" leaves "25 bar" and is skipped.
        if (dot > 0 && name.substring (dot + 1).containsOnly ("234"))
        {
            EXPECT_TRUE (chordRhythmPatternTable.contains (name.substring (0, dot)));
        }
    }
}

TEST (registerRangeTable, holdsTheThreeRegisters)
{
    struct Case
    {
        const char* name;
        int lowNote;
        int highNote;
    };

    // Each register spans 24 semitones, and mid shares one octave with low (48 to 60) and one with
    // high (60 to 84 from its own 60 to 72).
    for (const auto& c : { Case { "high", 60, 84 }, Case { "low", 36, 60 }, Case { "mid", 48, 72 } })
    {
        const auto* range = registerRangeTable.find (c.name);
        ASSERT_NE (range, nullptr) << c.name;
        EXPECT_EQ (range->lowNote, c.lowNote) << c.name;
        EXPECT_EQ (range->highNote, c.highNote) << c.name;
    }

    // Together with the three lookups above, this size leaves no room for a further register.
    EXPECT_EQ (registerRangeTable.size(), 3u);
}

TEST (acidAccentPresetTable, holdsTheFourPresetsInOrder)
{
    // The row type made for intervals fits here too, since a preset is also a name with a list of
    // integers. "None" must be present with an empty list, which differs from having no such row.
    IntervalRows expected {
        { "Classic 303", { 0, 4, 8, 10, 14 } },
        { "Four-on-Floor", { 0, 4, 8, 12 } },
        { "None", {} },
        { "Offbeat", { 2, 6, 10, 14 } },
    };
    expectRows (acidAccentPresetTable, expected);
}
