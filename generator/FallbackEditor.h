#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The generator's window when no editor factory is installed (a program that links the processor
    without the user interface): it only names the plug-in, so that a host can still open a window.
    Message thread. */
class FallbackEditor : public juce::AudioProcessorEditor
{
public:
    explicit FallbackEditor (juce::AudioProcessor& processor);

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FallbackEditor)
};
