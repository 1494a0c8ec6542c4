#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The small house beside the "+Master" switch: orange while isOn answers true, light grey
    otherwise; asked at every paint, so the owner only repaints it. Message thread only.
*/
class PlayBothHomeIcon : public juce::Component
{
public:
    PlayBothHomeIcon() = default;

    std::function<bool()> isOn;

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayBothHomeIcon)
};
