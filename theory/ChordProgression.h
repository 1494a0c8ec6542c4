#pragma once

#include "core/NoteTrack.h"

#include <vector>

/** Whether a note list mostly consists of chords (notes struck together) rather than single-note
    lines: the cheap question asked before the chord detector is run on an input.

    Onsets are grouped into clusters that reach at most ppq/8 ticks past their first note; the
    answer is yes when more than half of the clusters hold two notes or more (the last cluster needs
    three). Pitch and duration play no
    part. A ppq of 0 or below (no usable time base) answers no.

    Any thread; copies the list (the caller's stays untouched).
*/
bool isChordProgression (const std::vector<MidiNote>& notes, int ppq);
