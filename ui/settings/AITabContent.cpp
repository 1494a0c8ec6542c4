/*
 * Builds a settings page with a provider combo and a set of post-processing switches, both backed
 * by the shared SettingsManager. The constructor loads the stored switch states and then calls
 * refreshProviders(), which can be run again to rebuild the combo from the settings. A change by
 * the user goes from the control's callback into the settings and is saved at once, so there is no
 * apply step. providerIdsByItem ties the combo together: refreshProviders() fills it and
 * providerChanged() uses it to turn an item id back into a provider id.
 */
#include "ui/settings/AITabContent.h"

#include "core/SettingsManager.h"

namespace
{
    struct SwitchRow
    {
        const char* label;
        const char* tooltip;
    };

    // In the order of PostProcessToggles; the left column holds the first three.
    const SwitchRow switchRows[AITabContent::numSwitches] {
        { "Quantize (Grid Snap)", "Snap notes to rhythmic grid" },
        { "Pitch Range (Keep in Register)", "Clamp pitches to sensible range" },
        { "Key Enforcement (Enforce Key)", "Snap out-of-key notes to nearest scale tone" },
        { "Polyphony Limit (Max Voices)", "Limit maximum simultaneous notes" },
        { "Duration Clamp (Min/Max)", "Ensure note durations are within reasonable limits" },
        { "Trim to Length", "Trim output to match input length" },
    };
}

// Returns a reference so that one mapping serves both loading a switch and writing it back. The
// case order must match switchRows, or a switch would change a different setting than its label
// says. An index outside 0..4 lands on trimToLength.
bool& AITabContent::fieldOf (PostProcessToggles& t, int index)
{
    switch (index)
    {
        case 0: return t.quantize;
        case 1: return t.clampPitch;
        case 2: return t.enforceKey;
        case 3: return t.limitPolyphony;
        case 4: return t.clampDuration;
        default: return t.trimToLength;
    }
}

AITabContent::AITabContent()
{
    providerLabel.setText ("LLM Provider", juce::dontSendNotification);
    providerLabel.setColour (juce::Label::textColourId, juce::Colour (0xffe8e8e8));
    addAndMakeVisible (providerLabel);

    providerCombo.setName ("LLM Provider");
    providerCombo.setTooltip ("Select AI model provider for generation");
    addAndMakeVisible (providerCombo);

    configureButton.setTooltip ("Configure AI providers and API keys");
    configureButton.setLookAndFeel (&lookAndFeel);
    configureButton.onClick = [this] {
        if (onConfigureProviders)
            onConfigureProviders();
    };
    addAndMakeVisible (configureButton);

    sectionLabel.setText ("Post Processing of LLM Output", juce::dontSendNotification);
    sectionLabel.setColour (juce::Label::textColourId, juce::Colour (0xffff8c00));
    sectionLabel.setFont (juce::Font (12.0f, juce::Font::bold));
    sectionLabel.setTooltip ("Post-processing corrects common LLM output issues");
    addAndMakeVisible (sectionLabel);

    auto stored = SettingsManager::getInstance().getPostProcessToggles();
    for (int i = 0; i < numSwitches; ++i)
    {
        auto& label = switchLabels[(size_t) i];
        label.setText (switchRows[i].label, juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, juce::Colour (0xffe8e8e8));
        label.setTooltip (switchRows[i].tooltip);
        addAndMakeVisible (label);

        auto& toggle = switches[(size_t) i];
        toggle.setTooltip (switchRows[i].tooltip);
        toggle.setState (fieldOf (stored, i));
        // Set after setState(), so loading the stored state cannot trigger a save. The handler
        // reads the toggles afresh and changes one field, because writing back the constructor's
        // copy would undo changes made since.
        toggle.onToggle = [i] (bool state) {
            auto& settings = SettingsManager::getInstance();
            auto toggles = settings.getPostProcessToggles();
            fieldOf (toggles, i) = state;
            settings.setPostProcessToggles (toggles);
            settings.save();
        };
        addAndMakeVisible (toggle);
    }

    refreshProviders();
}

AITabContent::~AITabContent()
{
    // The button does not own its look-and-feel, and JUCE expects that no component still refers
    // to one when it is destroyed.
    configureButton.setLookAndFeel (nullptr);
}

void AITabContent::refreshProviders()
{
    // Detached during the rebuild, so that clearing and refilling the combo cannot store a new
    // default provider.
    providerCombo.onChange = nullptr;
    providerCombo.clear (juce::dontSendNotification);
    providerIdsByItem.clear();

    auto& settings = SettingsManager::getInstance();
    const auto providers = settings.getProviders();
    const auto defaultId = settings.getDefaultProviderId();

    int selectedItem = 0;
    for (int i = 0; i < providers.size(); ++i)
    {
        // Ids start at 1 because a JUCE combo box uses 0 for "nothing selected".
        const auto itemId = i + 1;
        const auto& entry = providers.getReference (i);
        // JUCE does not accept an item with empty text. The entry still uses up its id, so with
        // three providers and the second unnamed the combo holds items 1 and 3.
        if (entry.name.isNotEmpty())
            providerCombo.addItem (entry.name, itemId);
        providerIdsByItem[itemId] = entry.id;
        if (entry.id == defaultId)
            selectedItem = itemId;
    }

    // The default may name an entry without a name, which has no item to select.
    if (selectedItem > 0 && providerCombo.indexOfItemId (selectedItem) >= 0)
    {
        providerCombo.setSelectedId (selectedItem, juce::dontSendNotification);
        selectedProviderId = defaultId;
    }

    providerCombo.onChange = [this] { providerChanged(); };
}

void AITabContent::providerChanged()
{
    // With nothing selected the id is 0, which is never a key in the map, so the stored default
    // stays as it is.
    const auto found = providerIdsByItem.find (providerCombo.getSelectedId());
    if (found == providerIdsByItem.end())
        return;

    selectedProviderId = found->second;
    auto& settings = SettingsManager::getInstance();
    settings.setDefaultProviderId (selectedProviderId);
    settings.save();
}

void AITabContent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff242424));
}

void AITabContent::resized()
{
    auto area = getLocalBounds().reduced (16);
    const auto width = area.getWidth();

    auto first = area.removeFromTop (30);
    providerLabel.setBounds (first.removeFromLeft (100));
    configureButton.setBounds (first.removeFromRight (90));
    // The combo takes what the label and button leave, less an 8-pixel gap: at a page width of 400
    // that is 368 - 100 - 90 - 8 = 170.
    providerCombo.setBounds (first.withTrimmedRight (8));

    area.removeFromTop (16);
    sectionLabel.setBounds (area.removeFromTop (20));
    area.removeFromTop (8);

    const auto columnWidth = (width - 8) / 2;
    for (int i = 0; i < numSwitches; ++i)
    {
        // Fills the left column from top to bottom before the right one. At a page width of 400
        // the columns are 180 wide, and switch 4 gets column 1, row 1, so its cell starts at x =
        // 16 + 188 = 204 and y = 90 + 28 = 118.
        const auto column = i / 3, row = i % 3;
        juce::Rectangle<int> cell (area.getX() + column * (columnWidth + 8), area.getY() + row * (24 + 4), columnWidth, 24);
        // The switch is cut from the right end of the cell first, so the label gets the rest and
        // long texts cannot run under it.
        switches[(size_t) i].setBounds (cell.removeFromRight (40).reduced (0, 2));
        switchLabels[(size_t) i].setBounds (cell.withTrimmedRight (4));
    }
}
