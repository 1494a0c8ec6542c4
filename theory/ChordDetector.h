#pragma once

#include "core/NoteTrack.h"
#include "theory/ChordSegment.h"

#include <vector>

/** The chord detector: where the harmony of a phrase changes and which chord sounds between two
    changes. Made for recorded or imported phrases, whose chords may be block chords, broken chords
    or arpeggios, staccato or sustained.

    Two independent passes propose chord changes (onset groups, and runs of template-matched onset
    clusters); each proposal is scored by a fixed logistic model, the convincing ones cut the
    material, and each piece is named from its notes (ChordBoundaryScoring, ChordSegmentAssembly).

    Stateless and reentrant: it may run on the message thread and on algorithm worker threads at
    the same time. Allocates and may write the log, so never on the audio thread. Cost grows with
    the square of the note count (an eight-bar, four-voice phrase takes well under a millisecond).
*/

/** Chord segments of notes at ppq ticks per quarter note, ordered by start tick. The first starts
    at 0 and the last ends at totalLengthTicks (below 1: the end of the last note); segments may
    leave gaps where no note starts.

    Fewer than two notes give an empty list and no log line. A ppq of 0 or below (a MIDI header
    with no ticks per quarter note, or SMPTE time) is unsupported: empty list and one INFO line.
    Otherwise one DEBUG line describes the result:
    "[ChordDetector] 2 segments (sustained, D/G=1.00): CMajor(0-1920 c=0.73) GMajor(1920-3840 c=0.50)".
*/
std::vector<ChordSegment> detectChordSegments (const std::vector<MidiNote>& notes, int ppq, int totalLengthTicks);

/** Chord segments of a MIDI file already read into memory, time stamps still in ticks.

    Every track's note-ons (velocity above 0) are paired with their note-offs; a note-on without
    one lasts a quarter note. Drum notes (channel index 9, MIDI channel 10) are skipped. No notes:
    an empty list and no log line. A time format of 0 or below (no ticks per quarter note, SMPTE):
    an empty list and one INFO line.
*/
std::vector<ChordSegment> detectChordsInMidiFile (const juce::MidiFile& file);
