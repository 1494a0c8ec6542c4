#pragma once

#include <juce_core/juce_core.h>

/** One recent input kept in the settings array midiHistory (newest first), with its MIDI file
    history_<position>.mid in the history folder. */
struct MidiHistoryEntry
{
    juce::int64 timestamp = 0;   // milliseconds since 1970-01-01 UTC
    int noteCount = 0;           // note-ons with a velocity above 0
    int minPitch = 0;
    int maxPitch = 0;
    double durationBars = 0.0;   // whole bars of four beats
    juce::String source;         // "Recording", "MIDI Import", "Audio Import", "History", "Generation"
    juce::String name;
    double tempo = 0.0;        // beats per minute
    double sampleRate = 0.0;   // Hz at which the event positions were taken
    double loopStart = 0.0;    // seconds; 0 and 0 when there is no loop
    double loopEnd = 0.0;
};
