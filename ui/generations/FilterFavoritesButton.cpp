/*
 * Paints a star button whose fill and star colour follow the public flag, with the fill also
 * shifting for hover and press.
 */
#include "ui/generations/FilterFavoritesButton.h"

namespace
{
    constexpr juce::uint32 gold = 0xffffd700;

    juce::Colour scaled (juce::Colour c, float divisor, bool brighten)
    {
        auto channel = [&] (juce::uint8 v) {
            // Brightening divides the distance to 255, darkening divides the value itself. With
            // divisor 1.1, a channel of 215 brightens to 255 - 40 / 1.1, rounded to 219, or
            // darkens to 195.
            const auto f = brighten ? 255.0f - (255.0f - (float) v) / divisor : (float) v / divisor;
            return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (f));
        };
        return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
    }
}

void FilterFavoritesButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    auto colour = juce::Colour (on ? gold : 0xff2a2a2au);
    // Tested before the highlight, because a button under the pointer is usually both. Pressing
    // darkens in either state.
    if (shouldDrawButtonAsDown)
        colour = scaled (colour, on ? 1.1f : 1.15f, false);
    else if (shouldDrawButtonAsHighlighted)
        colour = on ? scaled (colour, 1.1f, true) : juce::Colour (0xff353535);

    g.setColour (colour);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);
    g.setColour (juce::Colour (0xff444444));
    g.drawRoundedRectangle (0.0f, 0.0f, w, h, 4.0f, 1.0f);

    juce::Path star;
    star.addStar ({ w * 0.5f, h * 0.5f }, 5, h * 0.1f, h * 0.25f);
    g.setColour (juce::Colour (on ? 0xff000000u : gold));
    g.fillPath (star);
}
