/*
 * Builds the settings page with a button for the diagnostic zip and a switch for tooltips. The
 * switch writes straight through to SettingsManager and saves on each toggle, while the button
 * leads through a confirmation to DiagnosticArchive and then to an alert with the outcome. The
 * page keeps no copy of the settings, only its widgets.
 */
#include "ui/settings/GeneralTabContent.h"

#include "core/SettingsManager.h"
#include "ui/settings/DiagnosticArchive.h"
#include "ui/settings/SettingsDialogs.h"

GeneralTabContent::GeneralTabContent()
{
    diagnosticButton.setTooltip ("Create zip with logs and system info for troubleshooting");
    diagnosticButton.setLookAndFeel (&lookAndFeel);
    diagnosticButton.onClick = [this] { confirmDiagnosticLog(); };
    addAndMakeVisible (diagnosticButton);

    const juce::String tip ("Show help hints on hover (restart plugin after change)");
    tooltipsLabel.setText ("Show Tooltips (restart plugin after change)", juce::dontSendNotification);
    tooltipsLabel.setColour (juce::Label::textColourId, juce::Colour (0xffe8e8e8));
    tooltipsLabel.setTooltip (tip);
    addAndMakeVisible (tooltipsLabel);

    tooltipsToggle.setTooltip (tip);
    // The stored state is set before onToggle is assigned, so opening the tab cannot trigger a
    // save.
    tooltipsToggle.setState (SettingsManager::getInstance().areTooltipsEnabled());
    tooltipsToggle.onToggle = [] (bool enabled) {
        auto& settings = SettingsManager::getInstance();
        settings.setTooltipsEnabled (enabled);
        settings.save();
    };
    addAndMakeVisible (tooltipsToggle);
}

GeneralTabContent::~GeneralTabContent()
{
    // lookAndFeel is declared after the button and so is destroyed before it; the button has to
    // let go of it first.
    diagnosticButton.setLookAndFeel (nullptr);
}

void GeneralTabContent::confirmDiagnosticLog()
{
    // The answer may come after the tab was closed; the safe pointer is then null and nothing is
    // built.
    juce::Component::SafePointer<GeneralTabContent> safe (this);
    SettingsDialogs::confirm (
        "Generate Diagnostic Log",
        "This creates a zip file containing:\n- Melvanta log & config\n- System info\n- DAW logs (if found)\n\n"
        "Saved to your Downloads folder. Continue?",
        [safe] (bool ok) {
        if (auto* self = safe.getComponent(); self != nullptr && ok)
            self->createDiagnosticArchive();
        },
        this);
}

void GeneralTabContent::createDiagnosticArchive()
{
    const auto outcome = DiagnosticArchive::create (juce::Time::currentTimeMillis());
    if (outcome.ok)
        SettingsDialogs::showAlert (juce::MessageBoxIconType::InfoIcon, "Done", "Saved to:\n" + outcome.archive.getFullPathName(), this);
    else
        SettingsDialogs::showAlert (juce::MessageBoxIconType::WarningIcon, "Error", "Failed to create diagnostic log.", this);
}

void GeneralTabContent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff242424));
}

void GeneralTabContent::resized()
{
    auto area = getLocalBounds().reduced (16);
    diagnosticButton.setBounds (area.removeFromTop (32));
    area.removeFromTop (16);
    auto row = area.removeFromTop (32);
    // Trimming 4 pixels above and below leaves the switch 24 high in its 32 pixel row.
    tooltipsToggle.setBounds (row.removeFromRight (50).reduced (0, 4));
    tooltipsLabel.setBounds (row);
}
