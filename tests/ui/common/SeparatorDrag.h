#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>

namespace guitest
{
    /** A press on the bar at the first point and a drag through the others, all given in the
        parent's coordinates. Each event reaches the bar in its own coordinates at that moment, as
        the desktop delivers them while the owner moves the bar with the drag. */
    inline void dragInParent (juce::Component& bar, std::initializer_list<juce::Point<int>> points)
    {
        const auto now = juce::Time::getCurrentTime();
        auto event = [&] (juce::Point<int> inParent, juce::Point<float> downInBar) {
            const auto position = (inParent - bar.getPosition()).toFloat();
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                                     juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                                     0.0f, 0.0f, 0.0f, 0.0f, &bar, &bar, now, downInBar, now, 1, true);
        };

        auto point = points.begin();
        const auto down = (*point - bar.getPosition()).toFloat();
        bar.mouseDown (event (*point, down));
        for (++point; point != points.end(); ++point)
            bar.mouseDrag (event (*point, down));
    }
}
