#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** An on/off switch: an orange (on) or grey (off) track with a knob that jumps between its ends.

    A mouse-down flips it while it and its parents are enabled, then calls onToggle. setState never
    calls onToggle (owners restore stored settings with it). The state lives only in the widget;
    owners persist it from onToggle. AutoRecordToggle and SettingsToggle are the flatter variant
    that the left panel and the settings window use. Message thread only.
*/
class ToggleSwitch : public juce::Component,
                     public juce::SettableTooltipClient
{
public:
    ToggleSwitch() = default;
    ~ToggleSwitch() override = default;

    std::function<void (bool)> onToggle;

    /** Sets the state and repaints, without calling onToggle. */
    void setState (bool newState);
    bool getState() const noexcept { return state; }

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

protected:
    /** The flat look of AutoRecordToggle and SettingsToggle. */
    void paintFlatSwitch (juce::Graphics&);

    /** Their mouse-down: only with an assigned onToggle, flip, call it, repaint; no enabled test. */
    void flipWhenAssigned();

    bool state = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleSwitch)
};
