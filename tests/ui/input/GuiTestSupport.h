#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What the window tests need besides the components: pointer presses delivered straight to a
    component, and painting into an image (no display is needed for either). Message thread. */
namespace guitest
{
    inline juce::MouseEvent makeMouseEvent (juce::Component& target, juce::Point<float> position, int numClicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys::leftButtonModifier,
                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                 &target, &target, now, position, now, numClicks, false };
    }

    /** A press and release in the middle of the component, as a click delivers them. */
    inline void click (juce::Component& target)
    {
        const auto centre = target.getLocalBounds().getCentre().toFloat();
        target.mouseDown (makeMouseEvent (target, centre));
        target.mouseUp (makeMouseEvent (target, centre));
    }

    inline juce::Image paint (juce::Component& component)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
        juce::Graphics g (image);
        component.paintEntireComponent (g, false);
        return image;
    }

    /** The bounds of a component in the coordinates of one of its ancestors. */
    inline juce::Rectangle<int> boundsIn (const juce::Component& ancestor, const juce::Component& component)
    {
        return ancestor.getLocalArea (&component, component.getLocalBounds());
    }
}
