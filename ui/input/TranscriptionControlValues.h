#pragma once

#include <juce_core/juce_core.h>

/** The values behind the left panel's transcription controls: how the sliders' musical units map
    to what the transcriber takes, the note range of each preset, and the scale combo's item ids.
    Pure functions; any thread. */
namespace transcriptioncontrols
{
    /** The split sensitivity that gives this average note length (bars): long notes split less. */
    float splitFromAverageLength (double averageBars);

    /** The "Dur. avg." value that shows a stored split sensitivity (0.5 shows 0.525 bars). */
    double averageLengthFromSplit (double splitSensitivity);

    /** A length in bars as milliseconds at a tempo (120 BPM when it is 0 or less). */
    float barsToMilliseconds (double bars, double tempo);

    struct NoteRange
    {
        int low = 12, high = 120;
    };

    /** 0 Bass 12..59, 1 Mid 60..83, 3 the custom range, anything else 12..120. */
    NoteRange rangeForPreset (int preset, int customLow, int customHigh);

    /** The range button's text, e.g. "Full (C-1 - C8)"; unknown presets read "Custom". */
    juce::String rangeButtonText (int preset, int customLow, int customHigh);

    /** The scale combo: "None" is 1, then major and minor of each root from C (2 and 3) to B. */
    constexpr int noScaleId = 1;
    constexpr int lastScaleId = 25;
    juce::String scaleItemText (int itemId);

    /** The key of a scale item id above 1: root 0..11 and whether it is minor. */
    struct ScaleKey
    {
        int root = 0;
        bool minor = false;
    };
    ScaleKey scaleKeyForItem (int itemId);

    /** The item whose text is this key text ("C Major"), or 0 when none is. */
    int scaleItemForKeyText (const juce::String& keyText);
}
