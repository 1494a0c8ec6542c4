#pragma once

#include "ui/common/ChipSelector.h"
#include "ui/input/StandInPage.h"

#include <memory>

class PianoRoll;

/** The "Band" page until the arranger panel exists: its input-type row (Chords or Melody, with
    the "auto-detected" hint) already follows the analysis of every new input, and the rest
    (genre, structure, energy, chord and bass rhythm, Generate Band) is painted as a promise.

    The user's click on an input-type chip is kept in algorithms.arranger.inputType (in the
    store, not saved) and stops automatic detection for the life of the page. Message thread only.
*/
class ArrangerPanelStandIn : public StandInPage
{
public:
    ArrangerPanelStandIn();
    ~ArrangerPanelStandIn() override;

    /** The left panel's input roll; not owned; may stay null. */
    void setInputRoll (PianoRoll* roll) noexcept { inputRoll = roll; }

    /** Unless the user chose the input type, takes it from the roll's chord lane: Melody when
        the lane is empty, Chords otherwise, without writing the setting. */
    void autoDetectInputType();

    /** Regenerating one band track comes with the arranger panel: logged, nothing else. */
    void regenerateTrack (const juce::String& generationId);

    bool isMelodyInput() const noexcept { return melodyInput; }
    bool isInputTypeChosenByUser() const noexcept { return inputTypeChosenByUser; }
    ChipSelector& getInputTypeSelector() noexcept { return *inputTypeSelector; }
    juce::Label& getAutoDetectedLabel() noexcept { return autoDetectedLabel; }

    void resized() override;

    static constexpr int minimumHeight = 380;

private:
    PianoRoll* inputRoll = nullptr;
    bool melodyInput = false;
    bool inputTypeChosenByUser = false;
    juce::Label inputTypeLabel;
    std::unique_ptr<ChipSelector> inputTypeSelector;
    juce::Label autoDetectedLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArrangerPanelStandIn)
};
