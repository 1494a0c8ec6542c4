#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Values the piano roll's source files share. Private to the roll's implementation. */
namespace pianoroll
{
    constexpr int timerIntervalMs = 16;
    constexpr int auditionFlashMs = 200;
    constexpr int inputEngineLagBlocks = 5;   // the processor's lag of the input engine
    constexpr double defaultBpm = 120.0;
    constexpr double unknownLengthLoopEnd = 4.0;
    constexpr double unreleasedNoteSeconds = 0.25;
    constexpr int defaultLowestPitch = 48, defaultHighestPitch = 84;
    constexpr int minFitViewportWidth = 21;    // the fit leaves 20 px of room at the end
    constexpr double liveWindowBeats = 32.0;   // eight bars of 4/4
    constexpr double minChordSeconds = 0.2;

    inline void hideScrollBars (juce::Viewport& viewport) { viewport.setScrollBarsShown (false, false); }
}
