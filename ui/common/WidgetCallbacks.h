#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Shared mouse routines of the custom widgets. Message thread.

    Buttons fire on mouse-up inside their bounds; chips and switches fire on mouse-down (these
    routines); a drag starts only once the pointer has moved more than dragThresholdPixels.
*/

/** Calls widget.onClick when assigned: the mouse-down handler of chips and icon buttons. */
template <typename Widget>
void callOnClick (Widget& widget)
{
    if (widget.onClick)
        widget.onClick();
}

/** Calls widget.onDoubleClick when assigned: the double-click handler of icon buttons and toggles. */
template <typename Widget>
void callOnDoubleClick (Widget& widget)
{
    if (widget.onDoubleClick)
        widget.onDoubleClick();
}

/** How far the pointer must move from its mouse-down position before a drag starts. */
constexpr int dragThresholdPixels = 5;

/** True once the pointer of a press has moved more than dragThresholdPixels from where it went down. */
inline bool isBeyondDragThreshold (const juce::MouseEvent& e)
{
    return e.getDistanceFromDragStart() > dragThresholdPixels;
}

/** True when a release lies inside the component (0 <= x < width, 0 <= y < height). */
inline bool isReleaseInside (const juce::Component& component, const juce::MouseEvent& e)
{
    return e.x >= 0 && e.x < component.getWidth() && e.y >= 0 && e.y < component.getHeight();
}
