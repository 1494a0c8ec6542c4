#pragma once

#include "theory/SeededRandom.h"

#include <juce_core/juce_core.h>

#include <vector>

/** One named interval motif. A consumer adds the steps one after another to a running pitch, so
    each step is the interval from one note to the next (0 repeats the pitch). The name and the
    steps are constant program data that live as long as the plug-in file. */
struct MotifPatternEntry
{
    const char* name;   // unique within its library, e.g. "chicago_01"
    const int* steps;
    int count;   // never 0
};

/** The 68 short acid bass figures, family by family: chicago, uk, techno, revival, modern,
    trance, cross, template. Consumers address rows by index into this order.

    Built on the first call (thread-safe function-local static) and read-only afterwards; any
    thread. */
const std::vector<MotifPatternEntry>& getAcidPatternLibrary();

/** The 267 melodic motifs in fifteen shape families, in this order: arch, ascending, chromatic,
    descending, leap, pedal, wave, then the longer hr_arch, hr_ascending, hr_chromatic,
    hr_descending, hr_leap, hr_pedal, hr_valley, hr_wave. Names are the family and a two-digit
    number from 01. Consumers address rows by index into this order.

    Built on the first call (thread-safe function-local static) and read-only afterwards; any
    thread. */
const std::vector<MotifPatternEntry>& getMelodicMotifLibrary();

/** An acid row whose name is not among the excluded ones (exact, case-sensitive), uniformly
    among those left; when every name is excluded, any row. Calls random.nextInt exactly once.
    The caller's thread; the random source must not be shared while this runs. */
const MotifPatternEntry& pickAcidPatternExcluding (SeededRandom& random, const juce::StringArray& excludedNames);

/** The pitch offset from the first to the last of noteCount notes played by cycling through the
    motif's steps: the sum of the first noteCount - 1 steps of the endless repetition. 0 for one
    note or fewer, or a motif without steps. Any thread. */
int motifDrift (const MotifPatternEntry& motif, int noteCount);
