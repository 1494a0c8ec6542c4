#pragma once

#include "algorithms/AcidBassSettings.h"
#include "algorithms/ChordSpan.h"
#include "core/NoteTrack.h"
#include "theory/PatternLibraries.h"
#include "theory/SeededRandom.h"

#include <vector>

/** The "Patterns" melody source of AcidBassAlgorithm: one interval motif of the acid pattern
    library, slightly mutated so that no two runs sound alike, walked along the onsets of the
    phrase. The line follows each chord change by the shortest way, repeats notes, jumps octaves
    or takes the motif's next step; every note is folded into the bass register and snapped to the
    minor pentatonic scale of the current chord root.

    Stateless; the caller's thread, with a random source nobody else uses meanwhile.
*/
class AcidPatternMelody
{
public:
    /** A motif after mutation, and how much of the original it kept. */
    struct MutatedMotif
    {
        std::vector<int> steps;
        float similarity = 0.0f;
    };

    /** One note per onset, in onset order, on channel 0. Picks a library entry that is not in
        usedNames yet (any entry once all are used) and appends its name there; writes one DEBUG
        line naming the entry and how much the mutation changed it. */
    static std::vector<MidiNote> generate (const std::vector<int>& onsetTicks, const std::vector<ChordSpan>& chords,
                                           const AcidBassSettings& settings, int ticksPerQuarter, SeededRandom& random,
                                           juce::StringArray& usedNames);

    /** Mutates each step with a chance of 0.2 and, while the result keeps more than 0.7 of the
        original, mutates the original again (0.2, then 0.5): at most three tries, the last kept. */
    static MutatedMotif mutateMotif (const MotifPatternEntry& motif, SeededRandom& random);

    /** The interval that follows a chord root change the short way round: a rise of more than 6
        semitones becomes a fall and a fall of more than 6 a rise; +6 and -6 stay. */
    static int shortestRootMove (int fromRoot, int toRoot) noexcept;

    /** The pitch moved onto the minor pentatonic scale of the root (a whole tone and a major
        third to the minor third, a major sixth and a major seventh to the minor seventh, a minor
        second back to the root, a tritone to the fourth), then folded into the register. */
    static int snapToMinorPentatonic (int pitch, int root) noexcept;
};
