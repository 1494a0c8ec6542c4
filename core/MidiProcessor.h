#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** Conversions between MIDI buffers (events at sample positions) and the note-list JSON text the
    generator exchanges with language models.

    A note list is a JSON array of notes, each an array of four integers: pitch, start tick,
    duration in ticks, velocity, at a fixed 480 ticks per quarter note. Tempo and sample rate are
    not part of the text and must be supplied on both sides. A sample rate or tempo that is not a
    positive finite number stands for 44100 Hz and 120 BPM.

    Stateless; any thread but the audio thread (both functions allocate and may write the log).
*/
namespace MidiProcessor
{
    /** Ticks per quarter note of every note list, whatever the source. */
    constexpr int ticksPerQuarterNote = 480;

    /** Latest start a note read from a note list may have: ten thousand quarter notes, far beyond
        any phrase a model is asked for. Anything later is a broken reply; refusing it also keeps
        sample positions well inside the int range at ordinary rates and tempos. */
    constexpr int maxStartTicks = 10000 * ticksPerQuarterNote;

    /** Writes the buffer's completed notes as note-list JSON in JUCE's multi-line layout (CR LF
        line ends, no line end after the final "]", "[]" when there are none).

        Notes are listed in the order in which they end; a note-on replaces an open note of the same
        number (channels are ignored); notes still open at the end are left out. With maxNotes > 0
        the walk stops once maxNotes notes are listed, and reaching that count is logged. */
    juce::String midiToJson (const juce::MidiBuffer& buffer, double sampleRate, double tempo, int maxNotes);

    /** Reads a note list (typically a language model's reply) into note-on/note-off pairs on
        channel 1. Never throws and never trusts the text: unparsable text gives an empty buffer,
        and notes with a pitch outside 0..127, a negative start or duration, or a start after
        maxStartTicks are skipped one by one. Velocities are clamped to 1..127 and every note-off
        lies at least one sample after its note-on. */
    juce::MidiBuffer jsonToMidi (const juce::String& text, double sampleRate, double tempo);
}

/** A one-line summary of a buffer for the log: event counts, sample range and the first eight
    note-ons. Any thread but the audio thread (allocates). */
juce::String describeMidiBuffer (const juce::MidiBuffer& buffer);

/** Moves a pitch by the fewest semitones (-6..+5, so a tritone goes down; ties keep the earlier
    element) onto a pitch class that occurs in classes, whose elements count by their pitch class.
    A result outside 0..127 is replaced by the nearest in-range pitch of a listed class; an empty
    list leaves the pitch unchanged. Any thread; does not allocate. */
int nearestPitchInClasses (int pitch, const std::vector<int>& classes);
