#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** Chord fit: re-pitches a melody so that it follows the chords of a separate chord reference
    file. The chord-fit tab loads the reference once (loadChordFitData), keeps the record, and
    applies it to its melody on request (applyChordFit).

    Message thread in practice (the chord-fit tab); nothing here holds shared state besides the
    log, so any thread but the audio thread may call it.
*/

/** One chord of the reference. */
struct ChordFitSegment
{
    int root = 60;                 // a MIDI pitch carrying the root: the lowest such chord pitch, else class + 48
    juce::String name = "Major";   // quality name
    std::vector<int> pitches;      // distinct MIDI pitches, ascending
    int startTick = 0;             // in the reference's ticks
    int lengthTicks = 1920;
};

/** A loaded chord reference: its chords as a pattern that repeats under the melody. */
struct ChordFitData
{
    std::vector<ChordFitSegment> segments;   // in time order
    int ticksPerQuarter = 480;               // of the reference file
    int barLengthTicks = 1920;               // four quarter notes
    int patternLengthTicks = 0;              // 0 = no pattern: nothing is fitted
    juce::String sourceFile;                 // full path of the loaded file
};

/** Reads a chord reference MIDI file and detects its chords. The pattern length is the content's
    end, rounded up to the next bar line when that lies at most a quarter note away (the last chord
    is stretched to it).

    A missing path, a folder, an unreadable or non-MIDI file gives the defaults (no segments). A
    time format of 0 or below (no ticks per quarter note, or SMPTE time) is unsupported: defaults
    and one INFO line. A loaded file writes the DEBUG line
    "[ChordFit] Loaded from <file name>: CMajor F#Min7 ...".
*/
ChordFitData loadChordFitData (const juce::File& file);

/** The chords of a MIDI file read into memory (ticks), as chord-fit records. */
std::vector<ChordFitSegment> detectChordFitSegments (const juce::MidiFile& file);

/** The melody (time stamps in ticks at ticksPerQuarter) with each note moved onto the chord that
    sounds under its start, the chord pattern repeating. Mode 0 (and 1, which behaves the same)
    moves a note to the nearest chord tone, mode 2 to the chord root in the note's own octave, any
    other mode keeps the pitches. Timing, velocities, channels and every
    non-note event stay as they are; unmatched note-offs are dropped; notes outside every chord (or
    under a chord without pitches) keep their pitch.

    No segments: a copy of the melody. A ticksPerQuarter of 0 or below, in the melody or in the
    record, is unsupported: an empty sequence and one INFO line.
*/
juce::MidiMessageSequence applyChordFit (const juce::MidiMessageSequence& melody,
                                         const ChordFitData& data,
                                         int mode,
                                         int ticksPerQuarter);

/** The nearest pitch whose class is one of the chord's; between two, the lower class number wins.
    An empty chord keeps the pitch. */
int nearestChordTone (int pitch, const std::vector<int>& chordPitches);

/** "nearest", "scale", "root"; any other mode "nearest". */
juce::String chordFitModeName (int mode);
