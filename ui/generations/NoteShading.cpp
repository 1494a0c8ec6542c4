/*
 * Shades note bars by velocity with plain integer RGB arithmetic: shadeForVelocity scales the base
 * colour into a mid tone and offsets that for the two ends, and makeNoteGradient turns the three
 * into a fill.
 */
#include "ui/generations/NoteShading.h"

namespace
{
    juce::uint8 clampChannel (int value) { return (juce::uint8) juce::jlimit (0, 255, value); }

    // The sums are done in int and clamped before narrowing, so 240 + 30 gives 255 instead of
    // wrapping to 14.
    juce::Colour offsetChannels (juce::Colour c, int delta)
    {
        return juce::Colour (clampChannel (c.getRed() + delta), clampChannel (c.getGreen() + delta),
                             clampChannel (c.getBlue() + delta), (juce::uint8) 255);
    }
}

juce::Colour velocityBaseColour (juce::Colour base, float velocity01)
{
    return base.withMultipliedBrightness (juce::jlimit (0.3f, 1.0f, velocity01)).withAlpha ((juce::uint8) 255);
}

NoteShades shadeForVelocity (juce::Colour base, float velocity01)
{
    // Maps velocity 0..1 to a factor of 0.5..1. At 0.5 the factor is 0.75, so a channel of 200
    // becomes 150 in mid, 180 in top and 120 in bottom.
    const auto k = velocity01 * 0.5f + 0.5f;
    const auto scale = [k] (juce::uint8 channel) { return clampChannel ((int) ((float) channel * k)); };

    NoteShades shades;
    shades.mid = juce::Colour (scale (base.getRed()), scale (base.getGreen()), scale (base.getBlue()), (juce::uint8) 255);
    shades.top = offsetChannels (shades.mid, 30);
    shades.bottom = offsetChannels (shades.mid, -30);
    return shades;
}

juce::ColourGradient makeNoteGradient (const NoteShades& shades, float x, float y0, float y1)
{
    juce::ColourGradient gradient (shades.top, x, y0, shades.bottom, x, y1, false);
    gradient.addColour (0.5, shades.mid);
    return gradient;
}
