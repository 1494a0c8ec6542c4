/*
 * Tests the editor window as a whole: its layout, the saving and restoring of its state, its keys,
 * hints and warnings, and the links between its left and right panels. The fixture opens editors
 * on the base fixture's processor, and the tests call their methods and callbacks directly,
 * running the message loop just where something arrives later. An editor reads its window settings
 * when it is built and writes them when it is destroyed. Tests that change those settings
 * therefore close the open editor first and open the next one afterwards.
 */
#include "platform/FileIO.h"
#include "tests/generator/MessageLoop.h"
#include "tests/ui/common/SeparatorDrag.h"
#include "tests/ui/input/GuiTestSupport.h"
#include "tests/ui/input/InputPanelFixture.h"
#include "ui/editor/CreateMelvantaEditor.h"
#include "ui/editor/MelvantaAudioProcessorEditor.h"

#include <gtest/gtest.h>

// Holds one editor at a time on the shared processor. The editor is not opened in the set-up, so a
// test can change settings before its first openEditor.
class EditorTest : public InputPanelFixture
{
protected:
    /** A settings file without window keys, so that their defaults apply; without one the store
        writes its own first-start file. */
    void beforeStart() override
    {
        if (withEmptySettingsFile)
            writeConfig ("{}");
    }

    // beforeStart reads this, so a change has no effect until the settings are started afresh.
    bool withEmptySettingsFile = true;

    void TearDown() override
    {
        // The editor refers to the processor, so it goes before the base class tears down.
        editor.reset();
        InputPanelFixture::TearDown();
    }

    MelvantaAudioProcessorEditor& openEditor()
    {
        // Closing first matters: the assignment below would build the new editor before destroying
        // the old one, which would then save its window state after the new one had read the
        // settings.
        editor.reset();
        editor = std::make_unique<MelvantaAudioProcessorEditor> (*processor);
        return *editor;
    }

    void closeEditor() { editor.reset(); }

    std::unique_ptr<MelvantaAudioProcessorEditor> editor;
};

// The stored left width and the one laid out can differ. At 650 pixels the stored width is half,
// 325, but the left panel gets 246 so that the right one keeps its 400. The panels' height is the
// window's less the 16 of the status bar, as in 450 - 16 = 434.
TEST_F (EditorTest, construction_aFirstStartLaysOutTheDefaultWindow)
{
    struct Case
    {
        const char* what;
        bool emptySettingsFile;
        int width, height, storedLeftWidth;
        juce::Rectangle<int> left, separator, right, status;
    };
    const Case cases[] = {
        // The right panel keeps 400 pixels plus the separator: the left panel gets 650 - 404.
        { "an empty settings file", true, 650, 450, 325, { 0, 0, 246, 434 }, { 246, 0, 4, 434 }, { 250, 0, 400, 434 }, { 0, 434, 650, 16 } },
        { "no settings file: the store's first-start size", false, 900, 600, 450, { 0, 0, 450, 584 }, { 450, 0, 4, 584 }, { 454, 0, 446, 584 }, { 0, 584, 900, 16 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The old editor saves on closing, so it goes before the settings are replaced and cannot
        // write into the fresh ones.
        closeEditor();
        withEmptySettingsFile = c.emptySettingsFile;
        restartWithFreshSettings();
        auto& e = openEditor();

        EXPECT_EQ (e.getWidth(), c.width);
        EXPECT_EQ (e.getHeight(), c.height);
        EXPECT_EQ (e.getLeftPanelWidth(), c.storedLeftWidth);
        EXPECT_EQ (e.getLeftPanel().getBounds(), c.left);
        EXPECT_EQ (e.getSeparator().getBounds(), c.separator);
        EXPECT_EQ (e.getRightPanel().getBounds(), c.right);
        EXPECT_EQ (e.getStatusBar().getBounds(), c.status);

        // The flow arrow sits inside the left panel's right edge, on the Generate button's centre.
        EXPECT_TRUE (e.getFlowArrow().isVisible());
        // The arrow is 32 pixels square and starts 36 left of the panel's edge, which leaves a gap
        // of 4. With a left panel of 246 it covers x 210 to 242.
        EXPECT_EQ (e.getFlowArrow().getBounds(),
                   juce::Rectangle<int> (c.left.getRight() - 36, e.getLeftPanel().getGenerateButtonCentreY() - 16, 32, 32));
    }

    // The editor of the last case, 900 by 600, is still open and serves the checks below.
    auto& e = *editor;
    EXPECT_EQ (e.getFlowArrow().getTooltip(), "Generated variations appear in the right panel");
    EXPECT_EQ (e.getStatusBar().getStatus(), "Record MIDI or drag a file to get started");
    EXPECT_NE (e.getTooltipWindow(), nullptr);
    EXPECT_TRUE (e.isResizable());

    // Painted with no display: the left panel's ground in its margin, the status bar's ground.
    const auto image = guitest::paint (e);
    EXPECT_EQ (image.getWidth(), e.getWidth());
    EXPECT_EQ (image.getPixelAt (8, 300).getARGB(), 0xff232323u);
    // Two pixels above the bottom is y 598, inside the status bar that starts at 584.
    EXPECT_EQ (image.getPixelAt (e.getWidth() / 2, e.getHeight() - 2).getARGB(), 0xff1a1a1au);
}

TEST_F (EditorTest, flowArrow_followsTheGenerateButtonOfTheActivePage)
{
    auto& e = openEditor();
    auto& tabs = e.getLeftPanel().getTabs();

    for (const auto index : { LeftPanel::proTabIndex, LeftPanel::easyTabIndex, LeftPanel::bandTabIndex })
    {
        tabs.setCurrentTabIndex (index);
        // The stored tab serves as the sign that the change of page has been dealt with, so the
        // arrow is not checked too early.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return SettingsManager::getInstance().getLastGenerationTab() == index; }, 2000));
        EXPECT_EQ (e.getFlowArrow().getBounds().getCentreY(), e.getLeftPanel().getGenerateButtonCentreY()) << index;
    }
}

TEST_F (EditorTest, resized_followsTheStoredRatioAndTheCollapsedPanel)
{
    struct Case
    {
        const char* what;
        int width;
        float ratio;
        bool collapsed;
        int left;
        bool separator;
        int rightX;
    };
    const Case cases[] = {
        { "ratio 0.2 of 1000: below 300 the left panel gets 300", 1000, 0.2f, false, 300, true, 304 },
        { "ratio 0.5 of 1000", 1000, 0.5f, false, 500, true, 504 },
        { "ratio 0.9 of 1000: the right panel keeps 400", 1000, 0.9f, false, 596, true, 600 },
        { "collapsed: 24 pixels, no separator", 1000, 0.5f, true, 24, false, 24 },
    };

    for (const auto& c : cases)
    {
        // Closing writes the size, ratio and collapsed state, so it must come before the case's
        // own values are stored.
        closeEditor();
        auto& settings = SettingsManager::getInstance();
        settings.setWindowSize (c.width, 600);
        settings.setSeparatorRatio (c.ratio);
        settings.setLeftPanelCollapsed (c.collapsed);

        auto& e = openEditor();
        EXPECT_EQ (e.getLeftPanel().getWidth(), c.left) << c.what;
        EXPECT_EQ (e.getSeparator().isVisible(), c.separator) << c.what;
        // The arrow shares the separator's expectation: both disappear when the panel is
        // collapsed.
        EXPECT_EQ (e.getFlowArrow().isVisible(), c.separator) << c.what;
        EXPECT_EQ (e.getRightPanel().getX(), c.rightX) << c.what;
        EXPECT_EQ (e.getRightPanel().getRight(), c.width) << c.what;
    }
}

// The state is checked twice, first in the file the closed editor wrote and then in a second
// editor that reads it back.
TEST_F (EditorTest, destruction_savesSizeRatioAndCollapsedStateAndTheNextWindowRestoresThem)
{
    {
        auto& e = openEditor();
        // Growing the window leaves the stored left width at the 325 it had at 650 pixels, so the
        // drag below starts from there and not from half of 1200.
        e.setSize (1200, 700);
        e.getSeparator().onDrag (80);   // 325 + 80
        // Collapsing changes the width shown, not the one stored, so the ratio saved is still 405
        // / 1200 = 0.3375.
        e.getLeftPanel().setCollapsed (true);
        closeEditor();
    }

    const auto config = readConfigJson();
    EXPECT_EQ ((int) config["ui"]["windowWidth"], 1200);
    EXPECT_EQ ((int) config["ui"]["windowHeight"], 700);
    EXPECT_NEAR ((double) config["ui"]["separatorRatio"], 405.0 / 1200.0, 1e-6);
    EXPECT_TRUE ((bool) config["leftPanelCollapsed"]);

    auto& reopened = openEditor();
    EXPECT_EQ (reopened.getWidth(), 1200);
    EXPECT_EQ (reopened.getHeight(), 700);
    EXPECT_EQ (reopened.getLeftPanelWidth(), 405);
    EXPECT_TRUE (reopened.getLeftPanel().isCollapsed());
    EXPECT_EQ (reopened.getLeftPanel().getWidth(), 24);

    // Opened again, the panel returns to the width stored before it was collapsed.
    reopened.getLeftPanel().setCollapsed (false);
    EXPECT_EQ (reopened.getLeftPanel().getWidth(), 405);
}

// The drag adds up in the stored width without limits, and only the layout applies them. The width
// goes 325, 125, 225, 375, while the panel shows 300 until the sum is back above it. If the limit
// were stored instead, the second step would already give 400.
TEST_F (EditorTest, separatorDrag_beyondALimitKeepsAccumulatingButTheLayoutStaysAtIt)
{
    auto& e = openEditor();
    e.setSize (1000, 600);
    e.getSeparator().onDrag (-200);   // 125: below 300
    EXPECT_EQ (e.getLeftPanel().getWidth(), 300);
    e.getSeparator().onDrag (100);   // 225: still below
    EXPECT_EQ (e.getLeftPanel().getWidth(), 300);
    e.getSeparator().onDrag (150);   // 375
    EXPECT_EQ (e.getLeftPanel().getWidth(), 375);
    EXPECT_EQ (e.getLeftPanelWidth(), 375);
}

TEST_F (EditorTest, separatorDrag_theSplitFollowsThePointerAcrossTheDrag)
{
    auto& e = openEditor();
    e.setSize (1000, 600);
    // The drag below presses at x 327, so this position fixes the grip at 2 pixels into the bar.
    ASSERT_EQ (e.getSeparator().getX(), 325);

    // Each step moves the bar, so the events of the next step arrive in the moved bar's frame.
    guitest::dragInParent (e.getSeparator(), { { 327, 300 }, { 360, 300 }, { 420, 310 }, { 390, 200 } });
    // The pointer ends at 390, and less the grip of 2 the bar sits at 388. The steps in between
    // and the changes in y leave no trace.
    EXPECT_EQ (e.getLeftPanel().getWidth(), 388);
    EXPECT_EQ (e.getSeparator().getX(), 388);
    EXPECT_EQ (e.getRightPanel().getX(), 392);
}

// The width is too large and the height too small, so one call covers the upper limit of the one
// and the lower limit of the other.
TEST_F (EditorTest, construction_aStoredSizeOutsideTheLimitsIsBroughtInside)
{
    SettingsManager::getInstance().setWindowSize (3000, 100);
    auto& e = openEditor();
    EXPECT_EQ (e.getWidth(), 2000);
    EXPECT_EQ (e.getHeight(), 300);
}

TEST_F (EditorTest, construction_noTooltipWindowWhenTooltipsAreOff)
{
    // Stored before the editor opens, because the choice is made while it is built.
    SettingsManager::getInstance().setTooltipsEnabled (false);
    EXPECT_EQ (openEditor().getTooltipWindow(), nullptr);
}

// The result of keyPressed tells JUCE whether the key was used up; false lets it travel on.
TEST_F (EditorTest, keyPressed_ctrlZUndoesTheLastDeletionAndPassesEverythingElseOn)
{
    auto& e = openEditor();
    const juce::KeyPress ctrlZ ('Z', juce::ModifierKeys::ctrlModifier, 0);
    const juce::KeyPress ctrlShiftZ ('Z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0);

    EXPECT_FALSE (e.keyPressed (ctrlZ));   // nothing to undo: the host gets the key

    Generation generation;
    generation.id = "g1";
    generation.filename = "g1.mid";
    auto& manager = processor->getGenerationManager();
    manager.addGeneration (generation);
    // Adding and deleting leaves an empty list with one deletion to undo. The two keys tried next
    // are thus refused for what they are, not for want of something to undo.
    manager.deleteGeneration ("g1");
    ASSERT_EQ (manager.getNumGenerations(), 0);

    EXPECT_FALSE (e.keyPressed (ctrlShiftZ));
    EXPECT_FALSE (e.keyPressed (juce::KeyPress ('Z')));
    EXPECT_EQ (manager.getNumGenerations(), 0);

    EXPECT_TRUE (e.keyPressed (ctrlZ));
    EXPECT_EQ (manager.getNumGenerations(), 1);
}

// The hint moves on in three steps: no input, an input, a generation. The take is still there at
// the last step, so a generation outranks it.
TEST_F (EditorTest, onboardingHint_followsTheInputAndTheGenerations)
{
    auto& e = openEditor();
    EXPECT_EQ (e.getStatusBar().getStatus(), "Record MIDI or drag a file to get started");

    giveProcessorTake (makeTake ({ { 60, 0.0, 0.5 } }), 120.0, 1.0);
    e.updateOnboardingHint();
    EXPECT_EQ (e.getStatusBar().getStatus(), "Choose an algorithm and click Generate");

    Generation generation;
    generation.id = "g1";
    processor->getGenerationManager().addGeneration (generation);
    e.updateOnboardingHint();
    EXPECT_EQ (e.getStatusBar().getStatus(), "Results appear in the right panel");
}

TEST_F (EditorTest, playBoth_theTablesPlaybackStartsAndStopsTheInputOnlyWhenOn)
{
    // There must be an input to play, or its silence in the first check would prove nothing.
    giveProcessorTake (makeTake ({ { 60, 0.0, 0.5 }, { 64, 1.0, 1.5 } }), 120.0, 2.0);
    auto& e = openEditor();
    auto& table = e.getRightPanel().getGenerationsTable();

    // Off: the input is left alone.
    table.onSelectionPlayStarted();
    EXPECT_FALSE (processor->isRecStartPending());

    // The stored setting and the processor's own flag are separate, so the test turns on both.
    SettingsManager::getInstance().setPlayBothEnabled (true);
    processor->setPlayBothEnabled (true);
    table.onSelectionPlayStarted();
    EXPECT_TRUE (processor->isRecStartPending());
    EXPECT_TRUE (e.getLeftPanel().playButton.isShowingPlaying());

    // Any index other than -1 would do; the end of the test looks for -1 to see that the active
    // row was cleared.
    table.setActiveRow (3);
    table.onSelectionPlayStopped();
    EXPECT_FALSE (processor->isRecStartPending());
    EXPECT_FALSE (e.getLeftPanel().playButton.isShowingPlaying());

    // Stopping the input in the left panel stops generation playback and clears the active row.
    e.getLeftPanel().playInput();
    ASSERT_TRUE (processor->isRecStartPending());
    // playInput works as a switch: the call above started the input, and this second one stops it.
    e.getLeftPanel().playInput();
    EXPECT_EQ (table.activeRowIndex, -1);
}

// What lies inside the editor goes with it, while the settings window stays open on its own. The
// editor must also stop being the source of JUCE's default look, or other components would go on
// using a look that is destroyed.
TEST_F (EditorTest, destruction_noOverlayOrLookOutlivesTheEditorWhileTheSettingsWindowStaysOpen)
{
    auto& e = openEditor();
    e.getLeftPanel().openSettingsWindow();
    e.getLeftPanel().showWorkflowHelp();

    // Safe pointers turn null when their component is deleted, so they can be asked after the
    // editor is gone.
    juce::Component::SafePointer<juce::Component> window (e.getLeftPanel().getSettingsWindow());
    juce::Component::SafePointer<juce::Component> help (e.getLeftPanel().getWorkflowHelp());
    juce::Component::SafePointer<juce::Component> tooltips (e.getTooltipWindow());
    ASSERT_NE (window.getComponent(), nullptr);
    ASSERT_NE (help.getComponent(), nullptr);
    EXPECT_EQ (help->getParentComponent(), &e);
    EXPECT_EQ (help->getBounds(), e.getLocalBounds());
    // After the close this is just an address to compare with and must not be dereferenced.
    auto* ownLook = &e.getLookAndFeel();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), ownLook);

    closeEditor();

    EXPECT_EQ (help.getComponent(), nullptr);
    EXPECT_EQ (tooltips.getComponent(), nullptr);
    EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), ownLook);

    // The settings window is a window of its own: it stays until it is closed (or the module goes).
    ASSERT_NE (window.getComponent(), nullptr);
    // Closing deletes the window at once, without a turn of the message loop.
    dynamic_cast<SettingsWindow*> (window.getComponent())->closeButtonPressed();
    EXPECT_EQ (window.getComponent(), nullptr);

    // The processor no longer calls into the panel that is gone.
    processor->startRecording();
    // Recording would reach the left panel through any callback still registered. There is nothing
    // to compare here: the test passes if nothing crashes.
    processor->stopRecording();
    // Gives calls that were only posted to the message thread the time to arrive.
    runMessageLoopFor (30);
}

// The default look is shared by all editors, and the newest has set its own. A closing editor may
// clear the default only while it is still its own, so closing the first leaves the second's in
// place.
TEST_F (EditorTest, destruction_anotherWindowsDefaultLookStays)
{
    auto first = std::make_unique<MelvantaAudioProcessorEditor> (*processor);
    // A processor of its own for the second editor, as with two plugin instances in one host.
    MelvantaAudioProcessor otherProcessor (PluginVariant::instrument);
    auto second = std::make_unique<MelvantaAudioProcessorEditor> (otherProcessor);
    const auto* secondLook = &second->getLookAndFeel();

    first.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), secondLook);
    second.reset();
    EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), secondLook);
}

TEST_F (EditorTest, createMelvantaEditor_isTheProcessorsEditorOnceInstalled)
{
    MelvantaAudioProcessor::setEditorFactory (createMelvantaEditor);
    std::unique_ptr<juce::AudioProcessorEditor> created (processor->createEditor());
    // The factory is shared by all processors. It is cleared before the checks, since a failed
    // ASSERT leaves the test at once and would leave the factory set for later tests.
    MelvantaAudioProcessor::setEditorFactory (nullptr);

    ASSERT_NE (dynamic_cast<MelvantaAudioProcessorEditor*> (created.get()), nullptr);
    EXPECT_EQ (&created->processor, processor.get());
}

// Covers two ways to fill the input: a generation sent from the right panel's table, and the
// recent clips opened from the left panel's roll.
TEST_F (EditorTest, inputSources_aGenerationSentFromTheTableAndARecentClipReachTheLeftPanel)
{
    auto& editor = openEditor();
    auto& panel = editor.getLeftPanel();

    // Outside the editor the recent clips have nowhere to show.
    auto& loosePanel = makePanel();
    loosePanel.showMidiHistory();
    EXPECT_EQ (loosePanel.getHistoryOverlay(), nullptr);

    const auto chords = makeTake (blockChords ({ { 60, 64, 67 }, { 57, 60, 64 } }, 2.0));
    auto& table = editor.getRightPanel().getGenerationsTable();
    // The editor assigns this handler to join the two panels. An empty one would throw when
    // called, so it is tested first.
    ASSERT_TRUE (table.onSendToInput);
    table.onSendToInput (chords, 44100.0, 120.0, 4.0);

    juce::MidiBuffer take;
    juce::int64 length = 0;
    processor->getRecorder().copyRecording (take, length);
    EXPECT_EQ (take.getNumEvents(), chords.getNumEvents());
    // Two chords of three notes each.
    EXPECT_EQ (panel.inputRoll.getNotes().size(), 6);
    EXPECT_TRUE (panel.inputRoll.hasChordSegments());

    // The history button opens the recent clips over the whole editor.
    SettingsManager::getInstance().addMidiHistoryEntry (chords, 44100.0, 120.0, "Recording", "Take", 0.0, 4.0);
    ASSERT_TRUE (panel.inputRoll.onHistoryButtonClicked);
    panel.inputRoll.onHistoryButtonClicked();
    auto* history = panel.getHistoryOverlay();
    ASSERT_NE (history, nullptr);
    // The overlay's parent is the editor and not the left panel, which is what lets it cover the
    // whole window.
    EXPECT_EQ (history->getParentComponent(), &editor);
    EXPECT_EQ (history->getBounds(), editor.getLocalBounds());
    EXPECT_EQ (history->getEntries().size(), 1);
}

// A failed save is noticed on the window's timer, and its warning is held back while another box
// is open. The test calls the timer itself, so no time has to pass.
TEST_F (EditorTest, writeFailure_showsOneWarningBoxAtATimeWithTheStoresNotice)
{
    auto& window = openEditor();
    auto& store = SettingsManager::getInstance();

    struct Box
    {
        juce::String title, message;
        std::function<void()> close;
    };
    std::vector<Box> boxes;
    // Records each box instead of showing it and keeps its closing callback, so the test decides
    // when the user closes it.
    window.showWarningBox = [&] (const juce::String& title, const juce::String& message, std::function<void()> onClosed) {
        boxes.push_back ({ title, message, std::move (onClosed) });
    };
    // The save fails because nothing may be written. The limit is lifted straight afterwards, so
    // the saves of a closing editor are not caught by it.
    auto failSave = [&] {
        platform::setWriteLimitForTesting (0);
        EXPECT_FALSE (store.save());
        platform::setWriteLimitForTesting (-1);
    };

    window.timerCallback();
    EXPECT_TRUE (boxes.empty()) << "nothing failed, nothing to tell";

    failSave();
    window.timerCallback();
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].title, "Could Not Save");
    EXPECT_TRUE (boxes[0].message.contains (store.getConfigFile().getFullPathName())) << boxes[0].message;

    // Another failure while the box is open waits for it, then comes once.
    failSave();
    window.timerCallback();
    // Still one box, because the first has not been closed. The failure itself is remembered.
    EXPECT_EQ (boxes.size(), 1u);
    boxes[0].close();
    window.timerCallback();
    ASSERT_EQ (boxes.size(), 2u);
    boxes[1].close();
    window.timerCallback();
    // Both failures have been told by now, so another turn of the timer brings nothing new.
    EXPECT_EQ (boxes.size(), 2u);

    // The window also answers to a box that outlives it.
    failSave();
    window.timerCallback();
    ASSERT_EQ (boxes.size(), 3u);
    closeEditor();
    // The closing callback now runs with its editor already destroyed, so it must find that out
    // before it touches the window.
    boxes[2].close();
}
