#pragma once

#include "core/NoteTrack.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

/** What detectKey concluded about a list of notes. */
struct KeyEstimate
{
    int tonic = 0;                   // pitch class of the tonic, 0 = C ... 11 = B
    juce::String mode { "Major" };   // "Major" or "Minor"
    double correlation = 0.0;        // Pearson correlation of the winning key, -1 ... 1; 0 for a flat histogram
    double margin = 0.0;             // winning correlation minus the runner-up's, never negative
    double evidenceBeats = 0.0;      // total note duration in quarter notes
    bool lowConfidence = true;       // the estimate is too weak to build on
};

/** One Krumhansl-Kessler probe-tone profile, index 0 = the tonic, and what the correlation needs
    of it. The deviations are ratings minus their mean, held as constants so that every caller
    correlates against exactly the same numbers. */
struct KeyProfile
{
    std::array<double, 12> ratings;
    double mean;
    std::array<double, 12> deviations;
    double sumOfSquaredDeviations;
};

const KeyProfile& getMajorKeyProfile() noexcept;
const KeyProfile& getMinorKeyProfile() noexcept;

/** Estimates the key of a set of notes: a pitch-class histogram weighted by duration is
    correlated with the major and minor profiles on all twelve tonics, and the best of the 24
    keys wins. Ties keep the earlier candidate (lower tonic, major before minor).

    The estimate is low-confidence when the best correlation is below 0.6, when the evidence is
    under one beat, or when the margin to the runner-up is below 0.05 (0.01 with under four
    beats). No notes, or a perfectly flat histogram, give C "Major" with correlation 0.

    Only pitch and duration are read; order does not matter. A pitch outside 0 ... 127 counts
    by its mathematical pitch class (-1 is B). ticksPerQuarter must be positive
    (callers pass 480 unless they have a resolution of their own). Pure; any thread; allocates
    only the returned mode text.
*/
KeyEstimate detectKey (const std::vector<MidiNote>& notes, int ticksPerQuarter);
