/*
 * Fixes the exact numbers SeededRandom and makeAlgorithmSeed produce, so that a seed keeps giving
 * the same music material. The first four outputs of seed 1 are 1791095845, 4282876139, 3093770124
 * and 4005303368, and they serve as position marks: reading the next raw output after an operation
 * shows how many it consumed. Tests that depend on time replace the shared seed clock for a
 * limited scope.
 */
#include "theory/SeededRandom.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace
{
    // Fixes the seed clock for the life of the object.
    struct ScopedSeedClock
    {
        explicit ScopedSeedClock (juce::int64 nowMs)
        {
            // Captures the time by value, so the stored function does not refer back to this
            // object.
            setSeedClockForTesting ([nowMs] { return nowMs; });
        }
        // An empty function brings the system clock back, and as a destructor this also runs when
        // an assertion leaves the test early. Objects of this type should not be nested, since the
        // end of the inner one would already restore the system clock.
        ~ScopedSeedClock() { setSeedClockForTesting ({}); }
    };

    // A UTF-8 literal as a JUCE string (one code point per character, not one per byte).
    juce::String utf8 (const char* text)
    {
        return juce::String (juce::CharPointer_UTF8 (text));
    }
}

TEST (SeededRandom, nextRawMatchesThePublishedMt19937Sequence)
{
    // 5489 is the default seed of std::mt19937, and the C++ standard states the 10000th output
    // that the loop below arrives at.
    SeededRandom fromDefaultSeed (5489);
    juce::uint32 last = 0;
    for (int i = 0; i < 10000; ++i)
        last = fromDefaultSeed.nextRaw();
    EXPECT_EQ (last, 4123659995u);

    SeededRandom one (1);
    EXPECT_EQ (one.nextRaw(), 1791095845u);
    EXPECT_EQ (one.nextRaw(), 4282876139u);
}

TEST (SeededRandom, constructorUsesOnlyTheLow32BitsButKeepsTheSeed)
{
    SeededRandom low (1);
    SeededRandom high ((juce::uint64 (1) << 32) + 1);
    EXPECT_EQ (low.getSeed(), 1u);
    EXPECT_EQ (high.getSeed(), (juce::uint64 (1) << 32) + 1);

    // Mixes the three operations so that a difference in any of them, or in the state they leave
    // behind, appears in the following rounds.
    for (int i = 0; i < 50; ++i)
    {
        ASSERT_EQ (low.nextRaw(), high.nextRaw());
        ASSERT_EQ (low.nextDouble(), high.nextDouble());
        ASSERT_EQ (low.nextInt (-1000, 1000), high.nextInt (-1000, 1000));
    }
}

TEST (SeededRandom, constructorWithSeedZeroTakesTheClockModulo65536)
{
    {
        const ScopedSeedClock clock (1706712302123);   // 0x18D5FFB022B: low 16 bits 0x022B
        SeededRandom fromClock (0);
        EXPECT_EQ (fromClock.getSeed(), 0x022Bu);

        SeededRandom explicitSeed (0x022B);
        EXPECT_EQ (fromClock.nextRaw(), explicitSeed.nextRaw());
    }

    // With the system clock restored, the seed is the wall clock of the moment of construction.
    const auto before = juce::Time::currentTimeMillis();
    SeededRandom fromSystem (0);
    const auto after = juce::Time::currentTimeMillis();
    ASSERT_LT (fromSystem.getSeed(), 65536u);
    // The difference is taken modulo 65536 because the low 16 bits may wrap between the two
    // readings: from 65535 to 1 it gives 2, not a huge number.
    const auto sinceBefore = (fromSystem.getSeed() - (juce::uint64) (before & 0xffff)) & 0xffff;
    EXPECT_LE ((juce::int64) sinceBefore, after - before);
}

TEST (SeededRandom, nextDoubleBuildsFiftyThreeBitsFromTwoOutputs)
{
    SeededRandom one (1);
    // The second output supplies the upper 32 bits, shifted up by 2^21 = 2097152, and the first
    // supplies the lower 21 after losing 11. Together these are 53 bits, as many as a double holds
    // exactly, and the factor 2^-53 brings them below 1.
    const double expected = (4282876139.0 * 2097152.0 + (1791095845u >> 11)) * std::ldexp (1.0, -53);
    const double first = one.nextDouble();
    EXPECT_EQ (first, expected);
    EXPECT_NEAR (first, 0.99718480823026, 1e-14);

    // Exactly two outputs went: the next one is the seed's third.
    EXPECT_EQ (one.nextRaw(), 3093770124u);
}

TEST (SeededRandom, nextIntTakesTheHighWordOfOneProduct)
{
    SeededRandom one (1);
    EXPECT_EQ (one.nextInt (0, 9), 4);   // 1791095845 * 10 = 4 * 2^32 + 731089266
    EXPECT_EQ (one.nextRaw(), 4282876139u);

    SeededRandom reversed (1);
    // Reversed ends are put in order before the draw, so the same output gives the same 4.
    EXPECT_EQ (reversed.nextInt (9, 0), 4);
}

TEST (SeededRandom, nextIntEqualEndsReturnsWithoutDrawing)
{
    SeededRandom one (1);
    EXPECT_EQ (one.nextInt (5, 5), 5);
    EXPECT_EQ (one.nextInt (INT_MIN, INT_MIN), INT_MIN);
    // Still the first output of the seed, so neither call above consumed anything.
    EXPECT_EQ (one.nextRaw(), 1791095845u);
}

TEST (SeededRandom, nextIntFullRangeFlipsTheTopBitOfOneOutput)
{
    SeededRandom one (1);
    EXPECT_EQ (one.nextInt (INT_MIN, INT_MAX), (int) (1791095845u - 2147483648u));   // 1791095845 - 2^31 = -356387803
    // Reversed ends cover the full range too. Flipping the top bit equals subtracting 2^31 modulo
    // 2^32, so the second output 4282876139 becomes 2135392491.
    EXPECT_EQ (one.nextInt (INT_MAX, INT_MIN), (int) (4282876139u ^ 0x80000000u));
    EXPECT_EQ (one.nextRaw(), 3093770124u);
}

TEST (SeededRandom, nextIntRejectsAndDrawsAgainBelowTheThreshold)
{
    // n = 2^31 + 1 gives a threshold of 2^31 - 1. The seed's second output 4282876139 has the low
    // word 2135392491, below it: rejected. The third, 3093770124, is taken: high word 1546885062.
    SeededRandom one (1);
    // Skips the first output because it would be accepted: its low word is 3938579493, above the
    // threshold. The call below therefore begins with the output that is rejected.
    one.nextRaw();
    EXPECT_EQ (one.nextInt (-1, INT_MAX), -1 + 1546885062);
    EXPECT_EQ (one.nextRaw(), 4005303368u);   // the fourth: two were consumed
}

TEST (SeededRandom, nextIntStaysInsideItsRangeAndReachesBothEnds)
{
    SeededRandom random (42);
    bool sawLow = false, sawHigh = false;
    for (int i = 0; i < 2000; ++i)
    {
        const auto v = random.nextInt (7, 3);
        ASSERT_GE (v, 3);
        ASSERT_LE (v, 7);
        sawLow = sawLow || v == 3;
        sawHigh = sawHigh || v == 7;
    }
    EXPECT_TRUE (sawLow);
    EXPECT_TRUE (sawHigh);
}

TEST (SeededRandom, sameSeedGivesTheSameSequenceForEveryOperation)
{
    SeededRandom a (123456789), b (123456789);
    for (int i = 0; i < 200; ++i)
    {
        ASSERT_EQ (a.nextRaw(), b.nextRaw());
        ASSERT_EQ (a.nextDouble(), b.nextDouble());
        ASSERT_EQ (a.nextInt (-50, 50), b.nextInt (-50, 50));
        // This range rejects about half of the outputs, so the number of draws varies from call to
        // call; both generators must still stay in step.
        ASSERT_EQ (a.nextInt (-1, INT_MAX), b.nextInt (-1, INT_MAX));
    }
}

TEST (makeAlgorithmSeed, combinesClockHashesAndIndexBitwise)
{
    const juce::int64 ms = 1706712302123;   // low 16 bits 0x022B
    struct Case
    {
        const char* name;
        juce::String sourcePath;
        juce::String shortName;
        juce::uint32 index;
        juce::uint64 expected;
    };
    // The parts are joined by exclusive or: the clock's low 16 bits, the low byte of each text's
    // hash at its own position, and the index times 0x9E3779B9. Empty texts and index 0 change
    // nothing, which lets the cases test one part at a time.
    const Case cases[] = {
        { "clock alone", {}, {}, 0, 0x022B },
        { "index 1", {}, {}, 1, 0x022Bu ^ 0x9E3779B9u },
        { "index wraps to 32 bits", {}, {}, 3, 0x022Bu ^ (juce::uint32) (3u * 0x9E3779B9u) },
        { "hash of abc is 96354, low byte 98, into bits 8-15", "abc", {}, 0, 0x022Bu ^ (98u << 8) },
        { "short name into bits 16-23", {}, "abc", 0, 0x022Bu ^ (98u << 16) },
        { "hash runs over code points, not UTF-8 bytes", utf8 ("\xc3\xa9"), {}, 0, 0x022Bu ^ (0xE9u << 8) },
        { "all together", "abc", "abc", 1, 0x022Bu ^ (98u << 8) ^ (98u << 16) ^ 0x9E3779B9u },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto seed = makeAlgorithmSeedAt (ms, c.sourcePath, c.shortName, c.index);
        EXPECT_EQ (seed, c.expected);
        // SeededRandom generates from the low 32 bits alone, so a seed below 2^32 loses nothing
        // when it is passed on.
        EXPECT_LT (seed, juce::uint64 (1) << 32);
    }
}

TEST (makeAlgorithmSeed, readsTheReplaceableClock)
{
    // Seven full turns of 65536 drop out and leave 12, which is why the same seed as at 12 ms is
    // expected below.
    const ScopedSeedClock clock (65536 * 7 + 12);
    EXPECT_EQ (makeAlgorithmSeed ({}, {}, 0), 12u);
    EXPECT_EQ (makeAlgorithmSeed ("/music/song.mid", "Arp", 4), makeAlgorithmSeedAt (12, "/music/song.mid", "Arp", 4));
}
