#pragma once

#include "algorithms/MelodyVariationYAnalysis.h"
#include "core/NoteTrack.h"
#include "theory/SeededRandom.h"

#include <vector>

/** The chord strategies of the melody variation Y algorithm, for tracks analysed as chordal (and
    the chord half of a mixed track). A group is the set of notes that start on exactly the same
    tick; groups are visited in ascending start order, notes of a group in input order.

    Every draw comes from the variation's random source in a fixed order, so one seed gives one
    result. ChordVar writes two DEBUG lines per call; otherwise pure. Any thread except the audio
    thread (allocates, logs).
*/
class MelodyVariationYChordStrategies
{
public:
    /** Moves whole chords by a consonant interval, or else by octaves (+-24 only above intensity
        66), but only when every note stays inside lowest - 7 ... highest + 12 (limited to
        36 ... 108), and humanises their velocities; single notes pass unchanged. Keeps the input
        order. */
    static std::vector<MidiNote> ChordVar (const std::vector<MidiNote>& notes, double intensity, SeededRandom& random);

    /** Pulls the chord line back against its drift over the loop and snaps every tone into the
        analysed scale; hands the notes to ChordVar outside intensity 20 ... 66, for chords shorter
        than a quarter note and for fewer than two chords. Sorted by start tick. */
    static std::vector<MidiNote> chordContourAwareVariation (const std::vector<MidiNote>& notes, const MelodyInputAnalysis& analysis,
                                                             SeededRandom& random, double intensity);

    /** Lengthens every chord to one or two quarter notes, then humanises lengths, velocities and
        the odd pitch. Sorted by start tick; lengths stay at least one tick. */
    static std::vector<MidiNote> sustainedChordsVariation (const std::vector<MidiNote>& notes, const MelodyInputAnalysis& analysis,
                                                           SeededRandom& random, int ticksPerQuarter);
};
