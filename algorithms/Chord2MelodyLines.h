#pragma once

#include "algorithms/ChordSpan.h"
#include "core/NoteTrack.h"
#include "theory/SeededRandom.h"

#include <vector>

/** The rhythm and chord-tone stages of the chord-to-melody algorithm: where notes start, which
    pitches they may take and how long they last. Pure functions of their arguments and the random
    source they are handed, which they consume in a fixed order. Any thread; one random source
    must not be shared while they run. */
namespace chord2melody
{
    /** The rhythm grid, a sixteenth note: ppq / 4, at least one tick so that tiny resolutions
        still have a grid. */
    int getRhythmStepTicks (int ticksPerQuarter);

    /** The first chord covering tick (startTick <= tick < endTick), or nullptr. */
    const ChordSpan* findChordAt (const std::vector<ChordSpan>& chords, int tick);

    /** Note starts over [0, totalTicks): every chord start before totalTicks, then each further
        sixteenth of the chord with probability onsetDensity (one uniform draw per sixteenth), then
        random sixteenths until there are two per bar. Sorted ascending; a tick two chords both
        produce appears twice. */
    std::vector<int> buildRhythmOnsets (const std::vector<ChordSpan>& chords, int totalTicks, double onsetDensity,
                                        int ticksPerQuarter, SeededRandom& random);

    /** Every pitch in [lowNote, highNote] whose class is a root, major third, fifth or major
        seventh of one of the chords (whatever their quality), ascending. */
    std::vector<int> buildChordPitchPool (const std::vector<ChordSpan>& chords, int lowNote, int highNote);

    /** The length of the note at onsets[index]: a share of the distance to the next onset that
        grows with noteLength, never below a floor that grows with noteLength squared (one tick at
        least); the last onset lasts a quarter note. One uniform draw, none for the last onset. */
    int drawNoteDuration (const std::vector<int>& onsets, size_t index, double noteLength, int ticksPerQuarter,
                          SeededRandom& random);

    /** One note per onset, walking the triad tones of the chord at each onset by the smallest
        step, with a pull to keep the direction and a penalty on returning to the pitch two notes
        back, and a 15 % chance of any triad tone. No notes when the pool is empty. Velocities
        80 to 99, channel 0. */
    std::vector<MidiNote> generateMelodyLine (const std::vector<int>& onsets, const std::vector<int>& pool,
                                              const std::vector<ChordSpan>& chords, int lowNote, int highNote,
                                              double noteLength, int ticksPerQuarter, SeededRandom& random);

    /** The line repeated every periodTicks to fill loopLengthTicks: notes starting at or after the
        loop's end are left out, those running past it end there; every copy after the first takes
        a velocity varied by -10 ... +9 (one uniform draw per note kept), kept within 60 to 127. */
    std::vector<MidiNote> repeatLine (const std::vector<MidiNote>& line, int periodTicks, int loopLengthTicks,
                                      SeededRandom& random);
}
