#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A plain window that stands in for a plug-in's editor until the real one exists: it only names
    the plug-in, so that hosts and tests can open a window. Message thread. */
class StandInEditor : public juce::AudioProcessorEditor
{
public:
    explicit StandInEditor (juce::AudioProcessor& processor);

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandInEditor)
};
