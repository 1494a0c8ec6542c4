#pragma once

#include "algorithms/ChordMelodyShuffleAnalysis.h"
#include "theory/SeededRandom.h"

#include <vector>

/** How the chord and melody shuffle puts a track's units (see ChordMelodyShuffleAnalysis.h) in a
    new order and moves their notes into the time slots of the old order.

    Slot i of a track is the span of unit i of its unshuffled copy. Drum bars get a partial,
    depth-controlled shuffle and are stretched to the sounding length of the bar they replace;
    all other units get full shuffles until their label order changes and are shifted into their
    slots, cut at the slot's edges.

    Pure functions of their arguments and the random source (the melodic shuffle logs); any
    thread except the audio thread.
*/
namespace chord_melody_shuffle
{
    /** The unit indices sorted by startTick (ties by index): the list's order relative to time. */
    std::vector<int> sortedUnitOrder (const std::vector<ShuffleUnit>& units);

    /** The drum shuffle: up to three passes of a Fisher-Yates walk in which each position moves
        only when depth / 100 exceeds a draw, stopping after the first pass that changed the
        order. False (and no draw) for fewer than 2 units, else true, also when nothing moved. */
    bool shuffleSegments (std::vector<ShuffleUnit>& units, SeededRandom& random, int depth);

    /** The melodic and chord shuffle: full Fisher-Yates walks over the units (the last one held in
        place when keepEnd is on), at most the given number of attempts, until the label sequence
        differs from the unshuffled one; failing that, the first and last shuffled units swap.
        The units must carry labels. */
    void shuffleMelodicUnits (std::vector<ShuffleUnit>& units, const std::vector<ShuffleUnit>& unshuffled,
                              SeededRandom& random, bool keepEnd, int attempts);

    /** The drum rebuild: the unit now at position i is scaled so that its sounding length matches
        that of slot i, then moved there; notes are cut at the slot end. lengthTicks receives the
        latest note end. Notes come back sorted by start. */
    std::vector<MidiNote> rebuildEvents (const std::vector<ShuffleUnit>& units, const std::vector<ShuffleUnit>& unshuffled,
                                         int& lengthTicks);

    /** The rebuild of all other tracks: the unit now at position i is shifted to the start of slot
        i and its notes cut to the slot (notes left with no length are still returned). lengthTicks
        receives the latest note end. Notes come back sorted by start. */
    std::vector<MidiNote> retimeSegments (const std::vector<ShuffleUnit>& units, const std::vector<ShuffleUnit>& unshuffled,
                                          int& lengthTicks);
}
