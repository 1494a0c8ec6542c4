#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The round sparkle button that opens the create-from-scratch overlay. A release inside fires
    onClick; while the owner says the overlay is open the sparkle turns orange and an orange ring
    breathes around it.

    Default size 60 x 60; the 33 ms timer runs for the button's whole life. Message thread only.
*/
class CreateButton : public juce::Component,
                     public juce::SettableTooltipClient,
                     public juce::Timer
{
public:
    CreateButton();
    ~CreateButton() override;

    std::function<void()> onClick;

    /** Set while the overlay is shown; clearing it also restarts the pulse (0, rising). Repaints. */
    void setOverlayOpen (bool isOpen);
    bool isOverlayOpen() const noexcept { return overlayOpen; }

    float getPulse() const noexcept { return pulse; }
    float getPulseDirection() const noexcept { return pulseDirection; }

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** One animation step; the timer's callback, public so that tests can step it. */
    void timerCallback() override;

    static constexpr int timerIntervalMs = 33;

private:
    bool hovered = false;
    bool pressed = false;
    bool overlayOpen = false;
    float pulse = 0.0f;
    float pulseDirection = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CreateButton)
};
