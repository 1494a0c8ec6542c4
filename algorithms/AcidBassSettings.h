#pragma once

#include <juce_core/juce_core.h>

/** The settings of one acid bass run, read from the run's parameters and handed to every
    variation; the last three are fixed. A plain value; any thread. */
struct AcidBassSettings
{
    juce::String melodySource { "Patterns" };   // "Patterns": the motif library; anything else: free random notes
    juce::String accentPattern { "Classic 303" };
    int slideAmount = 30;       // percent chance that a pitch change is tied into the next note
    double noteDensity = 0.5;   // chance per sixteenth of a chord, used as is
    int phraseLengthBars = 2;
    int baseOctave = 2;
    int pitchPoolSize = 4;

    static constexpr int lowestPitch = 24;
    static constexpr int highestPitch = 60;

    /** A pitch folded by octaves into the acid register: above 60 into 49 ... 60, below 24 into
        24 ... 35, otherwise unchanged. */
    static int foldIntoRegister (int pitch) noexcept
    {
        if (pitch > highestPitch)
            return (pitch - 61) % 12 + 49;
        if (pitch < lowestPitch)
            return 35 - (23 - pitch) % 12;
        return pitch;
    }
};
