#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The time base the bass algorithms need: a tick count per quarter note fine enough for a
    sixteenth-note step of at least one tick. SMPTE timing, a time format of 0 and fewer than 4
    ticks per quarter note would give steps of 0 ticks (divisions by zero, loops that never
    advance), so such files are refused up front.

    Constants only; any thread.
*/
struct TickResolution
{
    static constexpr int minimumTicksPerQuarter = 4;

    /** The failure text of a refused file (AlgorithmVariation applies the rule). */
    static constexpr const char* unsupportedMessage = "Unsupported MIDI time format: needs at least 4 ticks per quarter note";
};
