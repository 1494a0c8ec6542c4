#pragma once

#include "algorithms/BaseAlgorithm.h"

#include <vector>

/** What the band arranger hands its member algorithms and how it runs them: readers for the
    caller's parameter object, one builder per member for the member's own parameter object (it
    holds only the keys that member is given), and the sub-run itself.

    Shared by the loop, the song and the single-track regeneration, so that all three feed the
    members alike. Any thread except the audio thread (a sub-run reads and writes files).
*/
namespace arranger
{
    /** True when the parameter object has the key (a present key may hold any value). */
    bool hasParam (const juce::var& parameters, const juce::Identifier& key);

    juce::String readText (const juce::var& parameters, const juce::Identifier& key, const juce::String& fallback);
    int readInt (const juce::var& parameters, const juce::Identifier& key, int fallback);

    /** 30 for "Low", 75 for "High", 50 for any other text. */
    int energyValue (const juce::String& energy);

    /** seed + offset in wrapping 64-bit arithmetic. */
    juce::int64 offsetSeed (juce::int64 seed, juce::int64 offset);

    /** The song's per-section seeds: (sectionSeed + offset) in 32 bits, sign-extended. */
    juce::int64 offsetSectionSeed (juce::int32 sectionSeed, juce::int32 offset);

    /** The melody member (Chord2Melody): "Patterns", the density, note length 60, range 60 to 84,
        and the caller's chords with their tempo (120 when absent) when the caller has chords. */
    juce::var makeMelodyParams (const juce::var& caller, int density);

    /** The chord member: the rhythm, "Standard" variation, the complexity, and the caller's
        "loopDurationSeconds" when present. */
    juce::var makeChordParams (const juce::var& caller, const juce::String& rhythmPattern, const juce::String& complexity);

    /** The bass member: pattern, density, octave 1, and, when passChords is set and the caller has
        chords, those chords with their tempo (120 when absent). */
    juce::var makeBassParams (const juce::var& caller, const juce::String& pattern, int density, bool passChords);

    /** The riff member: the caller's "loopDurationSeconds" and "numBars" when present. */
    juce::var makeRiffParams (const juce::var& caller);

    /** The motif extractor (the loop's fallback): call and response, motifs of 3 to 8 steps, and
        the caller's "loopDurationSeconds" and "numBars" when present. */
    juce::var makeMotifParams (const juce::var& caller);

    /** The drum member: the genre and the caller's "numBars" when present. */
    juce::var makeDrumParams (const juce::var& caller, const juce::String& genre);

    /** The drum member in a song section: makeDrumParams plus the density and the preset. */
    juce::var makeSectionDrumParams (const juce::var& caller, const juce::String& genre, int drumDensity,
                                     const juce::String& drumPreset);

    /** Runs a member once (variation count 1) with its own parameter object and seed. An exception
        that escapes the member counts as a run with no results, so one track's failure never
        takes the others down. */
    std::vector<AlgorithmResult> runMember (BaseAlgorithm& member, const juce::File& sourceFile, const juce::File& outputFolder,
                                            const juce::var& memberParams, juce::int64 seed);

    /** True when the member returned a first result and it is successful. */
    bool succeeded (const std::vector<AlgorithmResult>& memberResults);

    /** A failed track result. */
    AlgorithmResult failedTrack (const juce::String& trackName, const juce::String& errorMessage);

    /** A copy of a member's result under the track's name. */
    AlgorithmResult asTrack (AlgorithmResult memberResult, const juce::String& trackName);
}
