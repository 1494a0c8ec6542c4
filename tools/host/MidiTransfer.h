#pragma once

#include "HostCommandLine.h"

/** Standard MIDI files in and out of a run, on the sample clock of the run.

    Files in tick time are read at the run's tempo (the file's own tempo events are not followed,
    so a test can reason in one tempo); files in SMPTE time use their own seconds. Output files
    are written at 960 ticks per quarter note with one tempo event. Message thread.
*/
namespace MidiTransfer
{
    /** Reads every channel and system message of every track, merged and sorted by sample. */
    juce::Result readFile (const juce::File& file, double sampleRate, double tempoBpm, std::vector<TimedMidiMessage>& events);

    /** Writes the events as a single-track file; replaces an existing file. */
    juce::Result writeFile (const juce::File& file, double sampleRate, double tempoBpm, const std::vector<TimedMidiMessage>& events);

    /** The message's bytes as upper-case hex without spaces, e.g. "903C64". */
    juce::String toHex (const juce::MidiMessage& message);

    constexpr int outputTicksPerQuarterNote = 960;
}
