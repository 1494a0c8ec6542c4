/*
 * Lets the stock look build a slider's value box, then right-aligns its text.
 */
#include "ui/common/SliderTextLookAndFeel.h"

juce::Label* SliderTextLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    label->setJustificationType (juce::Justification::centredRight);
    return label;
}
