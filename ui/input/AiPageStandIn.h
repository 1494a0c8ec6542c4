#pragma once

#include "ui/input/StandInPage.h"

/** The "AI" page until its controls exist: the input line that the left panel keeps up to date
    (key, tempo, length, note count and range of the input) above a picture of what will follow
    (provider choice, prompt, quick ideas, variation count, Generate). Message thread only. */
class AiPageStandIn : public StandInPage
{
public:
    AiPageStandIn();

    /** Two lines: "Input: ..." and "Range: ...". */
    void setInputInfo (const juce::String& text);
    juce::String getInputInfo() const { return inputInfo.getText(); }

    void resized() override;

    static constexpr int minimumHeight = 350;

private:
    juce::Label inputInfo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AiPageStandIn)
};
