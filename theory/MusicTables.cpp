/*
 * Defines the constant tables that are looked up by name, and two references into the scale table.
 * Definitions within a file are initialised from top to bottom, so the scale table has to stay
 * above the references. The names are lookup keys, so renaming a row also changes what callers
 * must ask for.
 */
#include "theory/MusicTables.h"

// The tables' columns line up by hand.
// clang-format off
const NamedTable<std::vector<int>> scaleIntervalTable {
    { "Dorian",         { 0, 2, 3, 5, 7, 9, 10 } },
    { "Harmonic Minor", { 0, 2, 3, 5, 7, 8, 11 } },
    { "Lydian",         { 0, 2, 4, 6, 7, 9, 11 } },
    { "Major",          { 0, 2, 4, 5, 7, 9, 11 } },
    { "Melodic Minor",  { 0, 2, 3, 5, 7, 9, 11 } },
    { "Minor",          { 0, 2, 3, 5, 7, 8, 10 } },
    { "Mixolydian",     { 0, 2, 4, 5, 7, 9, 10 } },
    { "Phrygian",       { 0, 1, 3, 5, 7, 8, 10 } },
};

// Defined after the table in this file, so the table is already built when these bind.
const std::vector<int>& majorScaleIntervals = *scaleIntervalTable.find ("Major");
// The result of find is dereferenced directly, so the scale table must keep rows named exactly
// "Major" and "Minor". detectKey's mode names are compared with the same two.
const std::vector<int>& naturalMinorScaleIntervals = *scaleIntervalTable.find ("Minor");

// Ninths are written as 14, an octave above 2, so the chords keep their spread; reduce modulo 12
// before comparing with pitch classes.
const NamedTable<std::vector<int>> chordTypeIntervalTable {
    { "augmented",       { 0, 4, 8 } },
    { "diminished",      { 0, 3, 6 } },
    { "diminished7",     { 0, 3, 6, 9 } },
    { "dominant7",       { 0, 4, 7, 10 } },
    { "dominant9",       { 0, 4, 7, 10, 14 } },
    { "halfDiminished7", { 0, 3, 6, 10 } },
    { "major",           { 0, 4, 7 } },
    { "major7",          { 0, 4, 7, 11 } },
    { "major9",          { 0, 4, 7, 11, 14 } },
    { "minor",           { 0, 3, 7 } },
    { "minor7",          { 0, 3, 7, 10 } },
    { "minor9",          { 0, 3, 7, 10, 14 } },
};

// Each row gives the onsets, then one duration shared by all hits; a bar of four quarters is 1920
// ticks. Where a row has several onsets, the duration is shorter than the smallest gap between
// them, so hits within the figure do not overlap. "Trap Sparse" ends at 1680 + 360 = 2040, past
// the bar. "Follow melody" and "Random" hold identical empty rows and differ by name alone.
const NamedTable<ChordRhythmPattern> chordRhythmPatternTable {
    { "Follow melody",      { {}, 0 } },
    { "Sustained 2 bar",    { { 0 }, 3840 } },
    { "Sustained 1 bar",    { { 0 }, 1920 } },
    { "Sustained 0.50 bar", { { 0 }, 960 } },
    { "Sustained 0.25 bar", { { 0 }, 480 } },
    { "Block Chords",       { { 0, 480, 960, 1440 }, 360 } },
    { "Block Chords.2",     { { 0, 960, 1440 }, 420 } },
    { "Block Chords.3",     { { 0, 480, 1440 }, 360 } },
    { "Block Chords.4",     { { 0, 960 }, 480 } },
    { "Offbeat Stabs",      { { 240, 720, 1200, 1680 }, 120 } },
    { "Offbeat Stabs.2",    { { 240, 1200 }, 180 } },
    { "Offbeat Stabs.3",    { { 240, 720, 1680 }, 140 } },
    { "Offbeat Stabs.4",    { { 720, 1680 }, 200 } },
    { "House Stab",         { { 0, 720, 1440 }, 240 } },
    { "House Stab.2",       { { 0, 960, 1440 }, 280 } },
    { "House Stab.3",       { { 0, 720, 960, 1440 }, 200 } },
    { "House Stab.4",       { { 0, 1440 }, 360 } },
    { "Trance Gate",        { { 0, 240, 480, 720, 960, 1200, 1440, 1680 }, 180 } },
    { "Trance Gate.2",      { { 0, 240, 720, 960, 1440, 1680 }, 200 } },
    { "Trance Gate.3",      { { 0, 360, 720, 1080, 1440 }, 240 } },
    { "Trance Gate.4",      { { 240, 480, 960, 1200, 1680 }, 160 } },
    { "Trap Halftime",      { { 0, 960 }, 720 } },
    { "Trap Triplet",       { { 0, 160, 320, 960, 1120, 1280 }, 134 } }, // 134, not a full triplet
    { "Trap Sparse",        { { 0, 1680 }, 360 } },
    { "Random",             { {}, 0 } },
};

// Each range spans two octaves and they overlap: note 60 belongs to all three.
const NamedTable<RegisterRange> registerRangeTable {
    { "high", { 60, 84 } },
    { "low",  { 36, 60 } },
    { "mid",  { 48, 72 } },
};

// Four steps make a quarter note, so step 10 lies 10 × 120 = 1200 ticks into the bar. "None" is a
// real row with no steps, distinct from a name that is not found.
const NamedTable<std::vector<int>> acidAccentPresetTable {
    { "Classic 303",   { 0, 4, 8, 10, 14 } },
    { "Four-on-Floor", { 0, 4, 8, 12 } },
    { "None",          {} },
    { "Offbeat",       { 2, 6, 10, 14 } },
};
// clang-format on
