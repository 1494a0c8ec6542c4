/*
 * Forwards painting and mouse-down to the flat variant implemented in ToggleSwitch.
 */
#include "ui/common/SettingsToggle.h"

void SettingsToggle::paint (juce::Graphics& g)
{
    paintFlatSwitch (g);
}

void SettingsToggle::mouseDown (const juce::MouseEvent&)
{
    flipWhenAssigned();
}
