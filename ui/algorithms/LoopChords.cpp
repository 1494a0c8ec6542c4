/*
 * Intersects each segment with the loop and keeps the order given: in a loop from 2 s to 6 s, a
 * chord from 1 s to 3 s becomes 0 s to 1 s.
 */
#include "ui/algorithms/LoopChords.h"

juce::Array<juce::var> clipChordsToLoop (const std::vector<ChordLaneSegment>& segments, double loopStart, double loopEnd)
{
    juce::Array<juce::var> chords;
    for (const auto& segment : segments)
    {
        const auto s = juce::jmax (loopStart, segment.startSeconds);
        const auto e = juce::jmin (loopEnd, segment.endSeconds);
        // A segment wholly outside the loop has e below s and is dropped here too.
        if (e - s <= 0.0001)
            continue;
        auto* chord = new juce::DynamicObject();
        chord->setProperty ("root", segment.root);
        chord->setProperty ("type", segment.quality);
        chord->setProperty ("startTime", s - loopStart);
        chord->setProperty ("endTime", e - loopStart);
        chords.add (juce::var (chord));
    }
    return chords;
}
