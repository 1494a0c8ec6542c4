#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** Keeps a scrolled page's action row (its main button and what goes with it) in the part of the
    page that its viewport shows. While the page reaches below the view, the row rides at the
    view's bottom edge over an opaque strip; scrolled to the end, it sits where the page put it.
    Works out the view from the page's position in its parent, so it needs no viewport of its own. */
class StickyActionRow : private juce::ComponentListener
{
public:
    StickyActionRow (juce::Component& page, juce::Colour background);
    ~StickyActionRow() override;

    /** The row's components, in front of everything else on the page. */
    void setComponents (std::vector<juce::Component*> components);

    /** Called by the page's `resized` once it has placed the row where it belongs. */
    void rowLaidOut();

    /** How far the row is lifted above its place now (0 when the view shows its place). */
    int getLift() const noexcept { return lift; }

private:
    struct Backing : public juce::Component
    {
        juce::Colour colour;
        void paint (juce::Graphics&) override;
    };

    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void follow();
    void place();

    juce::Component& page;
    Backing backing;
    std::vector<juce::Component*> rowComponents;
    std::vector<juce::Rectangle<int>> rowPlaces;
    juce::Component::SafePointer<juce::Component> watchedParent;
    int lift = 0;
    bool placing = false;
};

/** Gives the mouse wheel over a page to the page's viewport: a slider on the page takes the wheel
    only after it has been clicked, while the pointer stays on it, or while it has the keyboard focus. */
void letWheelScrollPage (juce::Component& page);
