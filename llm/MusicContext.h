#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

/** The musical summary of an input phrase that language-model requests are built around: what
    the prompt states as key, tempo and length, and what the reply repair uses as key. Also read
    by the input analysis and the audio import. A plain value; any thread. */
struct MusicContext
{
    double tempo = 120.0;                   // BPM, as passed in
    juce::String timeSignature { "4/4" };   // always 4/4
    std::int32_t ticksPerQuarter = 480;     // always 480
    juce::String key { "C Major" };         // root name, a space, "Major" or "Minor"
    std::int32_t lowestPitch = 127;         // 127 when there is no note-on
    std::int32_t highestPitch = 0;          // 0 when there is no note-on
    double durationSeconds = 0.0;           // position of the last event of any kind
};

/** Summarises a buffer of events at sample positions: note-ons with a non-zero velocity give
    the pitch range and the key estimate (MusicAnalyzer::estimateKey), every event moves the
    end. A sample rate that is not positive gives a duration of 0.

    Message thread in practice; any thread but the audio thread (allocates, may log). */
MusicContext buildMusicContext (const juce::MidiBuffer& buffer, double sampleRate, double tempo);
