/*
 * Keeps the text and two mouse flags and passes them, with the enabled state, to the shared
 * painter. Whatever changes one of these asks for a repaint, since paint is the only place where
 * they become visible.
 */
#include "ui/common/PrimaryButton.h"

#include "ui/common/Painters.h"
#include "ui/common/WidgetCallbacks.h"

PrimaryButton::PrimaryButton (const juce::String& buttonText)
    : text (buttonText)
{
}

void PrimaryButton::setText (const juce::String& newText)
{
    text = newText;
    repaint();
}

void PrimaryButton::paint (juce::Graphics& g)
{
    paintPrimaryButtonBackground (g, getLocalBounds().toFloat(), text, isEnabled(), hovered, down);
}

// A component is not redrawn when it is enabled or disabled; the button's look depends on it.
void PrimaryButton::enablementChanged()
{
    repaint();
}

void PrimaryButton::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void PrimaryButton::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void PrimaryButton::mouseDown (const juce::MouseEvent&)
{
    down = true;
    repaint();
}

void PrimaryButton::mouseUp (const juce::MouseEvent& e)
{
    down = false;
    repaint();

    // The enabled state is tested at the release, so a button disabled during the press does not
    // fire.
    if (isEnabled() && isReleaseInside (*this, e) && onClick)
        onClick();
}
