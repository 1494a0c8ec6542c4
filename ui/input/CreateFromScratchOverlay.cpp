/*
 * Runs a sliding panel that makes new melodies or chord progressions from a few choices. The
 * constructor builds the controls of both tabs, restores their stored values and then shows the
 * controls of the selected tab; later changes are saved at once. show() supplies the tempo and
 * sample rate, and a timer moves currentHeight towards targetHeight while asking the parent to lay
 * out again. resized() derives the full height from the wrapped rows and feeds it back as the
 * target. generate() reads the current tab's controls, turns the clips into named results and
 * passes them to onResults.
 */
#include "ui/input/CreateFromScratchOverlay.h"

#include "algorithms/ChordMarkovProgressionBuilder.h"
#include "algorithms/CreateFromScratchChordGenerator.h"
#include "algorithms/CreateFromScratchMelodyGenerator.h"
#include "core/PluginLogger.h"
#include "core/SettingsManager.h"
#include "theory/MusicUtilities.h"

#include <cmath>

namespace
{
    // The position in this list is both the key index given to the generators and the stored
    // setting, so the order must stay.
    const juce::StringArray keyNames { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // The texts are read back as numbers when generating, so they must stay plain digits.
    const juce::StringArray countOptions { "1", "2", "3", "4", "5", "6", "7", "8" };
    // The stored rhythm is the position plus 1, so inserting or reordering names would change what
    // a saved setting selects. The name itself goes to the chord generator.
    const juce::StringArray rhythmNames { "Sustained 1 bar", "Sustained 0.50 bar", "Block Chords", "Offbeat Stabs",
                                          "House Stab", "Trance Gate", "Trap Halftime", "Trap Triplet", "Trap Sparse",
                                          "Mixed" };

    constexpr const char* melodyGroup = "scratch_melody";
    constexpr const char* chordGroup = "scratch_chord";
    constexpr int labelWidth = 60;
    constexpr int rowGap = 2;
    constexpr int chipSpacing = 2;
    // Must follow resized(): 16 for the margins, 22 + 4 for the title, 24 + 2 for the tabs and 32
    // + 2 for the bottom row make 102.
    constexpr int fixedRowsHeight = 102;   // title, tabs, bottom row, gaps and margins
    constexpr juce::uint32 countAccent = 0xff3d85c6;

    void store (const char* group, const char* key, int value)
    {
        auto& settings = SettingsManager::getInstance();
        settings.setAlgorithmInt (group, key, value);
        settings.save();
    }

    // Twelve chips of 30 need 12 * 30 + 11 * 2 = 382. The result is compared with the free width
    // to decide on wrapping.
    int rowWidth (int chips, int chipWidth)
    {
        return chips * chipWidth + (chips - 1) * chipSpacing;
    }

    /** The height of a selector's chips as its columns and chip height lay them out. */
    int chipRowsHeight (const ChipSelector& selector)
    {
        // The division rounds up, so 7 chips in 3 columns take 3 rows. With no chip height set,
        // wrapped chips are as high as they are wide and a single row is 22 high: 12 chips of 30
        // in 6 columns give 2 * 32 - 2 = 62.
        const auto n = selector.getNumChips();
        const auto rows = selector.columns > 0 ? (n + selector.columns - 1) / selector.columns : 1;
        const auto chipHeight = selector.chipHeight > 0 ? selector.chipHeight
                                                        : (selector.columns > 0 ? selector.getChipWidth() : 22);
        return rows * (chipHeight + rowGap) - rowGap;
    }

    juce::String keyName (int keyIndex)
    {
        // The second modulo brings negative indices into range: -1 becomes 11, "B", and 12 becomes
        // 0, "C".
        return keyNames[((keyIndex % 12) + 12) % 12];
    }
}

CreateFromScratchOverlay::CreateFromScratchOverlay()
{
    random.setSeedRandomly();

    setVisible (false);
    setOpaque (false);
    setInterceptsMouseClicks (true, true);
    // Without keyboard focus keyPressed() would not receive Escape.
    setWantsKeyboardFocus (true);

    titleLabel.setText ("Create from Scratch", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (12.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (0xffe8e8e8));
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (titleLabel);

    closeButton.setTooltip ("Close (Esc)");
    closeButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff2a2a2a));
    closeButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffe8e8e8));
    closeButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffe0e0e0));
    closeButton.onClick = [this] { close(); };
    addAndMakeVisible (closeButton);

    // The content is a member, so the viewport must not delete it. It scrolls vertically only, as
    // rows wrap to the available width.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);

    buildChordControls();
    buildMelodyControls();

    generateButton = std::make_unique<PrimaryButton> (juce::String (juce::CharPointer_UTF8 ("\xe2\x9c\xa6")) + " Generate");
    generateButton->setTooltip ("First generation lands in the canvas below. All generations are also added as rows in "
                                "the Receiver panel on the right.");
    generateButton->onClick = [this] { generate(); };
    addAndMakeVisible (*generateButton);

    // The controls must exist before their values are restored, and the stored tab must be known
    // before the visibility is set. The last call also uses the generate button, so that has to be
    // created first.
    restoreSettings();
    updateTabVisibility();
}

CreateFromScratchOverlay::~CreateFromScratchOverlay()
{
    stopTimer();
    // A component must not keep pointing to a look-and-feel object that is being destroyed, so the
    // combo box lets go of it first.
    rhythmCombo.setLookAndFeel (nullptr);
}

//==============================================================================
void CreateFromScratchOverlay::styleOptionLabel (juce::Label& label, const juce::String& text,
                                                 juce::Justification justification)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (11.0f));
    label.setColour (juce::Label::textColourId, juce::Colour (0xffe0e0e0));
    label.setJustificationType (justification);
    // Option labels belong to the scrolled content, not to the overlay itself.
    content.addAndMakeVisible (label);
}

// Makes a selector that saves its chosen index, not its text, under the given group and key. The
// callback keeps the two bare pointers, so pass string literals or constants that outlive the
// selector.
std::unique_ptr<ChipSelector> CreateFromScratchOverlay::makeStoredChips (const char* group, const char* key,
                                                                         const juce::StringArray& options,
                                                                         int initialIndex, int chipWidth)
{
    auto chips = makeChipSelector (options, initialIndex, chipWidth);
    chips->onChange = [group, key] (int index, juce::String) { store (group, key, index); };
    return chips;
}

// Creates the chord controls without placing them; layoutContent() and resized() do that. The
// initial indices here are repeated as fallbacks in restoreSettings() and should be changed in
// both places.
void CreateFromScratchOverlay::buildChordControls()
{
    const auto left = juce::Justification::centredLeft;
    styleOptionLabel (chordKeyLabel, "Key", left);
    styleOptionLabel (chordModeLabel, "Mode", left);
    styleOptionLabel (genreLabel, "Genre", left);
    styleOptionLabel (moodLabel, "Mood", left);
    styleOptionLabel (chordBarsLabel, "Bars", left);
    styleOptionLabel (rhythmLabel, "Rhythm", left);

    chordKeyChips = makeStoredChips (chordGroup, "key", keyNames, 0, 30);
    chordModeChips = makeStoredChips (chordGroup, "mode", { "Major", "Minor", "Dorian", "Mixolydian", "Phrygian", "Lydian" },
                                      1, 55);
    genreChips = makeStoredChips (chordGroup, "genre", { "House", "Techno", "HipHop", "Trap", "RnB" }, 0, 55);
    moodChips = makeStoredChips (chordGroup, "mood", { "None", "Dark", "Driving", "Uplifting", "Dreamy", "Aggro" }, 0, 55);
    chordBarsChips = makeStoredChips (chordGroup, "bars", { "2", "4", "8" }, 1, 32);

    for (auto* chips : { chordKeyChips.get(), chordModeChips.get(), genreChips.get(), moodChips.get(), chordBarsChips.get() })
        content.addAndMakeVisible (*chips);

    rhythmCombo.setLookAndFeel (&smallComboLookAndFeel);
    // Ids start at 1 because a combo box uses 0 for no selection.
    for (int i = 0; i < rhythmNames.size(); ++i)
        rhythmCombo.addItem (rhythmNames[i], i + 1);
    // The notification is delivered later through the message loop. By then restoreSettings() has
    // selected the stored rhythm, so the handler set below writes that one back and not this first
    // entry.
    rhythmCombo.setSelectedId (1, juce::sendNotificationAsync);
    content.addAndMakeVisible (rhythmCombo);
    rhythmCombo.onChange = [this] { store (chordGroup, "rhythm", rhythmCombo.getSelectedId()); };

    varySwitch = std::make_unique<ToggleSwitch>();
    varySwitch->setTooltip ("Adds per-bar rhythm variation and subtle timing/velocity humanization");
    varySwitch->onToggle = [] (bool on) { store (chordGroup, "vary", on ? 1 : 0); };
    content.addAndMakeVisible (*varySwitch);
    styleOptionLabel (varyLabel, "Vary", juce::Justification::centredRight);

    chordCountChips = makeStoredChips (chordGroup, "count", countOptions, 0, 24);
    chordCountChips->setAccentColour (juce::Colour (countAccent));
    // The count chips are children of the overlay, not of the content, so they stay in place
    // beside the generate button while the options scroll.
    addAndMakeVisible (*chordCountChips);
}

void CreateFromScratchOverlay::buildMelodyControls()
{
    const auto left = juce::Justification::centredLeft;
    styleOptionLabel (melodyKeyLabel, "Key", left);
    styleOptionLabel (melodyModeLabel, "Mode", left);
    styleOptionLabel (noteLengthLabel, "Length", left);
    styleOptionLabel (phraseLabel, "Phrase", left);
    styleOptionLabel (melodyBarsLabel, "Bars", left);

    melodyKeyChips = makeStoredChips (melodyGroup, "key", keyNames, 0, 30);
    melodyModeChips = makeStoredChips (melodyGroup, "mode", { "Major", "Minor" }, 1, 65);
    noteLengthChips = makeStoredChips (melodyGroup, "noteLength", { "Short", "Medium", "Long", "Mixed" }, 3, 65);
    phraseChips = makeStoredChips (melodyGroup, "phrasing", { "None/Legato", "Tight", "Natural", "Loose" }, 0, 65);
    melodyBarsChips = makeStoredChips (melodyGroup, "bars", { "1", "2", "4" }, 1, 32);

    for (auto* chips : { melodyKeyChips.get(), melodyModeChips.get(), noteLengthChips.get(), phraseChips.get(),
                         melodyBarsChips.get() })
        content.addAndMakeVisible (*chips);

    // Kept apart from the chord count, under its own group, so each tab remembers its own number
    // of variations.
    melodyCountChips = makeStoredChips (melodyGroup, "count", countOptions, 0, 24);
    melodyCountChips->setAccentColour (juce::Colour (countAccent));
    addAndMakeVisible (*melodyCountChips);
}

void CreateFromScratchOverlay::restoreSettings()
{
    auto& settings = SettingsManager::getInstance();

    struct Stored
    {
        ChipSelector* chips;
        const char* group;
        const char* key;
        int fallback;
    };
    // The keys must equal those given to makeStoredChips(), or a choice would be saved under one
    // name and looked up under another.
    const Stored stored[] = {
        { melodyKeyChips.get(), melodyGroup, "key", 0 },
        { melodyModeChips.get(), melodyGroup, "mode", 1 },
        { noteLengthChips.get(), melodyGroup, "noteLength", 3 },
        { phraseChips.get(), melodyGroup, "phrasing", 0 },
        { melodyBarsChips.get(), melodyGroup, "bars", 1 },
        { melodyCountChips.get(), melodyGroup, "count", 0 },
        { chordKeyChips.get(), chordGroup, "key", 0 },
        { chordModeChips.get(), chordGroup, "mode", 1 },
        { genreChips.get(), chordGroup, "genre", 0 },
        { moodChips.get(), chordGroup, "mood", 0 },
        { chordBarsChips.get(), chordGroup, "bars", 1 },
        { chordCountChips.get(), chordGroup, "count", 0 },
    };

    // An index outside a selector's range is ignored and leaves its initial chip.
    for (const auto& s : stored)
        s.chips->setSelectedIndex (settings.getAlgorithmInt (s.group, s.key, s.fallback));

    // Unlike the chips, the rhythm is stored as a combo box id, so its fallback is 1 and not 0.
    rhythmCombo.setSelectedId (settings.getAlgorithmInt (chordGroup, "rhythm", 1), juce::sendNotificationAsync);
    varySwitch->setState (settings.getAlgorithmInt (chordGroup, "vary", 0) != 0);
    // Any stored value other than 1 opens the melody tab, so selectedTab is 0 or 1 from here on.
    selectedTab = settings.getAlgorithmInt ("scratch", "tab", 0) == 1 ? 1 : 0;
}

//==============================================================================
void CreateFromScratchOverlay::updateTabVisibility()
{
    // Both lists together must name each control that belongs to one tab. A control left out would
    // stay visible on the other tab, where layoutContent() does not place it.
    const auto chords = selectedTab == 1;

    for (auto* c : std::initializer_list<juce::Component*> { chordKeyChips.get(), chordModeChips.get(),
                                                             genreChips.get(), moodChips.get(),
                                                             chordBarsChips.get(), &rhythmCombo,
                                                             varySwitch.get(), &varyLabel,
                                                             chordCountChips.get(), &chordKeyLabel,
                                                             &chordModeLabel, &genreLabel,
                                                             &moodLabel, &chordBarsLabel,
                                                             &rhythmLabel })
        c->setVisible (chords);

    for (auto* c : std::initializer_list<juce::Component*> { melodyKeyChips.get(), melodyModeChips.get(),
                                                             noteLengthChips.get(), phraseChips.get(),
                                                             melodyBarsChips.get(), melodyCountChips.get(),
                                                             &melodyKeyLabel, &melodyModeLabel,
                                                             &noteLengthLabel, &phraseLabel,
                                                             &melodyBarsLabel })
        c->setVisible (! chords);

    generateButton->setEnabled (true);
    // Called directly because the overlay's own bounds may not have changed, while the rows, the
    // count chips and the full height depend on the tab.
    resized();
    repaint();
}

void CreateFromScratchOverlay::selectTab (int tab)
{
    selectedTab = tab;
    store ("scratch", "tab", tab);
    updateTabVisibility();
}

//==============================================================================
void CreateFromScratchOverlay::show (double newTempo, double newSampleRate)
{
    // Zero or negative values from the caller are replaced, so the generators and
    // lengthSecondsFor() work with a positive tempo and sample rate.
    tempo = newTempo > 0.0 ? newTempo : 120.0;
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    setVisible (true);

    // The next layout raises the target to the full height.
    targetHeight = juce::jmax (1, currentHeight);
    startAnimation();
    toFront (true);
    grabKeyboardFocus();
}

// With onClose set this only passes the request on, and the panel stays open until startClosing()
// is called. Without it the panel closes itself.
void CreateFromScratchOverlay::close()
{
    if (onClose)
    {
        onClose();
        return;
    }

    startClosing();
}

void CreateFromScratchOverlay::startClosing()
{
    // Zero marks the panel as closing. resized() raises only a target above 0, so the layouts
    // during the animation do not open it again.
    targetHeight = 0;
    startAnimation();
}

void CreateFromScratchOverlay::startAnimation()
{
    // A running timer is left alone: it reads the new target on its next tick, so the direction
    // can change halfway.
    if (! isTimerRunning())
        startTimer (16);
}

// Covers 28 percent of the remaining distance on each tick, which makes the movement slow down
// towards its end. From 0 to 300 the first steps are 84 and then 60.
void CreateFromScratchOverlay::timerCallback()
{
    const auto d = targetHeight - currentHeight;

    // At a distance of 2 the step is 0.56, rounded to 1, so the movement cannot stall before this
    // test ends it. A distance of 1 would round to a step of 0, hence the jump to the target.
    if (std::abs (d) < 2)
    {
        currentHeight = targetHeight;
        stopTimer();
        // Hidden before the parent lays out below, so that layout already sees the closed state.
        if (currentHeight == 0)
            setVisible (false);
    }
    else
    {
        currentHeight += (int) std::lround ((double) d * 0.28);
    }

    // The overlay does not set its own size; the parent is asked to lay out again after each step.
    if (auto* parent = getParentComponent())
        parent->resized();
}

//==============================================================================
bool CreateFromScratchOverlay::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Escape together with Shift, Ctrl or Alt is not taken, and returning false lets other
    // components handle such keys.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        close();
        return true;
    }

    return false;
}

void CreateFromScratchOverlay::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // Gives 0 for the melody tab, 1 for the chords tab and -1 for neither, the same numbers as
    // selectedTab. Repainting only on a change avoids redrawing the panel with each mouse move.
    const auto hovered = melodyTabArea.contains (p) ? 0 : (chordsTabArea.contains (p) ? 1 : -1);

    if (hovered != hoveredTab)
    {
        hoveredTab = hovered;
        repaint();
    }
}

void CreateFromScratchOverlay::mouseExit (const juce::MouseEvent&)
{
    if (hoveredTab != -1)
    {
        hoveredTab = -1;
        repaint();
    }
}

void CreateFromScratchOverlay::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();

    if (melodyTabArea.contains (p))
        selectTab (0);
    else if (chordsTabArea.contains (p))
        selectTab (1);
}

void CreateFromScratchOverlay::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xff1e1e1e));
    g.fillRoundedRectangle (bounds, 6.0f);
    g.setColour (juce::Colour (0xff535353));
    // The outline is 1 pixel wide and centred on its path, so the half-pixel inset keeps it inside
    // the bounds.
    g.drawRoundedRectangle (bounds.reduced (0.5f), 6.0f, 1.0f);

    // The order must match the tab numbers, since the loop index is compared with selectedTab and
    // hoveredTab.
    const std::pair<juce::Rectangle<int>, const char*> tabAreas[] = { { melodyTabArea, "Melody" }, { chordsTabArea, "Chords" } };

    for (int i = 0; i < 2; ++i)
    {
        const auto selected = selectedTab == i;
        const auto colour = selected ? 0xffff8c00 : (hoveredTab == i ? 0xff3a3a3a : 0xff2a2a2a);
        g.setColour (juce::Colour ((juce::uint32) colour));
        g.fillRoundedRectangle (tabAreas[i].first.toFloat(), 4.0f);
        g.setColour (selected ? juce::Colours::white : juce::Colour (0xffe0e0e0));
        g.setFont (juce::Font (12.0f));
        g.drawText (tabAreas[i].second, tabAreas[i].first, juce::Justification::centred, true);
    }
}

//==============================================================================
void CreateFromScratchOverlay::resized()
{
    // Leaves 12 at the left and right and 8 at the top and bottom. The clamps matter because the
    // panel passes through very small heights while it slides.
    const auto w = juce::jmax (0, getWidth() - 24);
    const auto h = juce::jmax (0, getHeight() - 16);
    auto inner = juce::Rectangle<int> (12, 8, w, h);

    const auto closeWidth = juce::jmin (w, 22);
    auto titleRow = inner.removeFromTop (22);
    titleLabel.setBounds (12, titleRow.getY(), w - closeWidth, titleRow.getHeight());
    closeButton.setBounds (12 + w - closeWidth, 9, closeWidth, juce::jmin (20, titleRow.getHeight()));
    inner.removeFromTop (4);

    auto tabRow = inner.removeFromTop (24);
    // At a width of 400, w is 376 and each tab gets 186 with a gap of 4. The two areas are kept
    // because painting and the mouse handlers use them.
    const auto melodyWidth = juce::jmax (0, juce::jmin (w, w / 2 - 2));
    melodyTabArea = tabRow.removeFromLeft (melodyWidth);
    tabRow.removeFromLeft (4);
    chordsTabArea = tabRow;
    inner.removeFromTop (2);

    auto bottom = inner.removeFromBottom (32);
    auto* countChips = selectedTab == 1 ? chordCountChips.get() : melodyCountChips.get();
    // Four chips of 24 with three gaps of 2 make 102, and two rows of 15 with one gap fill the 32
    // of the bottom row. The generate button takes what remains after a gap of 8.
    const auto countWidth = juce::jmin (w, 102);
    countChips->columns = 4;
    countChips->chipHeight = 15;
    countChips->setBounds (bottom.removeFromLeft (countWidth));
    bottom.removeFromLeft (juce::jmin (w - countWidth, 8));
    generateButton->setBounds (bottom);

    inner.removeFromBottom (2);
    viewport.setBounds (inner);

    // The height of 800 is provisional: layoutContent() needs just the width and works out
    // contentHeight. The second call then sets the real height, at least that of the viewport.
    content.setSize (viewport.getMaximumVisibleWidth(), 800);
    layoutContent();
    content.setSize (content.getWidth(), juce::jmax (contentHeight, viewport.getHeight()));

    // If each selector fits in one row of 22, both tabs need 120 of content, which gives 222. The
    // target moves only while the panel is open or opening, not while it closes.
    fullHeight = juce::jmax (contentHeight + fixedRowsHeight, 200);
    if (isVisible() && targetHeight > 0)
        targetHeight = fullHeight;
}

// Places the rows of the selected tab from top to bottom and leaves their total in contentHeight
// for resized(). The wrapping has to be decided first, since the row heights depend on it.
void CreateFromScratchOverlay::layoutContent()
{
    const auto width = content.getWidth();
    const auto chipSpace = width - labelWidth;

    // Rows that do not fit wrap into a grid.
    for (auto* keys : { chordKeyChips.get(), melodyKeyChips.get() })
    {
        // At a content width of 420 the chips have 360, less than the 382 needed, so the keys wrap
        // into two rows of six. The six-chip selectors below need 340 and stay in one row.
        keys->columns = chipSpace < rowWidth (12, 30) ? 6 : 0;
        keys->chipHeight = 0;
    }
    for (auto* six : { chordModeChips.get(), moodChips.get() })
    {
        const auto wrap = chipSpace < rowWidth (6, 55);
        six->columns = wrap ? 3 : 0;
        // A wrapped selector gets a fixed height of 24, so two rows take 50; otherwise the chips
        // would be as high as they are wide.
        six->chipHeight = wrap ? 24 : 0;
    }
    const auto wrapPhrase = chipSpace < rowWidth (4, 65);
    phraseChips->columns = wrapPhrase ? 2 : 0;
    phraseChips->chipHeight = wrapPhrase ? 24 : 0;

    int y = 0;
    auto row = [&] (juce::Label& label, ChipSelector& chips) {
        const auto height = chipRowsHeight (chips);
        const auto labelW = juce::jmin (labelWidth, width);
        label.setBounds (0, y, labelW, height);
        chips.setBounds (labelW, y, juce::jmax (0, width - labelW), height);
        y += height + rowGap;
    };

    if (selectedTab == 1)
    {
        row (chordKeyLabel, *chordKeyChips);
        row (chordModeLabel, *chordModeChips);
        row (genreLabel, *genreChips);
        row (moodLabel, *moodChips);

        // Bars, rhythm and the vary switch share one row. Fixed parts are cut from the left and
        // then from the right, and the combo box gets the rest: 140 at a width of 420. The 100 for
        // the bars is three chips of 32 with two gaps of 2.
        auto last = juce::Rectangle<int> (0, y, width, 22);
        chordBarsLabel.setBounds (last.removeFromLeft (labelWidth));
        chordBarsChips->setBounds (last.removeFromLeft (juce::jmin (100, last.getWidth())));
        last.removeFromLeft (8);
        rhythmLabel.setBounds (last.removeFromLeft (48));
        varySwitch->setBounds (last.removeFromRight (36).withSizeKeepingCentre (36, 18));
        varyLabel.setBounds (last.removeFromRight (28));
        rhythmCombo.setBounds (last);
        contentHeight = y + 22 + 2;
    }
    else
    {
        row (melodyKeyLabel, *melodyKeyChips);
        row (melodyModeLabel, *melodyModeChips);
        row (noteLengthLabel, *noteLengthChips);
        row (phraseLabel, *phraseChips);
        row (melodyBarsLabel, *melodyBarsChips);
        contentHeight = y;
    }
}

//==============================================================================
juce::String CreateFromScratchOverlay::complexityFor (int genreIndex, int moodIndex)
{
    // The genre picks first and the mood has the last word: genre 4 gives "9ths", but a mood whose
    // override is 0 turns that into "triads". An override other than 0 or 2 keeps the genre's
    // choice.
    juce::String complexity = "7ths";
    if (genreIndex == 3)
        complexity = "triads";
    else if (genreIndex == 4)
        complexity = "9ths";

    const auto preference = moodWeightsFor (moodIndex).complexityOverride;
    if (preference == 0)
        complexity = "triads";
    else if (preference == 2)
        complexity = "9ths";

    return complexity;
}

double CreateFromScratchOverlay::lengthSecondsFor (int bars) const
{
    // Counts four beats to the bar: 4 bars at tempo 120 last 8 seconds.
    return tempo > 0.0 ? bars * 4.0 * 60.0 / tempo : 0.0;
}

void CreateFromScratchOverlay::generate()
{
    // Without a receiver the clips would be lost, so nothing is generated. The receiver has to
    // accept an empty list, because clips without events are dropped.
    if (! onResults)
        return;

    const auto results = selectedTab == 1 ? generateChords() : generateMelodies();
    onResults (results);
}

std::vector<CreateFromScratchOverlay::Result> CreateFromScratchOverlay::generateChords()
{
    const auto keyIndex = chordKeyChips->getSelectedIndex();
    const auto modeText = chordModeChips->getSelectedText();
    const auto genreText = genreChips->getSelectedText();
    const auto moodText = moodChips->getSelectedText();
    // Bars and count come from the chip's text, not its index: the second bars chip has index 1
    // but means 4 bars.
    const auto bars = chordBarsChips->getSelectedText().getIntValue();
    const auto count = chordCountChips->getSelectedText().getIntValue();
    const auto rhythm = rhythmCombo.getText();
    const auto vary = varySwitch->getState();

    const auto mode = parseMode (modeText);
    const auto genre = genreIndexFromName (genreText);
    const auto mood = parseMood (moodText);
    const auto complexity = complexityFor (genre, mood);
    const auto lengthSeconds = lengthSecondsFor (bars);
    const auto key = keyName (keyIndex);

    PluginLogger::getInstance().info ("CreateFromScratch: " + key + " " + modeText + " " + genreText + " "
                                      + juce::String (bars) + " bars, mood=" + moodText + " rhythm=" + rhythm
                                      + " count=" + juce::String (count));

    std::vector<juce::MidiBuffer> clips;
    // A single clip is requested directly, and the variations function is used from 2 up. Both
    // draw from the same random member, so repeated runs continue its sequence.
    if (count <= 1)
    {
        juce::MidiBuffer clip;
        generateChordProgressionClip (clip, keyIndex, mode, genre, mood, bars, rhythm, complexity, tempo, sampleRate,
                                      random, genreText, vary);
        clips.push_back (std::move (clip));
    }
    else
    {
        clips = generateChordProgressionVariations (keyIndex, mode, genre, mood, bars, rhythm, complexity, tempo,
                                                    sampleRate, count, random, genreText, vary);
    }

    // Key C, Minor, House and 4 bars give "CMin House 4bars".
    const auto baseName = key + modeText.substring (0, 3) + " " + genreText + " " + juce::String (bars) + "bars";
    std::vector<Result> results;

    for (auto& clip : clips)
    {
        // An empty clip would become an input without notes.
        if (clip.getNumEvents() == 0)
            continue;

        // The var below takes shared ownership of the object, so it needs no delete. Each result
        // gets its own object, and changing one does not affect another.
        auto* parameters = new juce::DynamicObject();
        parameters->setProperty ("keyIndex", keyIndex);
        parameters->setProperty ("mode", modeText);
        parameters->setProperty ("genre", genreText);
        parameters->setProperty ("mood", moodText);
        parameters->setProperty ("numBars", bars);
        parameters->setProperty ("rhythm", rhythm);
        parameters->setProperty ("complexity", complexity);

        Result result;
        result.midi = std::move (clip);
        result.tempo = tempo;
        result.sampleRate = sampleRate;
        result.lengthSeconds = lengthSeconds;
        result.source = "chord-markov";
        result.parameters = juce::var (parameters);
        results.push_back (std::move (result));
    }

    // The suffix depends on the requested count, not on how many clips are left: if one of three
    // survives, it is still named "#1".
    for (size_t i = 0; i < results.size(); ++i)
        results[i].name = count <= 1 ? baseName : baseName + " #" + juce::String ((int) i + 1);

    return results;
}

// Follows the same steps as generateChords(), but hands mode, note length and phrasing to the
// generators as the chips' texts. Renaming a chip therefore changes what the generators receive.
std::vector<CreateFromScratchOverlay::Result> CreateFromScratchOverlay::generateMelodies()
{
    const auto keyIndex = melodyKeyChips->getSelectedIndex();
    const auto modeText = melodyModeChips->getSelectedText();
    const auto noteLength = noteLengthChips->getSelectedText();
    const auto phrase = phraseChips->getSelectedText();
    const auto bars = melodyBarsChips->getSelectedText().getIntValue();
    const auto count = melodyCountChips->getSelectedText().getIntValue();
    const auto lengthSeconds = lengthSecondsFor (bars);
    const auto key = keyName (keyIndex);

    PluginLogger::getInstance().info ("CreateFromScratch melody: " + key + " " + modeText + " " + noteLength + " "
                                      + juce::String (bars) + "bars count=" + juce::String (count));

    std::vector<juce::MidiBuffer> clips;
    if (count <= 1)
        clips.push_back (generateMelodyClip (keyIndex, modeText, noteLength, phrase, bars, tempo, sampleRate, random));
    else
        clips = generateMelodyVariations (keyIndex, modeText, noteLength, phrase, bars, tempo, sampleRate, count, random);

    const auto baseName = key + modeText.substring (0, 3) + " " + noteLength + " " + juce::String (bars) + "bars";
    std::vector<Result> results;

    for (auto& clip : clips)
    {
        if (clip.getNumEvents() == 0)
            continue;

        auto* parameters = new juce::DynamicObject();
        parameters->setProperty ("keyIndex", keyIndex);
        parameters->setProperty ("mode", modeText);
        parameters->setProperty ("noteLength", noteLength);
        parameters->setProperty ("phrasing", phrase);
        parameters->setProperty ("numBars", bars);

        Result result;
        // The clip is moved out, so the event count has to be checked before this point.
        result.midi = std::move (clip);
        result.tempo = tempo;
        result.sampleRate = sampleRate;
        result.lengthSeconds = lengthSeconds;
        result.source = "melody-pattern";
        result.parameters = juce::var (parameters);
        results.push_back (std::move (result));
    }

    // Numbered after the empty clips are gone, so the names run #1, #2, ... without gaps.
    for (size_t i = 0; i < results.size(); ++i)
        results[i].name = count <= 1 ? baseName : baseName + " #" + juce::String ((int) i + 1);

    return results;
}
