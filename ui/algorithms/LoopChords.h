#pragma once

#include "ui/generations/ChordLaneSegment.h"

#include <juce_core/juce_core.h>

#include <vector>

/** The chords of a chord lane that overlap the loop [loopStart, loopEnd] (seconds from the take's
    start), cut to it and re-based to its start, as the precomputedChords objects the algorithms
    read (root, type, startTime, endTime). The input MIDI they come with is the loop region
    re-based the same way. A chord overlapping the loop by 0.1 ms or less is left out. Any thread. */
juce::Array<juce::var> clipChordsToLoop (const std::vector<ChordLaneSegment>& segments, double loopStart, double loopEnd);
