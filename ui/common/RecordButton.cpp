/*
 * Draws a round toggle whose recording flag has two writers. A press flips it and reports the new
 * value through onClick; setRecording sets it without calling onClick, so a handler can correct
 * the state without setting off another call. While the flag is set, the timer moves the pulse and
 * paint turns it into the strength of the red.
 */
#include "ui/common/RecordButton.h"

#include "ui/common/CircularButtonLook.h"

RecordButton::RecordButton()
{
    setSize (60, 60);
    startTimer (timerIntervalMs);
}

RecordButton::~RecordButton()
{
    stopTimer();
}

void RecordButton::setRecording (bool isRecordingNow)
{
    recording = isRecordingNow;
    repaint();
}

void RecordButton::timerCallback()
{
    // Pulse and direction stay as they are while idle, so the next recording carries on from where
    // the last one stopped.
    if (! recording)
        return;

    // Unclamped: the pulse may overshoot 0 and 1 by one step before it turns.
    pulse += pulseDirection * 0.15f;

    // Starting from 0, the pulse passes 1 at the seventh step, at about 1.05, and turns there; at
    // 125 ms a step that climb takes just under a second.
    if (pulse >= 1.0f || pulse <= 0.0f)
        pulseDirection = -pulseDirection;

    repaint();
}

void RecordButton::paint (juce::Graphics& g)
{
    const auto circle = CircularButtonLook::getCircle (getWidth(), getHeight(), pressed);
    const auto centre = circle.getCentre();
    const auto r = circle.getWidth() * 0.5f;
    const juce::Colour red (0xffff0000);

    if (recording)
    {
        // Maps pulse 0 to 0.6 and pulse 1 to 1.0, so the button dims but stays clearly red.
        const auto intensity = pulse * 0.4f + 0.6f;

        // The glow goes down first and shows through the body drawn over it, as long as the body's
        // alpha is below 1.
        juce::ColourGradient glow (red.withAlpha (intensity * 0.6f), centre.x, centre.y,
                                   red.withAlpha (0.0f), centre.x + r, centre.y, true);
        glow.addColour (0.7, red.withAlpha (pulse * intensity * 0.3f));
        g.setGradientFill (glow);
        g.fillEllipse (circle);

        g.setGradientFill (juce::ColourGradient (red.withAlpha (intensity), centre.x, circle.getY(),
                                                 juce::Colour (0xffbb0000).withAlpha (intensity), centre.x,
                                                 circle.getBottom(), false));
        g.fillEllipse (circle);
    }
    else
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (hovered ? 0xff7f7f7f : 0xff666666), centre.x, circle.getY(),
                                                 juce::Colour (hovered ? 0xff636363 : 0xff444444), centre.x,
                                                 circle.getBottom(), false));
        g.fillEllipse (circle);
    }

    CircularButtonLook::paintOutline (g, circle);

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (14.0f));
    g.drawText ("REC", getLocalBounds(), juce::Justification::centred, false);
}

void RecordButton::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void RecordButton::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void RecordButton::mouseDown (const juce::MouseEvent&)
{
    pressed = true;
    // Flipped before the callback, so a handler that asks isRecording gets the same state as its
    // argument.
    recording = ! recording;

    // The handler may tear the panel down.
    juce::Component::SafePointer<RecordButton> self (this);

    if (onClick)
        onClick (recording);

    if (self != nullptr)
        repaint();
}

void RecordButton::mouseUp (const juce::MouseEvent&)
{
    pressed = false;
    repaint();
}
