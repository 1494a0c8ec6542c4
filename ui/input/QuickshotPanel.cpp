/*
 * Turns the loop of a recorded MIDI take into new variations. Two shared fields steer it:
 * melodyInput says how the input is read and selectedAction which of three actions runs, and
 * together they decide the button texts, the visible option rows and the algorithm. Visibility has
 * to be settled before layout, which reads it. generate() packs the controls into a Request and
 * hands it to the processor; handleResults() stores what comes back and arms the first result.
 * Choices the user makes are saved at once, while restored or detected values are set silently.
 */
#include "ui/input/QuickshotPanel.h"

#include "core/PluginLogger.h"
#include "core/SettingsManager.h"
#include "generator/MelvantaAudioProcessor.h"
#include "registry/SharedRegistry.h"
#include "ui/common/MessageOverlay.h"
#include "ui/generations/PianoRoll.h"

namespace
{
    // The panel's choices are read and written under this one group, so with another name the
    // stored values would no longer be found and the fallbacks in restoreSettings() would apply.
    const juce::String settingsGroup { "quickshot" };

    const juce::Colour optionLabelColour { 0xffe8e8e8 };
    const juce::Colour headerLabelColour { 0xffe0e0e0 };

    // One action button's face for one input type. It holds plain pointers, so the texts have to
    // be string literals or live as long as the tables.
    struct ActionText
    {
        const char* text;
        const char* tooltip;
    };

    // The position in the table is the value of selectedAction: 0 changes the input, 1 generates
    // the counterpart, 2 generates a bassline. Both tables keep the bassline at 2, which is why
    // the code can test for 2 without looking at the input type.
    const ActionText chordActions[] = {
        { "Change\nChords", "Create variations of your chord progression" },
        { "Generate\nMelody", "Generate a melody line that fits your chords" },
        { "Generate\nBassline", "Generate a bassline from your chord progression" },
    };

    // Must have the same length and the same meaning per position as chordActions, since
    // updateActionButtons() swaps one table for the other while selectedAction stays as it is.
    const ActionText melodyActions[] = {
        { "Change\nMelody", "Change your melody using different algorithms" },
        { "Generate\nChords", "Generate chord progressions that harmonize with your melody" },
        { "Generate\nBassline", "Generate a bassline derived from your melody" },
    };

    // These texts are more than captions: buildBassRequest() compares the selected text with them
    // to pick a pattern, so a renamed chip has to be renamed there too. The tips are matched by
    // position.
    const juce::StringArray rootStyles { "Root", "Walking", "Rolling" };
    const juce::StringArray rootStyleTips { "Steady root notes on each chord", "Stepwise walking bass movement",
                                            "Alternating note pattern (8th or 16th)" };
    // Compared as text both when the request is built and in updateBassOptionVisibility(). Like
    // the root list it has three entries, so a stored style index of 0 to 2 fits either list.
    const juce::StringArray melodicStyles { "Patterns", "Acid", "Velmor" };
    const juce::StringArray melodicStyleTips { "Pattern-based melodic bass line", "Acid-style bass with slides and accents",
                                               "Sub-octave techno style" };

    // The cast drops the fraction, so a slider at 55 gives "55". The request carries these amounts
    // as text rather than as numbers.
    juce::String sliderText (const juce::Slider& slider) { return juce::String ((int) slider.getValue()); }

    // Lets a request be built even when a selector does not exist; the fallback then takes the
    // place of the chip's text.
    juce::String selectedTextOr (const ChipSelector* chips, const juce::String& fallback)
    {
        return chips != nullptr ? chips->getSelectedText() : fallback;
    }

    // Picks with equal chance. The list must not be empty, as nextInt needs a limit above zero.
    // The result is a String of its own, so it outlives the temporary list.
    juce::String oneOf (juce::Random& random, std::initializer_list<const char*> texts)
    {
        const auto index = random.nextInt ((int) texts.size());
        return texts.begin()[index];
    }

    /** a..b inclusive. */
    int between (juce::Random& random, int a, int b) { return a + random.nextInt (b - a + 1); }

    void styleLabel (juce::Label& label, const juce::String& text, juce::Colour colour, float height,
                     juce::Justification justification)
    {
        label.setText (text, juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, colour);
        label.setFont (juce::Font (height));
        label.setJustificationType (justification);
    }

    void showRow (juce::Component& label, juce::Component* control)
    {
        label.setVisible (true);
        if (control != nullptr)
            control->setVisible (true);
    }
}

// The order matters: the controls are created first, then restoreSettings() fills them, and
// showAction() comes last because restoring leaves the bass style chips visible whatever the
// action is. Layout calls made on the way return early, since generateButton is created near the
// end.
QuickshotPanel::QuickshotPanel (MelvantaAudioProcessor* owner)
    : processor (owner)
{
    // generate() and handleResults() report through this member instead of calling the overlay
    // themselves, so replacing it redirects both.
    showWarning = [this] (const juce::String& title, const juce::String& message) {
        MessageOverlay::showWarning (*this, title, message);
    };

    for (auto& button : actionButtons)
    {
        // A click flips the clicked button by itself, which would switch off the selected one when
        // it is clicked again. showAction() therefore sets the state of all three after each
        // click.
        button.setClickingTogglesState (true);
        addAndMakeVisible (button);
    }
    for (int i = 0; i < 3; ++i)
        actionButtons[(size_t) i].onClick = [this, i] { selectAction (i); };

    styleLabel (inputTypeLabel, "Input type:", headerLabelColour, 13.0f, juce::Justification::centredRight);
    addAndMakeVisible (inputTypeLabel);

    // The index is also the stored value: 0 for chords, 1 for melody.
    inputTypeChips = makeChipSelector ({ "Chords", "Melody" }, 0, 80);
    inputTypeChips->setName ("inputType");
    inputTypeChips->setFontSize (14.0f);
    inputTypeChips->setChipTooltip (0, "Input contains chords (3+ simultaneous notes)");
    inputTypeChips->setChipTooltip (1, "Input contains a single-note melody line");
    // Runs for the user's own choice only, as setInputTypeQuietly() takes the handler away while
    // it moves the chip. From here on detection leaves the type alone. The action goes back to the
    // first one, and its value is only written to the store because the save of the input type
    // right after it covers both.
    inputTypeChips->onChange = [this] (int index, juce::String) {
        inputTypeOverridden = true;
        melodyInput = index == 1;
        updateActionButtons();
        showAction (0);
        writeChoice ("lastAction", selectedAction);
        storeChoice ("inputType", index);
    };
    addAndMakeVisible (*inputTypeChips);

    styleLabel (autoDetectedLabel, "auto-detected", juce::Colour (0xff5a5a5a), 10.0f, juce::Justification::centredLeft);
    addAndMakeVisible (autoDetectedLabel);

    updateActionButtons();

    // The option rows, in the order of their table; each is shown only by its action.
    addOptionLabel (chordVariationLabel, "Variation:", "How much variation is applied (0 = subtle, 100 = wild)");
    addOptionSlider (chordVariationSlider, 50, "How much variation is applied (0 = subtle, 100 = wild)", "amount");

    addOptionLabel (variationTypeLabel, "Var. Type:", "Method used to create chord variations");
    // The handler that addOptionChips() installs has to exist before the captions are hooked in
    // below, because followWithVariationCaptions() wraps it.
    variationTypeChips = addOptionChips ("variationType", { "Shuffle", "Vary" },
                                         { "Shuffle chord segments to create variations",
                                           "Create melodic/harmonic variations of chords" },
                                         55, 0, "variationType");
    followWithVariationCaptions (*variationTypeChips);

    addOptionLabel (methodLabel, "Method:", "Method for generating the melody");
    // The chip texts go into the request word for word as the "source" parameter, so rewording a
    // chip changes what the algorithm receives. The same holds for the phrasing and tonality
    // chips.
    melodySourceChips = addOptionChips ("melodySource", { "Patterns", "Random" },
                                        { "Use melodic patterns", "Generate melody using random note selection within scale" },
                                        65, 0, "melodySource");

    addOptionLabel (phrasingLabel, "Phrasing:", "Controls note gating and breath pauses between phrase groups");
    phrasingChips = addOptionChips ("phrasing", { "None/Legato", "Tight", "Natural", "Loose" },
                                    { "Full legato, no gating", "Tight phrasing (88% gate, 5-note phrases)",
                                      "Natural phrasing (75% gate, 4-note phrases)", "Loose phrasing (60% gate, 3-note phrases)" },
                                    70, 0, "phrasing");

    addOptionLabel (melodyDensityLabel, "Density:", "How many notes are generated");
    addOptionSlider (melodyDensitySlider, 50, "Controls note frequency (0 = sparse, few notes | 100 = dense, many notes)",
                     "melodyDensity");

    addOptionLabel (bassTypeLabel, "Type:", "Bass generation method");
    bassTypeChips = addOptionChips ("bassType", { "Root notes", "Melodic" },
                                    { "Root-note based bass patterns", "Pattern-based and acid-style melodic bass lines" },
                                    68, 0, "bassType");
    // Replaces the handler from addOptionChips(), so it has to save the index itself. The two
    // types have different styles, hence the new style selector, and the layout must run again
    // because that selector starts without bounds.
    bassTypeChips->onChange = [this] (int index, juce::String) {
        storeChoice ("bassType", index);
        rebuildBassStyleChips();
        resized();
    };

    addOptionLabel (bassStyleLabel, "Style:", "Specific bass pattern style");
    // Only a first selector with the root styles; restoreSettings() builds it anew for the stored
    // bass type.
    bassStyleChips = addOptionChips ("bassStyle", rootStyles, rootStyleTips, 55, 0, "bassSubStyle");
    assignBassStyleCallback();

    addOptionLabel (bassDensityLabel, "Density:", "Controls note density");
    addOptionSlider (bassDensitySlider, 50, "0 = sparse | 100 = dense", "bassDensity");

    addOptionLabel (noteLengthLabel, "Note Length:", "Note duration (0 = staccato | 100 = legato)");
    addOptionSlider (noteLengthSlider, 60, "0 = staccato | 100 = legato", "noteLength");

    addOptionLabel (algorithmLabel, "Algorithm:");
    melodyAlgorithmChips = addOptionChips ("melodyAlgorithm", { "Variation Markov", "Variation Y" },
                                           { "Markov chain-based variation", "Content-aware intelligent variation" },
                                           100, 0, "melodyAlgorithm");
    followWithVariationCaptions (*melodyAlgorithmChips);

    addOptionLabel (melodyVariationLabel, "Variation:", "How different the variation is from the original");
    addOptionSlider (melodyVariationSlider, 50, "How much the melody changes (0 = subtle, 100 = wild)", "variationAmount");

    addOptionLabel (tonalityLabel, "Tonality:", "Scale constraint for generated notes");
    // Starts at index 1, "In Key". The fallback in restoreSettings() and the one in buildRequest()
    // name the same choice and should change together with it.
    tonalityChips = addOptionChips ("tonality", { "Free", "In Key", "Stick to notes" },
                                    { "No scale restriction, any note is allowed", "Snap generated notes to the detected key",
                                      "Only use notes already present in your melody" },
                                    80, 1, "tonality");

    addOptionLabel (complexityLabel, "Complexity:", "Number of notes per chord");
    complexityChips = addOptionChips ("complexity", { "Triad (3)", "7th (4)", "9th (5)" },
                                      { "Simple 3-note triads (major, minor)", "4-note chords with added 7th",
                                        "5-note extended chords (9th)" },
                                      55, 0, "complexity");

    addOptionLabel (rhythmLabel, "Rhythm:", "Rhythmic pattern for generated chords");
    rhythmChips = addOptionChips ("rhythm", { "Sustained", "Stabs", "Follow" },
                                  { "Long held chords (whole or half notes)", "Short rhythmic chord hits",
                                    "Match the rhythm of your input melody" },
                                  65, 0, "rhythm");

    styleLabel (variationsLabel, "Variations", headerLabelColour, 13.0f, juce::Justification::centredLeft);
    variationsLabel.setTooltip ("Number of variations to generate at once");
    addAndMakeVisible (variationsLabel);

    variationCountChips = makeChipSelector ({ "1", "2", "3", "4", "5", "6", "7", "8" }, 0, 24);
    variationCountChips->setName ("variationCount");
    variationCountChips->columns = 4;
    for (int k = 1; k <= 8; ++k)
        variationCountChips->setChipTooltip (k - 1, "Generate " + juce::String (k) + " variation" + (k > 1 ? "s" : ""));
    // Stores the count itself, 1 to 8, not the chip index: the third chip has index 2 and is saved
    // as 3. restoreSettings() subtracts the one again.
    variationCountChips->onChange = [this] (int index, juce::String) { storeChoice ("variationCount", index + 1); };
    addAndMakeVisible (*variationCountChips);

    generateButton = std::make_unique<PrimaryButton> ("Generate");
    generateButton->setTooltip ("Run the selected algorithm on your recorded MIDI input");
    generateButton->onClick = [this] { generate(); };
    addAndMakeVisible (*generateButton);
    actionRow.setComponents ({ &variationsLabel, variationCountChips.get(), generateButton.get() });

    // Fills the controls without running their handlers, so the rows still reflect nothing of it
    // until showAction() below updates them.
    restoreSettings();
    showAction (selectedAction);
    // Puts the action into the store after the limit to 0..2 has been applied, so an out-of-range
    // stored value is replaced by the one in use.
    writeChoice ("lastAction", selectedAction);
}

QuickshotPanel::~QuickshotPanel() = default;

//==============================================================================
void QuickshotPanel::addOptionLabel (juce::Label& label, const juce::String& text, const juce::String& tooltip)
{
    styleLabel (label, text, optionLabelColour, 13.0f, juce::Justification::centredLeft);
    if (tooltip.isNotEmpty())
        label.setTooltip (tooltip);
    // Added without being made visible: the option rows stay hidden until updateOptionVisibility()
    // shows those of the current action.
    addChildComponent (label);
}

// Sets up a 0 to 100 slider in whole steps. The key serves as component name and settings key, and
// the handler keeps the pointer, so it has to be a string literal or live as long as the slider's
// handler.
void QuickshotPanel::addOptionSlider (juce::Slider& slider, double initial, const juce::String& tooltip, const char* key)
{
    slider.setName (key);
    slider.setRange (0.0, 100.0, 1.0);
    // The initial value is set before the handler is installed and without a notification, so
    // building the panel does not save over the stored value.
    slider.setValue (initial, juce::dontSendNotification);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 35, 20);
    slider.setTooltip (tooltip);
    slider.onValueChange = [this, &slider, key] { storeChoice (key, (int) slider.getValue()); };
    addChildComponent (slider);
}

// Creates a hidden selector whose handler saves the chosen index under the key. The caller has to
// keep the returned pointer, because the panel only refers to its child. As with the sliders, the
// handler holds on to the key pointer itself. Selectors that need more than saving get their
// handler replaced or wrapped afterwards.
std::unique_ptr<ChipSelector> QuickshotPanel::addOptionChips (const juce::String& name, const juce::StringArray& options,
                                                              const juce::StringArray& tooltips, int chipWidth,
                                                              int initial, const char* key)
{
    auto chips = makeChipSelector (options, initial, chipWidth);
    chips->setName (name);
    for (int i = 0; i < tooltips.size(); ++i)
        chips->setChipTooltip (i, tooltips[i]);
    chips->onChange = [this, key] (int index, juce::String) { storeChoice (key, index); };
    addChildComponent (*chips);
    return chips;
}

// Needed after each rebuild, since the handler belongs to the selector object and goes with the
// old one. The style decides whether the density and note length sliders show, so visibility is
// updated first and the layout, which reads it, second.
void QuickshotPanel::assignBassStyleCallback()
{
    bassStyleChips->onChange = [this] (int index, juce::String) {
        storeChoice ("bassSubStyle", index);
        updateBassOptionVisibility();
        resized();
    };
}

// Changes the value in the store without saving the file. Meant for runs of several values, or for
// a value followed by a storeChoice().
void QuickshotPanel::writeChoice (const char* key, int value) const
{
    SettingsManager::getInstance().setAlgorithmInt (settingsGroup, key, value);
}

// Changes the value and saves it at once, which suits a single change by the user.
void QuickshotPanel::storeChoice (const char* key, int value) const
{
    SettingsManager::getInstance().saveAlgorithmInt (settingsGroup, key, value);
}

//==============================================================================
void QuickshotPanel::restoreSettings()
{
    auto& settings = SettingsManager::getInstance();
    const auto get = [&settings] (const char* key, int fallback) { return settings.getAlgorithmInt (settingsGroup, key, fallback); };

    // A stored 7 becomes 2, so the value can index the action tables and buttons.
    selectedAction = juce::jlimit (0, 2, get ("lastAction", 0));

    // Restoring the type is not the user's choice: detection may change it again.
    const auto inputType = get ("inputType", -1);
    // The fallback -1 means that no type was stored. It then fails this test, as any other unknown
    // value does, and the type stays as it was.
    if (inputType == 0 || inputType == 1)
        setInputTypeQuietly (inputType == 1);

    // Controls come back quietly: their handlers would save once per control. The shown value
    // is written back into the store; the file follows with the next save.
    const auto count = get ("variationCount", 1);
    // A stored 5 selects index 4. A stored 12 is ignored, so the selector stays on its first chip
    // and the line below writes 1 back over it.
    if (count >= 1 && count <= 8)
        variationCountChips->setSelectedIndex (count - 1, juce::dontSendNotification);
    writeChoice ("variationCount", variationCountChips->getSelectedIndex() + 1);

    // An index outside 0..highest leaves the chip as the constructor set it, and that index
    // replaces the bad one in the store. For tonality, a stored 7 ends up as 1, "In Key". The
    // highest index has to follow when a selector gains or loses an option.
    const auto restoreChip = [this, &get] (ChipSelector* chips, const char* key, int fallback, int highest) {
        if (chips == nullptr)
            return;
        const auto value = get (key, fallback);
        if (value >= 0 && value <= highest)
            chips->setSelectedIndex (value, juce::dontSendNotification);
        writeChoice (key, chips->getSelectedIndex());
    };
    restoreChip (melodyAlgorithmChips.get(), "melodyAlgorithm", 0, 1);
    restoreChip (variationTypeChips.get(), "variationType", 0, 1);
    restoreChip (melodySourceChips.get(), "melodySource", 0, 1);
    restoreChip (phrasingChips.get(), "phrasing", 0, 3);
    restoreChip (bassTypeChips.get(), "bassType", 0, 1);
    restoreChip (tonalityChips.get(), "tonality", 1, 2);
    restoreChip (complexityChips.get(), "complexity", 0, 2);
    restoreChip (rhythmChips.get(), "rhythm", 0, 2);

    // Has to come after the bass type is restored, which decides the list of styles, and before
    // the style index is restored, because the new selector starts at its first chip.
    rebuildBassStyleChips();
    restoreChip (bassStyleChips.get(), "bassSubStyle", 0, 2);

    // A negative value keeps the constructor's default. One above 100 is pulled back by the
    // slider's range, so 150 shows as 100, and 100 is what goes back into the store.
    const auto restoreSlider = [this, &get] (juce::Slider& slider, const char* key, int fallback) {
        const auto value = get (key, fallback);
        if (value >= 0)
            slider.setValue (value, juce::dontSendNotification);
        writeChoice (key, (int) slider.getValue());
    };
    restoreSlider (chordVariationSlider, "amount", 50);
    restoreSlider (melodyVariationSlider, "variationAmount", 50);
    restoreSlider (melodyDensitySlider, "melodyDensity", 50);
    restoreSlider (noteLengthSlider, "noteLength", 60);
    restoreSlider (bassDensitySlider, "bassDensity", 50);

    // Restoring the type changed only the flag and the chip, so the button texts have to be
    // brought in line here.
    updateActionButtons();
}

// Changes the flag and the chip but neither the button texts nor the option rows; callers have to
// update those themselves.
void QuickshotPanel::setInputTypeQuietly (bool melody)
{
    melodyInput = melody;
    // The chip follows without its callback, which would count as the user's choice.
    auto callback = std::move (inputTypeChips->onChange);
    inputTypeChips->onChange = nullptr;
    inputTypeChips->setSelectedIndex (melody ? 1 : 0, juce::dontSendNotification);
    inputTypeChips->onChange = std::move (callback);
}

// Takes the type from the roll's chord analysis. It does nothing once the user has picked a type,
// or while there is no roll to look at.
void QuickshotPanel::autoDetectInputType()
{
    if (inputTypeOverridden || inputRoll == nullptr)
        return;

    // One chord segment is enough to count as chords. A roll without any counts as melody, and
    // that includes an empty one.
    setInputTypeQuietly (inputRoll->getChordSegments().empty());
    updateActionButtons();
    updateOptionVisibility();
    autoDetectedLabel.setText ("auto-detected", juce::dontSendNotification);
}

// The click path: shows the action and saves it. It stores the member rather than the argument, so
// the saved value is the limited one.
void QuickshotPanel::selectAction (int index)
{
    showAction (index);
    storeChoice ("lastAction", selectedAction);
}

// Shows an action without saving it, for use at start-up and when the input type changes. Setting
// all three toggles without notification leaves exactly one on and does not trigger the click
// handlers again.
void QuickshotPanel::showAction (int index)
{
    selectedAction = juce::jlimit (0, 2, index);
    for (int i = 0; i < 3; ++i)
        actionButtons[(size_t) i].setToggleState (i == selectedAction, juce::dontSendNotification);
    updateOptionVisibility();
}

// The loop runs over the buttons, so each table needs at least as many entries as there are
// buttons.
void QuickshotPanel::updateActionButtons()
{
    const auto* texts = melodyInput ? melodyActions : chordActions;
    for (size_t i = 0; i < actionButtons.size(); ++i)
    {
        actionButtons[i].setButtonText (texts[i].text);
        actionButtons[i].setTooltip (texts[i].tooltip);
    }
}

void QuickshotPanel::hideAllOptions()
{
    // Every row that updateOptionVisibility() can show has to be listed here, label and control
    // alike; one left out would stay on screen after switching to another action. The note length
    // pair stands once although two actions use it.
    juce::Component* const options[] = {
        &chordVariationLabel,
        &chordVariationSlider,
        &variationTypeLabel,
        variationTypeChips.get(),
        &methodLabel,
        melodySourceChips.get(),
        &phrasingLabel,
        phrasingChips.get(),
        &melodyDensityLabel,
        &melodyDensitySlider,
        &bassTypeLabel,
        bassTypeChips.get(),
        &bassStyleLabel,
        bassStyleChips.get(),
        &bassDensityLabel,
        &bassDensitySlider,
        &noteLengthLabel,
        &noteLengthSlider,
        &melodyVariationLabel,
        &melodyVariationSlider,
        &tonalityLabel,
        tonalityChips.get(),
        &algorithmLabel,
        melodyAlgorithmChips.get(),
        &complexityLabel,
        complexityChips.get(),
        &rhythmLabel,
        rhythmChips.get(),
    };
    for (auto* option : options)
        if (option != nullptr)
            option->setVisible (false);
}

// Wraps the handler already on the selector, so the choice is still saved before the captions
// change. The selector must have a handler at this point: the stored copy is called without a
// check, and calling an empty std::function throws.
void QuickshotPanel::followWithVariationCaptions (ChipSelector& chips)
{
    chips.onChange = [this, store = std::move (chips.onChange)] (int index, juce::String text) {
        store (index, text);
        updateVariationCaptions();
    };
}

// Replaces the label texts given in the constructor. With the chord variation on "Shuffle" the
// slider reads "Depth:" and is sent as "depth"; on "Vary" it reads "Intensity:" and is sent as
// "intensity".
void QuickshotPanel::updateVariationCaptions()
{
    // Each slider is named as the parameter it sets is on the Pro page and in the generation rows.
    const auto caption = [] (const std::unique_ptr<ChipSelector>& chips, const char* first, const char* second) {
        return juce::String (chips == nullptr || chips->getSelectedIndex() == 0 ? first : second);
    };
    chordVariationLabel.setText (caption (variationTypeChips, "Depth:", "Intensity:"), juce::dontSendNotification);
    melodyVariationLabel.setText (caption (melodyAlgorithmChips, "Variation:", "Intensity:"), juce::dontSendNotification);
}

// Starts from everything hidden and shows the rows of one action, so no row can linger from the
// one before. The branches mirror those in buildRequest(): a control shown here should be one that
// is read there. The layout runs last because it depends on the result.
void QuickshotPanel::updateOptionVisibility()
{
    hideAllOptions();
    updateVariationCaptions();

    // Tested first because the bassline has the same options for both input types; the branches
    // after it only tell actions 0 and 1 apart.
    if (selectedAction == 2)
    {
        showRow (bassTypeLabel, bassTypeChips.get());
        showRow (bassStyleLabel, bassStyleChips.get());
        updateBassOptionVisibility();
    }
    else if (! melodyInput && selectedAction == 0)
    {
        showRow (variationTypeLabel, variationTypeChips.get());
        showRow (chordVariationLabel, &chordVariationSlider);
    }
    else if (! melodyInput)
    {
        showRow (methodLabel, melodySourceChips.get());
        showRow (phrasingLabel, phrasingChips.get());
        showRow (melodyDensityLabel, &melodyDensitySlider);
        showRow (noteLengthLabel, &noteLengthSlider);
    }
    else if (selectedAction == 0)
    {
        showRow (algorithmLabel, melodyAlgorithmChips.get());
        showRow (melodyVariationLabel, &melodyVariationSlider);
        showRow (tonalityLabel, tonalityChips.get());
    }
    else
    {
        showRow (complexityLabel, complexityChips.get());
        showRow (rhythmLabel, rhythmChips.get());
    }

    resized();
}

// Sets the two sliders below the bass style. The root styles show neither, "Acid" and "Velmor"
// show density, and "Patterns" shows both. With another action selected it hides them all,
// including the note length that the chords-to-melody action uses, so in that case
// updateOptionVisibility() has to follow.
void QuickshotPanel::updateBassOptionVisibility()
{
    const auto style = bassStyleChips != nullptr ? bassStyleChips->getSelectedText() : juce::String();
    const auto bass = selectedAction == 2;
    const auto withDensity = bass && (style == "Patterns" || style == "Acid" || style == "Velmor");
    const auto withLength = bass && style == "Patterns";

    bassDensityLabel.setVisible (withDensity);
    bassDensitySlider.setVisible (withDensity);
    noteLengthLabel.setVisible (withLength);
    noteLengthSlider.setVisible (withLength);
}

// Replaces the style selector by one with the styles of the current bass type, set to the first
// style. Name, tooltips and handler belong to the selector object and so are set again on the new
// one.
void QuickshotPanel::rebuildBassStyleChips()
{
    if (bassTypeChips == nullptr)
        return;

    if (bassStyleChips != nullptr)
        removeChildComponent (bassStyleChips.get());

    const auto melodic = bassTypeChips->getSelectedIndex() != 0;
    auto chips = makeChipSelector (melodic ? melodicStyles : rootStyles, 0, 55);
    chips->setName ("bassStyle");
    const auto& tips = melodic ? melodicStyleTips : rootStyleTips;
    for (int i = 0; i < tips.size(); ++i)
        chips->setChipTooltip (i, tips[i]);
    resetChipSelector (bassStyleChips, std::move (chips));
    assignBassStyleCallback();
    // Makes the chips visible even when the bassline is not the current action, as happens during
    // restoring; showAction() in the constructor hides them again.
    addAndMakeVisible (*bassStyleChips);
    updateBassOptionVisibility();
}

//==============================================================================
QuickshotPanel::Request QuickshotPanel::buildRequest (juce::Random& random) const
{
    // Turns the visible choices into one algorithm id and its parameters; every branch adds
    // exactly one id, which generate() relies on for its log line. Options without a control are
    // fixed or drawn from the given random source, so the same controls and the same random state
    // give the same request.
    Request request;
    auto* params = new juce::DynamicObject();
    // The var takes shared ownership of the new object straight away, so the raw pointer used
    // below stays valid for as long as the request holds it.
    request.params = juce::var (params);
    auto& ids = request.algorithmIds;
    const auto set = [params] (const char* key, const juce::var& value) { params->setProperty (key, value); };

    set ("variationCount", variationCountChips != nullptr ? variationCountChips->getSelectedText().getIntValue() : 1);
    // Without a roll both ends are 0, which makes the loop duration 0 instead of leaving the
    // parameter out.
    const auto [loopStart, loopEnd] = inputRoll != nullptr ? inputRoll->getLoopRegion() : std::pair<double, double> {};
    set ("loopDurationSeconds", loopEnd - loopStart);

    if (selectedAction == 2)
    {
        buildBassRequest (ids, *params, random);
    }
    else if (! melodyInput && selectedAction == 0)
    {
        if (selectedTextOr (variationTypeChips.get(), "Shuffle") == "Shuffle")
        {
            ids.add ("chordmelodyshuffle");
            set ("mode", "Chords");
            set ("depth", sliderText (chordVariationSlider));
            set ("keepEnd", "true");
        }
        else
        {
            // The same algorithm serves "Variation Y" for melodies. This action shows no rhythm or
            // tonality row, so both are fixed here.
            ids.add ("melodyvariationy");
            set ("intensity", sliderText (chordVariationSlider));
            set ("rhythm", "Preserve");
            set ("tonality", "In Key");
        }
    }
    else if (! melodyInput)
    {
        ids.add ("chord2melody");
        set ("source", selectedTextOr (melodySourceChips.get(), "Patterns"));
        set ("density", sliderText (melodyDensitySlider));
        set ("noteLength", sliderText (noteLengthSlider));
        set ("lowNote", 48);
        set ("highNote", 72);
        set ("phrasing", selectedTextOr (phrasingChips.get(), "None/Legato"));
    }
    else if (selectedAction == 0)
    {
        const auto tonality = selectedTextOr (tonalityChips.get(), "In Key");
        if (melodyAlgorithmChips != nullptr && melodyAlgorithmChips->getSelectedIndex() != 0)
        {
            ids.add ("melodyvariationy");
            set ("intensity", sliderText (melodyVariationSlider));
            set ("rhythm", "Preserve");
            set ("tonality", tonality);
        }
        else
        {
            ids.add ("melodyvariationmarkov");
            set ("variation", sliderText (melodyVariationSlider));
            set ("tonality", tonality);
            // There is no density row for this algorithm, so each request draws a whole number
            // from 30 to 69: 30 plus one of the 40 values 0 to 39.
            set ("density", juce::String (between (random, 30, 69)));
        }
    }
    else
    {
        ids.add ("chordgen");
        const auto complexity = selectedTextOr (complexityChips.get(), "Triad (3)");
        // Translates the chip text into the algorithm's word: "7th (4)" becomes "7ths" and "9th
        // (5)" becomes "9ths". Any other text gives "triads".
        set ("complexity", complexity.contains ("7th") ? "7ths" : complexity.contains ("9th") ? "9ths"
                                                                                              : "triads");

        const auto rhythm = selectedTextOr (rhythmChips.get(), "Sustained");
        if (rhythm == "Sustained")
            set ("rhythmPattern", oneOf (random, { "Sustained 2 bar", "Sustained 1 bar", "Sustained 0.50 bar" }));
        else if (rhythm == "Stabs")
            set ("rhythmPattern", oneOf (random, { "Offbeat Stabs", "House Stab", "Block Chords" }));
        else
            set ("rhythmPattern", "Follow melody");

        set ("harmonicVariation", oneOf (random, { "None", "Subtle", "Full" }));
    }

    addChords (*params);
    return request;
}

// Picks by type first, then by style text. The root type always uses "bassfromchord", while the
// melodic styles each take their own algorithm or pattern.
void QuickshotPanel::buildBassRequest (juce::StringArray& ids, juce::DynamicObject& params, juce::Random& random) const
{
    const auto set = [&params] (const char* key, const juce::var& value) { params.setProperty (key, value); };
    const auto style = bassStyleChips != nullptr ? bassStyleChips->getSelectedText() : juce::String ("Root");

    if (bassTypeChips != nullptr && bassTypeChips->getSelectedIndex() == 0)
    {
        ids.add ("bassfromchord");
        set ("pattern", style == "Walking" ? "Walking" : style == "Rolling" ? "Rolling"
                                                                            : "Root Notes");
        // Root styles hide the density slider, so the value is drawn from 30 to 69 rather than
        // read from a control the user cannot see.
        set ("density", juce::String (between (random, 30, 69)));
        set ("octave", "1");
        set ("octaveEnabled", "true");
    }
    else if (style == "Patterns")
    {
        // The same algorithm as for a melody over chords, turned into a bass by its range: notes
        // 36 to 59 here against 48 to 72 there.
        ids.add ("chord2melody");
        set ("source", "Patterns");
        set ("lowNote", 36);
        set ("highNote", 59);
        set ("density", sliderText (bassDensitySlider));
        set ("noteLength", sliderText (noteLengthSlider));
    }
    else if (style == "Acid")
    {
        ids.add ("acidbass");
        set ("melodySource", "Patterns");
        set ("accentPattern", oneOf (random, { "None", "Classic 303", "Four-on-Floor", "Offbeat" }));
        set ("slideAmount", juce::String (between (random, 0, 9)));
        // Expects a fraction with two decimals, unlike the 0 to 100 text used elsewhere: a slider
        // at 55 is sent as "0.55".
        set ("noteDensity", juce::String ((double) (int) bassDensitySlider.getValue() / 100.0, 2));
        set ("lowNote", 36);
    }
    else
    {
        ids.add ("bassfromchord");
        set ("pattern", "Velmor Style");
        set ("density", sliderText (bassDensitySlider));
        set ("octave", "1");
        set ("octaveEnabled", "true");
        // One slider drives two parameters in this style: density and slide density always get the
        // same value.
        set ("slideDensity", sliderText (bassDensitySlider));
    }
}

void QuickshotPanel::addChords (juce::DynamicObject& params) const
{
    if (inputRoll == nullptr)
        return;

    // Seconds from the loop start, clipped to the loop, as the algorithms read the input.
    const auto [loopStart, loopEnd] = inputRoll->getLoopRegion();
    juce::Array<juce::var> chords;
    for (const auto& segment : inputRoll->getChordSegments())
    {
        // With a loop from 2 to 10 seconds, a segment from 1.5 to 4 is cut to 2..4 and sent as
        // 0..2. One that ends before the loop has hi below lo and is skipped, as are slivers of up
        // to 0.0001 seconds.
        const auto lo = juce::jmax (loopStart, segment.startSeconds);
        const auto hi = juce::jmin (loopEnd, segment.endSeconds);
        if (hi - lo <= 0.0001)
            continue;
        auto* chord = new juce::DynamicObject();
        chord->setProperty ("root", segment.root);
        chord->setProperty ("type", segment.quality);
        chord->setProperty ("startTime", lo - loopStart);
        chord->setProperty ("endTime", hi - loopStart);
        chords.add (juce::var (chord));
    }

    // Without a chord inside the loop both keys are left out, so a request never carries an empty
    // chord list or a chord tempo on its own.
    if (! chords.isEmpty())
    {
        params.setProperty ("precomputedChords", chords);
        params.setProperty ("chordTempo", inputRoll->getBpm());
    }
}

// Checks that there is something to work on, refreshes the detected type, builds the request and
// starts the run. The results arrive later in handleResults().
void QuickshotPanel::generate()
{
    // A recorder in any state other than stopped is turned away with the same message as a missing
    // roll or processor.
    if (inputRoll == nullptr || processor == nullptr || processor->getRecorder().getState() != RecordState::stopped)
    {
        showWarning ("No Recording", "Please record some MIDI first.");
        return;
    }

    const auto input = inputRoll->getLoopRegionMidi();

    // Detection runs again here because buildRequest() branches on melodyInput and the notes may
    // have changed since the last check. The selected position stays, so when the type flips,
    // position 1 changes from generating a melody to generating chords.
    if (! inputTypeOverridden)
    {
        const auto melody = inputRoll->getChordSegments().empty();
        if (melody != melodyInput)
        {
            setInputTypeQuietly (melody);
            updateActionButtons();
            updateOptionVisibility();
        }
        autoDetectedLabel.setText ("auto-detected", juce::dontSendNotification);
    }

    auto request = buildRequest (juce::Random::getSystemRandom());
    const auto variationCount = (int) request.params["variationCount"];

    // Keeps a second run from being started with the button while this one is under way;
    // handleResults() enables it again.
    generateButton->setEnabled (false);
    generateButton->setText ("Generating...");

    PluginLogger::getInstance().info ("QuickshotPanel: Generating with " + request.algorithmIds[0]
                                      + ", variations=" + juce::String (variationCount));

    // The panel can be deleted before the results arrive. The safe pointer then turns null and the
    // callback does nothing, where a captured this would dangle.
    juce::Component::SafePointer<QuickshotPanel> safeThis (this);
    processor->runAlgorithms (
        input, request.algorithmIds, request.params, [safeThis] (juce::Array<Generation> results, juce::StringArray failures) {
            if (auto* panel = safeThis.getComponent())
                panel->handleResults (std::move (results), failures);
        },
        this);
}

void QuickshotPanel::handleResults (juce::Array<Generation> results, const juce::StringArray& failures)
{
    // Comes before every early return, so the button is usable again whether the run gave results,
    // failed or finds no processor.
    generateButton->setEnabled (true);
    generateButton->setText ("Generate");

    PluginLogger::getInstance().info ("QuickshotPanel: Received " + juce::String (results.size()) + " variations");

    if (processor == nullptr)
        return;

    auto& manager = processor->getGenerationManager();
    // The results have to be added before the lookup below, which searches the manager and not the
    // returned array.
    manager.addGenerations (results);

    if (results.isEmpty())
    {
        showWarning ("Generation Failed",
                     describeFailure ("No variations were generated.", failures, " Check the log for details."));
        return;
    }

    // Evicted or deleted meanwhile: nothing to arm, the others stay.
    const auto* first = manager.findGeneration (results.getReference (0).id);
    if (first == nullptr)
        return;

    // An end time of 0 or less means that no loop is set, and 4.0 is used as the length. A loop
    // from 2 to 10 gives 8.
    const auto loopLength = first->loopEndTime > 0.0 ? first->loopEndTime - first->loopStartTime : 4.0;
    // The slot is -1 when the generation names no target receiver.
    const auto slot = first->targetReceiverUuid.isEmpty() ? -1 : processor->getRegistry().findSlotByUuid (first->targetReceiverUuid);
    processor->armGeneration (first->midi, first->generationTempo, loopLength, first->id, slot);
}

//==============================================================================
void QuickshotPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff242424));
}

// Places every control, hidden ones included. Rows of different actions share the same place, as
// only one action's rows are visible at a time. The one thing read from visibility is whether the
// sliders need two columns, so callers change visibility first.
void QuickshotPanel::resized()
{
    if (generateButton == nullptr)
        return;   // still being built

    // Leaves 16 pixels on the left and right and 8 at the top and bottom. A panel smaller than
    // that gives 0 rather than a negative size.
    const auto w = juce::jmax (0, getWidth() - 32);
    auto remaining = juce::jmax (0, getHeight() - 16);
    auto y = 8;

    // Rows from the top, each at most its height and never more than is left.
    const auto take = [&] (int height) {
        const auto top = y;
        const auto taken = juce::jmin (height, remaining);
        remaining -= taken;
        y += taken;
        return std::pair<int, int> { top, taken };
    };

    const auto [headerTop, headerHeight] = take (36);
    // Centres the header group. Its width of 314 is 72 + 4 + 164 + 4 + 70: label, gap, chips, gap,
    // note. At w = 368 c is 27, so the label starts at 43.
    const auto c = (w - 314) / 2;
    inputTypeLabel.setBounds (c + 16, headerTop, 72, headerHeight);
    inputTypeChips->setBounds (c + 92, headerTop, 164, headerHeight);
    autoDetectedLabel.setBounds (c + 260, headerTop, 70, headerHeight);
    take (8);

    const auto [actionsTop, actionsHeight] = take (44);
    // Three buttons with two gaps of 4 between them: at w = 368 each is 120 wide, starting at 16,
    // 140 and 264.
    const auto buttonWidth = (w - 8) / 3;
    for (int i = 0; i < 3; ++i)
        actionButtons[(size_t) i].setBounds (16 + i * (buttonWidth + 4), actionsTop, buttonWidth, actionsHeight);
    take (8);

    const auto labelWidth = juce::jmin (w, 70);
    const auto placeRow = [&] (std::pair<int, int> row, std::initializer_list<std::pair<juce::Component*, juce::Component*>> rows) {
        for (const auto& [label, control] : rows)
        {
            label->setBounds (16, row.first, labelWidth, row.second);
            if (control != nullptr)
                control->setBounds (16 + labelWidth, row.first, w - labelWidth, row.second);
        }
    };

    placeRow (take (28), { { &variationTypeLabel, variationTypeChips.get() }, { &methodLabel, melodySourceChips.get() }, { &bassTypeLabel, bassTypeChips.get() }, { &algorithmLabel, melodyAlgorithmChips.get() }, { &complexityLabel, complexityChips.get() } });
    take (4);
    placeRow (take (28), { { &phrasingLabel, phrasingChips.get() }, { &bassStyleLabel, bassStyleChips.get() }, { &melodyVariationLabel, &melodyVariationSlider }, { &rhythmLabel, rhythmChips.get() } });

    // Shared by the tonality row and the sliders. A slider takes 16 pixels of label above 24 of
    // slider, which fits into the 44.
    const auto block = take (44);
    const auto blockTop = block.first, blockHeight = block.second;
    tonalityLabel.setBounds (16, blockTop, 70, juce::jmin (28, blockHeight));
    tonalityChips->setBounds (86, blockTop, w - 70, juce::jmin (28, blockHeight));

    const auto sliderLabelHeight = juce::jmin (blockHeight, 16);
    const auto placeSlider = [&] (juce::Label& label, juce::Slider& slider, int x, int width) {
        label.setBounds (x, blockTop, width, sliderLabelHeight);
        slider.setBounds (x, blockTop + sliderLabelHeight, width, 24);
    };

    // Density and note length appear together for a melody over chords and for the bass style
    // "Patterns". At w = 368 each column is 180 wide with 8 between, so note length starts at 204.
    const auto twoColumns = noteLengthSlider.isVisible() && (melodyDensitySlider.isVisible() || bassDensitySlider.isVisible());
    if (twoColumns)
    {
        const auto left = juce::jmin (w, (w - 8) / 2);
        const auto gap = juce::jmin (w - left, 8);
        placeSlider (melodyDensityLabel, melodyDensitySlider, 16, left);
        placeSlider (bassDensityLabel, bassDensitySlider, 16, left);
        placeSlider (noteLengthLabel, noteLengthSlider, 16 + left + gap, w - left - gap);
    }
    else
    {
        // Outside the two-column case the options show at most one of these sliders, so all of
        // them can take the full width at the same spot.
        const std::pair<juce::Label*, juce::Slider*> sliders[] = { { &chordVariationLabel, &chordVariationSlider },
                                                                   { &melodyDensityLabel, &melodyDensitySlider },
                                                                   { &bassDensityLabel, &bassDensitySlider },
                                                                   { &noteLengthLabel, &noteLengthSlider } };
        for (const auto& [label, slider] : sliders)
            placeSlider (*label, *slider, 16, w);
    }
    take (8);

    const auto variationsWidth = juce::jmin (w, 102);
    const auto [labelTop, labelHeight] = take (14);
    variationsLabel.setBounds (16, labelTop, variationsWidth, labelHeight);
    const auto chipsTop = labelTop + labelHeight;
    variationCountChips->setBounds (16, chipsTop, variationsWidth, 50);

    const auto gap = juce::jmin (w - variationsWidth, 12);
    const auto generateX = 16 + variationsWidth + gap;
    // The width is measured from the right margin, so the button fills what the count chips leave:
    // at w = 368 it starts at 130 and is 254 wide. The offset of 5 centres its 40 pixels on the 50
    // of the chips.
    generateButton->setBounds (generateX, chipsTop + 5, 16 + w - generateX, 40);
    actionRow.rowLaidOut();
}
