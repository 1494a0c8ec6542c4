#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <vector>

/** Twelve energy bins indexed by pitch class (0 = C). */
using PitchClassProfile = std::array<float, 12>;

/** The chord that best explains a pitch-class profile. */
struct ChordMatch
{
    int root = 0;           // pitch class
    juce::String quality;   // a name of the quality table
    float score = 0.0f;
    float confidence = 0.0f;   // the score clamped to 0..1
};

/** Finds the root and quality whose chord tones hold the most of the profile's energy.

    Every root (or only allowedRoots when given) is tried with every quality of the table in table
    order. A chord scores twice the energy on its tones, minus penalty times each bin outside it
    above 0.05 (faint bins do not count against it), minus 0.01 per interval so that a triad beats
    its seventh chord when the seventh is missing. Ties within 1e-6 keep the earlier candidate,
    except that preferredRoot (-1 for none) wins a tie, and with allowedRoots given a smaller chord
    wins a tie between candidates equally (un)preferred. Single-precision arithmetic throughout,
    so results are reproducible to the bit.

    The profile need not be normalised, though callers normalise it to sum 1 and pass a penalty of
    0.1. Any thread; does not allocate beyond the returned name.
*/
ChordMatch matchChordTemplate (const PitchClassProfile& chroma,
                               float penalty,
                               const std::optional<std::vector<int>>& allowedRoots,
                               int preferredRoot);
