#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** One row of the chord vocabulary: a quality name and its intervals above the root (ascending,
    starting at 0, all within one octave, so ninths and elevenths appear folded as 2 and 5). */
struct ChordQualityDef
{
    juce::String name;
    std::vector<int> intervals;
};

/** The seventeen chord qualities, in the fixed order that template matching searches them (and
    so breaks its ties by): Major, Minor, Dim, Aug, Sus2, Sus4, Dom7, Maj7, Min7, HalfDim7, Dim7,
    MinMaj7, Add9, Min9, Maj9, Dom9, Min11.

    Built once on first use, from any thread (a function-local static), and kept for the life of
    the plug-in file; read-only afterwards, so any thread may read it at any time.
*/
const std::vector<ChordQualityDef>& getChordQualityTable();

/** The sharp note name of a pitch class: "C", "C#", "D", ... "B". Any integer is taken modulo 12
    (negative values too). Any thread. */
juce::String getNoteName (int pitchClass);

/** A chord's display name: the root's note name directly followed by the quality name, with no
    space ("C#Minor", "AMin7"). The form of every chord in the log. Any thread. */
juce::String makeChordName (int rootPitchClass, const juce::String& quality);
