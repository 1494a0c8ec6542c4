#pragma once

#include "ui/common/MelvantaLookAndFeel.h"
#include "ui/common/SettingsToggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The settings window's "General" tab: the diagnostic archive ("Generate Diagnostic Log...",
    after a confirmation) and the tooltips switch, which the next plug-in window obeys.
    Message thread only. */
class GeneralTabContent : public juce::Component
{
public:
    GeneralTabContent();
    ~GeneralTabContent() override;

    /** Asks first; OK builds the archive and tells where it went. */
    void confirmDiagnosticLog();
    void createDiagnosticArchive();

    void paint (juce::Graphics&) override;
    void resized() override;

    // For tests.
    juce::TextButton& getDiagnosticButton() noexcept { return diagnosticButton; }
    SettingsToggle& getTooltipsToggle() noexcept { return tooltipsToggle; }

private:
    juce::TextButton diagnosticButton { "Generate Diagnostic Log..." };
    SettingsToggle tooltipsToggle;
    juce::Label tooltipsLabel;
    MelvantaLookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GeneralTabContent)
};
