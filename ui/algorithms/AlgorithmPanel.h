#pragma once

#include "ui/algorithms/AlgorithmButton.h"
#include "ui/algorithms/NoteRangeOverlay.h"
#include "ui/algorithms/ParameterState.h"
#include "ui/common/ChipSelector.h"
#include "ui/common/PageScrolling.h"
#include "ui/common/PrimaryButton.h"
#include "ui/common/ToggleSwitch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <vector>

class MelvantaAudioProcessor;
class PianoRoll;
struct Generation;

/** The "Pro" tab: nine algorithm cards, the parameter rows of the edited card with their Vary
    toggles, the number of variations and Generate. Generate builds one parameter object from
    what the controls show and hands runs to the processor; flagged parameters are explored by
    running their algorithm once per variation. Message thread only. */
class AlgorithmPanel : public juce::Component
{
public:
    explicit AlgorithmPanel (MelvantaAudioProcessor& processor);
    ~AlgorithmPanel() override;

    /** The page is always this high inside the left panel's viewport. */
    static constexpr int pageHeight = 402;

    //==============================================================================
    /** One chip of the variation count. */
    class CountChipButton : public juce::Component,
                            public juce::SettableTooltipClient
    {
    public:
        explicit CountChipButton (int count);
        std::function<void()> onClick;
        int getCount() const noexcept { return count; }
        bool isSelected() const noexcept { return selected; }
        void setSelected (bool shouldBeSelected);
        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;

    private:
        int count;
        bool selected = false;
    };

    /** "Variations" and eight chips 1..8. */
    class GenerationCountSelector : public juce::Component,
                                    public juce::SettableTooltipClient
    {
    public:
        GenerationCountSelector();
        std::function<void (int)> onChange;
        /** Clamps to 1..8, updates the chips, then calls onChange (also when unchanged). */
        void setCount (int newCount);
        int getCount() const noexcept { return count; }
        CountChipButton* getChip (int index) const noexcept { return chips[index]; }
        void resized() override;

    private:
        juce::Label label;
        juce::OwnedArray<CountChipButton> chips;
        int count = 1;
    };

    //==============================================================================
    static std::unique_ptr<AlgorithmButton> makeAlgorithmButton (const juce::String& id, const juce::String& shortName,
                                                                 const juce::String& displayName,
                                                                 const juce::String& description,
                                                                 const juce::String& iconLetter, juce::Colour accent);
    static std::unique_ptr<juce::DrawableButton> makeDrawableButton (const juce::String& name,
                                                                     juce::DrawableButton::ButtonStyle style);

    /** The cards in display order. */
    std::vector<AlgorithmButton*> getAllCards() const;

    /** The 64 x 64 icon of an algorithm's card (other pages show the same cards); an invalid
        image for an id without a card. */
    static juce::Image getCardIcon (const juce::String& algorithmId);

    void selectCard (const juce::String& id);
    void onCardSelectionChanged();
    void stepEditedCard (int delta);
    void updateCardHighlights();
    void updateEditingHeader();
    void updateGenerateButtonText();

    //==============================================================================
    /** The Generate press: checks, one shared parameter object, the run requests. */
    void generate();
    /** What the requests of one Generate press have brought so far: the press shows one
        message when all are back and none made a generation. */
    struct PressOutcome
    {
        int pendingRequests = 0;
        int generated = 0;
        juce::StringArray failures;
    };

    /** One request's list: routes, stores and arms its first generation. */
    void handleResults (juce::Array<Generation> results, const juce::StringArray& failures, PressOutcome& press);
    bool anyTogglesEnabled (const juce::String& algorithmId) const;

    /** The shared parameter object of the selected ids (without chords and loop length). */
    juce::var buildParameterObject (const juce::StringArray& selectedIds) const;

    std::vector<juce::var> buildVariedParameters (const juce::String& algorithmId, const juce::var& shared,
                                                  int variationCount) const;
    static std::vector<int> varyChoice (int currentIndex, int numChoices, int variationCount);
    static std::vector<float> varyContinuous (float current, float minimum, float maximum, int variationCount);

    /** Two decimals with halves rounded away from zero (0.625 gives "0.63"), as the user reads
        the value; printf's "%.2f" would round an exact half to even. */
    static juce::String formatTwoDecimals (double value);

    /** Opens the note-range editor of chord2melody over the whole window. */
    void openNoteRangeEditor();

    /** Where Generate is, in the panel's coordinates (the left panel points its hints at it). */
    juce::Rectangle<int> getGenerateButtonBounds() const { return generateButton.getBounds(); }

    /** The test aid: the input's loop region, unchanged, as a "Bypass (Test)" generation. */
    void generateBypass();

    /** Runs the generator of an existing generation again with its stored parameters on the
        present input and replaces its MIDI, keeping its id, name, place and target. */
    void regenerateInPlace (const juce::String& algorithmId, const juce::String& generationId);

    void paint (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    std::map<juce::String, std::map<juce::String, ParameterState>> parameterStates;
    MelvantaAudioProcessor& processor;
    juce::String editingAlgorithmId;
    PianoRoll* inputRoll = nullptr;

    std::unique_ptr<AlgorithmButton> shrinkExpandCard, bassFromChordCard, markovCard, variationYCard, shuffleCard,
        acidBassCard, chordGenCard, motifCard, chord2MelodyCard;
    juce::Component cardGrid;
    std::unique_ptr<juce::DrawableButton> clearSelectionsButton;

    // Parameter rows, per algorithm.
    juce::Label factorLabel;
    juce::ComboBox factorBox;
    ToggleSwitch factorVaryToggle;

    juce::Label melodySourceLabel, accentLabel, slideLabel, noteDensityLabel;
    std::unique_ptr<ChipSelector> melodySourceChips;
    juce::ComboBox accentBox;
    juce::Slider slideSlider, noteDensitySlider;
    ToggleSwitch accentVaryToggle, slideVaryToggle, noteDensityVaryToggle;

    juce::Label chordRhythmLabel, harmonicLabel, complexityLabel;
    juce::ComboBox chordRhythmBox, harmonicBox, complexityBox;
    ToggleSwitch chordRhythmVaryToggle, harmonicVaryToggle, complexityVaryToggle;

    juce::Label arrangementLabel, maxLengthLabel, minLengthLabel;
    juce::ComboBox arrangementBox;
    juce::Slider maxLengthSlider, minLengthSlider;
    ToggleSwitch arrangementVaryToggle, maxLengthVaryToggle, minLengthVaryToggle;

    juce::Label markovVariationLabel, markovTonalityLabel, markovDensityLabel;
    juce::Slider markovVariationSlider, markovDensitySlider;
    juce::ComboBox markovTonalityBox;
    ToggleSwitch markovVariationVaryToggle, markovTonalityVaryToggle, markovDensityVaryToggle;

    juce::Label intensityLabel, yRhythmLabel, yTonalityLabel;
    juce::Slider intensitySlider;
    juce::ComboBox yRhythmBox, yTonalityBox;
    ToggleSwitch intensityVaryToggle, yRhythmVaryToggle, yTonalityVaryToggle;

    juce::Label bassPatternLabel, bassDensityLabel, octaveLabel;
    juce::ComboBox bassPatternBox;
    juce::Slider bassDensitySlider;
    std::unique_ptr<ChipSelector> octaveChips;
    ToggleSwitch bassPatternVaryToggle, bassDensityVaryToggle, octaveVaryToggle;

    juce::Label shuffleModeLabel, depthLabel, keepEndLabel;
    juce::ComboBox shuffleModeBox;
    juce::Slider depthSlider;
    ToggleSwitch keepEndToggle;
    ToggleSwitch shuffleModeVaryToggle, depthVaryToggle, keepEndVaryToggle;

    juce::Label methodLabel, c2mDensityLabel, noteLengthLabel, noteRangeLabel;
    std::unique_ptr<ChipSelector> methodChips;
    juce::Slider c2mDensitySlider, noteLengthSlider;
    juce::TextButton noteRangeButton;
    ToggleSwitch c2mDensityVaryToggle, noteLengthVaryToggle;
    int lowNote = 48, highNote = 72, noteRangePreset = 1;
    std::unique_ptr<NoteRangeOverlay> noteRangeOverlay;

    juce::Label hintLabel, editingCaptionLabel, editingNameLabel;
    juce::TextButton previousCardButton { juce::String::fromUTF8 ("\xe2\x97\x80") },
        nextCardButton { juce::String::fromUTF8 ("\xe2\x96\xb6") };
    juce::Label editingCounterLabel;
    juce::Component parameterArea;
    juce::Label varyHeaderLabel;
    GenerationCountSelector countSelector;
    PrimaryButton generateButton { "Generate" };
    juce::TextButton bypassButton { "Bypass" };

private:
    /** One row as the layout places it: label, control, optional Vary toggle. */
    struct RowWidgets
    {
        juce::Label* label;
        juce::Component* control;
        ToggleSwitch* vary;
        int controlWidth;
    };

    void buildCards();
    void buildRows();
    void restoreRows();
    void buildBottomControls();
    std::vector<RowWidgets> getRows (const juce::String& algorithmId);
    void layoutRows (const juce::String& algorithmId);
    void setVaryFlag (const juce::String& algorithmId, const juce::String& stateKey, bool state);
    void updateNoteRangeButtonText();
    bool hasInput() const;
    /** The input roll's chords over its loop and the loop length, replacing earlier ones. */
    void addChordsAndLoop (juce::DynamicObject& object) const;

    juce::Random hintRandom;
    std::vector<std::function<void()>> initialWriteBacks;

    StickyActionRow actionRow { *this, juce::Colour (0xff232323) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlgorithmPanel)
};
