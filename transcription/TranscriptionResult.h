#pragma once

#include "transcription/NoteEvent.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** What a transcription hands back: its notes as MIDI timed in samples of the source audio's
    rate, with a few figures about them.

    Only note-on (velocity 1..127) and note-off messages, all on MIDI channel 1. An empty result
    has no events, noteCount 0, lowestPitch 127 and highestPitch 0.
    A plain value, built on the transcription job thread and handed to the message thread.
*/
struct TranscriptionResult
{
    juce::MidiBuffer midi;   // note-ons and note-offs at sample positions of the source rate
    int noteCount = 0;
    double durationSeconds = 0.0;   // of the source audio
    int lowestPitch = 127;
    int highestPitch = 0;

    /** The MIDI of notes given in list order: a note-on at ⌊sampleRate × startTime⌋ with velocity
        ⌊amplitude × 127⌋ clamped to 1..127, a note-off at ⌊sampleRate × endTime⌋. Events at equal
        positions stay in the order they were added. */
    static TranscriptionResult fromNoteEvents (const std::vector<NoteEvent>& notes, double sampleRate, double durationSeconds);

    /** The velocity a note of the given amplitude (mean note posterior, 0..1) is written with. */
    static int velocityForAmplitude (double amplitude) noexcept;
};
