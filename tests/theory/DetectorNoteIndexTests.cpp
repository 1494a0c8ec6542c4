// The detector's note index against counting every note by hand, on takes with chords, zero-length
// notes and notes whose end lies before their start.
#include "theory/DetectorNoteIndex.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>

namespace
{
    // The seed fixes the take, so a failure reported for one seed can be run again with the same
    // notes.
    std::vector<DetectorNote> randomNotes (unsigned seed, int count)
    {
        std::mt19937 random (seed);
        std::uniform_int_distribution<int> start (0, 4000), length (0, 900), pitch (30, 90), kind (0, 9);
        std::vector<DetectorNote> notes;
        for (int i = 0; i < count; ++i)
        {
            const auto s = start (random) / 30 * 30;   // onsets on a grid, so that many coincide
            const auto k = kind (random);
            // Kind 0 gives a zero-length note and kind 1 an end 1 to 301 ticks before the start.
            // The other eight kinds give an ordinary length of 0 to 900.
            const auto e = k == 0 ? s : k == 1 ? s - length (random) / 3 - 1
                                               : s + length (random);
            const auto p = pitch (random);
            notes.push_back ({ p, p % 12, s, e, 100 });
        }
        return notes;
    }
}

TEST (DetectorNoteIndex, countsAndFindsWhatAPassOverEveryNoteFinds)
{
    for (unsigned seed : { 1u, 2u, 3u })
    {
        SCOPED_TRACE (seed);
        const auto notes = randomNotes (seed, 300);
        const DetectorNoteIndex index (notes);

        // Steps of half the onset grid probe both the onsets and the points midway between them.
        // The range begins before the first possible onset and runs past the last possible end,
        // 3990 + 900 = 4890.
        for (int tick = -60; tick <= 5000; tick += 15)
        {
            SCOPED_TRACE (tick);
            int held = 0, sounding = 0, touching = 0, starting = 0;
            // The same values are passed to the index as fallbacks, so both sides agree when no
            // note qualifies.
            juce::int64 next = INT_MAX, last = LLONG_MIN;
            int before = 0, after = 0;
            for (const auto& n : notes)
            {
                // Held and sounding differ only for a note that starts exactly at the tick: it
                // sounds there but is not held across it.
                held += n.startTick < tick && tick < n.endTick;
                sounding += n.startTick <= tick && tick < n.endTick;
                touching += n.startTick < tick + 480 && n.endTick > tick - 480;
                starting += std::abs (n.startTick - tick) <= 15;
                if (n.startTick >= tick)
                    next = std::min (next, (juce::int64) n.startTick);
                if (n.endTick <= tick)
                    last = std::max (last, (juce::int64) n.endTick);
                // The two windows are open at opposite sides: ends count in (tick - 480, tick],
                // starts in [tick, tick + 480).
                before += n.endTick > tick - 480 && n.endTick <= tick;
                after += n.startTick >= tick && n.startTick < tick + 480;
            }

            EXPECT_EQ (index.countHeldAcross (tick), held);
            EXPECT_EQ (index.countSoundingAt (tick), sounding);
            EXPECT_EQ (index.countTouching (tick - 480, tick + 480), touching);
            EXPECT_EQ (index.countStartsBetween (tick - 15, tick + 15), starting);
            EXPECT_EQ (index.firstStartFrom (tick, INT_MAX), next);
            EXPECT_EQ (index.lastEndUpTo (tick, LLONG_MIN), last);

            int visitedBefore = 0, visitedAfter = 0;
            index.forEachEndIn (tick - 480, tick, [&] (const DetectorNote&) { ++visitedBefore; });
            index.forEachStartIn (tick, tick + 480, [&] (const DetectorNote&) { ++visitedAfter; });
            EXPECT_EQ (visitedBefore, before);
            EXPECT_EQ (visitedAfter, after);
        }

        // An empty or reversed span touches only what reaches across it.
        int across = 0;
        // An onset below 1000 ends by 990 + 900 = 1890, so the hand count is 0 here. Subtracting
        // the ends up to 2000 from the starts below 1000 would go negative instead.
        for (const auto& n : notes)
            across += n.startTick < 1000 && n.endTick > 2000;
        EXPECT_EQ (index.countTouching (2000, 1000), across);
    }
}
