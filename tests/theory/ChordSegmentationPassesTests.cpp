/*
 * Checks the separate passes that propose chord boundaries and tidy the segments between them.
 * Some passes group notes by start time, others work on finished segments: giving neighbours a
 * common quality, merging repeats, snapping edges to beats and removing overlaps.
 * clusterChromaSegments goes from notes to named, snapped segments in one call, and the last two
 * tests cover collecting boundary ticks and merging two lists of them. Every limit scales from the
 * ticks per quarter note or is passed in by the test.
 */
#include "theory/ChordSegmentationPasses.h"

#include <gtest/gtest.h>

namespace
{
    // Every note gets its own pitch and the same length, so only the start ticks tell the cases
    // apart.
    std::vector<DetectorNote> notesAt (std::initializer_list<int> startTicks, int lengthTicks = 480)
    {
        std::vector<DetectorNote> notes;
        int pitch = 60;
        for (int start : startTicks)
        {
            notes.push_back ({ pitch, pitch % 12, start, start + lengthTicks, 100 });
            ++pitch;
        }
        return notes;
    }

    ChordSegment segment (int root, const char* quality, int start, int end, float confidence = 0.5f)
    {
        ChordSegment s;
        s.root = root;
        s.quality = quality;
        s.startTick = start;
        s.endTick = end;
        s.confidence = confidence;
        return s;
    }

    // Prints root, quality and the half-open span, but not the confidence, which the tests using
    // it therefore leave unchecked.
    juce::String spans (const std::vector<ChordSegment>& segments)
    {
        juce::StringArray items;
        for (const auto& s : segments)
            items.add (juce::String (s.root) + s.quality + "[" + juce::String (s.startTick) + "," + juce::String (s.endTick) + ")");
        return items.joinIntoString (" ");
    }
}

TEST (groupOnsetsIntoSegments, keepsTheAnchorsOfGroupsOfTwoOrMore)
{
    struct Case
    {
        const char* name;
        std::vector<DetectorNote> notes;
        std::vector<int> anchors;
    };
    // The distance is measured from the group's first onset, not the newest: 200 is only 100 after
    // the note at 100, but 200 after the anchor at 0, so it opens a group. Groups of one note give
    // no anchor, which is why { 0, 121 } comes out empty.
    const Case cases[] = {
        { "no notes", {}, {} },
        { "a note ppq/4 after the anchor joins it", notesAt ({ 0, 120 }), { 0 } },
        { "one tick later it opens a group of its own", notesAt ({ 0, 121 }), {} },
        { "the anchor stays at the group's first onset", notesAt ({ 0, 100, 200, 210 }), { 0, 200 } },
        { "the last group counts too", notesAt ({ 0, 960, 970, 980 }), { 960 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (groupOnsetsIntoSegments (c.notes, 480), c.anchors) << c.name;
}

TEST (clusterOnsets, opensAClusterMoreThanTheWindowAfterTheNewestStart)
{
    const auto joined = clusterOnsets (notesAt ({ 0, 60 }, 100), 60);
    ASSERT_EQ (joined.size(), 1u);
    EXPECT_EQ (joined[0].notes.size(), 2u);
    EXPECT_EQ (joined[0].endTick, 160);   // the last cluster ends with its latest note

    const auto split = clusterOnsets (notesAt ({ 0, 61, 500 }, 100), 60);
    ASSERT_EQ (split.size(), 3u);
    // The first note sounds until 100, but its cluster is cut at 61, so clusters never overlap.
    EXPECT_EQ (split[0].endTick, 61);   // every other cluster ends where the next begins
    EXPECT_EQ (split[1].endTick, 500);
    EXPECT_EQ (split[2].endTick, 600);
}

TEST (simplifyNeighbourQualities, givesCloseNeighboursOfOneRootTheShorterName)
{
    struct Case
    {
        const char* name;
        std::vector<ChordSegment> segments;
        const char* expected;
    };
    // Length means the number of letters in the name: "Maj7" has four and "Major" five, so the
    // seventh chord wins. In the last case Maj7 first becomes Maj9, being equally long and
    // earlier, and that new name then replaces Major.
    const Case cases[] = {
        { "the shorter name wins, later or earlier", { segment (0, "Major", 0, 1, 0.9f), segment (0, "Maj7", 1, 2, 0.85f) }, "Maj7 Maj7" },
        { "equal lengths take the earlier name", { segment (0, "Dom7", 0, 1, 0.9f), segment (0, "Min7", 1, 2, 0.95f) }, "Dom7 Dom7" },
        { "confidences further apart stay", { segment (0, "Maj7", 0, 1, 0.5f), segment (0, "Major", 1, 2, 0.6f) }, "Maj7 Major" },
        { "other roots stay", { segment (0, "Maj7", 0, 1, 0.9f), segment (7, "Major", 1, 2, 0.9f) }, "Maj7 Major" },
        { "a change is seen by the next comparison",
          { segment (0, "Maj9", 0, 1, 0.5f), segment (0, "Maj7", 1, 2, 0.52f), segment (0, "Major", 2, 3, 0.55f) },
          "Maj9 Maj9 Maj9" },
    };
    for (const auto& c : cases)
    {
        // The function changes the list in place and the cases are const, so it works on a copy.
        auto segments = c.segments;
        simplifyNeighbourQualities (segments, 0.08f);
        juce::StringArray names;
        for (const auto& s : segments)
            names.add (s.quality);
        EXPECT_EQ (names.joinIntoString (" "), c.expected) << c.name;
    }
}

TEST (mergeAndSnapChromaSegments, mergesEqualNeighboursSnapsToBeatsAndResolvesOverlaps)
{
    // A sixteenth is 480 / 4 = 120 ticks. The A minor would have no length once its end snaps back
    // to its start, hence the stretch to 2520. The silence from 1920 to 2400 is left open.
    const std::vector<ChordSegment> input {
        segment (0, "Major", 100, 1300),    // start snaps to 0; 1300 is 140 from a beat and stays
        segment (7, "Major", 1100, 1850),   // overlaps the C: both meet on the beat at 1440
        segment (7, "Major", 1850, 2000),   // same chord: extends the G, whose end snaps to 1920
        segment (9, "Minor", 2400, 2440),   // end snaps to 2400, then stretched to a sixteenth
    };
    EXPECT_EQ (spans (mergeAndSnapChromaSegments (input, 480, 0.25f)),
               "0Major[0,1440) 7Major[1440,1920) 9Minor[2400,2520)");
}

TEST (mergeAndSnapChromaSegments, snapsOnlyWithinLessThanASixteenth)
{
    struct Case
    {
        int start, end;
        const char* expected;
    };
    // At exactly 120 ticks from a beat an edge stays; at 119 it moves, so 119 goes to 0 and 1801
    // to 1920. Both edges snap on their own: 590 goes back 110 to 480, and 1000 goes back 40 to
    // 960.
    const Case cases[] = {
        { 119, 1801, "0Major[0,1920)" },
        { 120, 1800, "0Major[120,1800)" },
        { 590, 1000, "0Major[480,960)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (spans (mergeAndSnapChromaSegments ({ segment (0, "Major", c.start, c.end) }, 480, 0.25f)), c.expected)
            << c.start << "-" << c.end;
}

TEST (clusterChromaSegments, namesEachClusterAndKeepsWhereTheChordChanges)
{
    std::vector<DetectorNote> notes;
    for (int pitch : { 48, 52, 55 })
        notes.push_back ({ pitch, pitch % 12, 10, 960, 100 });
    for (int pitch : { 48, 52, 55 })   // the same chord again: merged
        notes.push_back ({ pitch, pitch % 12, 960, 1900, 100 });
    for (int pitch : { 53, 57, 60 })
        notes.push_back ({ pitch, pitch % 12, 1930, 3840, 100 });

    // The late starts at 10 and 1930 snap to the beats. The silence from 1900 to 1930 does not
    // show, because a cluster lasts until the next one begins.
    EXPECT_EQ (spans (clusterChromaSegments (notes, 480)), "0Major[0,1920) 5Major[1920,3840)");
}

// A note weighs its length times its velocity. Both cases start from 1800: 120 × 15 is exactly a
// sixteenth and keeps its full weight, while 100 × 18 falls to 720. Each triad note weighs 480 ×
// 127 = 60960.
TEST (clusterChromaSegments, notesShorterThanASixteenthWeighLess)
{
    // A faint B beside a loud C major triad: at full weight it is just enough to make the seventh
    // chord win; shorter than a sixteenth it counts 0.4 times and the triad stays.
    const auto nameWithB = [] (int lengthTicks, int velocity) {
        std::vector<DetectorNote> notes;
        for (int pitch : { 48, 52, 55 })
            notes.push_back ({ pitch, pitch % 12, 0, 480, 127 });
        notes.push_back ({ 59, 11, 0, lengthTicks, velocity });
        const auto segments = clusterChromaSegments (notes, 480);
        // Any count but one gives "?", which matches neither expected name, so a wrong split fails
        // the test without an index out of range.
        return segments.size() == 1 ? segments[0].quality : juce::String ("?");
    };
    EXPECT_EQ (nameWithB (120, 15), "Maj7");    // weight 1800
    EXPECT_EQ (nameWithB (100, 18), "Major");   // weight 1800 × 0.4
}

TEST (mergeBoundaryCandidates, dropsTicksWithinAThirtySecondOfOneKept)
{
    struct Case
    {
        const char* name;
        std::vector<int> passA, passB;
        std::vector<int> expected;
    };
    // The limit is 480 / 32 = 15 ticks, and a tick exactly that far from a kept one is still
    // dropped. In { 0, 15, 30 } the 15 goes, so 30 is measured against 0 and stays.
    const Case cases[] = {
        { "0 and 15 at ppq 480: 15 is dropped", { 0 }, { 15 }, { 0 } },
        { "0 and 16: both kept", { 0 }, { 16 }, { 0, 16 } },
        { "both passes proposing one tick give it once", { 0, 1920 }, { 1920 }, { 0, 1920 } },
        { "the lists are merged in order", { 960 }, { 0, 1930, 1950 }, { 0, 960, 1930, 1950 } },
        { "a tick is compared with kept ticks only", { 0, 15, 30 }, {}, { 0, 30 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (mergeBoundaryCandidates (c.passA, c.passB, 480), c.expected) << c.name;
}

TEST (collectBoundaryCandidates, givesTheDistinctStartsAscending)
{
    EXPECT_EQ (collectBoundaryCandidates (std::vector<int> { 960, 0, 960, 480 }), (std::vector<int> { 0, 480, 960 }));
    // Only the starts of segments are taken: 480 occurs twice and comes out once, and the ends at
    // 960 and 500 are not candidates.
    EXPECT_EQ (collectBoundaryCandidates ({ segment (0, "Major", 480, 960), segment (0, "Minor", 0, 480), segment (1, "Major", 480, 500) }),
               (std::vector<int> { 0, 480 }));
}
