#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The on/off switches of the right panel's toolbar. The receiver-routing switch is the model:
    while no receiver is available it ignores presses (it cannot be changed) and its tooltip says
    why; the other switches are simply kept available. A double-click always calls onDoubleClick
    (the receiver switch forces a registry rescan with it). setState never calls onToggle.
    Message thread only.
*/
class ReceiverToggle : public juce::Component,
                       public juce::SettableTooltipClient
{
public:
    ReceiverToggle();

    static const char* const routingTooltip;
    static const char* const noReceiversTooltip;

    std::function<void (bool)> onToggle;
    std::function<void()> onDoubleClick;

    /** Knob colour while on, used only when its alpha is 0xff (live mode's blue). */
    juce::uint32 knobColour = 0;

    /** Stores the flag, switches the tooltip between the two explanations and repaints. */
    void setReceiversAvailable (bool available);
    bool areReceiversAvailable() const noexcept { return receiversAvailable; }

    /** Sets the state and repaints, without calling onToggle. */
    void setState (bool newState);
    bool getState() const noexcept { return state; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

private:
    bool receiversAvailable = false;
    bool state = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReceiverToggle)
};
