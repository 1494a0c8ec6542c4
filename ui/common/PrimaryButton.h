#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The main action button (Generate): painted by paintPrimaryButtonBackground. Fires onClick on a
    release inside the button while it and its parents are enabled; dragging out cancels.
    Message thread only. */
class PrimaryButton : public juce::Component,
                      public juce::SettableTooltipClient
{
public:
    explicit PrimaryButton (const juce::String& text);

    std::function<void()> onClick;

    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept { return text; }
    bool isDown() const noexcept { return down; }

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void enablementChanged() override;

private:
    juce::String text;
    bool hovered = false;
    bool down = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PrimaryButton)
};
