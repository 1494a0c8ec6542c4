#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Right-aligns the value boxes of sliders; everything else is the stock look. Message thread. */
class SliderTextLookAndFeel : public juce::LookAndFeel_V4
{
public:
    SliderTextLookAndFeel() = default;

    juce::Label* createSliderTextBox (juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderTextLookAndFeel)
};
