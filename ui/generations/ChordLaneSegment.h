#pragma once

#include <juce_core/juce_core.h>

/** One chord of a piano roll's chord lane, as the roll shows it and as the Pro and Band tabs hand
    it on to the algorithms as precomputed chords. Times are seconds from the start of the take
    (not of the loop region). A plain value; any thread.
*/
struct ChordLaneSegment
{
    juce::String displayName;   // root name and quality suffix: "Cmaj", "Am", "G7"
    double startSeconds = 0.0;
    double endSeconds = 0.0;
    float confidence = 0.0f;
    int root = 0;           // pitch class 0..11, C = 0
    juce::String quality;   // a name of the chord quality table: "Major", "Min7", ...
};

/** The short suffix the lane writes after the root for a quality name ("Major" gives "maj",
    "Minor" gives "m", "HalfDim7" gives "m7b5"); a name the lane does not know ("5") is written
    as it stands. Exact comparison. Any thread. */
juce::String chordQualitySuffix (const juce::String& quality);

/** The lane's name of a chord: the root's sharp note name (root taken modulo 12) followed by
    chordQualitySuffix, so (0, "Major") is "Cmaj" and (9, "Minor") is "Am". Any thread. */
juce::String makeChordLaneName (int root, const juce::String& quality);
