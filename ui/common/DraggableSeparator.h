#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A thin splitter bar that reports pointer drags along one axis to its owner, which moves the
    bar and what it splits. The pointer is measured in the parent's coordinates: the owner moves
    the bar with each step, so the bar's own coordinates would lose every step but the last.
    Message thread only. */
class DraggableSeparator : public juce::Component
{
public:
    /** isHorizontal: a horizontal bar dragged up and down; false: a vertical bar dragged sideways. */
    explicit DraggableSeparator (bool isHorizontal);

    /** Called with the pointer's movement along the axis since the previous event, in pixels. */
    std::function<void (int)> onDrag;

    int getLastDragPosition() const noexcept { return lastDragPosition; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    int positionAlongAxis (const juce::MouseEvent&) const noexcept;

    const bool isHorizontal;
    int lastDragPosition = 0;
    bool isHovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DraggableSeparator)
};
