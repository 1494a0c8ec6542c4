/*
 * Draws the house icon, taking the grey colour when no isOn is set.
 */
#include "ui/generations/PlayBothHomeIcon.h"

#include "ui/common/Painters.h"

void PlayBothHomeIcon::paint (juce::Graphics& g)
{
    const auto active = isOn && isOn();
    drawHomeIcon (g, getLocalBounds().toFloat(), juce::Colour (active ? 0xffff8c00u : 0xffe8e8e8u), 1.5f);
}
