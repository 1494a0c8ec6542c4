/*
 * Builds the Band tab's controls, lays them out and keeps their choices in the settings store. A
 * table of row descriptions feeds both the making of the chip selectors and the width sums of the
 * layout, so the two stay in step. The constructor creates the controls and then restores stored
 * choices without firing their callbacks; later clicks go through the callbacks, which store the
 * chosen index. Detection from the input roll may set the input type until the user clicks one of
 * its chips. Layout records the separator positions that painting uses, and destruction waits for
 * running regeneration jobs.
 */
#include "ui/algorithms/ArrangerPanel.h"

#include "core/SettingsManager.h"
#include "generator/MelvantaAudioProcessor.h"
#include "ui/generations/PianoRoll.h"

namespace
{
    const juce::String settingsGroup { "arranger" };

    // One line of chips as data. The position of a choice is the index that gets stored, so
    // reordering choices changes what an already saved setting selects.
    struct ChipRow
    {
        const char* label;
        std::vector<const char*> choices;
        // Shown until loadSettings() finds a valid stored index for the row.
        int initialIndex;
        int chipWidth;
        float fontSize;
        // Parallel to choices: entry i is the tooltip of chip i, so both lists need the same order
        // and length.
        std::vector<const char*> tooltips;
    };

    const ChipRow inputTypeRow { "Input type:", { "Chords", "Melody" }, 0, 80, 14.0f, { "Input contains chords", "Input contains a melody" } };
    const ChipRow genreRow { "Genre:", { "House", "Techno", "HipHop", "Trap", "RnB" }, 0, 58, 13.0f, { "4-on-the-floor kick, offbeat hats, warm bass", "Driving kick, minimal hats, sub bass", "Boom-bap drums, walking bass", "808 bass, fast hi-hats, sparse kick", "Soft drums, smooth bass, extended chords" } };
    const ChipRow structureRow { "Structure:", { "Loop", "Song" }, 0, 60, 14.0f, { "Generate a single repeating loop", "5-phase song (Intro, Build, Drop, Break, Drop) - each phase has 2 loop variations" } };
    const ChipRow energyRow { "Energy:", { "Low", "Mid", "High" }, 1, 40, 13.0f, { "Sparse arrangement, fewer notes", "Balanced density", "Dense arrangement, more notes" } };
    const ChipRow chordRow { "Chords:", { "Mixed", "Sustained", "Block", "Stabs" }, 0, 60, 13.0f, { "Random chord rhythm per generation", "Long held chords (1 bar each)", "Rhythmic block chord hits", "Short rhythmic chord stabs" } };
    const ChipRow bassRow { "Bass:", { "Mixed", "Roots", "Rolling", "Other" }, 0, 60, 13.0f, { "Random bass pattern per generation", "Root notes, walking, or lowest notes", "Continuous 8th or 16th note bass", "Velmor-style or pitch bend bass" } };

    // Turns a row description into a selector that the caller owns. The caller still has to set
    // onChange and make it visible.
    std::unique_ptr<ChipSelector> makeRowSelector (const ChipRow& row)
    {
        juce::StringArray choices;
        for (const auto* choice : row.choices)
            choices.add (choice);
        auto selector = makeChipSelector (choices, row.initialIndex, row.chipWidth);
        selector->setFontSize (row.fontSize);
        for (size_t i = 0; i < row.tooltips.size(); ++i)
            selector->setChipTooltip ((int) i, row.tooltips[i]);
        return selector;
    }

    // Used when restoring, where the value came from the store or its fallback; clicks go through
    // storeChoice() instead.
    void writeSetting (const char* key, int value)
    {
        SettingsManager::getInstance().setAlgorithmInt (settingsGroup, key, value);
    }

    /** The user's choice reaches the file at once, as on the other pages. */
    void storeChoice (const char* key, int value) { SettingsManager::getInstance().saveAlgorithmInt (settingsGroup, key, value); }

    /** The width of a row of n chips with their 2-px gaps. */
    int selectorWidth (const ChipRow& row) { return (int) row.choices.size() * row.chipWidth + ((int) row.choices.size() - 1) * 2; }
}

juce::String ArrangerPanel::helpText()
{
    return juce::StringArray { "Band mode generates a 5-track arrangement from your input.",
                               "",
                               "1. Record or import MIDI (chords or melody)",
                               "2. Select Genre and tweak settings",
                               "3. Click Generate to create:",
                               "   - Original (your input)",
                               "   - Chords or Melody (complement)",
                               "   - Bass line",
                               "   - Motif / Riff",
                               "   - Drums",
                               "",
                               "Structure:",
                               "   - Loop: single repeating pattern",
                               "   - Song: 5-phase arrangement (Intro, Build, Drop, Break, Drop)",
                               "",
                               "Tracks auto-assign to Melvanta Receivers for multi-track playback." }
        .joinIntoString ("\n");
}

// Creates each selector before wiring and showing it. The callbacks that capture this belong to
// child controls owned by the panel, so they do not outlive it.
ArrangerPanel::ArrangerPanel (MelvantaAudioProcessor& p)
    : processor (p)
{
    const auto addLabel = [this] (juce::Label& label, const juce::String& text) {
        label.setText (text, juce::dontSendNotification);
        label.setFont (juce::Font (13.0f));
        label.setColour (juce::Label::textColourId, juce::Colour (0xffe0e0e0));
        label.setJustificationType (juce::Justification::centredRight);
        addAndMakeVisible (label);
    };

    addLabel (inputTypeLabel, inputTypeRow.label);
    inputTypeSelector = makeRowSelector (inputTypeRow);
    inputTypeSelector->onChange = [this] (int index, juce::String) {
        // Any click, also on the chip already selected, makes the type the user's.
        inputTypeChosenByUser = true;
        // Index 0 is Chords and 1 is Melody, in the order of inputTypeRow.
        melodyInput = index != 0;
        storeChoice ("inputType", index);
    };
    addAndMakeVisible (*inputTypeSelector);

    autoDetectedLabel.setText ("auto-detected", juce::dontSendNotification);
    autoDetectedLabel.setFont (juce::Font (10.0f));
    autoDetectedLabel.setColour (juce::Label::textColourId, juce::Colour (0xff5a5a5a));
    autoDetectedLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (autoDetectedLabel);

    addLabel (genreLabel, genreRow.label);
    genreSelector = makeRowSelector (genreRow);
    genreSelector->onChange = [] (int index, juce::String) { storeChoice ("genre", index); };
    addAndMakeVisible (*genreSelector);

    addLabel (structureLabel, structureRow.label);
    structureSelector = makeRowSelector (structureRow);
    // Structure has a handler of its own because the choice also changes the text of the Generate
    // button.
    structureSelector->onChange = [this] (int index, juce::String) { onStructureChanged (index); };
    addAndMakeVisible (*structureSelector);

    addLabel (energyLabel, energyRow.label);
    energySelector = makeRowSelector (energyRow);
    energySelector->onChange = [] (int index, juce::String) { storeChoice ("energy", index); };
    addAndMakeVisible (*energySelector);

    addLabel (chordPatternLabel, chordRow.label);
    chordPatternSelector = makeRowSelector (chordRow);
    chordPatternSelector->onChange = [] (int index, juce::String) { storeChoice ("chordPattern", index); };
    addAndMakeVisible (*chordPatternSelector);

    addLabel (bassPatternLabel, bassRow.label);
    bassPatternSelector = makeRowSelector (bassRow);
    bassPatternSelector->onChange = [] (int index, juce::String) { storeChoice ("bassPattern", index); };
    addAndMakeVisible (*bassPatternSelector);

    statusLabel.setText ("Record MIDI, select genre, click Generate", juce::dontSendNotification);
    statusLabel.setFont (juce::Font (13.0f));
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (0xff5a5a5a));
    statusLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (statusLabel);

    helpButton.setTooltip ("Show Band mode help");
    helpButton.onClick = [this] { showHelp(); };
    addAndMakeVisible (helpButton);

    generateButton = std::make_unique<PrimaryButton> ("Generate Band (5 tracks)");
    generateButton->onClick = [this] { generate(); };
    addAndMakeVisible (*generateButton);
    // The row receives raw pointers, so this has to come after generateButton is created; both
    // components stay owned by the panel.
    actionRow.setComponents ({ &statusLabel, generateButton.get() });

    // Must come last: restoring dereferences the selectors and may change the button text.
    loadSettings();
}

ArrangerPanel::~ArrangerPanel()
{
    // A regeneration job reaches the processor; the processor outlives this tab, so waiting
    // here keeps it there for every job (a job's update to this tab is dropped).
    std::unique_lock<std::mutex> lock (jobs->mutex);
    // Waiting releases the mutex, which lets a finishing job lock it and lower the count. The
    // predicate handles spurious wake-ups and returns at once when no job is running. This blocks
    // the calling thread until the last job has ended.
    jobs->allEnded.wait (lock, [this] { return jobs->running == 0; });
}

// Moves the highlight without running onChange. With a notification, restoring or detecting the
// input type would count as a user's click and end the automatic detection.
void ArrangerPanel::selectQuietly (ChipSelector& selector, int index)
{
    selector.setSelectedIndex (index, juce::dontSendNotification);
}

void ArrangerPanel::loadSettings()
{
    auto& settings = SettingsManager::getInstance();

    // A stored type holds only until the next detection: restoring it is not the user's choice.
    const auto inputType = settings.getAlgorithmInt (settingsGroup, "inputType", -1);
    // The fallback -1 means nothing is stored; then, as for any other value, the row keeps its
    // initial chip and melodyInput stays false.
    if (inputType == 0 || inputType == 1)
    {
        melodyInput = inputType != 0;
        selectQuietly (*inputTypeSelector, inputType);
    }

    // The shown value is written back into the store; the file follows with the next save.
    const auto restore = [this, &settings] (ChipSelector& selector, const char* key, int fallback) {
        const auto value = settings.getAlgorithmInt (settingsGroup, key, fallback);
        // An index outside the row, such as 7 with four bass chips, leaves both the initial chip
        // and the store as they are. It is still returned, so a caller that uses the result must
        // check it.
        if (juce::isPositiveAndBelow (value, selector.getNumChips()))
        {
            selectQuietly (selector, value);
            writeSetting (key, value);
        }
        return value;
    };

    // The fallbacks repeat the initialIndex of each row, for example 1 (Mid) for energy. Change
    // both together, or a first start shows something other than the row's default.
    restore (*genreSelector, "genre", 0);
    const auto structure = restore (*structureSelector, "structure", 0);
    // The selector must already be restored here, since setGenerateText() reads the index back
    // from it.
    if (structure == 0 || structure == 1)
        setGenerateText();
    restore (*energySelector, "energy", 1);
    restore (*chordPatternSelector, "chordPattern", 0);
    restore (*bassPatternSelector, "bassPattern", 0);
}

void ArrangerPanel::setGenerateText()
{
    generateButton->setText (structureSelector->getSelectedIndex() == 1 ? "Generate Song (5 tracks)"
                                                                        : "Generate Band (5 tracks)");
    generateButton->repaint();
}

void ArrangerPanel::onStructureChanged (int index)
{
    // Takes the text from the index passed in, so it does not depend on what the selector reports
    // during its own callback.
    generateButton->setText (index == 1 ? "Generate Song (5 tracks)" : "Generate Band (5 tracks)");
    generateButton->repaint();
    storeChoice ("structure", index);
}

void ArrangerPanel::autoDetectInputType()
{
    // A click on an input-type chip wins for the life of the tab, and without a roll there is
    // nothing to detect from.
    if (inputTypeChosenByUser || inputRoll == nullptr)
        return;

    // An empty chord lane means Melody. A roll that holds no notes at all also ends up here if it
    // has no chord segments.
    melodyInput = inputRoll->getChordSegments().empty();
    selectQuietly (*inputTypeSelector, melodyInput ? 1 : 0);
    autoDetectedLabel.setText ("auto-detected", juce::dontSendNotification);
}

void ArrangerPanel::showHelp()
{
    helpOverlay.showFor (*this, helpButton, helpText());
}

// Cuts rows off the top of the area in visual order, so the order of the take() calls is the
// layout. The heights and gaps add up to 354 px, plus 8 px of margin above and below: 370, which
// fits the minimumHeight of 380.
void ArrangerPanel::resized()
{
    auto area = getLocalBounds().reduced (16, 8);
    const auto w = area.getWidth();

    // Once the area is used up, the remaining rows get zero height instead of running past the
    // margin.
    const auto take = [&area] (int height) { return area.removeFromTop (juce::jmin (height, area.getHeight())); };
    // The 16 is the left margin. With 500 px available, the genre group is 76 + 298 = 374 wide and
    // starts at 16 + 126 / 2 = 79.
    const auto centredX = [] (int available, int groupWidth) { return 16 + (available - groupWidth) / 2; };

    // Places a label and its chips from x. The input-type row is recognised by address, so callers
    // must pass the row constant itself, not a copy.
    const auto placeRow = [&] (juce::Label& label, ChipSelector& selector, const ChipRow& row, juce::Rectangle<int> bounds,
                               int x) {
        label.setBounds (x, bounds.getY(), 72, bounds.getHeight());
        // The input-type row keeps two pixels more than its chips, which the hint after it follows.
        const auto width = &row == &inputTypeRow ? 164 : selectorWidth (row);
        // 76 is the 72-px label plus a gap of 4; the group widths passed to centredX() include the
        // same 76.
        selector.setBounds (x + 76, bounds.getY(), width, bounds.getHeight());
    };

    // Top row: the help button at its right end, the input-type group centred in what is left.
    auto top = take (36);
    helpButton.setBounds (top.removeFromRight (24));
    // 24 px went to the help button. The group's 314 is 76 for the label and gap, 164 for the
    // chips, 4 of gap and 70 for the hint.
    const auto topX = centredX (w - 24, 314);
    placeRow (inputTypeLabel, *inputTypeSelector, inputTypeRow, top, topX);
    // 244 is 76 + 164 + 4, just after the chips; it has to follow any change of those widths.
    autoDetectedLabel.setBounds (topX + 244, top.getY(), 70, top.getHeight());

    take (8);
    const auto genre = take (36);
    placeRow (genreLabel, *genreSelector, genreRow, genre, centredX (w, 76 + selectorWidth (genreRow)));

    take (8);
    // Noted before the 1-px strip is taken, so paint() draws the line inside that strip. With
    // enough height this is y = 96.
    firstSeparatorY = area.getY();
    take (1);
    take (8);

    const auto structure = take (36);
    placeRow (structureLabel, *structureSelector, structureRow, structure, centredX (w, 76 + selectorWidth (structureRow)));
    take (8);
    const auto energy = take (36);
    placeRow (energyLabel, *energySelector, energyRow, energy, centredX (w, 76 + selectorWidth (energyRow)));
    take (8);
    // Chords and bass share one x so that their chips line up. Both rows are 4 * 60 + 3 * 2 = 246
    // px wide, so the bass row is centred too; different chip counts or widths would break that.
    const auto chordsX = centredX (w, 76 + selectorWidth (chordRow));
    const auto chords = take (36);
    placeRow (chordPatternLabel, *chordPatternSelector, chordRow, chords, chordsX);
    take (8);
    const auto bass = take (36);
    placeRow (bassPatternLabel, *bassPatternSelector, bassRow, bass, chordsX);

    take (8);
    secondSeparatorY = area.getY();
    take (1);
    take (8);

    const auto status = take (24);
    statusLabel.setBounds (16, status.getY(), w, status.getHeight());
    take (8);
    // At most 240 px wide; on a narrower panel the button fills the width between the margins.
    const auto buttonWidth = juce::jmax (0, juce::jmin (240, w));
    const auto button = take (40);
    generateButton->setBounds (16 + (w - buttonWidth) / 2, button.getY(), buttonWidth, button.getHeight());
    // Comes after the label and the button have their new bounds.
    actionRow.rowLaidOut();
}

void ArrangerPanel::paint (juce::Graphics& g)
{
    // The same colour is given to actionRow in the header; change them together.
    g.fillAll (juce::Colour (0xff242424));
    g.setColour (juce::Colour (0xff3a3a3a));
    // Both positions are 0 until the first layout, and the test keeps a line from being drawn at
    // the top edge then.
    for (const auto y : { firstSeparatorY, secondSeparatorY })
        if (y > 0)
            g.fillRect (16, y, getWidth() - 32, 1);
}
