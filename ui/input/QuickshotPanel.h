#pragma once

#include "generator/Generation.h"
#include "ui/common/ChipSelector.h"
#include "ui/common/PageScrolling.h"
#include "ui/common/PrimaryButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class MelvantaAudioProcessor;
class PianoRoll;

/** The "Easy" page: one-click variations of the input. It shows whether the input reads as chords
    or as a melody line, offers three actions for that kind of input with at most three options
    each, a variation count (1 to 8) and Generate, which runs the one algorithm the action stands
    for and arms the first new generation.

    Every choice the user makes is written into the settings group algorithms.quickshot and saved
    at once; building the page restores the choices without saving.
    A type the user picks by hand holds for the life of the page; a restored one only until the
    next automatic detection.

    Message thread only. The run itself happens on the processor's worker thread; its result is
    applied only while the page still exists.
*/
class QuickshotPanel : public juce::Component
{
public:
    explicit QuickshotPanel (MelvantaAudioProcessor* processor);
    ~QuickshotPanel() override;

    /** The left panel's input roll; not owned; may stay null. */
    PianoRoll* inputRoll = nullptr;

    /** Shows a refusal or a failure: an asynchronous warning box with an OK button unless a
        test puts something else here. */
    std::function<void (const juce::String& title, const juce::String& message)> showWarning;

    /** Unless the user chose the input type, takes it from the roll's chord lane (melody when the
        lane is empty) and shows that type's actions; the action and the stored type stay. */
    void autoDetectInputType();

    /** Selects action 0..2 (clamped) as a radio group, shows its options, saves "lastAction". */
    void selectAction (int index);

    /** Sets the three actions' texts and tooltips for the current input type. */
    void updateActionButtons();

    void hideAllOptions();
    void updateOptionVisibility();
    void followWithVariationCaptions (ChipSelector& chips);
    void updateVariationCaptions();
    void updateBassOptionVisibility();

    /** Replaces the Style selector with the one for the current bass type, at its first chip. */
    void rebuildBassStyleChips();

    /** One algorithm run: the ids (always one) and the parameter object. */
    struct Request
    {
        juce::StringArray algorithmIds;
        juce::var params;
    };

    /** The request the current choices stand for; `random` draws what the page does not expose. */
    Request buildRequest (juce::Random& random) const;

    /** Appends the bass action's id and parameters. */
    void buildBassRequest (juce::StringArray& ids, juce::DynamicObject& params, juce::Random& random) const;

    /** The Generate button: checks for a finished take, then runs the request. */
    void generate();

    /** The run's completion: adds the generations and arms the first. */
    void handleResults (juce::Array<Generation> results, const juce::StringArray& failures = {});

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int minimumHeight = 300;

    /** Where Generate sits, in the page's coordinates. */
    juce::Rectangle<int> getGenerateButtonBounds() const { return generateButton->getBounds(); }

    //==============================================================================
    // Reached by the left panel and by tests.
    bool isMelodyInput() const noexcept { return melodyInput; }
    bool isInputTypeOverridden() const noexcept { return inputTypeOverridden; }
    int getSelectedAction() const noexcept { return selectedAction; }
    ChipSelector& getInputTypeChips() noexcept { return *inputTypeChips; }
    juce::Label& getAutoDetectedLabel() noexcept { return autoDetectedLabel; }
    juce::TextButton& getActionButton (int index) noexcept { return actionButtons[(size_t) index]; }
    PrimaryButton& getGenerateButton() noexcept { return *generateButton; }

    juce::Slider& getChordVariationSlider() noexcept { return chordVariationSlider; }
    juce::Slider& getMelodyDensitySlider() noexcept { return melodyDensitySlider; }
    juce::Slider& getBassDensitySlider() noexcept { return bassDensitySlider; }
    juce::Slider& getNoteLengthSlider() noexcept { return noteLengthSlider; }
    juce::Slider& getMelodyVariationSlider() noexcept { return melodyVariationSlider; }

    ChipSelector* getVariationTypeChips() noexcept { return variationTypeChips.get(); }
    ChipSelector* getMelodySourceChips() noexcept { return melodySourceChips.get(); }
    ChipSelector* getPhrasingChips() noexcept { return phrasingChips.get(); }
    ChipSelector* getBassTypeChips() noexcept { return bassTypeChips.get(); }
    ChipSelector* getBassStyleChips() noexcept { return bassStyleChips.get(); }
    ChipSelector* getMelodyAlgorithmChips() noexcept { return melodyAlgorithmChips.get(); }
    ChipSelector* getTonalityChips() noexcept { return tonalityChips.get(); }
    ChipSelector* getComplexityChips() noexcept { return complexityChips.get(); }
    ChipSelector* getRhythmChips() noexcept { return rhythmChips.get(); }
    ChipSelector* getVariationCountChips() noexcept { return variationCountChips.get(); }

private:
    void restoreSettings();
    void setInputTypeQuietly (bool melody);
    /** selectAction without storing. */
    void showAction (int index);
    /** Into the store only, for what restoring shows. */
    void writeChoice (const char* key, int value) const;
    /** Into the store and the file: the user's choice. */
    void storeChoice (const char* key, int value) const;

    /** One option row's label, styled, added hidden until its action shows it. */
    void addOptionLabel (juce::Label& label, const juce::String& text, const juce::String& tooltip = {});
    void addOptionSlider (juce::Slider& slider, double initial, const juce::String& tooltip, const char* key);
    std::unique_ptr<ChipSelector> addOptionChips (const juce::String& name, const juce::StringArray& options,
                                                  const juce::StringArray& tooltips, int chipWidth, int initial,
                                                  const char* key);
    void assignBassStyleCallback();

    void addChords (juce::DynamicObject& params) const;

    MelvantaAudioProcessor* processor = nullptr;
    bool melodyInput = false;
    int selectedAction = 0;
    bool inputTypeOverridden = false;

    juce::Label inputTypeLabel;
    std::unique_ptr<ChipSelector> inputTypeChips;
    juce::Label autoDetectedLabel;

    std::array<juce::TextButton, 3> actionButtons;

    juce::Slider chordVariationSlider;
    juce::Label chordVariationLabel;
    std::unique_ptr<ChipSelector> variationTypeChips;
    juce::Label variationTypeLabel;
    std::unique_ptr<ChipSelector> melodySourceChips;
    juce::Label methodLabel;
    std::unique_ptr<ChipSelector> phrasingChips;
    juce::Label phrasingLabel;
    juce::Slider melodyDensitySlider;
    juce::Label melodyDensityLabel;
    std::unique_ptr<ChipSelector> bassTypeChips;
    juce::Label bassTypeLabel;
    std::unique_ptr<ChipSelector> bassStyleChips;
    juce::Label bassStyleLabel;
    juce::Slider bassDensitySlider;
    juce::Label bassDensityLabel;
    juce::Slider noteLengthSlider;
    juce::Label noteLengthLabel;
    std::unique_ptr<ChipSelector> melodyAlgorithmChips;
    juce::Label algorithmLabel;
    juce::Slider melodyVariationSlider;
    juce::Label melodyVariationLabel;
    std::unique_ptr<ChipSelector> tonalityChips;
    juce::Label tonalityLabel;
    std::unique_ptr<ChipSelector> complexityChips;
    juce::Label complexityLabel;
    std::unique_ptr<ChipSelector> rhythmChips;
    juce::Label rhythmLabel;
    std::unique_ptr<ChipSelector> variationCountChips;
    juce::Label variationsLabel;
    std::unique_ptr<PrimaryButton> generateButton;
    StickyActionRow actionRow { *this, juce::Colour (0xff242424) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuickshotPanel)
};
