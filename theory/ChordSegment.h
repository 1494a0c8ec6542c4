#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** One detected chord: the form in which the chord detector hands chords to chord fit, the
    algorithms that follow chords, the input analysis and the chord lane. A plain value that owns
    its strings and lists; any thread.
*/
struct ChordSegment
{
    int root = 0;               // pitch class, 0..11 (0 = C)
    juce::String quality;       // a name of the quality table
    int startTick = 0;          // in the ticks per quarter note of the notes analysed
    int endTick = 0;            // exclusive
    std::vector<int> pitches;   // distinct MIDI pitches of the notes starting inside, ascending
    float confidence = 0.0f;    // belief in the chord change that closes the segment; 0.5 at the end
};

/** The segment as it appears in the detector's log line: a leading space, then the chord name
    and its span, e.g. " GMin7(1920-3840 c=0.50)". Any thread. */
juce::String formatChordSegment (const ChordSegment& segment);

/** A number with exactly two decimals, rounded half up on the magnitude (0.125 gives "0.13",
    which printf's round-half-to-even would write as "0.12"). Any thread. */
juce::String formatTwoDecimals (double value);
