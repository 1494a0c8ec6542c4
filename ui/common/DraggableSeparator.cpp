/*
 * Turns mouse events into movement steps along one axis and leaves all moving to the owner's
 * onDrag. A press stores the starting position, and each drag event reports the difference from
 * the last one.
 */
#include "ui/common/DraggableSeparator.h"

#include "ui/common/Palette.h"

DraggableSeparator::DraggableSeparator (bool horizontal)
    : isHorizontal (horizontal)
{
    setMouseCursor (isHorizontal ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::LeftRightResizeCursor);
}

int DraggableSeparator::positionAlongAxis (const juce::MouseEvent& e) const noexcept
{
    // Without a parent the bar's own coordinates are used.
    const auto inParent = getParentComponent() != nullptr ? e.getEventRelativeTo (getParentComponent()) : e;
    return isHorizontal ? inParent.y : inParent.x;
}

void DraggableSeparator::mouseEnter (const juce::MouseEvent&)
{
    isHovered = true;
    repaint();
}

void DraggableSeparator::mouseExit (const juce::MouseEvent&)
{
    isHovered = false;
    repaint();
}

void DraggableSeparator::mouseDown (const juce::MouseEvent& e)
{
    lastDragPosition = positionAlongAxis (e);
}

void DraggableSeparator::mouseDrag (const juce::MouseEvent& e)
{
    // Converted before onDrag runs, because the conversion depends on where the bar is now and the
    // owner may move it in the callback. A press at 100 followed by drags to 104 and 109 reports
    // 4, then 5.
    const auto position = positionAlongAxis (e);

    if (onDrag)
        onDrag (position - lastDragPosition);

    lastDragPosition = position;
}

void DraggableSeparator::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (isHovered ? Palette::argb::grey : Palette::argb::line));
}
