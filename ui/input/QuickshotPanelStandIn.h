#pragma once

#include "ui/common/ChipSelector.h"
#include "ui/input/StandInPage.h"

#include <memory>

class PianoRoll;

/** The "Easy" page until its actions exist: the input-type row (Chords or Melody, with the
    "auto-detected" hint) works as it will, so that the analysis of every new input already
    switches it, and the rest of the page (the three actions, their options, the variation count,
    Generate) is painted as a promise.

    The user's choice of a chip is kept in the setting algorithms.quickshot.inputType (written to
    the store, not saved: the next save elsewhere carries it) and from then on automatic detection
    leaves the type alone for the life of the page. Message thread only.
*/
class QuickshotPanelStandIn : public StandInPage
{
public:
    QuickshotPanelStandIn();
    ~QuickshotPanelStandIn() override;

    /** The left panel's input roll; not owned; may stay null. */
    PianoRoll* inputRoll = nullptr;

    /** Unless the user chose the input type, takes it from the roll's chord lane: Melody when
        the lane is empty, Chords otherwise. Selects the chip without counting as a choice. */
    void autoDetectInputType();

    bool isMelodyInput() const noexcept { return melodyInput; }
    bool isInputTypeOverridden() const noexcept { return inputTypeOverridden; }
    ChipSelector& getInputTypeChips() noexcept { return *inputTypeChips; }
    juce::Label& getAutoDetectedLabel() noexcept { return autoDetectedLabel; }

    void resized() override;

    static constexpr int minimumHeight = 300;

private:
    bool melodyInput = false;
    bool inputTypeOverridden = false;
    juce::Label inputTypeLabel;
    std::unique_ptr<ChipSelector> inputTypeChips;
    juce::Label autoDetectedLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuickshotPanelStandIn)
};
