#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <utility>
#include <vector>

/** Free MIDI helpers shared by the run pipeline, the transcription code and the input panel. They
    hold no state; any thread except the audio thread (they build new buffers). */

/** Keeps what lies before limitSample and closes the notes still sounding there.

    A note-on (velocity above 0) is kept when it lies before the limit; a note-off (or velocity-0
    note-on) when it lies at or before the limit and its note is sounding; any other event when it
    lies at or before the limit. Then one note-off (velocity 0) per note still sounding is added at
    the limit, channels and pitches ascending. A limit of 0 or below, or an empty buffer, gives an
    unchanged copy. */
juce::MidiBuffer truncateMidiAtSample (const juce::MidiBuffer& midi, int limitSample);

/** What a buffer plays, whatever the lengths of its notes: one (tick, pitch) pair per note-on
    (velocity above 0), its sample position times ticksPerSample rounded, in ascending order. */
std::vector<std::pair<int, int>> noteOnTicks (const juce::MidiBuffer& midi, double ticksPerSample);

struct PitchRangeFilterResult
{
    juce::MidiBuffer midi;
    int kept = 0;      // note events copied
    int removed = 0;   // note events dropped
};

/** Every event except the note events whose pitch lies outside [minPitch, maxPitch]. */
PitchRangeFilterResult filterNotesByPitchRange (const juce::MidiBuffer& midi, int minPitch, int maxPitch);

struct NoteRange
{
    int minPitch = 12;
    int maxPitch = 120;
};

/** Preset 0: 12..59, 1: 60..83, 3: the custom range, anything else 12..120. */
NoteRange noteRangeForPreset (int preset, int customMin, int customMax);

/** Length of bars of four beats at tempo (120 when not above 0). */
double barsToMilliseconds (double bars, double tempo);

/** Non-negative remainder modulo 12. */
int pitchClass (int value);

/** Whether pitch's class relative to root is one of the seven scale degrees. */
bool isPitchInScale (int pitch, int root, const int scale[7]);

/** The pitch clamped to 0..127, moved to the nearest pitch of the scale at most six semitones
    away (the lower one first at each distance), or left clamped when none is. */
int snapPitchToScale (int pitch, int root, const int scale[7]);

/** The run pipeline's whole-bar step. A MIDI buffer has no length of its own beyond its last
    event: a generation's loop length is carried by its loop times, so a buffer that ends inside a
    bar is not extended (there is no silent event to mark a bar end that a host would not also
    play). The events come back unchanged in every case. */
juce::MidiBuffer padMidiBufferToWholeBars (const juce::MidiBuffer& midi, double sampleRate, double tempo);
