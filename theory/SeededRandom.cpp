/*
 * Derives seeds from a clock and turns raw engine outputs into doubles and bounded integers. Both
 * conversions draw through nextRaw, so changing how often or in what order they call it changes
 * the sequence a seed yields. The clock is replaceable and guarded by a mutex.
 */
#include "theory/SeededRandom.h"

#include <algorithm>
#include <mutex>

namespace
{
    std::mutex clockMutex;
    std::function<juce::int64()> testClock;

    juce::int64 readSeedClock()
    {
        // The test clock runs while the lock is held, so it must not call setSeedClockForTesting
        // itself.
        const std::lock_guard<std::mutex> guard (clockMutex);
        return testClock ? testClock() : juce::Time::currentTimeMillis();
    }

    juce::uint32 lowHashByte (const juce::String& text) noexcept
    {
        return (juce::uint32) text.hashCode() & 0xffu;
    }
}

juce::uint64 makeAlgorithmSeedAt (juce::int64 nowMs, const juce::String& sourcePath, const juce::String& shortName, juce::uint32 index)
{
    // Modulo in two's complement: the low 16 bits, also for a clock before 1970.
    auto h = (juce::uint32) ((juce::uint64) nowMs & 0xffffu);

    if (sourcePath.isNotEmpty())
        h ^= lowHashByte (sourcePath) << 8;
    if (shortName.isNotEmpty())
        h ^= lowHashByte (shortName) << 16;

    return h ^ (juce::uint32) (index * 0x9E3779B9u);
}

juce::uint64 makeAlgorithmSeed (const juce::String& sourcePath, const juce::String& shortName, juce::uint32 index)
{
    return makeAlgorithmSeedAt (readSeedClock(), sourcePath, shortName, index);
}

void setSeedClockForTesting (std::function<juce::int64()> clock)
{
    const std::lock_guard<std::mutex> guard (clockMutex);
    testClock = std::move (clock);
}

SeededRandom::SeededRandom (juce::uint64 seedToUse)
    : seed (seedToUse != 0 ? seedToUse : makeAlgorithmSeed ({}, {}, 0)),
      engine ((std::mt19937::result_type) (seed & 0xffffffffu))
{
}

juce::uint32 SeededRandom::nextRaw() noexcept
{
    return (juce::uint32) engine();
}

double SeededRandom::nextDouble() noexcept
{
    // Two statements: the first output must supply the low bits.
    const auto a = nextRaw();
    const auto b = nextRaw();
    // b gives the upper 32 bits and the top 21 bits of a the lower ones: at most 2^53 - 1, so u
    // stays below 1.
    const auto x = ((juce::uint64) b << 21) + (a >> 11);
    const auto u = (double) x * 0x1.0p-53;
    return lo + (hi - lo) * u;
}

int SeededRandom::nextInt (int a, int b) noexcept
{
    const auto low = std::min (a, b);
    const auto high = std::max (a, b);
    if (low == high)
        return low;

    const auto span = (juce::uint32) high - (juce::uint32) low;
    // For the full int range span + 1 would wrap to 0, and any raw output is already a fair
    // result.
    if (span == 0xffffffffu)
        return (int) ((juce::uint32) low + nextRaw());

    const auto n = span + 1;
    auto m = (juce::uint64) nextRaw() * n;
    auto lowWord = (juce::uint32) m;

    if (lowWord < n)
    {
        // This is 2^32 modulo n, the count of surplus low words. For n = 6 it is 4, so low words 0
        // to 3 are redrawn.
        const auto threshold = (0u - n) % n;
        while (lowWord < threshold)
        {
            m = (juce::uint64) nextRaw() * n;
            lowWord = (juce::uint32) m;
        }
    }

    return (int) ((juce::uint32) low + (juce::uint32) (m >> 32));
}
