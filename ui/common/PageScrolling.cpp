#include "PageScrolling.h"

StickyActionRow::StickyActionRow (juce::Component& pageToWatch, juce::Colour background)
    : page (pageToWatch)
{
    backing.colour = background;
    backing.setInterceptsMouseClicks (true, false);   // the row hides what is under it, clicks too
    page.addChildComponent (backing);
    page.addComponentListener (this);
    follow();
}

StickyActionRow::~StickyActionRow()
{
    page.removeComponentListener (this);
    if (watchedParent != nullptr)
        watchedParent->removeComponentListener (this);
}

void StickyActionRow::setComponents (std::vector<juce::Component*> components)
{
    rowComponents = std::move (components);
    backing.toFront (false);
    for (auto* c : rowComponents)
        c->toFront (false);
    rowLaidOut();
}

void StickyActionRow::rowLaidOut()
{
    rowPlaces.clear();
    for (auto* c : rowComponents)
        rowPlaces.push_back (c->getBounds());
    lift = 0;
    place();
}

void StickyActionRow::componentMovedOrResized (juce::Component&, bool, bool)
{
    place();
}

void StickyActionRow::componentParentHierarchyChanged (juce::Component&)
{
    follow();
}

void StickyActionRow::follow()
{
    if (watchedParent.getComponent() == page.getParentComponent())
        return;
    if (watchedParent != nullptr)
        watchedParent->removeComponentListener (this);
    watchedParent = page.getParentComponent();
    if (watchedParent != nullptr)
        watchedParent->addComponentListener (this);
    place();
}

void StickyActionRow::place()
{
    if (placing || rowComponents.empty())
        return;
    const juce::ScopedValueSetter<bool> guard (placing, true);

    // The view is the parent's area; a scrolled page sits above it at a negative y. A page on
    // its own shows all it has.
    const auto viewTop = page.getParentComponent() != nullptr ? -page.getY() : 0;
    const auto viewBottom = page.getParentComponent() != nullptr ? viewTop + page.getParentHeight() : juce::jmax (page.getHeight(), 1 << 20);

    juce::Rectangle<int> row;
    for (size_t i = 0; i < rowComponents.size(); ++i)
        if (rowComponents[i]->isVisible())
            row = row.getUnion (rowPlaces[i]);

    // The row keeps its margin below it (up to 8 pixels) at the view's bottom edge.
    const auto rowBottom = row.getBottom() + juce::jlimit (0, 8, page.getHeight() - row.getBottom());
    lift = juce::jlimit (0, juce::jmax (0, row.getY() - viewTop), rowBottom - viewBottom);

    for (size_t i = 0; i < rowComponents.size(); ++i)
        rowComponents[i]->setBounds (rowPlaces[i].translated (0, -lift));

    backing.setVisible (lift > 0);
    if (lift > 0)
    {
        const auto top = row.getY() - lift - 3;
        backing.setBounds (0, top, page.getWidth(), viewBottom - top);
    }
}

void StickyActionRow::Backing::paint (juce::Graphics& g)
{
    g.fillAll (colour);
    g.setColour (juce::Colour (0xff3a3a3a));
    g.fillRect (0, 0, getWidth(), 1);
}

//==============================================================================
namespace
{
    /** Turns a slider's wheel off again when the pointer leaves it without the keyboard focus. */
    struct WheelOffOnExit : public juce::MouseListener
    {
        void mouseExit (const juce::MouseEvent& e) override
        {
            if (auto* slider = dynamic_cast<juce::Slider*> (e.eventComponent))
                if (! slider->hasKeyboardFocus (true))
                    slider->setScrollWheelEnabled (false);
        }
    };

    WheelOffOnExit& wheelOffOnExit()
    {
        static WheelOffOnExit listener;
        return listener;
    }
}

void letWheelScrollPage (juce::Component& page)
{
    for (auto* child : page.getChildren())
    {
        if (auto* slider = dynamic_cast<juce::Slider*> (child))
        {
            slider->setScrollWheelEnabled (false);
            slider->removeMouseListener (&wheelOffOnExit());
            slider->addMouseListener (&wheelOffOnExit(), false);

            // A press on the slider starts a drag; from then on the wheel is the slider's too.
            slider->onDragStart = [slider, previous = std::move (slider->onDragStart)] {
                slider->setScrollWheelEnabled (true);
                if (previous)
                    previous();
            };
        }
        letWheelScrollPage (*child);
    }
}
