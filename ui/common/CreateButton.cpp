/*
 * Runs a round button whose look depends on three flags: hovered and pressed, set by the mouse
 * handlers, and overlayOpen, set by the owner. The timer advances the pulse only while the overlay
 * is open, and paint turns flags and pulse into the body, ring and sparkle. A click does not set
 * overlayOpen here; the owner has to report it through setOverlayOpen.
 */
#include "ui/common/CreateButton.h"

#include "ui/common/CircularButtonLook.h"
#include "ui/common/CommonIcons.h"
#include "ui/common/Palette.h"
#include "ui/common/WidgetCallbacks.h"

CreateButton::CreateButton()
{
    setSize (60, 60);
    startTimer (timerIntervalMs);
}

CreateButton::~CreateButton()
{
    stopTimer();
}

void CreateButton::setOverlayOpen (bool isOpen)
{
    overlayOpen = isOpen;

    if (! overlayOpen)
    {
        pulse = 0.0f;
        pulseDirection = 1.0f;
    }

    repaint();
}

void CreateButton::timerCallback()
{
    // The timer keeps ticking while the overlay is closed, so this return avoids about 30 needless
    // repaints a second.
    if (! overlayOpen)
        return;

    CircularButtonLook::stepClampedPulse (pulse, pulseDirection);
    repaint();
}

void CreateButton::paint (juce::Graphics& g)
{
    const auto circle = CircularButtonLook::getCircle (getWidth(), getHeight(), pressed);
    CircularButtonLook::paintGreyBody (g, circle, hovered, pressed);

    if (overlayOpen)
        CircularButtonLook::paintPulseRing (g, circle, pulse);

    // The sparkle glyph (U+2726) at 22 points, drawn from its icon: the embedded typeface has no
    // such character. A 22-point glyph of it is about 16 pixels across.
    const auto& sparkle = CommonIcons::getSparkle();
    // Centred on the component and fixed in size, so the sparkle does not shrink with the circle
    // on a press.
    const auto glyphArea = juce::Rectangle<float> (16.0f, 16.0f).withCentre (getLocalBounds().toFloat().getCentre());
    g.setColour (overlayOpen ? Palette::accent() : juce::Colours::white);
    g.fillPath (sparkle, sparkle.getTransformToScaleToFit (glyphArea, true));
}

void CreateButton::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void CreateButton::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void CreateButton::mouseDown (const juce::MouseEvent&)
{
    pressed = true;
    repaint();
}

void CreateButton::mouseUp (const juce::MouseEvent& e)
{
    pressed = false;
    repaint();

    // The callback comes last, after the pressed state is cleared, so the button already looks
    // released whatever the owner does in onClick.
    if (isReleaseInside (*this, e) && onClick)
        onClick();
}
