/*
 * Permutes a track's units and writes their notes back onto the old timeline. The shuffles reorder
 * the unit list in place, and the rebuilds then pair position i of that list with position i of
 * the unshuffled copy, so the copy must be taken first and keep its order. Units keep their
 * original ticks while they move, which lets the drum shuffle detect a changed order and lets each
 * rebuild measure a note's offset inside its unit. Rebuilds compute in 64 bits and narrow with
 * toTick only when a note is written.
 */
#include "algorithms/ChordMelodyShuffleReordering.h"

#include "core/PluginLogger.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <optional>

namespace chord_melody_shuffle
{
    namespace
    {
        // Stable, so notes that start together keep their relative order.
        void sortByStart (std::vector<MidiNote>& notes)
        {
            std::stable_sort (notes.begin(), notes.end(),
                              [] (const MidiNote& a, const MidiNote& b) { return a.startTick < b.startTick; });
        }

        // Fisher-Yates from the back: one draw per position, always taken.
        void fullShufflePass (std::vector<ShuffleUnit>& units, SeededRandom& random)
        {
            for (auto k = (int) units.size() - 1; k >= 1; --k)
            {
                // A draw below 1 scales to an index from 0 to k; k itself is possible, so a unit
                // may stay put.
                const auto j = (int) (random.nextDouble() * (k + 1));
                std::swap (units[(size_t) k], units[(size_t) j]);
            }
        }

        // Compares the label sequence as it will stand once kept is back at the end. While kept is
        // held out, units is one short, so it is counted and compared separately.
        bool labelsEqual (const std::vector<ShuffleUnit>& units, const std::optional<ShuffleUnit>& kept,
                          const std::vector<ShuffleUnit>& unshuffled)
        {
            const auto count = units.size() + (kept.has_value() ? 1u : 0u);
            if (count != unshuffled.size())
                return false;

            for (size_t i = 0; i < units.size(); ++i)
                if (units[i].label != unshuffled[i].label)
                    return false;
            return ! kept.has_value() || kept->label == unshuffled.back().label;
        }
    }

    // A list in time order gives 0, 1, 2 and so on; units starting at 1920, 0, 3840 give 1, 0, 2.
    std::vector<int> sortedUnitOrder (const std::vector<ShuffleUnit>& units)
    {
        std::vector<int> order ((size_t) units.size());
        std::iota (order.begin(), order.end(), 0);
        std::stable_sort (order.begin(), order.end(),
                          [&units] (int a, int b) { return units[(size_t) a].startTick < units[(size_t) b].startTick; });
        return order;
    }

    bool shuffleSegments (std::vector<ShuffleUnit>& units, SeededRandom& random, int depth)
    {
        if (units.size() < 2)
            return false;

        const auto startingOrder = sortedUnitOrder (units);
        const auto moveProbability = depth / 100.0;
        constexpr int maxPasses = 3;

        for (int pass = 0; pass < maxPasses; ++pass)
        {
            for (auto k = (int) units.size() - 1; k >= 1; --k)
            {
                // At depth 25 a position moves when this draw is below 0.25. Only a move takes the
                // second draw, so depth also changes how many numbers are consumed from random.
                if (moveProbability > random.nextDouble())
                {
                    const auto j = (int) (random.nextDouble() * (k + 1));
                    std::swap (units[(size_t) k], units[(size_t) j]);
                }
            }

            // Compares start ticks, not labels, so exchanging two bars of equal content already
            // counts as a change.
            if (sortedUnitOrder (units) != startingOrder)
                break;
        }
        return true;
    }

    void shuffleMelodicUnits (std::vector<ShuffleUnit>& units, const std::vector<ShuffleUnit>& unshuffled,
                              SeededRandom& random, bool keepEnd, int attempts)
    {
        std::optional<ShuffleUnit> kept;
        if (keepEnd && units.size() >= 2)
        {
            // Taken out of the list so that neither the walks nor the fallback swap can reach it.
            // With two units this leaves one, and the order stays as it was.
            kept = std::move (units.back());
            units.pop_back();
        }

        for (int attempt = 0; attempt < attempts; ++attempt)
        {
            fullShufflePass (units, random);
            if (! labelsEqual (units, kept, unshuffled))
                break;
        }

        // Still equal when no attempt changed the labels or attempts is not positive. The swap
        // takes no draws.
        if (labelsEqual (units, kept, unshuffled) && units.size() >= 2)
            std::swap (units.front(), units.back());

        // Built before the held unit returns, so the logged order leaves that unit out.
        juce::StringArray labels;
        for (const auto& unit : units)
            labels.add (unit.label);
        PluginLogger::getInstance().debug ("ChordMelodyShuffle: Shuffled order: [" + labels.joinIntoString (",") + "]");

        if (kept.has_value())
            units.push_back (std::move (*kept));
    }

    std::vector<MidiNote> rebuildEvents (const std::vector<ShuffleUnit>& units, const std::vector<ShuffleUnit>& unshuffled,
                                         int& lengthTicks)
    {
        std::vector<MidiNote> rebuilt;
        juce::int64 length = 0;

        const auto slots = std::min (units.size(), unshuffled.size());
        for (size_t i = 0; i < slots; ++i)
        {
            const auto& slot = unshuffled[i];
            const auto& segment = units[i];
            if (slot.notes.empty() || segment.notes.empty())
                continue;

            const auto slotStart = (juce::int64) slot.startTick;
            const auto slotEnd = (juce::int64) slot.endTick;
            // The slot's length stops at the slot end, while the segment's length below counts
            // notes ringing past its own unit, so such a unit is squeezed to fit.
            const auto slotLength = std::min (slotEnd, latestEnd (slot.notes, slotStart)) - slotStart;

            const auto segmentStart = (juce::int64) segment.startTick;
            const auto segmentLength = latestEnd (segment.notes, segmentStart) - segmentStart;
            // A slot from 1920 that sounds until 3360 and a segment that sounds for 960 ticks give
            // 1440 / 960 = 1.5: a note 480 ticks into the segment lands at 1920 + 720 = 2640. The
            // test avoids dividing by zero.
            const auto stretch = segmentLength <= 0 ? 1.0 : (double) slotLength / (double) segmentLength;

            auto notes = segment.notes;
            sortByStart (notes);
            for (auto note : notes)
            {
                const auto newStart = (juce::int64) ((double) (note.startTick - segmentStart) * stretch) + slotStart;
                auto newDuration = (juce::int64) ((double) note.durationTicks * stretch);
                if (newStart + newDuration > slotEnd)
                    newDuration = std::max (slotEnd - newStart, (juce::int64) 0);

                note.startTick = toTick (newStart);
                note.durationTicks = toTick (newDuration);
                length = std::max (length, noteEnd (note));
                rebuilt.push_back (note);
            }
        }

        sortByStart (rebuilt);
        lengthTicks = toTick (length);
        return rebuilt;
    }

    std::vector<MidiNote> retimeSegments (const std::vector<ShuffleUnit>& units, const std::vector<ShuffleUnit>& unshuffled,
                                          int& lengthTicks)
    {
        std::vector<MidiNote> rebuilt;
        juce::int64 length = 0;

        const auto slots = std::min (units.size(), unshuffled.size());
        for (size_t i = 0; i < slots; ++i)
        {
            const auto slotStart = (juce::int64) unshuffled[i].startTick;
            const auto slotEnd = (juce::int64) unshuffled[i].endTick;
            // A unit from 3840 moving to the slot 0 to 960 gets offset -3840: its note at 4320
            // lasting 960 lands at 480 and is cut to 480 ticks.
            const auto offset = slotStart - units[i].startTick;

            for (auto note : units[i].notes)
            {
                auto start = note.startTick + offset;
                auto duration = (juce::int64) note.durationTicks;
                if (start + duration > slotEnd)
                    duration = std::max (slotEnd - start, (juce::int64) 0);
                // A note that begins before its own unit lands ahead of the slot. The overhang
                // must come off the duration before start moves, so that the end stays in place:
                // start -120 with length 480 becomes 0 with 360.
                if (start < slotStart)
                {
                    duration = std::max (duration - (slotStart - start), (juce::int64) 0);
                    start = slotStart;
                }

                note.startTick = toTick (start);
                note.durationTicks = toTick (duration);
                length = std::max (length, noteEnd (note));
                rebuilt.push_back (note);
            }
        }

        sortByStart (rebuilt);
        lengthTicks = toTick (length);
        return rebuilt;
    }
}
