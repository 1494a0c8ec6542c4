/*
 * Opens at 640 by 400 and paints the processor's name in orange, centred on one line over dark
 * grey.
 */
#include "generator/FallbackEditor.h"

FallbackEditor::FallbackEditor (juce::AudioProcessor& p)
    : juce::AudioProcessorEditor (p)
{
    setSize (640, 400);
}

void FallbackEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1e1e1e));
    g.setColour (juce::Colour (0xffff8c1a));
    g.setFont (24.0f);
    g.drawFittedText (processor.getName(), getLocalBounds(), juce::Justification::centred, 1);
}
