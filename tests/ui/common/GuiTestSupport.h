#pragma once

#include "ui/common/MelvantaLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

/** Helpers of the GUI tests: components painted into images with no display, colours read back,
    and synthetic mouse events handed to components. Message thread (the test program's). */
namespace guitest
{
    /** The component painted into a transparent image of its own size. */
    inline juce::Image paint (juce::Component& component, juce::Colour background = juce::Colours::transparentBlack)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
        juce::Graphics g (image);
        g.fillAll (background);
        component.paintEntireComponent (g, false);
        return image;
    }

    /** An image of w x h filled with background, and what draw paints into it. */
    template <typename Draw>
    juce::Image draw (int width, int height, Draw&& drawFunction, juce::Colour background = juce::Colours::transparentBlack)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        g.fillAll (background);
        drawFunction (g);
        return image;
    }

    inline juce::uint32 argbAt (const juce::Image& image, int x, int y)
    {
        return image.getPixelAt (x, y).getARGB();
    }

    /** True when every channel of a is within tolerance of b. */
    inline bool isNear (juce::Colour a, juce::Colour b, int tolerance = 3)
    {
        return std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance
               && std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
               && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
               && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance;
    }

    inline ::testing::AssertionResult colourNear (const juce::Image& image, int x, int y, juce::uint32 expected, int tolerance = 3)
    {
        const auto actual = image.getPixelAt (x, y);

        if (isNear (actual, juce::Colour (expected), tolerance))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is 0x"
                                             << actual.toDisplayString (true).toStdString()
                                             << ", expected 0x" << juce::Colour (expected).toDisplayString (true).toStdString();
    }

    /** Pixels inside area that differ from background by more than tolerance: where ink was put down. */
    inline int countInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background, int tolerance = 24)
    {
        int count = 0;
        area = area.getIntersection (image.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! isNear (image.getPixelAt (x, y), background, tolerance))
                    ++count;

        return count;
    }

    /** The smallest rectangle holding all ink inside area (empty when there is none). */
    inline juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background,
                                           int tolerance = 24)
    {
        juce::RectangleList<int> ink;
        area = area.getIntersection (image.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! isNear (image.getPixelAt (x, y), background, tolerance))
                    ink.addWithoutMerging ({ x, y, 1, 1 });

        return ink.getBounds();
    }

    /** The ink pixel farthest from background: on text, the colour the glyphs were drawn in. */
    inline juce::Colour strongestInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
    {
        juce::Colour best = background;
        int bestDistance = -1;
        area = area.getIntersection (image.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                const auto d = std::abs ((int) c.getRed() - (int) background.getRed())
                               + std::abs ((int) c.getGreen() - (int) background.getGreen())
                               + std::abs ((int) c.getBlue() - (int) background.getBlue())
                               + std::abs ((int) c.getAlpha() - (int) background.getAlpha());
                if (d > bestDistance)
                {
                    bestDistance = d;
                    best = c;
                }
            }

        return best;
    }

    /** The most opaque pixel of an image painted on transparency. */
    inline juce::Colour mostOpaque (const juce::Image& image)
    {
        juce::Colour best = juce::Colours::transparentBlack;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                    best = image.getPixelAt (x, y);

        return best;
    }

    /** A mouse event on component at position, for a press that went down at downPosition. */
    inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                        juce::Point<float> downPosition, juce::ModifierKeys mods = {},
                                        int numberOfClicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &component, &component, now, downPosition, now,
                                 numberOfClicks, position != downPosition);
    }

    inline juce::MouseEvent mouseAt (juce::Component& component, float x, float y)
    {
        return mouseEvent (component, { x, y }, { x, y }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    }

    /** A press at down and a release at up, delivered as the mouse-down and mouse-up handlers see them. */
    inline void click (juce::Component& component, juce::Point<float> down, juce::Point<float> up)
    {
        component.mouseDown (mouseEvent (component, down, down, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
        component.mouseUp (mouseEvent (component, up, down, {}));
    }

    inline void click (juce::Component& component)
    {
        const auto centre = component.getLocalBounds().toFloat().getCentre();
        click (component, centre, centre);
    }

    /** Makes one MelvantaLookAndFeel the process default, as the editor does, for one scope. */
    class ScopedMelvantaDefault
    {
    public:
        ScopedMelvantaDefault() { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
        ~ScopedMelvantaDefault() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

        MelvantaLookAndFeel lookAndFeel;
    };
}
