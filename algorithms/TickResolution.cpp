/*
 * Gates MIDI files by time format: a usable tick count passes through unchanged, any other is
 * logged and refused.
 */
#include "algorithms/TickResolution.h"

#include "core/PluginLogger.h"

int TickResolution::readTicksPerQuarter (const juce::MidiFile& file, const juce::String& component, const juce::File& sourceFile)
{
    // Negative values are SMPTE frame rates, not ticks.
    const int timeFormat = file.getTimeFormat();
    if (timeFormat >= minimumTicksPerQuarter)
        return timeFormat;

    PluginLogger::getInstance().info (component + ": unsupported MIDI time format " + juce::String (timeFormat)
                                      + " in " + sourceFile.getFileName());
    // Accepted values start at 4, so 0 can only mean a refusal.
    return 0;
}
