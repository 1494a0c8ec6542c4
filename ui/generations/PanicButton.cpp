/*
 * Paints a button as a zigzag trace ending in a small red block, with the button text to its
 * right. getIconStartX works out where the icon and text start as one centred group, and
 * paintButton places everything else from that x.
 */
#include "ui/generations/PanicButton.h"

namespace
{
    juce::Font labelFont() { return juce::Font (12.0f, juce::Font::plain); }
}

float PanicButton::getIconStartX() const
{
    float textW = 0.0f;
    for (const auto& line : juce::StringArray::fromLines (getButtonText()))
        textW = juce::jmax (textW, labelFont().getStringWidthFloat (line));

    // The icon is a square of 0.6 of the height. paintButton computes the same size again, so both
    // must change together or the group goes off centre.
    const auto e = (float) getHeight() * 0.6f;
    return juce::jmax (2.0f, ((float) getWidth() - (e + 3.0f + textW)) * 0.5f);
}

void PanicButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (juce::Colour (shouldDrawButtonAsDown ? 0xff242424u : (shouldDrawButtonAsHighlighted ? 0xff353535u : 0xff2a2a2au)));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);
    g.setColour (juce::Colour (0xff444444));
    g.drawRoundedRectangle (0.0f, 0.0f, w, h, 4.0f, 1.0f);

    const auto e = h * 0.6f;
    const auto x0 = getIconStartX();
    const auto cx = x0 + e * 0.5f;
    const auto cy = h * 0.5f;
    // One sixteenth of the icon's side. At height 40 the side is 24 and a is 1.5, so the trace
    // ends 18 px in, where the 4.5 px wide block begins.
    const auto a = e / 16.0f;

    juce::Path trace;
    trace.startNewSubPath (x0 + 1.0f, cy);
    trace.lineTo (cx - 3.0f * a, cy);
    trace.lineTo (cx - a, cy - 4.0f * a);
    trace.lineTo (cx + a, cy + 3.0f * a);
    trace.lineTo (cx + 3.0f * a, cy);
    trace.lineTo (x0 + e - 4.0f * a, cy);
    g.setColour (juce::Colour (shouldDrawButtonAsDown ? 0xffff0000u : 0xff4a7aaau));
    g.strokePath (trace, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setColour (juce::Colour (0xccff0000));
    g.fillRect (x0 + e - 4.0f * a, cy - 2.5f * a, 3.0f * a, 5.0f * a);

    g.setFont (labelFont());
    g.setColour (juce::Colour (0xffe8e8e8));
    // The text starts 3 px after the icon, and the width leaves 2 px free at the right edge.
    g.drawFittedText (getButtonText(), { (int) (x0 + e + 3.0f), 0, (int) (w - x0 - e - 5.0f), (int) h },
                      juce::Justification::centredLeft, 2);
}
