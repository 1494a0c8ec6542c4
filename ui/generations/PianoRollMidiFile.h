#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

/** Reading a standard MIDI file into a piano roll's take. The roll reads every dropped or chosen
    MIDI file through readTake alone, so the reader can be replaced in one place.

    Only note-on and note-off messages are taken (channel kept); the file's ticks are played at
    the given tempo, not at the file's own tempo map. Plain functions; message thread (touches
    files).
*/
namespace PianoRollMidiFile
{
    struct Take
    {
        juce::MidiBuffer midi;        // at sample positions of the requested rate
        double lengthSeconds = 0.0;   // the last event of any track, rounded up to whole 4/4 bars
        juce::String errorTitle;      // empty when the file was read
        juce::String errorMessage;

        bool wasRead() const noexcept { return errorTitle.isEmpty(); }
    };

    /** Reads the file at bpm (120 when not above 0) and sampleRate. Refuses, with a title and a
        message for the user, a file that cannot be opened or parsed, one whose time format gives
        no ticks per quarter note (0, or SMPTE frames), and one without any note. */
    Take readTake (const juce::File& file, double bpm, double sampleRate);
}
