#pragma once

#include "ui/generations/IconTextButton.h"

#include <functional>

/** An icon text button that can also start a drag: once the pointer of a press has moved more
    than 5 px, onDragStart runs once and the release does not click. A shorter movement behaves
    as an ordinary press. The right panel's export button (click: export to a folder, drag: drop
    the files into the host). Message thread only.
*/
class DraggableIconTextButton : public IconTextButton
{
public:
    using IconTextButton::IconTextButton;

    std::function<void()> onDragStart;

    bool isDragging() const noexcept { return dragging; }

    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DraggableIconTextButton)
};
