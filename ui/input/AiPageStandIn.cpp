/*
 * Places a small grey input line above the inherited page text and lets its owner replace that
 * line.
 */
#include "ui/input/AiPageStandIn.h"

AiPageStandIn::AiPageStandIn()
    : StandInPage ("AI", "Generate from the input and a text prompt with a language model:\n"
                         "provider choice, prompt, recent prompts, quick ideas,\n"
                         "boldness and the number of variations.\nNot available yet.")
{
    inputInfo.setFont (juce::Font (12.0f));
    inputInfo.setColour (juce::Label::textColourId, juce::Colour (0xffa0a0a0));
    inputInfo.setJustificationType (juce::Justification::topLeft);
    inputInfo.setText ("Input: -- (record or load MIDI)", juce::dontSendNotification);
    addAndMakeVisible (inputInfo);
    // Leaves a 6 pixel gap below the label, which resized places from 6 to 42.
    descriptionTop = 48;
}

void AiPageStandIn::setInputInfo (const juce::String& text)
{
    inputInfo.setText (text, juce::dontSendNotification);
}

void AiPageStandIn::resized()
{
    // 12 pixels of margin on either side; a narrower page gives width 0, not a negative one.
    inputInfo.setBounds (12, 6, juce::jmax (0, getWidth() - 24), 36);
}
