#pragma once

#include "core/NoteTrack.h"
#include "theory/MusicTables.h"
#include "theory/SeededRandom.h"

#include <juce_core/juce_core.h>

#include <vector>

/** A tonic and one of the scales of scaleIntervalTable, as best-scale detection chose them.
    A default-constructed choice has no degrees: nothing is in it. */
struct ScaleChoice
{
    int rootPitch = 60;           // 60 + the tonic's pitch class: 60 ... 71
    juce::String scaleName;       // a key of scaleIntervalTable
    std::vector<int> intervals;   // a copy of the table's row for scaleName
};

/** Small pure helpers the generators share. Any thread; they read only their arguments and the
    static music tables. */

/** Picks the tonic and scale of scaleIntervalTable that cover the most note duration. Scales
    sharing a pitch set cover the same duration; among them the key detectKey finds wins, then
    the tonic that sounds longest, then a tonic that is the first or last note of the list (the
    order of the list matters for those two entries only). No notes give C "Major". */
ScaleChoice detectBestScale (const std::vector<MidiNote>& notes);

/** True when the pitch's class (in any octave) is one of the scale's degrees. */
bool isInScale (const ScaleChoice& scale, int pitch);

/** The pitch itself when in the scale, else the nearest scale pitch within six semitones,
    upward first at equal distance; unchanged when none is that close. Not clamped to 0 ... 127. */
int nearestScalePitch (int pitch, const ScaleChoice& scale);

/** The keyboard of a piano, which generated melodic notes keep to. */
constexpr int lowestKeyboardPitch = 21;
constexpr int highestKeyboardPitch = 108;

/** The pitch moved by whole octaves into lowestKeyboardPitch ... highestKeyboardPitch (itself
    when already there), so a line keeps its pitch classes. */
int foldIntoKeyboard (int pitch) noexcept;

/** True when the pitch is the root, third or fifth of the tonic triad. tonic must be a pitch
    class, 0 ... 11. */
bool isTriadTone (int tonic, bool isMajor, int pitch);

/** The registerRangeTable row of exactly this (case-sensitive) name, or nullptr. */
const RegisterRange* findRegisterRange (const juce::String& name);

/** Genre index of the genre-indexed tables: 1 "techno", 2 "hiphop"/"hip-hop", 3 "trap",
    4 "rnb"/"r&b", compared in lower case and untrimmed; 0 (house) for anything else. */
int genreIndexFromName (const juce::String& name);

/** A copy of the steps in which each element, with the given probability, moves one step up or
    down (even odds). Consumes two nextDouble draws per element, four when it moves, in element
    order. Not clamped. Allocates the result. */
std::vector<int> mutatePatternSteps (const int* steps, int count, float probability, SeededRandom& random);

/** The share of positions, over the shorter of the two lengths, at which the patterns agree;
    0 when either is empty. */
float patternSimilarity (const int* steps, int count, const std::vector<int>& other);
