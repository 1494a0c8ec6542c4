#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A small square button with an image (the chord-fit tab's open-folder buttons): a rounded dark
    box, lighter while hovered, the icon fitted inside. Fires on mouse-down, like the other icon
    buttons. Message thread only.
*/
class ChordFitIconButton : public juce::Component,
                           public juce::SettableTooltipClient
{
public:
    ChordFitIconButton() = default;

    std::function<void()> onClick;
    /** May be invalid: then only the box is drawn. */
    juce::Image icon;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;

private:
    bool hovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordFitIconButton)
};
