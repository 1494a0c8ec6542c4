#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Class IDs and program names a hosted VST3 plug-in declares, which no PluginDescription
    field carries.

    JUCE's wrapper builds them from the plug-in's manufacturer and plug-in codes, so they show
    whether a bundle was built with the right codes. Message thread.
*/
namespace Vst3ClassIds
{
    /** The edit controller's class ID as 32 upper-case hex digits, or empty for a non-VST3 instance. */
    juce::String getControllerClassId (juce::AudioPluginInstance& instance);

    /** The names of the programs in the plug-in's program lists, read through its IUnitInfo as a
        host or a validator reads them (JUCE's own getProgramName only sees lists of two or more). */
    juce::StringArray getProgramNames (juce::AudioPluginInstance& instance);
}
