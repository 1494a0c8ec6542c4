/*
 * Exercises the chord degree builder with GoogleTest, from word parsing and table lookups up to
 * whole random walks. Walk tests hand a seeded juce::Random to buildChordMarkovProgression, which
 * advances it, so a failure repeats on every run. One test pins exact degrees and the number of
 * draws; others measure frequencies over many walks and compare them with shares computed from the
 * genre and mood tables. Degrees run from 0 to 6, and the end of a long enough walk is a fixed
 * genre cadence, so checks on the random part stop before it.
 */
#include "algorithms/ChordMarkovProgressionBuilder.h"
#include "theory/MusicTables.h"

#include <gtest/gtest.h>

#include <array>
#include <map>

namespace
{
    using Degrees = std::vector<int>;

    /** True when random has moved exactly draws steps on from a fresh generator of seed. */
    bool advancedBy (juce::Random random, juce::int64 seed, int draws)
    {
        // The generator arrives by value, so probing it here leaves the caller's copy where it
        // was.
        juce::Random reference (seed);
        for (int i = 0; i < draws; ++i)
            reference.nextInt();
        // After skipping the given steps, the next output of both must agree; one draw too many or
        // too few would put them at different points of the sequence.
        return random.nextInt() == reference.nextInt();
    }

    /** How often each degree follows one degree, over many long walks (cadence positions left out). */
    std::array<double, 7> successorShares (int genre, int mood, int from)
    {
        // Must start at zero, since the loop below only adds to it.
        std::array<double, 7> counts {};
        double total = 0;
        // One generator runs through all 600 walks, so each continues the sequence where the last
        // one stopped.
        juce::Random random (20240611);
        for (int run = 0; run < 600; ++run)
        {
            const auto degrees = buildChordMarkovProgression (genre, mood, 64, random);
            const auto cadenceLength = genreCadenceDegrees (genre).count;
            // Both ends of a counted pair must lie before the cadence. With 64 degrees and a
            // cadence of two, k stops at 60, so the last pair is 60 and 61 and each walk offers 61
            // pairs.
            for (size_t k = 0; k + 1 < degrees.size() - (size_t) cadenceLength; ++k)
            {
                if (degrees[k] == from)
                {
                    counts[(size_t) degrees[k + 1]] += 1;
                    total += 1;
                }
            }
        }
        // Turns counts into shares that sum to 1. The degree asked for must have occurred at least
        // once, or this divides zero by zero.
        for (auto& c : counts)
            c /= total;
        return counts;
    }
}

TEST (ChordMarkovProgressionBuilder, parseModeAndParseMood_mapWordsCaseInsensitivelyWithDefaults)
{
    // Aeolian shares index 1 with minor, which is also the fallback. The entry with a leading
    // space shows that words are not trimmed before matching.
    const std::map<juce::String, int> modes {
        { "major", 0 },
        { "Minor", 1 },
        { "Dorian", 2 },
        { "MIXOLYDIAN", 3 },
        { "phrygian", 4 },
        { "Lydian", 5 },
        { "Aeolian", 1 },
        { "", 1 },
        { " major", 1 },
    };
    for (const auto& [word, index] : modes)
        EXPECT_EQ (parseMode (word), index) << word;

    // Two spellings lead to index 5, while words that match no mood give 0, the neutral entry.
    const std::map<juce::String, int> moods {
        { "dark", 1 },
        { "Driving", 2 },
        { "uplifting", 3 },
        { "DREAMY", 4 },
        { "aggressive", 5 },
        { "AGGRO", 5 },
        { "happy", 0 },
        { "", 0 },
        { "none", 0 },
    };
    for (const auto& [word, index] : moods)
        EXPECT_EQ (parseMood (word), index) << word;
}

TEST (ChordMarkovProgressionBuilder, scaleIntervalsForMode_andMajorOrMinorForMode_followTheModeIndex)
{
    struct Case
    {
        int mode;
        const char* scale;
        const char* word;
    };
    // Dorian and Phrygian keep their own scale but count as Minor, Mixolydian and Lydian as Major.
    // The last two rows lie outside 0 to 5 on either side and fall back to Minor for both lookups.
    const Case cases[] = {
        { 0, "Major", "Major" },
        { 1, "Minor", "Minor" },
        { 2, "Dorian", "Minor" },
        { 3, "Mixolydian", "Major" },
        { 4, "Phrygian", "Minor" },
        { 5, "Lydian", "Major" },
        { 6, "Minor", "Minor" },
        { -1, "Minor", "Minor" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        EXPECT_EQ (scaleIntervalsForMode (c.mode), *scaleIntervalTable.find (c.scale));
        EXPECT_EQ (majorOrMinorForMode (c.mode), c.word);
    }
}

TEST (ChordMarkovProgressionBuilder, tables_outOfRangeIndexesFallBackAndMoodsCarryTheirComplexity)
{
    // Comparing addresses proves that the fallback hands back the very entry at index 0, not one
    // with equal contents; this needs the lookups to return references.
    EXPECT_EQ (&genreTransitionMatrix (7), &genreTransitionMatrix (0));
    EXPECT_EQ (&genreTransitionMatrix (-1), &genreTransitionMatrix (0));
    EXPECT_EQ (&genreCadenceDegrees (5), &genreCadenceDegrees (0));
    EXPECT_EQ (&moodWeightsFor (6), &moodWeightsFor (0));
    EXPECT_EQ (&moodWeightsFor (-2), &moodWeightsFor (0));

    EXPECT_FLOAT_EQ (genreTransitionMatrix (1).repeatBias, 0.6f);
    EXPECT_FLOAT_EQ (genreTransitionMatrix (4).transition[1][4], 0.4f);

    // Indexed by mood: only moods 4 and 5 carry a value other than -1.
    const std::array<int, 6> complexity { -1, -1, -1, -1, 2, 0 };
    for (int mood = 0; mood < 6; ++mood)
        EXPECT_EQ (moodWeightsFor (mood).complexityOverride, complexity[(size_t) mood]) << mood;

    for (int genre = 0; genre < 5; ++genre)
    {
        for (const auto& row : genreTransitionMatrix (genre).transition)
        {
            float sum = 0.0f;
            for (auto w : row)
                sum += w;
            // Each row is a probability distribution. The tolerance absorbs the rounding from
            // adding seven floats.
            EXPECT_NEAR (sum, 1.0f, 1e-5f) << "genre " << genre;
        }
    }
}

TEST (ChordMarkovProgressionBuilder, buildChordMarkovProgression_followsTheDrawOrderExactly)
{
    // Expected degrees worked out independently in single precision from the tables and JUCE's
    // generator; the seeds from 1001997 on start with a float above 0.7, so the first degree is
    // drawn from the reshaped tonic row.
    struct Case
    {
        juce::int64 seed;
        int genre;
        int mood;
        int count;
        Degrees expected;
        // Generator steps used by the whole call. In these rows that is the length plus one, and
        // one more when the start is drawn: 6 degrees take 7 steps from seed 7 but 8 from seed
        // 1001997.
        int draws;
    };
    const Case cases[] = {
        { 1, 0, 0, 8, { 0, 6, 5, 3, 6, 0, 5, 6 }, 9 },
        { 42, 0, 0, 8, { 0, 6, 5, 6, 0, 5, 5, 6 }, 9 },   // the cadence repeats the 5
        { 7, 1, 1, 6, { 0, 3, 6, 1, 0, 1 }, 7 },
        { 99, 2, 3, 5, { 0, 3, 0, 5, 6 }, 6 },
        { 12345, 3, 5, 4, { 0, 5, 0, 5 }, 5 },
        { 2024, 4, 4, 8, { 0, 3, 6, 4, 0, 2, 1, 4 }, 9 },
        { 3, 7, 0, 4, { 0, 3, 5, 6 }, 5 },   // genre 7 is house, cadence included
        { 5, 0, 2, 0, { 0, 6, 5, 6 }, 5 },   // count 0 makes four
        { 1001997, 0, 0, 6, { 5, 0, 6, 0, 5, 6 }, 8 },
        { 1001997, 4, 4, 6, { 3, 0, 5, 0, 1, 4 }, 8 },
        { 1001997, 1, 2, 7, { 5, 0, 6, 0, 3, 6, 4 }, 9 },
        { 1002994, 0, 0, 6, { 3, 0, 3, 4, 5, 6 }, 8 },
        { 1003991, 4, 4, 6, { 0, 6, 1, 5, 1, 4 }, 8 },   // drawn start that lands on 0
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("seed " + std::to_string (c.seed) + " genre " + std::to_string (c.genre) + " mood " + std::to_string (c.mood));
        juce::Random random (c.seed);
        EXPECT_EQ (buildChordMarkovProgression (c.genre, c.mood, c.count, random), c.expected);
        // Matching degrees alone would not reveal an extra draw at the end, which would shift
        // whatever the caller draws next from the same generator.
        EXPECT_TRUE (advancedBy (random, c.seed, c.draws));
    }
}

TEST (ChordMarkovProgressionBuilder, buildChordMarkovProgression_writesEachGenreCadenceOnlyWhenLongEnough)
{
    struct Case
    {
        int genre;
        int count;
        Degrees tail;
        // True when the count is at least the cadence length plus two: 4 for a pair, 3 for a
        // single degree.
        bool applies;
    };
    const Case cases[] = {
        { 0, 3, { 5, 6 }, false },
        { 0, 4, { 5, 6 }, true },
        { 0, 9, { 5, 6 }, true },
        { 4, 3, { 1, 4 }, false },
        { 4, 4, { 1, 4 }, true },
        { 2, 2, { 6 }, false },
        { 2, 3, { 6 }, true },
        { 3, 2, { 5 }, false },
        { 3, 3, { 5 }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("genre " + std::to_string (c.genre) + " count " + std::to_string (c.count));
        // A short walk can end on the cadence degrees by chance, so one differing tail among the
        // 200 seeds is enough to show that they were not forced.
        bool sawOtherTail = false;
        for (juce::int64 seed = 1; seed <= 200; ++seed)
        {
            juce::Random random (seed * 7919 + 1000003);
            const auto degrees = buildChordMarkovProgression (c.genre, 0, c.count, random);
            // Has to stop the test on a mismatch, because the tail below is cut by stepping back
            // from the end.
            ASSERT_EQ ((int) degrees.size(), c.count);
            const Degrees tail (degrees.end() - (long) c.tail.size(), degrees.end());
            if (c.applies)
                EXPECT_EQ (tail, c.tail);
            else
                sawOtherTail = sawOtherTail || tail != c.tail;
        }
        if (! c.applies)
        {
            EXPECT_TRUE (sawOtherTail);
        }
    }
}

TEST (ChordMarkovProgressionBuilder, buildChordMarkovProgression_neverRepeatsADegreeBeforeTheCadence)
{
    for (int genre = 0; genre < 5; ++genre)
    {
        for (int mood = 0; mood < 6; ++mood)
        {
            // Gives each genre and mood pair its own seed, from 1 to 406.
            juce::Random random (genre * 100 + mood + 1);
            for (int run = 0; run < 50; ++run)
            {
                const auto degrees = buildChordMarkovProgression (genre, mood, 16, random);
                // Only the drawn part is free of repeats. The join is left out because a cadence
                // may begin with the degree just before it.
                const auto free = 16 - genreCadenceDegrees (genre).count;
                for (int k = 1; k < free; ++k)
                    ASSERT_NE (degrees[(size_t) k], degrees[(size_t) k - 1]) << "genre " << genre << " mood " << mood;
                for (auto d : degrees)
                    ASSERT_TRUE (d >= 0 && d <= 6);
            }
        }
    }
}

TEST (ChordMarkovProgressionBuilder, buildChordMarkovProgression_drawsSuccessorsFromTheGenreRowReshapedByTheMood)
{
    // Expected shares: the row's weights times the mood's degree weights, the own degree left out.
    struct Check
    {
        int genre;
        int mood;
        int from;
    };
    // The first two cases differ only in mood, so only the mood's weights can move their expected
    // shares apart.
    for (const auto& check : { Check { 0, 0, 0 }, Check { 0, 3, 0 }, Check { 4, 1, 1 }, Check { 1, 2, 6 } })
    {
        SCOPED_TRACE ("genre " + std::to_string (check.genre) + " mood " + std::to_string (check.mood));
        const auto& row = genreTransitionMatrix (check.genre).transition[(size_t) check.from];
        const auto& mood = moodWeightsFor (check.mood);
        std::array<double, 7> expected {};
        double sum = 0;
        for (int j = 0; j < 7; ++j)
        {
            // The own degree gets zero weight, so the remaining six must be divided by their new
            // sum before they compare with measured shares.
            expected[(size_t) j] = j == check.from ? 0.0 : (double) row[(size_t) j] * (double) mood.degreeWeight[(size_t) j];
            sum += expected[(size_t) j];
        }

        const auto shares = successorShares (check.genre, check.mood, check.from);
        for (int j = 0; j < 7; ++j)
            EXPECT_NEAR (shares[(size_t) j], expected[(size_t) j] / sum, 0.02) << "to " << j;
    }
}

TEST (ChordMarkovProgressionBuilder, buildChordMarkovProgression_startsOnTheTonicUnlessTheFirstDrawExceedsPointSeven)
{
    // House, no mood: the tonic row with its own weight 0.05 x (0.3 + 1) = 0.065, normalised by 1.015.
    std::array<double, 7> starts {};
    juce::Random random (77);
    const int runs = 8000;
    // A count of 1 is too short for a cadence, so the single degree returned is the start itself.
    for (int run = 0; run < runs; ++run)
        starts[(size_t) buildChordMarkovProgression (0, 0, 1, random).front()] += 1.0 / runs;

    const std::array<double, 7> row { 0.065, 0.05, 0.05, 0.2, 0.15, 0.1, 0.4 };
    for (int j = 0; j < 7; ++j)
    {
        // Degree 0 is reached both directly and through the drawn row: 0.7 + 0.3 x 0.065 / 1.015
        // is about 0.719. Degree 6 comes only from the row: 0.3 x 0.4 / 1.015, about 0.118.
        const auto expected = (j == 0 ? 0.7 : 0.0) + 0.3 * row[(size_t) j] / 1.015;
        EXPECT_NEAR (starts[(size_t) j], expected, 0.015) << "degree " << j;
    }
}
