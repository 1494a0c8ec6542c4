#pragma once

#include "ui/common/ToggleSwitch.h"

/** The settings window's switches: the look and behaviour of AutoRecordToggle. Message thread only. */
class SettingsToggle : public ToggleSwitch
{
public:
    SettingsToggle() = default;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsToggle)
};
