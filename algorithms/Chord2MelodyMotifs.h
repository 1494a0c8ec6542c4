#pragma once

#include "algorithms/ChordSpan.h"
#include "core/NoteTrack.h"
#include "theory/MusicUtilities.h"
#include "theory/PatternLibraries.h"
#include "theory/SeededRandom.h"

#include <vector>

/** The motif stages of the chord-to-melody "Patterns" mode: which motif a track walks and how
    its steps become pitches locked to a scale and a range. Pure functions of their arguments and
    the random source they are handed. Any thread; one random source must not be shared while
    they run. */
namespace chord2melody
{
    /** Picks the motif for onsetCount notes and appends its name to usedNames.

        Among the unused motifs whose drift over onsetCount notes is at most 6 (a falling motif of
        any depth passes), one at an integer draw; when there is none, the unused motif of the
        smallest drift (the first on ties, no draw); when every motif is used, the list starts
        over and the motif of the smallest drift of the whole library is taken (no draw). Motifs
        without steps are never taken; nullptr when the library has none. */
    const MotifPatternEntry* chooseMelodicMotif (const std::vector<MotifPatternEntry>& library, int onsetCount,
                                                 juce::StringArray& usedNames, SeededRandom& random);

    /** One note per onset: the walk starts at the first chord's root half an octave below the
        middle of the range, follows each chord change by the shortest root motion, adds the
        motif's steps from the second note on, snaps to the scale, folds into [lowNote, highNote]
        by octaves and takes the octave nearest the previous note. Per onset one duration draw
        (none for the last) and one velocity draw (80 to 100). Channel 0. */
    std::vector<MidiNote> walkMotif (const std::vector<int>& onsets, const std::vector<ChordSpan>& chords,
                                     const MotifPatternEntry& motif, const ScaleChoice& scale,
                                     int lowNote, int highNote, double noteLength, int ticksPerQuarter,
                                     SeededRandom& random);

    /** Of notes sharing a start tick only the highest stays (the first of equal highest); then
        every note that runs into the next one ends where it starts (one tick at least). Sorts by
        start, keeping the order of equal starts. Lists of fewer than two notes stay as they are. */
    void keepTopNotePerOnset (std::vector<MidiNote>& notes);
}
