/*
 * Builds the row that says whether the input is chords or a melody, and keeps melodyInput in step
 * with the selected chip. The value is first restored from the settings, then follows the roll's
 * chord segments at each detection until the user clicks a chip. Restoring and detecting change
 * the chip without notification, because onChange treats what reaches it as the user's choice and
 * so ends the detection.
 */
#include "ui/input/ArrangerPanelStandIn.h"

#include "core/PluginLogger.h"
#include "core/SettingsManager.h"
#include "ui/generations/PianoRoll.h"

namespace
{
    const juce::String settingsGroup { "arranger" };
}

ArrangerPanelStandIn::ArrangerPanelStandIn()
    : StandInPage ("Band", "A five-track arrangement of your input: the original, a complement\n"
                           "(chords or melody), bass, motif and drums, as a loop or a song,\n"
                           "routed to Melvanta Receivers.\nNot available yet.")
{
    inputTypeLabel.setText ("Input type:", juce::dontSendNotification);
    inputTypeLabel.setColour (juce::Label::textColourId, juce::Colour (0xffe0e0e0));
    inputTypeLabel.setFont (juce::Font (13.0f));
    inputTypeLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (inputTypeLabel);

    inputTypeSelector = makeChipSelector ({ "Chords", "Melody" }, 0, 80);
    inputTypeSelector->setFontSize (14.0f);
    inputTypeSelector->setChipTooltip (0, "Input contains chords");
    inputTypeSelector->setChipTooltip (1, "Input contains a melody");
    inputTypeSelector->onChange = [this] (int index, juce::String)
    {
        inputTypeChosenByUser = true;
        melodyInput = index != 0;
        SettingsManager::getInstance().setAlgorithmInt (settingsGroup, "inputType", index);
    };
    addAndMakeVisible (*inputTypeSelector);

    autoDetectedLabel.setText ("auto-detected", juce::dontSendNotification);
    autoDetectedLabel.setColour (juce::Label::textColourId, juce::Colour (0xff5a5a5a));
    autoDetectedLabel.setFont (juce::Font (10.0f));
    autoDetectedLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (autoDetectedLabel);

    // A stored type holds only until the next detection: restoring it is not the user's choice.
    const auto stored = SettingsManager::getInstance().getAlgorithmInt (settingsGroup, "inputType", -1);
    // The default of -1 means nothing is stored. Anything but the two chip indexes leaves the
    // initial Chords in place.
    if (stored == 0 || stored == 1)
    {
        melodyInput = stored != 0;
        inputTypeSelector->setSelectedIndex (stored, juce::dontSendNotification);
    }

    // Starts below the row, whose bottom edge is at most 8 + 36 = 44.
    descriptionTop = 52;
}

ArrangerPanelStandIn::~ArrangerPanelStandIn() = default;

void ArrangerPanelStandIn::autoDetectInputType()
{
    if (inputTypeChosenByUser || inputRoll == nullptr)
        return;

    // Without a roll this is not reached, and the restored or initial type stays.
    melodyInput = inputRoll->getChordSegments().empty();
    inputTypeSelector->setSelectedIndex (melodyInput ? 1 : 0, juce::dontSendNotification);
    autoDetectedLabel.setText ("auto-detected", juce::dontSendNotification);
}

void ArrangerPanelStandIn::regenerateTrack (const juce::String& generationId)
{
    PluginLogger::getInstance().info ("Band track regeneration not available yet: " + generationId);
}

void ArrangerPanelStandIn::resized()
{
    // The top row keeps 24 pixels on its right for the page's help button.
    const auto width = juce::jmax (0, getWidth() - 32);
    const auto rowHeight = juce::jmin (36, juce::jmax (0, getHeight() - 16));
    // Centres the row, 314 pixels wide: 72 for the label, 164 for the selector, 70 for the hint
    // and two gaps of 4. In a page 400 wide, width is 368 and x is 16 + 30 / 2 = 31.
    const auto x = 16 + (width - 24 - 314) / 2;
    inputTypeLabel.setBounds (x, 8, 72, rowHeight);
    inputTypeSelector->setBounds (x + 76, 8, 164, rowHeight);
    autoDetectedLabel.setBounds (x + 244, 8, 70, rowHeight);
}
