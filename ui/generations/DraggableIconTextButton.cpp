/*
 * Hands a press either to the drag callback or to the base button, depending on how far the
 * pointer has moved.
 */
#include "ui/generations/DraggableIconTextButton.h"

#include "ui/common/WidgetCallbacks.h"

void DraggableIconTextButton::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging && onDragStart && isBeyondDragThreshold (e))
    {
        dragging = true;
        onDragStart();
    }

    if (dragging)
        return;

    IconTextButton::mouseDrag (e);
}

void DraggableIconTextButton::mouseUp (const juce::MouseEvent& e)
{
    if (dragging)
    {
        dragging = false;
        // The base class does not see this release, so its pressed look is reset here.
        setState (juce::Button::buttonNormal);
        return;
    }

    IconTextButton::mouseUp (e);
}
