#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A small grey arrow pointing right, at the left panel's right edge, saying that results go to
    the right panel. Its owner sets the tooltip. Message thread only. */
class HorizontalFlowArrow : public juce::Component,
                            public juce::SettableTooltipClient
{
public:
    HorizontalFlowArrow() = default;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HorizontalFlowArrow)
};
