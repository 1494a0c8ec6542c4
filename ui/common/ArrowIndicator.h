#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A small grey arrow pointing down from the input area to the configuration area, with a
    tooltip that explains the workflow. Message thread only. */
class ArrowIndicator : public juce::Component,
                       public juce::SettableTooltipClient
{
public:
    ArrowIndicator();

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArrowIndicator)
};
