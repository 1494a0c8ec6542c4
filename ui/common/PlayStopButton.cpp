/*
 * Draws a round button whose playing state comes from polling, not from clicks. The timer copies
 * the answer of isPlaying into a flag that paint reads, while a click only calls onClick. The
 * picture therefore changes at the first tick after the playback itself has changed.
 */
#include "ui/common/PlayStopButton.h"

#include "ui/common/CircularButtonLook.h"
#include "ui/common/WidgetCallbacks.h"

PlayStopButton::PlayStopButton()
{
    setSize (60, 60);
    startTimer (timerIntervalMs);
}

PlayStopButton::~PlayStopButton()
{
    stopTimer();
}

void PlayStopButton::setActive (bool shouldBeActive)
{
    active = shouldBeActive;
    setAlpha (active ? 1.0f : 0.4f);
    repaint();
}

void PlayStopButton::timerCallback()
{
    if (isPlaying)
    {
        const auto nowPlaying = isPlaying();

        // Only a change repaints here, so a button at rest polls without redrawing.
        if (nowPlaying != playing)
        {
            playing = nowPlaying;

            // The next start breathes from the beginning again.
            if (! playing)
            {
                pulse = 0.0f;
                pulseDirection = 1.0f;
            }

            repaint();
        }
    }

    if (playing)
    {
        CircularButtonLook::stepClampedPulse (pulse, pulseDirection);
        repaint();
    }
}

void PlayStopButton::paint (juce::Graphics& g)
{
    const auto circle = CircularButtonLook::getCircle (getWidth(), getHeight(), pressed);
    CircularButtonLook::paintGreyBody (g, circle, hovered, pressed);

    if (playing)
        CircularButtonLook::paintPulseRing (g, circle, pulse);

    const auto centre = circle.getCentre();
    // 60 % of the radius: a circle 50 wide gives s = 15, the side of the square and both the
    // height and width of the triangle.
    const auto s = circle.getWidth() * 0.5f * 0.6f;
    g.setColour (juce::Colours::white);

    if (playing)
    {
        g.fillRect (centre.x - s * 0.5f, centre.y - s * 0.5f, s, s);
    }
    else
    {
        juce::Path triangle;
        // Reaching 0.3 s to the left and 0.7 s to the right puts the triangle's centre of mass
        // almost on the circle's centre, so it looks centred.
        triangle.addTriangle (centre.x - 0.3f * s, centre.y - 0.5f * s,
                              centre.x - 0.3f * s, centre.y + 0.5f * s,
                              centre.x + 0.7f * s, centre.y);
        g.fillPath (triangle);
    }
}

void PlayStopButton::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void PlayStopButton::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void PlayStopButton::mouseDown (const juce::MouseEvent&)
{
    pressed = true;
    repaint();
}

void PlayStopButton::mouseUp (const juce::MouseEvent& e)
{
    // Reset before the checks, so a release outside or on an inactive button still lets it up.
    pressed = false;
    repaint();

    if (active && isReleaseInside (*this, e) && onClick)
        onClick();
}
