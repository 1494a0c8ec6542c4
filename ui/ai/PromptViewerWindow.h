#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** "Generated Prompts": a desktop window of its own that shows the prompts an AI run would send
    (a PromptViewerComponent). It belongs to nobody: its close button deletes it, and the page
    that opened it deletes it when it goes itself. Message thread only. */
class PromptViewerWindow : public juce::DocumentWindow
{
public:
    /** opener: the page that opened it (the scale is taken from it, at least 1). */
    explicit PromptViewerWindow (juce::Component& opener);

    float getDesktopScaleFactor() const override { return scale; }
    void closeButtonPressed() override;

private:
    float scale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PromptViewerWindow)
};
