#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** One note of a track, in ticks of the track's resolution. */
struct MidiNote
{
    int pitch = 0;   // MIDI note number, 0 to 127 when read from a file
    int startTick = 0;
    int durationTicks = 0;   // at least 1 after fromJuce
    int velocity = 0;        // 1 to 127 when read from a file
    int channel = 0;         // 0 to 15; -1 means none and is written as channel 0
};

struct TempoChange
{
    int tick = 0;
    double bpm = 120.0;
};

struct TimeSignatureChange
{
    int tick = 0;
    int numerator = 4;
    int denominator = 4;   // the note value itself: 4, 8, ...
};

struct ControllerEvent
{
    int tick = 0;
    int channel = 0;      // 0 to 15
    int controller = 0;   // 0 to 127
    int value = 0;        // 0 to 127
};

struct PitchBendEvent
{
    int tick = 0;
    int channel = 0;
    int value = 8192;   // 14-bit wheel position, 0 to 16383
};

/** The note model the generation algorithms transform: notes plus the few other events worth
    carrying through a transformation. A plain value, copied and moved as a whole.

    Any thread; it holds no shared state.
*/
struct NoteTrack
{
    NoteTrack() = default;

    std::vector<MidiNote> notes;   // sorted by startTick after fromJuce
    int lengthTicks = 0;
    int ticksPerQuarter = 480;
    bool hasDrumChannel = false;   // a note lies on channel index 9
    std::vector<TempoChange> tempos;
    std::vector<TimeSignatureChange> timeSignatures;   // in the order of the source
    std::vector<ControllerEvent> controllers;
    std::vector<PitchBendEvent> pitchBends;   // written by toJuce; fromJuce leaves it empty
};

/** A MIDI file time stamp in ticks, truncated toward zero and limited to 0 ... 2^29. A crafted file
    can place events far beyond the int range (each delta may be 2^28 ticks); real phrases stay
    far below the limit, and tick sums of the readers stay inside int. Any thread. */
int truncateMidiTimeToTick (double timeStamp) noexcept;

/** Reads one track of a MIDI file, time stamps in ticks, read without generated note-offs.
    Times are taken through truncateMidiTimeToTick.

    Each note-on takes the first later note-off of its pitch and channel that lies strictly after
    it; note-offs are not consumed, so overlapping notes of one pitch end together. A note with no
    note-off lasts a quarter note, or up to the first bar line at or after the track's end when
    that comes sooner. Notes come out sorted by start tick; notes of equal start keep their order
    in the sequence, so one input always gives one track.

    May write DEBUG log lines (one per note whose length equals a quarter note before the
    unpaired notes are resolved). Any thread except the audio thread.
*/
NoteTrack fromJuce (const juce::MidiMessageSequence& sequence, int ticksPerQuarter);

/** Writes a track back as a sequence with time stamps in ticks, ending with an end-of-track
    event. Notes with a pitch outside 0 to 127 or no positive length are skipped. Events of equal
    time keep the order notes, tempos, time signatures, controllers, pitch bends; each note-on
    comes before its own note-off.

    Allocates. Any thread except the audio thread.
*/
juce::MidiMessageSequence toJuce (const NoteTrack& track);
