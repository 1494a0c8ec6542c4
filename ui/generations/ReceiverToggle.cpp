/*
 * A hand-drawn switch that keeps two flags, availability and state, and repaints when either is
 * set. Availability gates presses and selects the grey colours, while state places the knob, even
 * on a greyed switch. setReceiversAvailable() overwrites the tooltip, so an owner's own text has
 * to be set after it.
 */
#include "ui/generations/ReceiverToggle.h"

#include "ui/common/WidgetCallbacks.h"

const char* const ReceiverToggle::routingTooltip =
    "Route MIDI to Melvanta Receiver plugins.\n\nWhen enabled, the 'Receiver' column becomes visible\n"
    "in the generations table, allowing you to select\nwhich receiver instance gets the generated MIDI.\n\n"
    "If toggle cannot be enabled, check that you have added\nMelvanta Receiver plugins in your DAW.\n\n"
    "Double-click to force a receiver rescan/reset.";

const char* const ReceiverToggle::noReceiversTooltip =
    "No Melvanta Receiver plugins connected.\n\nThis toggle cannot be deactivated when no receiver\n"
    "plugins are available. Add Melvanta Receiver to\nanother track in your DAW to enable routing.\n\n"
    "Double-click to force a receiver rescan/reset.";

ReceiverToggle::ReceiverToggle()
{
    setTooltip (routingTooltip);
}

void ReceiverToggle::setReceiversAvailable (bool available)
{
    receiversAvailable = available;
    setTooltip (available ? routingTooltip : noReceiversTooltip);
    repaint();
}

void ReceiverToggle::setState (bool newState)
{
    state = newState;
    repaint();
}

void ReceiverToggle::paint (juce::Graphics& g)
{
    const auto tw = (float) juce::jmax (getWidth() - 4, 0);
    const auto th = (float) juce::jmax (getHeight() - 4, 0);

    const auto track = ! receiversAvailable ? 0xff3a3a3au : (state ? 0xffff8c00u : 0xff5a5a5au);
    g.setColour (juce::Colour (track));
    g.fillRoundedRectangle (2.0f, 2.0f, tw, th, th * 0.5f);

    // At 40 × 20 the track is 36 × 16 from x = 2 and the knob 12 wide: x = 4 when off, 24 when on,
    // 2 px inside the track either way.
    const auto k = th - 4.0f;
    auto knob = 0xffffffffu;
    if (! receiversAvailable)
        knob = 0xff888888u;
    else if (state && (knobColour >> 24) == 0xffu)
        knob = knobColour;

    g.setColour (juce::Colour (knob));
    g.fillEllipse (state ? tw - k : 4.0f, 4.0f, k, k);
}

void ReceiverToggle::mouseDown (const juce::MouseEvent&)
{
    if (! receiversAvailable || ! onToggle)
        return;

    // Flipped before the call, so a handler that reads getState() gets the new value.
    state = ! state;
    onToggle (state);
    repaint();
}

void ReceiverToggle::mouseDoubleClick (const juce::MouseEvent&)
{
    callOnDoubleClick (*this);
}
