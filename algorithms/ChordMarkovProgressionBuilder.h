#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

/** The chord-Markov progression builder of the create-from-scratch tools: a first-order Markov
    walk over the seven scale degrees (0 = tonic) with transition weights per genre, reshaped by
    a mood, and a genre cadence written over the last chords. Also the word parsers that turn the
    panel's mode and mood choices into indexes.

    Genre indexes are those of genreIndexFromName: 0 house, 1 techno, 2 hip-hop, 3 trap, 4 R&B.
    The tables are constant data and every function is re-entrant; the caller's random source must
    not be used by another thread at the same time. Message thread in practice.
*/

/** One genre's transition weights: row i weighs the moves from degree i to each degree. */
struct GenreProgressionWeights
{
    std::array<std::array<float, 7>, 7> transition;   // every row sums to 1
    float repeatBias;                                 // added to the weight of staying on a degree
};

/** How a mood reshapes the genre's weights, and the chord complexity it prefers. */
struct MoodProgressionWeights
{
    std::array<float, 7> degreeWeight;   // multiplier per target degree
    float repeatWeight;                  // multiplier of the weight of staying on a degree
    float repeatBias;                    // added to the genre's repeatBias
    juce::int32 complexityOverride;      // -1 none, 0 triads ("triads"), 2 ninths ("9ths")
};

/** The last count degrees of a progression become degreeA, then degreeB (negative: unchanged). */
struct GenreCadence
{
    int degreeA;
    int degreeB;
    int count;
};

/** Lower-cased: "major" 0, "minor" 1, "dorian" 2, "mixolydian" 3, "phrygian" 4, "lydian" 5;
    anything else 1. */
int parseMode (const juce::String& text);

/** Lower-cased: "dark" 1, "driving" 2, "uplifting" 3, "dreamy" 4, "aggressive" or "aggro" 5;
    anything else 0. */
int parseMood (const juce::String& text);

/** The seven intervals of a mode index (0 Major, 2 Dorian, 3 Mixolydian, 4 Phrygian, 5 Lydian;
    1 and any other value natural minor), as scaleIntervalTable holds them. */
const std::vector<int>& scaleIntervalsForMode (int mode);

/** "Major" for modes 0, 3 and 5, "Minor" for every other value: the mode word of the chord
    generator's diatonic chord types. */
juce::String majorOrMinorForMode (int mode);

/** The weights of mood 1 ... 5; any other index gives the neutral mood 0. */
const MoodProgressionWeights& moodWeightsFor (int mood);

/** The weights of genre 1 ... 4; any other index gives house. */
const GenreProgressionWeights& genreTransitionMatrix (int genre);

/** The cadence of genre 0 ... 4; any other index gives house's. */
const GenreCadence& genreCadenceDegrees (int genre);

/** count degrees (4 when count is below 1). The first is the tonic unless a first float draw
    exceeds 0.7, in which case a second draw picks it from the reshaped tonic row; then each
    chord draws one float for its successor (also after the last chord), which never repeats
    the current degree. Finally the genre cadence is written over the end when the progression
    is longer than the cadence plus one. Draws n + 1 or n + 2 values from random. */
std::vector<int> buildChordMarkovProgression (int genre, int mood, int count, juce::Random& random);
