/*
 * Runs the input-type row of a placeholder page whose remaining area is painted by StandInPage.
 * Two flags carry the state: melodyInput is the current type and inputTypeOverridden records a
 * click on a chip. The constructor restores a stored type without setting the override, so a later
 * autoDetectInputType() may still replace it; after a click, detection returns early.
 */
#include "ui/input/QuickshotPanelStandIn.h"

#include "core/SettingsManager.h"
#include "ui/generations/PianoRoll.h"

namespace
{
    const juce::String settingsGroup { "quickshot" };
}

QuickshotPanelStandIn::QuickshotPanelStandIn()
    : StandInPage ("Easy", "One-click variations of your input: change the chords or the melody,\n"
                           "generate a melody, chords or a bassline, with a few options\n"
                           "and up to 8 variations at once.\nNot available yet.")
{
    inputTypeLabel.setText ("Input type:", juce::dontSendNotification);
    inputTypeLabel.setColour (juce::Label::textColourId, juce::Colour (0xffe0e0e0));
    inputTypeLabel.setFont (juce::Font (13.0f));
    inputTypeLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (inputTypeLabel);

    inputTypeChips = makeChipSelector ({ "Chords", "Melody" }, 0, 80);
    inputTypeChips->setFontSize (14.0f);
    inputTypeChips->setChipTooltip (0, "Input contains chords (3+ simultaneous notes)");
    inputTypeChips->setChipTooltip (1, "Input contains a single-note melody line");
    // The stored number is the chip index, 0 for Chords and 1 for Melody, which is what the
    // constructor reads back.
    inputTypeChips->onChange = [this] (int index, juce::String)
    {
        inputTypeOverridden = true;
        melodyInput = index == 1;
        SettingsManager::getInstance().setAlgorithmInt (settingsGroup, "inputType", index);
    };
    addAndMakeVisible (*inputTypeChips);

    autoDetectedLabel.setText ("auto-detected", juce::dontSendNotification);
    autoDetectedLabel.setColour (juce::Label::textColourId, juce::Colour (0xff5a5a5a));
    autoDetectedLabel.setFont (juce::Font (10.0f));
    autoDetectedLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (autoDetectedLabel);

    // A stored type holds only until the next detection: restoring it is not the user's choice.
    const auto stored = SettingsManager::getInstance().getAlgorithmInt (settingsGroup, "inputType", -1);
    // The fallback of -1, like any other value outside 0 and 1, leaves the initial Chords
    // selection in place.
    if (stored == 0 || stored == 1)
    {
        melodyInput = stored == 1;
        inputTypeChips->setSelectedIndex (stored, juce::dontSendNotification);
    }

    // The row ends at 8 + 36 = 44 at most, so the description starts 8 pixels below it.
    descriptionTop = 52;
}

QuickshotPanelStandIn::~QuickshotPanelStandIn() = default;

void QuickshotPanelStandIn::autoDetectInputType()
{
    if (inputTypeOverridden || inputRoll == nullptr)
        return;

    melodyInput = inputRoll->getChordSegments().empty();
    // Selected without notification, because onChange would mark this as the user's choice and
    // block later detection.
    inputTypeChips->setSelectedIndex (melodyInput ? 1 : 0, juce::dontSendNotification);
    autoDetectedLabel.setText ("auto-detected", juce::dontSendNotification);
}

void QuickshotPanelStandIn::resized()
{
    const auto contentWidth = juce::jmax (0, getWidth() - 32);
    const auto rowHeight = juce::jmin (36, juce::jmax (0, getHeight() - 16));
    // The row spans 314 pixels, from c + 16 to c + 330. At width 400, c is (368 - 314) / 2 = 27,
    // which leaves 43 pixels on both sides.
    const auto c = (contentWidth - 314) / 2;
    inputTypeLabel.setBounds (c + 16, 8, 72, rowHeight);
    inputTypeChips->setBounds (c + 92, 8, 164, rowHeight);
    autoDetectedLabel.setBounds (c + 260, 8, 70, rowHeight);
}
