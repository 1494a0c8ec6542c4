#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** The create-from-scratch melody generator: a melody without any input, chained from a motif
    of the melodic motif library through the chosen scale, with durations drawn from a weighted
    length table and phrasing (gaps and gate) from a feel. Works at 480 ticks per quarter note in
    4/4 and delivers events at sample positions for the given tempo and sample rate: note-ons on
    MIDI channel 1 at velocity 100, pitches 48 ... 84.

    Everything is drawn from the caller's random source (two steps seed the motif choice, one
    picks the start pitch, one float per note picks its length), so one state of that source and
    one set of arguments give one clip. Runs on the calling panel's message thread; allocates.
*/

/** Fills out (cleared first) with one melody of numBars bars.
    mode: a mode word (parseMode); noteLength: "Short", "Medium", "Long" or the default table;
    feel: "Tight", "Natural", "Loose" or straight phrasing (exact, case-sensitive texts).
    A tempo or sample rate of 0 or less, or numBars below 1, leaves the buffer empty. */
juce::MidiBuffer& generateMelodyClip (juce::MidiBuffer& out, int keyIndex, const juce::String& mode,
                                      const juce::String& noteLength, const juce::String& feel, int numBars,
                                      double tempo, double sampleRate, juce::Random& random);

/** The same, returning a new buffer. */
juce::MidiBuffer generateMelodyClip (int keyIndex, const juce::String& mode, const juce::String& noteLength,
                                     const juce::String& feel, int numBars, double tempo, double sampleRate,
                                     juce::Random& random);

/** Up to count non-empty clips from at most 3 x count calls of generateMelodyClip, which share the
    random source and so differ from one another. */
std::vector<juce::MidiBuffer> generateMelodyVariations (int keyIndex, const juce::String& mode, const juce::String& noteLength,
                                                        const juce::String& feel, int numBars, double tempo, double sampleRate,
                                                        int count, juce::Random& random);
