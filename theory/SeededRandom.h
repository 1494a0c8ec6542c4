#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <random>

/** The random source of every generation algorithm: MT19937 behind a fixed recipe for turning
    engine outputs into integers and doubles, so that one seed and one input always give one
    generation. Each operation consumes engine outputs in a fixed number and order.

    A value object, created at the start of a run (or of one variation). Used by one thread at a
    time; no lock. About 5 KB of state.
*/
class SeededRandom
{
public:
    /** Seeds the engine with the low 32 bits of seed. Seed 0 is replaced by the clock-derived
        makeAlgorithmSeed ({}, {}, 0), a value in 0 ... 65535. */
    explicit SeededRandom (juce::uint64 seed);

    /** The seed in use: as passed, or the one derived from the clock for 0. */
    juce::uint64 getSeed() const noexcept { return seed; }

    /** The next MT19937 output. Consumes 1. */
    juce::uint32 nextRaw() noexcept;

    /** Uniform in [0, 1) at a resolution of 2^-53; never 1.0. Consumes exactly 2. */
    double nextDouble() noexcept;

    /** Uniform in [min (a, b), max (a, b)], both ends included, by Lemire's multiply-and-reject
        method. Consumes 0 when a == b, else 1, or more on (rare) rejection; ranges whose size is
        a power of two never reject. */
    int nextInt (int a, int b) noexcept;

private:
    juce::uint64 seed;
    std::mt19937 engine;   // the standard MT19937; its outputs are the published sequence
    double lo = 0.0;
    double hi = 1.0;
};

/** A seed below 2^32 from the wall clock (bits 0-15: milliseconds since 1970 modulo 65536), the
    source path (its string hash, bits 8-15), the algorithm's short name (bits 16-23) and the
    variation index (index * 0x9E3779B9, all 32 bits). Empty strings leave their bits alone.
    Any thread. */
juce::uint64 makeAlgorithmSeed (const juce::String& sourcePath, const juce::String& shortName, juce::uint32 index);

/** makeAlgorithmSeed with the clock reading given, in milliseconds since 1970-01-01 UTC. */
juce::uint64 makeAlgorithmSeedAt (juce::int64 nowMs, const juce::String& sourcePath, const juce::String& shortName, juce::uint32 index);

/** Replaces the wall clock makeAlgorithmSeed (and so SeededRandom (0)) reads; an empty function
    restores the system clock. Tests only. */
void setSeedClockForTesting (std::function<juce::int64()> clock);
