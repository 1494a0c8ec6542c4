#pragma once

#include "core/NoteTrack.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** What the input analysis does without a component: turning the input roll's loop region
    into notes for the chord detector, and padding a finished take.
    Plain functions of their arguments; any thread (the panel calls them on the message thread). */
namespace inputanalysis
{
    /** Ticks per quarter note of the notes handed to the chord detector. */
    constexpr int ticksPerQuarter = 480;

    /** Notes of a loop region's MIDI (sample positions from the loop start) at 480 ticks per
        quarter note, channel 0, in the order their ends arrive. Note-ons are paired with the next
        note-off of the same pitch (a repeated note-on restarts the note); events on MIDI channel 10
        are drums and are skipped; notes still held at the end last to the loop's end. Ticks are
        rounded half to even. A sample rate not above 0 counts as 44100. */
    std::vector<MidiNote> collectLoopNotes (const juce::MidiBuffer& loopMidi, double sampleRate,
                                            double secondsPerBeat, double loopLengthSeconds);

    /** The length a finished take is shown with: rounded up to whole units of two beats at the
        recording tempo, plus one unit more. lengthSeconds is -1 when there is no take. */
    double paddedTakeSeconds (double lengthSeconds, double recordingTempo);
}
