#pragma once

#include "core/NoteTrack.h"

#include <juce_core/juce_core.h>

#include <vector>

/** One chord of a track in ticks, as the chord-aware algorithms work with it; the chord covers
    startTick <= t < endTick. */
struct ChordSpan
{
    int root = 0;           // pitch class 0 to 11
    juce::String quality;   // a chord quality name, or "Major" for inferred chords
    int startTick = 0;
    int endTick = 0;
};

/** The chord detector's segments of these notes over totalTicks, copied in order. Any thread. */
std::vector<ChordSpan> detectChordSpans (const std::vector<MidiNote>& notes, int ticksPerQuarter, int totalTicks);

/** One "Major" chord per bar of 4 x ticksPerQuarter for ceil (totalTicks / bar) bars, rooted on the
    pitch class with the most note starts in the bar (ties to the lower class, 0 for an empty bar).
    Empty when the bar or the length is not positive. Any thread. */
std::vector<ChordSpan> inferChordsPerBar (const std::vector<MidiNote>& notes, int ticksPerQuarter, int totalTicks);
