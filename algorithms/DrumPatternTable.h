#pragma once

#include <juce_core/juce_core.h>

/** The drum generator's built-in data: the nine drum instruments, each genre's instrument set and
    ten one-bar patterns per genre and instrument.

    Constant data, initialised before main; any thread.
*/

constexpr int numDrumGenres = 5;   // house (and anything unknown), techno, hip-hop, trap, R&B
constexpr int numDrumInstruments = 9;
constexpr int numDrumSteps = 16;   // sixteenth notes of one 4/4 bar
constexpr int numPatternsPerCell = 10;

/** Instrument indices, in the order the generator visits them. */
enum DrumInstrumentIndex
{
    kickIndex = 0,
    snareIndex,
    clapIndex,
    crashIndex,
    hiHatClosedIndex,
    hiHatOpenIndex,
    rideIndex,
    rimshotIndex,
    tomIndex
};

/** One instrument: its name (also its key in the user's drum mapping) and its General MIDI note. */
struct DrumInstrument
{
    const char* name;
    int note;
};

/** One pattern of one bar: the name is for people reading the table and is never written out;
    a step holds 0 (rest) or a velocity of 45 to 127. */
struct DrumPatternEntry
{
    const char* name;
    juce::uint8 steps[numDrumSteps];
};

/** The patterns of one table cell. */
struct DrumPatternSet
{
    const DrumPatternEntry* entries;
    int count;
};

extern const DrumInstrument drumInstruments[numDrumInstruments];

/** Per genre index, the instruments it plays: bit i set for instrument i. */
extern const juce::uint16 drumGenreMasks[numDrumGenres];

/** [genre index][instrument index]. Every cell holds numPatternsPerCell patterns, including the
    cells of instruments a genre does not play (the presets reach the snare and clap of every genre). */
extern const DrumPatternSet drumPatternTable[numDrumGenres][numDrumInstruments];
