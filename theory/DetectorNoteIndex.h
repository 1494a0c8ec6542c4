#pragma once

#include "theory/ChordArticulation.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/** The chord detector's notes sorted by start and by end, so that what sounds, starts or ends
    around a tick is counted by binary search instead of a pass over every note: the detector asks
    this for every candidate and every onset, which made it quadratic in the note count.

    Built once per detection; const afterwards, any thread.
*/
class DetectorNoteIndex
{
public:
    explicit DetectorNoteIndex (const std::vector<DetectorNote>& notes);

    /** Notes starting in [from, to]. */
    int countStartsBetween (juce::int64 from, juce::int64 to) const;

    /** Notes with start < tick < end: held across the tick. */
    int countHeldAcross (juce::int64 tick) const;

    /** Notes with start ≤ tick < end: sounding at the tick. */
    int countSoundingAt (juce::int64 tick) const;

    /** Notes with start < to and end > from: touching the open span (from, to). */
    int countTouching (juce::int64 from, juce::int64 to) const;

    /** The earliest start at or after tick, or fallback. */
    juce::int64 firstStartFrom (juce::int64 tick, juce::int64 fallback) const;

    /** The latest end at or before tick, or fallback. */
    juce::int64 lastEndUpTo (juce::int64 tick, juce::int64 fallback) const;

    /** Calls visit for every note starting in [from, to). */
    void forEachStartIn (juce::int64 from, juce::int64 to, const std::function<void (const DetectorNote&)>& visit) const;

    /** Calls visit for every note ending in (from, to]. */
    void forEachEndIn (juce::int64 from, juce::int64 to, const std::function<void (const DetectorNote&)>& visit) const;

private:
    std::vector<DetectorNote> byStart, byEnd;
    // Notes whose end lies before their start (a hand-built negative duration): the counting by
    // starts and ends assumes none, so they are counted one by one.
    std::vector<DetectorNote> reversed;
    std::vector<juce::int64> regularStarts, regularEnds;
};
