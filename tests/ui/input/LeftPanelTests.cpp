/*
 * Checks how the left panel puts together its input roll, record and play buttons and five
 * generation tabs: layout, saved settings, collapsing, the windows it opens and the reading of an
 * input as chords or melody. The tests build a real panel with makePanel over the fixture's
 * processor and settings store, act on its controls directly or through their callbacks, and
 * compare the panel, the processor and config.json. Steps that the panel finishes asynchronously
 * need the message loop to run before the check. LeftPanelAnalysisTest adds a debug log and chord
 * takes for the tests around analyzeInput.
 */
#include "tests/generator/MessageLoop.h"
#include "tests/ui/input/GuiTestSupport.h"
#include "tests/ui/input/InputPanelFixture.h"

#include <gtest/gtest.h>

namespace
{
    // A missing section or key yields a void var, which casts to 0. A caller therefore has to
    // expect another value to tell a saved setting from an absent one; the tab test waits for 3.
    int configInt (const juce::var& config, const char* section, const char* key)
    {
        return (int) config[section][key];
    }

    /** The mean x of the pixels an arrow button paints: left of centre for an arrow pointing
        right (its base is wider than its tip), right of centre for one pointing left. */
    float paintedCentroidX (juce::Component& arrow)
    {
        const auto image = guitest::paint (arrow);
        // Each pixel's x counts by its alpha, so soft edges pull less than solid ones. One solid
        // pixel at x 4 and one half-transparent at x 6 give (4 + 3) / 1.5, about 4.67.
        double sum = 0.0, weight = 0.0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto alpha = image.getPixelAt (x, y).getFloatAlpha();
                sum += alpha * x;
                weight += alpha;
            }
        // An image with nothing painted has no weight to divide by and returns -1, which is no
        // pixel column.
        return weight > 0.0 ? (float) (sum / weight) : -1.0f;
    }
}

class LeftPanelTest : public InputPanelFixture
{
};

TEST_F (LeftPanelTest, construction_aFirstStartShowsFiveTabsOnEasyWithAutoRecordOnAndNoInput)
{
    auto& panel = makePanel();

    auto& tabs = panel.getTabs();
    EXPECT_EQ (tabs.getTabNames(), juce::StringArray ({ "Easy", "Pro", "AI", "ChordFit", "Band" }));
    EXPECT_EQ (tabs.getCurrentTabIndex(), 0);

    for (int i = 0; i < tabs.getNumTabs(); ++i)
    {
        // The cast gives null for a missing extra component or one of another class, and the
        // assertion below then ends the test before the pointer is used.
        auto* icon = dynamic_cast<juce::ImageComponent*> (tabs.getTabbedButtonBar().getTabButton (i)->getExtraComponent());
        ASSERT_NE (icon, nullptr) << i;
        EXPECT_EQ (icon->getBounds().getWidth(), 18) << i;

        // The embedded artwork was drawn: some pixel is opaque.
        const auto image = icon->getImage();
        bool drawn = false;
        for (int y = 0; y < image.getHeight() && ! drawn; y += 2)
            for (int x = 0; x < image.getWidth() && ! drawn; x += 2)
                drawn = image.getPixelAt (x, y).getAlpha() > 200;
        EXPECT_TRUE (drawn) << tabs.getTabNames()[i];
    }

    EXPECT_TRUE (panel.getAutoRecordToggle().getState());
    EXPECT_TRUE (processor->isAutoRecordOnPlay());
    EXPECT_TRUE (panel.getHintLabel().isVisible());
    EXPECT_EQ (panel.getHintLabel().getText(), "Record, transcribe, or generate");
    EXPECT_TRUE (panel.getSourceBadge().getText().isEmpty());
    EXPECT_FALSE (panel.playButton.isActive());
    EXPECT_EQ (panel.getAiPage().getInputInfo(), "Input: -- (record or load MIDI)");

    // Painted without a display: the panel's ground in the margin, its outline at the edge.
    const auto image = guitest::paint (panel);
    EXPECT_EQ (image.getPixelAt (8, 400).getARGB(), 0xff232323u);
    EXPECT_EQ (image.getPixelAt (0, 400).getARGB(), 0xff3a3a3au);
}

TEST_F (LeftPanelTest, tabs_switchingSavesTheTabAtOnceAndANewPanelRestoresItWithoutSaving)
{
    // The tab bar announces a change asynchronously, as it does for a click.
    makePanel().getTabs().setCurrentTabIndex (3);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return configInt (readConfigJson(), "ui", "lastGenerationTab") == 3; }, 2000));

    // Changed in the store only: a panel that restored it by "changing" the tab would announce
    // the change and save it. (The file itself is no witness: the Pro tab saves the whole store
    // once as it is built.)
    SettingsManager::getInstance().setLastGenerationTab (4);
    auto& reopened = makePanel();
    int announcedChanges = 0;
    // The callback is attached after the panel is built, yet it can still catch a change made
    // while building: the tab bar's announcement arrives through the message loop, which the 100
    // ms wait below runs.
    reopened.onActiveTabChanged = [&] { ++announcedChanges; };
    runMessageLoopFor (100);
    EXPECT_EQ (reopened.getTabs().getCurrentTabIndex(), 4);
    EXPECT_EQ (announcedChanges, 0);
}

TEST_F (LeftPanelTest, autoRecordSwitch_drivesTheProcessorAndTheSavedSetting)
{
    auto& panel = makePanel();
    auto& toggle = panel.getAutoRecordToggle();
    toggle.mouseDown (guitest::makeMouseEvent (toggle, toggle.getLocalBounds().getCentre().toFloat()));

    EXPECT_FALSE (toggle.getState());
    EXPECT_FALSE (processor->isAutoRecordOnPlay());
    EXPECT_FALSE ((bool) readConfigJson()["autoRecordOnPlay"]);

    // The processor is switched back on while the saved setting stays off. The new panel must
    // therefore take its state from the setting and pass it to the processor; going by the
    // processor would leave both on.
    processor->setAutoRecordOnPlay (true);
    auto& reopened = makePanel();
    EXPECT_FALSE (reopened.getAutoRecordToggle().getState());
    EXPECT_FALSE (processor->isAutoRecordOnPlay());
}

TEST_F (LeftPanelTest, resized_placesTheInputAreaTheRollAndTheTabs)
{
    // 400 x 670: content 344 wide, top area 130, 508 pixels below it.
    auto& panel = makePanel (400, 670);

    struct Case
    {
        const char* what;
        juce::Component& component;
        juce::Rectangle<int> expected;
    };
    // Vertically the shared space runs from 146, below the 16-pixel margin and the 130-pixel top
    // area, to 670 - 16 = 654. The roll's 160, the separator's 4, a strip of 24 and the tabs' 320
    // add up to those 508 pixels. The collapse arrow is centred on the panel's height: (670 - 40)
    // / 2 = 315.
    const Case cases[] = {
        { "record", panel.recordButton, { 20, 30, 55, 55 } },
        { "play", panel.playButton, { 81, 30, 55, 55 } },
        { "info line", panel.getInfoLine(), { 30, 109, 217, 16 } },
        { "roll, limited to 508 - 348", panel.inputRoll, { 16, 146, 344, 160 } },
        { "roll separator", panel.getRollSeparator(), { 16, 306, 344, 4 } },
        { "tabs", panel.getTabs(), { 16, 334, 344, 320 } },
        { "collapse arrow", *panel.getCollapseArrow(), { 384, 315, 16, 40 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.component.getBounds(), c.expected) << c.what;

    // The right column is 144 wide from x 216: help button at its right end, settings left of it.
    const auto help = std::find_if (panel.getChildren().begin(), panel.getChildren().end(),
                                    [] (auto* c) { auto* b = dynamic_cast<juce::TextButton*> (c); return b != nullptr && b->getButtonText() == "?"; });
    // find_if returns the end iterator when no child is a button labelled ?, and the next line
    // would then dereference it.
    ASSERT_NE (help, panel.getChildren().end());
    EXPECT_EQ ((*help)->getBounds(), juce::Rectangle<int> (330, 4, 30, 26));

    // Pages fill their viewport's width and keep their minimum height (the Pro page its 402).
    auto& quickshot = panel.getQuickshotPanel();
    EXPECT_EQ (quickshot.getHeight(), 300);
    EXPECT_EQ (quickshot.getWidth(), quickshot.getParentComponent()->getWidth());
    EXPECT_EQ (panel.algorithmPanel->getHeight(), 402);
}

TEST_F (LeftPanelTest, rollSeparator_dragsStayWithinTheRollsLimits)
{
    auto& panel = makePanel (400, 670);
    auto& separator = panel.getRollSeparator();

    separator.onDrag (-100);
    EXPECT_EQ (panel.inputRoll.getHeight(), 150);
    EXPECT_EQ (panel.getRollHeight(), 150);

    // The 5 pixels count from the limited height: 150 + 5 = 155. If the overshoot of the drag
    // before were remembered, the roll would stay at 150 here.
    separator.onDrag (5);
    EXPECT_EQ (panel.inputRoll.getHeight(), 155);

    separator.onDrag (100);
    EXPECT_EQ (panel.inputRoll.getHeight(), 160);
    EXPECT_EQ (panel.getTabs().getHeight(), 320);
}

// shareHeight is called on the class with plain numbers, so no panel or fixture is needed and the
// heights from 0 to 800 can all be tried. The 348 in the limits is the separator's 4, the arrow's
// 24 and the tabs' minimum of 320; the roll's 150 on top gives the 498 where the limits meet.
TEST (LeftPanelLayout, shareHeight_belowTheRollsLimitsTheRollAndTabsShareTheSpaceInsteadOfOverlapping)
{
    // Under 498 pixels the roll's limits [150, e - 348] cross; the roll once kept 150 pixels
    // there and the tabs were left a negative height.
    auto previous = LeftPanel::shareHeight (0, 200);

    for (int e = 0; e <= 800; ++e)
    {
        const auto heights = LeftPanel::shareHeight (e, 200);
        SCOPED_TRACE (e);

        // The four parts must fill the space exactly, so no pixel may be lost or counted twice by
        // rounding, also when there is less space than they want.
        EXPECT_EQ (heights.roll + heights.separator + heights.arrow + heights.tabs, e);
        EXPECT_GE (heights.roll, 0);
        EXPECT_GE (heights.tabs, 0);

        if (e >= LeftPanel::minimumSharedHeight)
        {
            EXPECT_GE (heights.roll, 150);
            EXPECT_LE (heights.roll, e - 348);
            EXPECT_GE (heights.tabs, 320);
        }
        else
        {
            EXPECT_LE (heights.roll, 150);
            // In short spaces the part below the roll keeps at least 348/498 of the height, in
            // integer division. At 249 pixels that is 174, which leaves the roll at most 75.
            EXPECT_GE (heights.tabs + heights.separator + heights.arrow, e * 348 / 498);
        }

        // Growing the space never shrinks either part: no jump at 498.
        EXPECT_GE (heights.roll, previous.roll);
        EXPECT_GE (heights.tabs, previous.tabs);
        previous = heights;
    }
}

TEST_F (LeftPanelTest, resized_aShortPanelKeepsTheRollAboveTheTabsAndBothInside)
{
    for (const auto height : { 300, 200, 162, 100, 20 })
    {
        auto& panel = makePanel (400, height);
        SCOPED_TRACE (height);

        const auto roll = panel.inputRoll.getBounds();
        const auto tabs = panel.getTabs().getBounds();
        EXPECT_GE (tabs.getHeight(), 0);
        EXPECT_LE (roll.getBottom(), tabs.getY());
        // The tabs may reach down to the bottom margin, but the bound does not rise above 146,
        // where the top area ends: it is 284 for a height of 300, and 146 for 162, 100 and 20.
        EXPECT_LE (tabs.getBottom(), juce::jmax (height - 16, 146));
    }
}

TEST_F (LeftPanelTest, setCollapsed_hidesAllButTheArrowWhichFlipsAndIgnoresRepeats)
{
    auto& panel = makePanel();
    juce::Array<bool> calls;
    panel.onCollapsedChanged = [&] (bool collapsed) { calls.add (collapsed); };

    const auto expandedCentroid = paintedCentroidX (*panel.getCollapseArrow());

    panel.setCollapsed (true);
    EXPECT_EQ (calls, juce::Array<bool> ({ true }));
    for (auto* child : panel.getChildren())
        EXPECT_EQ (child->isVisible(), child == panel.getCollapseArrow()) << child->getName();

    // The button is 16 pixels wide, so 8 is its middle. The collapsed arrow points right and has
    // its mass left of that, the expanded one the reverse.
    EXPECT_LT (paintedCentroidX (*panel.getCollapseArrow()), 8.0f);
    EXPECT_GT (expandedCentroid, 8.0f);

    panel.setCollapsed (true);
    EXPECT_EQ (calls.size(), 1);

    // The arrow's own click replaces the arrow; it must survive its click.
    panel.getCollapseArrow()->onClick();
    EXPECT_FALSE (panel.isCollapsed());
    EXPECT_TRUE (panel.recordButton.isVisible());
    EXPECT_TRUE (panel.getTabs().isVisible());
    // The arrow is fetched again for each click because the one clicked before has been replaced.
    // The first setCollapsed and the three clicks give true, false, true, false; the repeated
    // setCollapsed (true) adds no entry.
    panel.getCollapseArrow()->onClick();
    panel.getCollapseArrow()->onClick();
    EXPECT_EQ (calls, juce::Array<bool> ({ true, false, true, false }));
}

TEST_F (LeftPanelTest, getGenerateButtonCentreY_followsTheActiveTab)
{
    auto& panel = makePanel();
    auto& tabs = panel.getTabs();

    juce::Array<int> centres;
    for (int index = 0; index < tabs.getNumTabs(); ++index)
    {
        tabs.setCurrentTabIndex (index);
        auto* viewport = dynamic_cast<juce::Viewport*> (tabs.getCurrentContentComponent());
        ASSERT_NE (viewport, nullptr);
        auto* page = viewport->getViewedComponent();
        ASSERT_NE (page, nullptr);

        juce::Rectangle<int> button;
        if (auto* pro = dynamic_cast<AlgorithmPanel*> (page))
            button = pro->getGenerateButtonBounds();
        else if (auto* easy = dynamic_cast<QuickshotPanel*> (page))
            button = easy->getGenerateButtonBounds();
        else if (auto* band = dynamic_cast<ArrangerPanel*> (page))
            button = band->getGenerateButtonBounds();
        else if (auto* ai = dynamic_cast<AiTab*> (page))
            button = ai->getGenerateButtonBounds();
        else if (auto* chordFit = dynamic_cast<ChordFitTab*> (page))
            button = chordFit->getGenerateButtonBounds();
        else
            FAIL() << "page " << index << " has no Generate button";
        // The button's bounds are relative to its page, so the page's top within the panel is
        // added first. For Easy that is 364 + 235 + 40 / 2 = 619.
        const auto expected = guitest::boundsIn (panel, *page).getY() + button.getY() + button.getHeight() / 2;
        EXPECT_EQ (panel.getGenerateButtonCentreY(), expected) << index;
        centres.add (panel.getGenerateButtonCentreY());
    }

    // 334 (tabs) + 30 (tab bar) + 235 (the Variations chips' top + 5) + 20 on the Easy page; the
    // Pro page is taller.
    EXPECT_EQ (centres[0], 619);
    EXPECT_NE (centres[0], centres[1]);
}

// Two windows with opposite lifetimes: the help overlay goes with the panel, the settings window
// stays. A SafePointer turns null when its component is deleted, which is how the test sees each
// of them go.
TEST_F (LeftPanelTest, destruction_takesTheWorkflowHelpWithItButLeavesTheSettingsWindowOpenOnItsOwn)
{
    juce::Component editorArea;
    editorArea.setSize (800, 700);
    auto& panel = makePanel();
    editorArea.addAndMakeVisible (panel);

    panel.openSettingsWindow();
    juce::Component::SafePointer<juce::Component> window (panel.getSettingsWindow());
    ASSERT_NE (window.getComponent(), nullptr);
    EXPECT_TRUE (window->isVisible());

    // Opening again keeps the one window; closing deletes it, and the next open makes a new one.
    panel.openSettingsWindow();
    EXPECT_EQ (panel.getSettingsWindow(), window.getComponent());
    panel.getSettingsWindow()->closeButtonPressed();
    EXPECT_EQ (window.getComponent(), nullptr);
    EXPECT_EQ (panel.getSettingsWindow(), nullptr);
    panel.openSettingsWindow();
    window = panel.getSettingsWindow();
    ASSERT_NE (window.getComponent(), nullptr);
    EXPECT_TRUE (window->isVisible());

    panel.showWorkflowHelp();
    juce::Component::SafePointer<juce::Component> help (panel.getWorkflowHelp());
    ASSERT_NE (help.getComponent(), nullptr);
    // The overlay is a child of the panel's parent, which lets it cover the whole editor area.
    // Deleting the panel does not detach it by itself, so the panel has to see to that.
    EXPECT_EQ (help->getParentComponent(), &editorArea);
    EXPECT_EQ (help->getBounds(), editorArea.getLocalBounds());

    // The explicit this-> reaches the fixture's owning pointer, which the local reference of the
    // same name hides. That reference is dead from here on.
    this->panel.reset();

    EXPECT_EQ (help.getComponent(), nullptr);
    EXPECT_EQ (editorArea.getNumChildComponents(), 0);

    // The settings window outlives the panel; closing it then reaches nothing of the panel.
    ASSERT_NE (window.getComponent(), nullptr);
    dynamic_cast<SettingsWindow*> (window.getComponent())->closeButtonPressed();
    EXPECT_EQ (window.getComponent(), nullptr);
}

//==============================================================================
class LeftPanelAnalysisTest : public InputPanelFixture
{
protected:
    // Raises the log level through the config for the test that looks for the Chord segmentation
    // line in the log.
    void beforeStart() override { writeConfig (R"({ "logging": { "level": "DEBUG" } })"); }

    /** C, F and G major, two seconds each at 120 BPM: a chord progression over six seconds. */
    static juce::MidiBuffer threeChords (int channel = 1)
    {
        return makeTake (blockChords ({ { 60, 64, 67 }, { 65, 69, 72 }, { 67, 71, 74 } }, 2.0, channel));
    }

    static juce::StringArray laneNames (const PianoRoll& roll)
    {
        juce::StringArray names;
        for (const auto& segment : roll.getChordSegments())
            names.add (segment.displayName);
        return names;
    }
};

// Follows a take to the chord lane and to both pages. The processor must have the take before the
// panel is built, because the first half relies on the analysis done while restoring it.
TEST_F (LeftPanelAnalysisTest, analyzeInput_chordsInTheLoopFillTheChordLaneAndTheEasyAndBandPagesReadChords)
{
    giveProcessorTake (threeChords(), 120.0, 6.0);
    auto& panel = makePanel();   // restoring the take analyses it

    EXPECT_EQ (laneNames (panel.inputRoll), juce::StringArray ({ "Cmaj", "Fmaj", "Gmaj" }));
    EXPECT_TRUE (panel.inputRoll.areChordsShown());
    EXPECT_NEAR (panel.inputRoll.getChordSegments().front().startSeconds, 0.0, 1e-9);
    EXPECT_FALSE (panel.getQuickshotPanel().isMelodyInput());
    EXPECT_FALSE (panel.arrangerPanel->isMelodyInput());
    EXPECT_EQ (panel.getQuickshotPanel().getAutoDetectedLabel().getText(), "auto-detected");
    EXPECT_TRUE (readLog().contains ("Chord segmentation: Cmaj[0.0-"));

    // A loop region that starts later puts the lane on the roll's own time axis.
    panel.inputRoll.setLoopRegion (2.0, 6.0);
    // Between 2 and 6 seconds only the F and G chords sound. The first segment must start at 2.0,
    // its place on the roll, and not at 0.0, its place within the loop.
    panel.analyzeInput();
    ASSERT_EQ (laneNames (panel.inputRoll), juce::StringArray ({ "Fmaj", "Gmaj" }));
    EXPECT_NEAR (panel.inputRoll.getChordSegments().front().startSeconds, 2.0, 1e-9);
}

// Three inputs give no chords, each for its own reason: notes one at a time, chord notes on the
// drum channel 10, and a region that begins at 6.5 seconds when the last chord ends at 6.0.
TEST_F (LeftPanelAnalysisTest, analyzeInput_aMelodyDrumsOrAnEmptyLoopLeaveNoChordLaneAndThePagesReadMelody)
{
    struct Case
    {
        const char* what;
        juce::MidiBuffer take;
        double loopStart, loopEnd;
    };
    const Case cases[] = {
        { "a single-note line", makeTake ({ { 60, 0.0, 0.4 }, { 62, 0.5, 0.9 }, { 64, 1.0, 1.4 }, { 65, 1.5, 1.9 } }), 0.0, 2.0 },
        { "chords on the drum channel", threeChords (10), 0.0, 6.0 },
        { "a loop region after the notes", threeChords(), 6.5, 8.0 },
    };

    auto& panel = makePanel();
    for (const auto& c : cases)
    {
        // Chords first, so that each case has something to clear and switch back.
        panel.inputRoll.setMidiData (threeChords(), 44100.0, 8.0, 120.0);
        panel.analyzeInput();
        // Without chords found here, the checks after the second analysis would pass although
        // nothing had been cleared.
        ASSERT_TRUE (panel.inputRoll.hasChordSegments()) << c.what;
        ASSERT_FALSE (panel.arrangerPanel->isMelodyInput()) << c.what;

        panel.inputRoll.setMidiData (c.take, 44100.0, 8.0, 120.0);
        panel.inputRoll.setLoopRegion (c.loopStart, c.loopEnd);
        panel.analyzeInput();

        EXPECT_FALSE (panel.inputRoll.hasChordSegments()) << c.what;
        EXPECT_TRUE (panel.getQuickshotPanel().isMelodyInput()) << c.what;
        EXPECT_TRUE (panel.arrangerPanel->isMelodyInput()) << c.what;
        EXPECT_EQ (panel.arrangerPanel->getInputTypeSelector().getSelectedIndex(), 1) << c.what;
    }
}

// Each page is given an input that contradicts the choice made on it: chords for Easy, set to
// Melody, then a melody for Band, set to Chords. A page that still followed the detection would
// switch.
TEST_F (LeftPanelAnalysisTest, autoDetectInputType_aUsersChoiceHoldsForThePagesLife)
{
    auto& panel = makePanel();
    auto& easyChips = panel.getQuickshotPanel().getInputTypeChips();
    auto& bandChips = panel.arrangerPanel->getInputTypeSelector();

    // Melody chosen on Easy; the already selected Chords clicked on Band: both count as choices.
    auto* melodyChip = easyChips.getChip (1);
    melodyChip->mouseDown (guitest::makeMouseEvent (*melodyChip, { 5.0f, 5.0f }));
    auto* chordsChip = bandChips.getChip (0);
    chordsChip->mouseDown (guitest::makeMouseEvent (*chordsChip, { 5.0f, 5.0f }));

    EXPECT_EQ (SettingsManager::getInstance().getAlgorithmInt ("quickshot", "inputType", -1), 1);
    // The fallback -1 is no chip index, so a 0 proves that clicking the already selected chip was
    // saved.
    EXPECT_EQ (SettingsManager::getInstance().getAlgorithmInt ("arranger", "inputType", -1), 0);

    panel.inputRoll.setMidiData (threeChords(), 44100.0, 6.0, 120.0);
    panel.analyzeInput();
    EXPECT_TRUE (panel.getQuickshotPanel().isMelodyInput());
    EXPECT_EQ (easyChips.getSelectedIndex(), 1);

    panel.inputRoll.setMidiData (makeTake ({ { 60, 0.0, 0.5 }, { 62, 0.5, 1.0 } }), 44100.0, 2.0, 120.0);
    panel.analyzeInput();
    EXPECT_FALSE (panel.arrangerPanel->isMelodyInput());
    EXPECT_EQ (bandChips.getSelectedIndex(), 0);
}

TEST_F (LeftPanelAnalysisTest, autoDetectInputType_aStoredInputTypeHoldsOnlyUntilTheNextDetection)
{
    auto& settings = SettingsManager::getInstance();
    settings.setAlgorithmInt ("quickshot", "inputType", 1);
    settings.setAlgorithmInt ("arranger", "inputType", 1);

    auto& panel = makePanel();
    EXPECT_TRUE (panel.getQuickshotPanel().isMelodyInput());
    EXPECT_TRUE (panel.arrangerPanel->isMelodyInput());
    EXPECT_FALSE (panel.getQuickshotPanel().isInputTypeOverridden());

    panel.inputRoll.setMidiData (threeChords(), 44100.0, 6.0, 120.0);
    panel.analyzeInput();
    EXPECT_FALSE (panel.getQuickshotPanel().isMelodyInput());
    EXPECT_FALSE (panel.arrangerPanel->isMelodyInput());
    // Detection changes what the pages show but not the store, which still holds Melody for the
    // next start.
    EXPECT_EQ (settings.getAlgorithmInt ("quickshot", "inputType", -1), 1);
    EXPECT_EQ (settings.getAlgorithmInt ("arranger", "inputType", -1), 1);
}

TEST_F (LeftPanelAnalysisTest, updateInputInfo_summarisesTheInputOnTheAiPage)
{
    // Four bars of C major at 120 BPM: 32 eighth notes from C3 (48) up to G5 (79) and back.
    const int scale[] = { 48, 52, 55, 60, 64, 67, 72, 76, 79, 76, 72, 67, 64, 60, 55, 52 };
    std::vector<TestNote> notes;
    // At 120 BPM an eighth note lasts 0.25 seconds. Each note sounds for 0.2, so neighbours do not
    // overlap, and 32 of them fill 8 seconds, or four bars of 2 seconds. The index i % 16 plays
    // the pattern twice.
    for (int i = 0; i < 32; ++i)
        notes.push_back ({ scale[i % 16], i * 0.25, i * 0.25 + 0.2 });

    giveProcessorTake (makeTake (notes), 120.0, 8.0);
    auto& panel = makePanel();
    EXPECT_EQ (panel.getAiPage().getInputInfo(), "Input: -- (record or load MIDI)");

    // Selecting the AI tab refreshes the line.
    panel.getTabs().setCurrentTabIndex (LeftPanel::aiTabIndex);
    // The result of the wait is not checked: after a timeout the comparison below fails and prints
    // the text that was there.
    runMessageLoopUntil ([&] { return panel.getAiPage().getInputInfo().startsWith ("Input: C"); }, 2000);
    EXPECT_EQ (panel.getAiPage().getInputInfo(), "Input: C Major - 120 BPM - 4.0 bars - 32 notes\nRange: C3-G5");
}
