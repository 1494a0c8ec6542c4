#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Reads the MIDI files the chord-fit tab takes in. Every read goes through here, so that a
    more tolerant reader can take its place in one spot.

    Any thread but the audio thread; no state.
*/
namespace ChordFitMidiReader
{
    enum class Status
    {
        ok,
        unreadable,             // missing, a folder, or not a standard MIDI file
        unsupportedTimeFormat   // no ticks per quarter note: 0, or SMPTE frames
    };

    /** Reads a whole standard MIDI file. On anything but ok, `file` is left empty. */
    Status read (const juce::File& source, juce::MidiFile& file);

    /** The note-ons and note-offs of every track (any channel) at their tick times, paired. */
    juce::MidiMessageSequence collectNotes (const juce::MidiFile& file);
}
