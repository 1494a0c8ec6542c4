/*
 * Answers questions about note starts and ends from sorted copies made in the constructor. byStart
 * and byEnd hold every note for searches and visits, while regularStarts and regularEnds hold just
 * the ticks of notes whose end is not before their start. For those notes, subtracting the ended
 * from the started gives a count without pairing them up. The remaining notes would upset that
 * subtraction and are tested singly.
 */
#include "theory/DetectorNoteIndex.h"

#include <algorithm>

namespace
{
    // The index of the first element not below tick equals the number of elements below it. An
    // element equal to tick is left out here but included by countAtOrBelow; choosing between the
    // two is what makes a bound open or closed.
    template <typename Ticks>
    int countBelow (const Ticks& sorted, juce::int64 tick) { return (int) (std::lower_bound (sorted.begin(), sorted.end(), tick) - sorted.begin()); }

    template <typename Ticks>
    int countAtOrBelow (const Ticks& sorted, juce::int64 tick) { return (int) (std::upper_bound (sorted.begin(), sorted.end(), tick) - sorted.begin()); }

    auto startOf = [] (const DetectorNote& n) { return (juce::int64) n.startTick; };
    auto endOf = [] (const DetectorNote& n) { return (juce::int64) n.endTick; };
}

DetectorNoteIndex::DetectorNoteIndex (const std::vector<DetectorNote>& notes)
    : byStart (notes), byEnd (notes)
{
    // Stable sorting keeps notes with equal ticks in input order, so the visiting methods call
    // back in a repeatable order.
    std::stable_sort (byStart.begin(), byStart.end(), [] (const DetectorNote& a, const DetectorNote& b) { return a.startTick < b.startTick; });
    std::stable_sort (byEnd.begin(), byEnd.end(), [] (const DetectorNote& a, const DetectorNote& b) { return a.endTick < b.endTick; });

    for (const auto& n : notes)
    {
        // A zero-length note is regular: it goes into both tick lists and cancels itself out in
        // the subtractions.
        if (n.endTick < n.startTick)
        {
            reversed.push_back (n);
            continue;
        }
        regularStarts.push_back (n.startTick);
        regularEnds.push_back (n.endTick);
    }
    std::sort (regularStarts.begin(), regularStarts.end());
    std::sort (regularEnds.begin(), regularEnds.end());
}

int DetectorNoteIndex::countStartsBetween (juce::int64 from, juce::int64 to) const
{
    // Without this guard a start lying between the swapped bounds would give a negative count.
    if (to < from)
        return 0;
    const auto first = std::lower_bound (byStart.begin(), byStart.end(), from, [] (const DetectorNote& n, juce::int64 t) { return startOf (n) < t; });
    const auto last = std::upper_bound (byStart.begin(), byStart.end(), to, [] (juce::int64 t, const DetectorNote& n) { return t < startOf (n); });
    return (int) (last - first);
}

int DetectorNoteIndex::countHeldAcross (juce::int64 tick) const
{
    // A regular note that ends by the tick started by it; of those, the ones starting exactly at
    // the tick also end there (zero length) and were never counted as started before it.
    int zeroLengthAtTick = 0;
    forEachStartIn (tick, tick + 1, [&] (const DetectorNote& n) { zeroLengthAtTick += n.endTick == tick ? 1 : 0; });
    // With notes 0-10, 5-5 and 5-9 at tick 5: one start below, minus one end at or below, plus one
    // zero-length note gives 1, the note 0-10.
    int count = countBelow (regularStarts, tick) - countAtOrBelow (regularEnds, tick) + zeroLengthAtTick;
    for (const auto& n : reversed)
        count += n.startTick < tick && tick < n.endTick ? 1 : 0;
    return count;
}

int DetectorNoteIndex::countSoundingAt (juce::int64 tick) const
{
    // A regular note that has ended by the tick has started by it too; a reversed one never sounds.
    return countAtOrBelow (regularStarts, tick) - countAtOrBelow (regularEnds, tick);
}

int DetectorNoteIndex::countTouching (juce::int64 from, juce::int64 to) const
{
    int count = 0;
    if (from < to)
    {
        // A regular note that ends by from started before to.
        count = countBelow (regularStarts, to) - countAtOrBelow (regularEnds, from);
    }
    else
    {
        // With from not below to, a note may end by from without having started before to. For
        // from = to = 5 the note 5-5 would make the subtraction -1, so the notes are tested one by
        // one.
        for (const auto& n : byStart)
            count += n.endTick >= n.startTick && startOf (n) < to && endOf (n) > from ? 1 : 0;
    }

    // A reversed note can still meet both conditions: start 8 and end 5 touch the span from 0 to
    // 10.
    for (const auto& n : reversed)
        count += startOf (n) < to && endOf (n) > from ? 1 : 0;
    return count;
}

juce::int64 DetectorNoteIndex::firstStartFrom (juce::int64 tick, juce::int64 fallback) const
{
    const auto found = std::lower_bound (byStart.begin(), byStart.end(), tick, [] (const DetectorNote& n, juce::int64 t) { return startOf (n) < t; });
    return found != byStart.end() ? startOf (*found) : fallback;
}

juce::int64 DetectorNoteIndex::lastEndUpTo (juce::int64 tick, juce::int64 fallback) const
{
    // The search lands just past the last end at or before tick, so the answer is one step back;
    // at begin there is nothing to step back to.
    const auto after = std::upper_bound (byEnd.begin(), byEnd.end(), tick, [] (juce::int64 t, const DetectorNote& n) { return t < endOf (n); });
    return after != byEnd.begin() ? endOf (*(after - 1)) : fallback;
}

void DetectorNoteIndex::forEachStartIn (juce::int64 from, juce::int64 to, const std::function<void (const DetectorNote&)>& visit) const
{
    auto it = std::lower_bound (byStart.begin(), byStart.end(), from, [] (const DetectorNote& n, juce::int64 t) { return startOf (n) < t; });
    for (; it != byStart.end() && startOf (*it) < to; ++it)
        visit (*it);
}

void DetectorNoteIndex::forEachEndIn (juce::int64 from, juce::int64 to, const std::function<void (const DetectorNote&)>& visit) const
{
    // Starting past the ends equal to from keeps adjoining ranges disjoint: a note ending on a
    // shared bound is visited by the earlier range alone.
    auto it = std::upper_bound (byEnd.begin(), byEnd.end(), from, [] (juce::int64 t, const DetectorNote& n) { return t < endOf (n); });
    for (; it != byEnd.end() && endOf (*it) <= to; ++it)
        visit (*it);
}
