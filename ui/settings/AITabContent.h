#pragma once

#include "core/PostProcessToggles.h"
#include "ui/common/MelvantaLookAndFeel.h"
#include "ui/common/SettingsToggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <map>

/** The settings window's "AI" tab: the default language-model provider, the button that opens
    the provider window, and the six corrections applied to replies ("postProcessToggles").
    Every change is stored and saved at once. Message thread only. */
class AITabContent : public juce::Component
{
public:
    AITabContent();
    ~AITabContent() override;

    std::function<void()> onConfigureProviders;

    /** Refills the provider combo from the settings and selects the default entry. */
    void refreshProviders();

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int numSwitches = 6;

    // For tests.
    juce::ComboBox& getProviderCombo() noexcept { return providerCombo; }
    juce::TextButton& getConfigureButton() noexcept { return configureButton; }
    SettingsToggle& getSwitch (int index) noexcept { return switches[(size_t) index]; }
    juce::Label& getSwitchLabel (int index) noexcept { return switchLabels[(size_t) index]; }
    const juce::String& getSelectedProviderId() const noexcept { return selectedProviderId; }

    /** The field of PostProcessToggles that switch `index` stands for. */
    static bool& fieldOf (PostProcessToggles& toggles, int index);

private:
    void providerChanged();

    juce::Label providerLabel;
    juce::ComboBox providerCombo;
    juce::TextButton configureButton { "Configure" };
    juce::Label sectionLabel;
    std::array<SettingsToggle, numSwitches> switches;
    std::array<juce::Label, numSwitches> switchLabels;
    MelvantaLookAndFeel lookAndFeel;
    std::map<int, juce::String> providerIdsByItem;
    juce::String selectedProviderId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AITabContent)
};
