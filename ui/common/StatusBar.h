#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The one-line strip at the bottom of the generator's window that shows onboarding hints
    (see OnboardingHints). Message thread only. */
class StatusBar : public juce::Component
{
public:
    StatusBar();

    /** Shows the text in the label colour 0xffe0e0e0. */
    void setStatus (const juce::String& text);

    /** Empties the text; the colour stays. */
    void clearStatus();

    juce::String getStatus() const { return label.getText(); }
    const juce::Label& getLabel() const noexcept { return label; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::Label label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusBar)
};
