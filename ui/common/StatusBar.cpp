/*
 * Draws a strip with a one-pixel line along its top and leaves the text to a child label, which is
 * the only store of the status.
 */
#include "ui/common/StatusBar.h"

#include "ui/common/Palette.h"

StatusBar::StatusBar()
{
    label.setFont (juce::Font (11.0f));
    label.setColour (juce::Label::textColourId, Palette::labelText());
    label.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (label);
}

void StatusBar::setStatus (const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, Palette::labelText());
}

void StatusBar::clearStatus()
{
    label.setText ({}, juce::dontSendNotification);
}

void StatusBar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (Palette::argb::ground));
    g.setColour (juce::Colour (Palette::argb::line));
    g.drawLine (0.0f, 0.0f, (float) getWidth(), 0.0f, 1.0f);
}

void StatusBar::resized()
{
    // Keeps 8 pixels free on both sides: a width of 200 gives the label 184, and a width under 16
    // gives 0.
    label.setBounds (8, 0, juce::jmax (0, getWidth() - 16), juce::jmax (0, getHeight()));
}
