/*
 * Stateless drawing routines that work from their arguments alone. Each one sets the colour it
 * needs on the Graphics and does not restore what was there, so a caller that draws on afterwards
 * must set its own.
 */
#include "ui/common/Painters.h"

void paintPrimaryButtonBackground (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& text,
                                   bool enabled, bool hovered, bool pressed)
{
    juce::uint32 top = 0xff4a7aaa;

    if (! enabled)
        top = 0xff3a3a3a;
    else if (pressed)
        top = 0xff3a5a7a;
    else if (hovered)
        top = 0xff5a8aba;

    // Takes 0x10 off red, green and blue in one subtraction. This works because each top colour
    // has at least 0x10 in each of them, so nothing borrows from its neighbour or from alpha:
    // 0xff4a7aaa becomes 0xff3a6a9a.
    const auto bottom = top - 0x101010;

    g.setGradientFill (juce::ColourGradient (juce::Colour (top), bounds.getX(), bounds.getY(),
                                             juce::Colour (bottom), bounds.getX(), bounds.getBottom(), false));
    g.fillRoundedRectangle (bounds, 4.0f);

    g.setColour (juce::Colour (enabled ? 0xff5a8aba : 0xff4a4a4a));
    // Inset by half the stroke's width, so the 1-pixel line lies inside the bounds.
    g.drawRoundedRectangle (bounds.reduced (0.5f), 4.0f, 1.0f);

    g.setColour (enabled ? juce::Colours::white : juce::Colour (0xff5a5a5a));
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText (text, bounds.toNearestIntEdges(), juce::Justification::centred, true);
}

void paintGripDots (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    const auto cx = (float) bounds.getCentreX();
    const auto cy = (float) bounds.getCentreY();
    constexpr float diameter = 4.0f;

    g.setColour (juce::Colour (0xffe0e0e0));

    // The offsets are dot centres, while fillEllipse takes a top-left corner, hence the half
    // diameter taken off.
    for (auto dx : { -3.0f, 3.0f })
        for (auto dy : { -6.0f, 0.0f, 6.0f })
            g.fillEllipse (cx + dx - diameter * 0.5f, cy + dy - diameter * 0.5f, diameter, diameter);
}

void drawHomeIcon (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float strokeWidth)
{
    const auto x = area.getX() + 4.0f;
    const auto y = area.getY() + 4.0f;
    // Without the clamp, an area under 8 pixels wide would give a negative width and a mirrored
    // house.
    const auto w = juce::jmax (area.getWidth() - 8.0f, 0.0f);
    const auto h = juce::jmax (area.getHeight() - 8.0f, 0.0f);
    const auto cx = x + w * 0.5f;
    const auto roofY = y + 0.45f * h;
    const auto bottomY = y + h;
    const auto doorTopY = bottomY - 0.34f * h;

    juce::Path house;
    house.startNewSubPath (cx - 0.48f * w, roofY);
    house.lineTo (cx, y);
    house.lineTo (cx + 0.48f * w, roofY);

    // The walls start at 0.38 of the width from the centre and the roof ends at 0.48, which leaves
    // eaves. The subpath stays open at the top, where the roof covers it.
    house.startNewSubPath (cx - 0.38f * w, roofY);
    house.lineTo (cx - 0.38f * w, bottomY);
    house.lineTo (cx + 0.38f * w, bottomY);
    house.lineTo (cx + 0.38f * w, roofY);

    house.startNewSubPath (cx - 0.13f * w, bottomY);
    house.lineTo (cx - 0.13f * w, doorTopY);
    house.lineTo (cx + 0.13f * w, doorTopY);
    house.lineTo (cx + 0.13f * w, bottomY);

    g.setColour (colour);
    g.strokePath (house, juce::PathStrokeType (strokeWidth, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
