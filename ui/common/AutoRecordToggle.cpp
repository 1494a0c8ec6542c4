/*
 * Forwards painting and presses; a press acts without waiting for release.
 */
#include "ui/common/AutoRecordToggle.h"

void AutoRecordToggle::paint (juce::Graphics& g)
{
    paintFlatSwitch (g);
}

void AutoRecordToggle::mouseDown (const juce::MouseEvent&)
{
    flipWhenAssigned();
}
