#pragma once

#include "ui/common/ToggleSwitch.h"

/** The left panel's auto-record switch. Unlike ToggleSwitch it flips only when onToggle is
    assigned, and does not look at the enabled state. Message thread only. */
class AutoRecordToggle : public ToggleSwitch
{
public:
    AutoRecordToggle() = default;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoRecordToggle)
};
