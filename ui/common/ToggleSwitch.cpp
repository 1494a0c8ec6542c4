/*
 * Keeps one boolean and draws it as a track with a knob, in two variants. Both click routines
 * change the state before they call onToggle, so a handler that asks getState sees the new value.
 */
#include "ui/common/ToggleSwitch.h"

#include "ui/common/Palette.h"

void ToggleSwitch::setState (bool newState)
{
    state = newState;
    repaint();
}

void ToggleSwitch::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto trackWidth = juce::jmax (w - 4.0f, 0.0f);
    const auto trackHeight = juce::jmax (h - 4.0f, 0.0f);

    g.setColour (juce::Colour (state ? Palette::argb::accent : Palette::argb::disabled));
    g.fillRoundedRectangle (2.0f, 2.0f, trackWidth, trackHeight, h * 0.5f);

    // At 40 x 20 the knob is 12 wide, with its left edge at 4 when off and at 40 - 12 - 4 = 24
    // when on.
    const auto knob = h - 8.0f;
    g.setColour (juce::Colour (Palette::argb::primaryText));
    g.fillEllipse (state ? w - knob - 4.0f : 4.0f, h * 0.5f - knob * 0.5f, knob, knob);
}

void ToggleSwitch::mouseDown (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;

    state = ! state;
    repaint();

    if (onToggle)
        onToggle (state);
}

void ToggleSwitch::paintFlatSwitch (juce::Graphics& g)
{
    const auto trackWidth = juce::jmax ((float) getWidth() - 4.0f, 0.0f);
    const auto trackHeight = juce::jmax ((float) getHeight() - 4.0f, 0.0f);

    g.setColour (juce::Colour (state ? Palette::argb::accent : Palette::argb::disabled));
    g.fillRoundedRectangle (2.0f, 2.0f, trackWidth, trackHeight, trackHeight * 0.5f);

    // At 40 x 20 the track is 36 x 16 and the knob 12, so its left edge moves from 4 to 36 - 12 =
    // 24.
    const auto knob = trackHeight - 4.0f;
    g.setColour (juce::Colours::white);
    g.fillEllipse (state ? trackWidth - knob : 4.0f, 4.0f, knob, knob);
}

void ToggleSwitch::flipWhenAssigned()
{
    if (! onToggle)
        return;

    state = ! state;

    // The handler may rebuild the owner and delete this switch.
    juce::Component::SafePointer<ToggleSwitch> self (this);
    onToggle (state);

    if (self != nullptr)
        repaint();
}
