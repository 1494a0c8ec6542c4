#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** One .vst3 bundle, opened through JUCE's VST3 hosting code exactly as a DAW would open it.

    open() checks the path and scans the bundle's factory (which builds the plug-in's component
    once to read its channel counts); createInstance() then makes as many instances as asked.
    The module stays loaded for the life of the process. Message thread.
*/
class PluginBundle
{
public:
    PluginBundle();

    /** Opens the bundle at an absolute path; fails with a message saying what is wrong. */
    juce::Result open (const juce::File& bundle);

    /** The first plug-in the bundle's factory declares. */
    const juce::PluginDescription& getDescription() const noexcept { return description; }

    /** How many plug-ins the factory declares. */
    int getNumPluginTypes() const noexcept { return numTypes; }

    /** A new, unprepared instance at the given rate and block size, or nullptr with the reason. */
    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate, int blockSizeSamples, juce::String& error);

private:
    juce::AudioPluginFormatManager formatManager;
    juce::PluginDescription description;
    int numTypes = 0;

    JUCE_DECLARE_NON_COPYABLE (PluginBundle)
};
