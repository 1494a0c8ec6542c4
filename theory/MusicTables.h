#pragma once

#include "theory/NamedTable.h"

#include <vector>

/** One chord-rhythm figure: where in a bar the chord strikes and how long each hit lasts, at
    480 ticks per quarter note. An empty onset list means "leave the chord notes as they are". */
struct ChordRhythmPattern
{
    std::vector<int> onsetTicks;
    int durationTicks = 0;
};

/** A register as an inclusive range of MIDI note numbers. */
struct RegisterRange
{
    int lowNote = 0;
    int highNote = 127;
};

/** The constant vocabulary the generators share: scales, chord types, chord rhythms, registers
    and acid accent presets, each keyed by name and iterated in code-point order of the names.
    Intervals are semitones above the root; ticks are at 480 per quarter note.

    Built during static initialisation of the plug-in file and never changed afterwards, so any
    thread may read them without a lock. Do not read them from another file's static
    initialiser: the order of static initialisation across files is unspecified.
*/

/** Eight seven-note scales with capitalised names: "Dorian" ... "Phrygian". */
extern const NamedTable<std::vector<int>> scaleIntervalTable;

/** The "Major" and "Minor" rows of scaleIntervalTable, for the chord generator. */
extern const std::vector<int>& majorScaleIntervals;
extern const std::vector<int>& naturalMinorScaleIntervals;

/** Twelve chord types with lower-case names ("major", "minor7", "halfDiminished7" ...). Distinct
    from the chord detector's capitalised quality table. */
extern const NamedTable<std::vector<int>> chordTypeIntervalTable;

/** Twenty-five rhythm figures; a figure may have variants named with ".2", ".3" and ".4". */
extern const NamedTable<ChordRhythmPattern> chordRhythmPatternTable;

/** "high" 60-84, "low" 36-60, "mid" 48-72. */
extern const NamedTable<RegisterRange> registerRangeTable;

/** Sixteenth-note steps (0 to 15 within a bar) that the acid bass accents. */
extern const NamedTable<std::vector<int>> acidAccentPresetTable;
