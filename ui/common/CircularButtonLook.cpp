/*
 * Computes and paints the shared geometry and shading of round buttons, holding no state of its
 * own. A caller gets the circle from getCircle and passes it to the painting functions, so a press
 * shrinks body, outline and ring together. Pulse and direction belong to the caller and are
 * advanced in place by stepClampedPulse.
 */
#include "ui/common/CircularButtonLook.h"

#include "ui/common/Palette.h"

namespace CircularButtonLook
{
    juce::Rectangle<float> getCircle (int width, int height, bool pressed)
    {
        const auto cx = (float) width * 0.5f;
        const auto cy = (float) height * 0.5f;
        // The 2 pixel margin leaves room for the outline, whose stroke reaches 1 pixel beyond the
        // circle. A 60 x 60 button gets radius 28, or 26.6 while pressed.
        auto r = (float) juce::jmin (width, height) * 0.5f - 2.0f;

        if (pressed)
            r *= 0.95f;

        return { cx - r, cy - r, 2.0f * r, 2.0f * r };
    }

    void paintGreyBody (juce::Graphics& g, juce::Rectangle<float> circle, bool hovered, bool pressed)
    {
        // Pressed is tested first, so it wins while the pointer also hovers.
        const auto level = (juce::uint8) (pressed ? 38 : (hovered ? 77 : 42));
        const auto grey = juce::Colour (level, level, level);

        g.setGradientFill (juce::ColourGradient (grey.brighter (0.1f), circle.getCentreX(), circle.getY(),
                                                 grey.darker (0.1f), circle.getCentreX(), circle.getBottom(), false));
        g.fillEllipse (circle);
        paintOutline (g, circle);
    }

    void paintOutline (juce::Graphics& g, juce::Rectangle<float> circle)
    {
        g.setColour (juce::Colour (0x4cffffff));   // white at 30 %
        g.drawEllipse (circle, 2.0f);
    }

    void paintPulseRing (juce::Graphics& g, juce::Rectangle<float> circle, float pulse)
    {
        // Opacity runs from 0.25 at pulse 0 to 0.75 at pulse 1, so the ring stays visible at its
        // faintest.
        g.setColour (Palette::accent().withAlpha (pulse * 0.5f + 0.25f));
        g.drawEllipse (circle.reduced (2.0f * pulse), 2.5f);
    }

    void stepClampedPulse (float& pulse, float& direction)
    {
        // From 0, twelve steps reach 0.96; the thirteenth would give 1.04, so it is clamped to 1
        // and the direction turns.
        pulse += direction * 0.08f;

        if (pulse >= 1.0f)
        {
            pulse = 1.0f;
            direction = -1.0f;
        }
        else if (pulse <= 0.0f)
        {
            pulse = 0.0f;
            direction = 1.0f;
        }
    }
}
