#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The outcome of tileLoopForPlayback: the tiled MIDI and the sizes it was computed with, or the
    reason it failed (error, with ok false). */
struct TileResult
{
    bool ok = false;
    juce::MidiBuffer midi;      // output samples from the window's start
    int loopSamples = 0;        // loop length in output samples
    int windowSamples = 0;      // window length in output samples
    int repeats = 0;            // repetitions computed
    int eventsCopied = 0;       // events written to midi from the loop
    int boundaryNoteOffs = 0;   // note-offs added at repetition boundaries
    juce::String error;         // empty on success
};

/** One event kept from the loop while tiling. */
struct TiledEvent
{
    juce::MidiMessage message;
    int position = 0;   // output samples from the loop's start
    int order = 0;      // index in the source buffer, counting every event
    int kind = 0;       // 0 note-off, 1 other message, 2 note-on
};

/** Repeats a generation's loop region to fill a common window, so that selected generations of
    different loop lengths start and wrap together in parallel playback.

    Cuts [loopStartSeconds, loopEndSeconds] out of midi (positions at sourceSampleRate), converts it
    to targetSampleRate, and writes as many repetitions as start inside windowSeconds. A note that
    rings across the loop's end gets a note-off one sample before every later repetition; after the
    last one the playback engine closes notes. Fails (ok false, error set) on bad numbers, a loop
    shorter than 0.05 s, or more than maxRepeats repetitions (the caller passes 64).

    A pure function; message thread (it builds a new buffer). Cost: one pass, one sort of the
    loop's events, output linear in repeats × events. */
TileResult tileLoopForPlayback (const juce::MidiBuffer& midi, double sourceSampleRate, double loopStartSeconds,
                                double loopEndSeconds, double targetSampleRate, double windowSeconds, int maxRepeats);
