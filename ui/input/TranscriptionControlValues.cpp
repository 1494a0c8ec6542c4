/*
 * Converts between what the transcription controls show and the numbers behind them. The two split
 * functions are inverses within their clamped ranges, and the scale functions share one item
 * numbering.
 */
#include "ui/input/TranscriptionControlValues.h"

#include "ui/generations/CommonWidgets.h"

namespace transcriptioncontrols
{
    namespace
    {
        const char* const rootNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    }

    float splitFromAverageLength (double averageBars)
    {
        // Maps 0.05..1 bars onto 0..1 and then, reversed, onto 0.95..0.05. For 0.525 bars the
        // position is 0.475 / 0.95 = 0.5 and the result 0.95 - 0.45 = 0.5.
        const auto position = juce::jlimit (0.0, 1.0, (averageBars - 0.05) / 0.95);
        return (float) (0.95 - 0.9 * position);
    }

    double averageLengthFromSplit (double splitSensitivity)
    {
        return (0.95 - juce::jlimit (0.05, 0.95, splitSensitivity)) / 0.9 * 0.95 + 0.05;
    }

    float barsToMilliseconds (double bars, double tempo)
    {
        const auto bpm = tempo > 0.0 ? tempo : 120.0;
        // A bar counts as four beats of 60000 / bpm milliseconds, so one bar at 120 BPM lasts 2000
        // ms.
        return (float) (240000.0 / bpm * bars);
    }

    NoteRange rangeForPreset (int preset, int customLow, int customHigh)
    {
        switch (preset)
        {
            case 0: return { 12, 59 };
            case 1: return { 60, 83 };
            case 3: return { customLow, customHigh };
            default: return { 12, 120 };
        }
    }

    juce::String rangeButtonText (int preset, int customLow, int customHigh)
    {
        const char* const names[] = { "Bass", "Mid", "Full", "Custom" };
        const auto name = juce::isPositiveAndBelow (preset, 4) ? juce::String (names[preset]) : juce::String ("Custom");
        const auto range = rangeForPreset (preset, customLow, customHigh);
        return name + " (" + midiNoteName (range.low) + " - " + midiNoteName (range.high) + ")";
    }

    juce::String scaleItemText (int itemId)
    {
        if (itemId == noScaleId)
            return "None";

        if (itemId < 2 || itemId > lastScaleId)
            return {};

        const auto key = scaleKeyForItem (itemId);
        return juce::String (rootNames[key.root]) + (key.minor ? " Minor" : " Major");
    }

    ScaleKey scaleKeyForItem (int itemId)
    {
        // Even ids are major and odd ids minor: 2 gives C major, 25 gives 23 / 2 = 11 and
        // remainder 1, B minor. The "None" id would come out as C major, so callers must sort it
        // out first.
        return { juce::jlimit (0, 11, (itemId - 2) / 2), (itemId - 2) % 2 == 1 };
    }

    int scaleItemForKeyText (const juce::String& keyText)
    {
        // The match is exact and the names use sharps, so "C# Major" gives 4 while "Db Major"
        // gives 0.
        for (int id = noScaleId; id <= lastScaleId; ++id)
            if (scaleItemText (id) == keyText)
                return id;

        return 0;
    }
}
