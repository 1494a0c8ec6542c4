/*
 * Tests the right panel as a whole against a real processor, settings store, log file and receiver
 * registry. A test writes its settings with startWith, fills the history, and then opens a panel
 * over it. Clicks are made by calling onClick or mouseDown directly, and timerCallback is called
 * by hand so that ticks can be counted exactly. The message loop runs only where an undo offer has
 * to time out. Results are read from the panel's own controls and also from the processor, the
 * history, the stored JSON and the log, which shows that the screen and the stored state agree.
 */
#include "generator/MelvantaAudioProcessor.h"
#include "tests/generator/MessageLoop.h"
#include "tests/support/SettingsFixture.h"
#include "tests/ui/generations/GuiTestSupport.h"
#include "ui/generations/RightPanel.h"

#include <gtest/gtest.h>

#include <memory>

/** A scratch settings store (written before it loads), a real effect-build processor and a
    right panel over its history. */
class RightPanelTest : public SettingsFixture
{
protected:
    // The processor is created after start() so that it comes up with the settings just written.
    void startWith (const juce::String& config)
    {
        writeConfig (config);
        start();
        processor = std::make_unique<MelvantaAudioProcessor> (PluginVariant::effect);
    }

    // Destroys the old panel before building the next one; a plain assignment would construct the
    // new panel while the old one was still alive. References from an earlier call are invalid
    // afterwards.
    RightPanel& openPanel (int width = 700, int height = 500)
    {
        panel.reset();
        panel = std::make_unique<RightPanel> (processor->getGenerationManager(), *processor);
        panel->setSize (width, height);
        return *panel;
    }

    // The panel refers to the processor and its history, so it goes first, and the settings
    // fixture is taken down last.
    void TearDown() override
    {
        panel.reset();
        processor.reset();
        SettingsFixture::TearDown();
    }

    GenerationManager& history() { return processor->getGenerationManager(); }

    // Adds one-note generations whose id is also the key for later lookups. They go straight into
    // the history, whether or not a panel is open.
    void addGenerations (std::initializer_list<const char*> ids, bool checked = false)
    {
        for (auto* id : ids)
        {
            Generation g;
            g.id = id;
            g.isSelectedForPlay = checked;
            g.midi = guitest::notesBuffer ({ { 60, 0.0, 0.5 } });
            history().addGeneration (g);
        }
    }

    // The id must exist, because the pointer found is used directly. The panel isn't told, so its
    // buttons follow at the next timerCallback.
    void check (const juce::String& id) { history().findGeneration (id)->isSelectedForPlay = true; }

    // Each search resumes one character after the previous match and stops when indexOf returns
    // -1. Counting, unlike a simple contains, lets tests prove that something happened exactly
    // once.
    int countInLog (const juce::String& text) const
    {
        const auto log = readLog();
        int count = 0;
        for (int at = log.indexOf (text); at >= 0; at = log.indexOf (at + 1, text))
            ++count;
        return count;
    }

    std::unique_ptr<MelvantaAudioProcessor> processor;
    std::unique_ptr<RightPanel> panel;
};

//==============================================================================
TEST_F (RightPanelTest, resized_toolbarRowsAndHeightFollowTheWidth)
{
    struct Case
    {
        const char* what;
        bool testControls;
        int width;
        int toolbarHeight;
        bool twoToggleRows, twoButtonRows;
    };
    // Rows are 32 px with 4 px between them and 2 px below the last: two rows make 70, three make
    // 106 and four make 142.
    const Case cases[] = {
        { "narrow: two toggle rows, two button rows", false, 500, 142, true, true },
        { "wide: one of each", false, 700, 70, false, false },
        { "wide with the test button, which costs 58 px of toggle width", true, 700, 106, true, false },
        { "wide enough for one toggle row beside the test button", true, 760, 70, false, false },
        { "narrower than the button row minimum", false, 535, 142, true, true },
    };

    // The settings store is a singleton, so it is reset for each case, after the panel and
    // processor that use it are gone. Otherwise the next showTestControls value would not be
    // loaded.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        panel.reset();
        processor.reset();
        SettingsManager::resetInstanceForTesting();
        startWith (c.testControls ? "{\"showTestControls\": true}" : "{}");
        auto& p = openPanel (c.width, 600);

        // The table starts below an 8 px margin, the toolbar and a 4 px gap: with a toolbar of 142
        // that is 154.
        EXPECT_EQ (p.generationsTable.getY(), 8 + c.toolbarHeight + 4);
        EXPECT_EQ (p.generationsTable.getBottom(), 600 - 8);
        EXPECT_EQ (p.generationsTable.getWidth(), c.width - 16);

        // The 18 px toggle is centred in a 32 px row, which gives the offset (32 - 18) / 2 = 7.
        EXPECT_EQ (p.receiverToggle.getBounds(), juce::Rectangle<int> (8, 8 + 7, 36, 18));
        EXPECT_EQ (p.playBothToggle.getY() > p.receiverToggle.getY(), c.twoToggleRows);
        EXPECT_EQ (p.deleteAllButton.getY() > p.playSelectedButton.getY(), c.twoButtonRows);
        EXPECT_EQ (p.exportButton.getBottom(), 8 + c.toolbarHeight - 2);   // the block keeps 2 px under its rows

        EXPECT_EQ (p.testButton.isVisible(), c.testControls);
        if (c.testControls)
        {
            // At width 700 the button starts at x = 642. Its 50 px and an 8 px gap are the 58 px
            // taken from the toggles.
            EXPECT_EQ (p.testButton.getBounds(), juce::Rectangle<int> (c.width - 8 - 50, 8, 50, 32));
        }
    }
}

TEST_F (RightPanelTest, resized_buttonRowWidthsAddUpToTheArea)
{
    startWith ("{}");
    auto& p = openPanel (700, 400);

    // aw = 684: w = (684 - 60) / 7 = 89, the export button takes the rest.
    EXPECT_EQ (p.playSelectedButton.getBounds(), juce::Rectangle<int> (8, 8 + 32 + 4, 89, 32));
    EXPECT_EQ (p.favouritesButton.getWidth(), 32);
    // The 60 px taken off the area are this 32 px button and seven 4 px gaps. Two 89 px buttons
    // with their gaps come before it, so it starts at 194.
    EXPECT_EQ (p.favouritesButton.getX(), 8 + 2 * (89 + 4));
    // Seven buttons of 89 px use 623 of the 624 px available, so the export button takes the spare
    // pixel. Its right edge stays aligned with the area at 692.
    EXPECT_EQ (p.exportButton.getRight(), 8 + 684);
    EXPECT_EQ (p.exportButton.getX(), p.deleteSelectedButton.getRight() + 4);

    // The "+Master" slot: toggle, label 50 px wide, home icon 18 x 18.
    EXPECT_EQ (p.playBothLabel.getX(), p.playBothToggle.getRight() + 1);
    EXPECT_EQ (p.playBothLabel.getWidth(), 50);
    // Moving the rectangle to the origin leaves just its size to compare.
    EXPECT_EQ (p.playBothIcon.getBounds().withPosition (0, 0), juce::Rectangle<int> (0, 0, 18, 18));
}

//==============================================================================
TEST_F (RightPanelTest, deleteSelected_offersUndoForTwoAndAHalfSecondsAndUndoBringsThemBack)
{
    startWith ("{}");
    addGenerations ({ "a", "b", "c" });
    check ("a");
    check ("c");
    auto& p = openPanel();
    // The enabled state is brought up to date by the tick, so the checks made above show only
    // after this call.
    p.timerCallback();
    ASSERT_TRUE (p.deleteSelectedButton.isEnabled());

    // Calling onClick runs the handler directly. JUCE's own check for a disabled button is not
    // involved, hence the separate assertion before it.
    p.deleteSelectedButton.onClick();
    ASSERT_EQ (history().getGenerations().size(), 1);
    EXPECT_EQ (p.deleteSelectedButton.getButtonText(), "Undo?");
    EXPECT_EQ (p.deleteSelectedButton.findColour (juce::TextButton::textColourOffId), juce::Colour (0xffff0000));
    EXPECT_EQ (history().countSelectedForPlay(), 0);

    // Nothing is checked any more, but the undo offer keeps the button usable.
    p.timerCallback();
    EXPECT_TRUE (p.deleteSelectedButton.isEnabled());
    EXPECT_EQ (p.deleteSelectedButton.getAlpha(), 1.0f);

    // A click within the offer undoes instead of deleting again.
    p.deleteSelectedButton.onClick();
    EXPECT_EQ (history().getGenerations().size(), 3);
    EXPECT_NE (history().findGeneration ("a"), nullptr);
    EXPECT_NE (history().findGeneration ("c"), nullptr);
    EXPECT_EQ (p.deleteSelectedButton.getButtonText(), "Delete\nSelected");
    EXPECT_EQ (p.deleteSelectedButton.findColour (juce::TextButton::textColourOffId), juce::Colour (0xffe8e8e8));

    // Left alone, the offer ends after 2.5 s.
    history().clearPlaySelection();
    // The selection is cleared first so that only "b" is deleted, which leaves two generations at
    // the end.
    check ("b");
    p.deleteSelectedButton.onClick();
    ASSERT_EQ (p.deleteSelectedButton.getButtonText(), "Undo?");
    // 2.2 s is still inside the offer of 2.5 s. The wait that follows allows up to 3.7 s in total,
    // which leaves slack for a slow machine.
    runMessageLoopFor (2200);
    EXPECT_EQ (p.deleteSelectedButton.getButtonText(), "Undo?");
    EXPECT_TRUE (runMessageLoopUntil ([&] { return p.deleteSelectedButton.getButtonText() == "Delete\nSelected"; }, 1500));
    EXPECT_FALSE (p.deleteSelectedUndoPending);
    EXPECT_EQ (history().getGenerations().size(), 2);
}

TEST_F (RightPanelTest, deleteSelected_aNewerDeleteKeepsItsFullUndoTime)
{
    startWith ("{}");
    addGenerations ({ "a", "b" }, true);
    auto& p = openPanel();

    p.deleteSelectedButton.onClick();   // delete
    runMessageLoopFor (1000);
    p.deleteSelectedButton.onClick();   // undo
    check ("a");
    p.deleteSelectedButton.onClick();   // delete again, 1 s after the first
    ASSERT_EQ (p.deleteSelectedButton.getButtonText(), "Undo?");

    // The first time-out (2.5 s after the first delete) finds a newer token.
    runMessageLoopFor (1900);
    // About 2.9 s have passed since the first delete. Its time-out at 2.5 s is over, while the
    // second offer, made at 1 s, runs until 3.5 s.
    EXPECT_EQ (p.deleteSelectedButton.getButtonText(), "Undo?");
    EXPECT_TRUE (runMessageLoopUntil ([&] { return p.deleteSelectedButton.getButtonText() == "Delete\nSelected"; }, 1500));
}

TEST_F (RightPanelTest, delete_withNothingToDeleteOffersNoUndo)
{
    startWith ("{}");
    addGenerations ({ "a" });
    auto& p = openPanel();

    // "a" exists but isn't checked, so there is nothing to delete, and the button must not turn
    // into an undo offer.
    p.deleteSelectedButton.onClick();
    EXPECT_EQ (p.deleteSelectedButton.getButtonText(), "Delete\nSelected");
    EXPECT_FALSE (p.deleteSelectedUndoPending);
    EXPECT_EQ (history().getGenerations().size(), 1);

    // Empties the history behind the panel's back, so the click on Delete All finds nothing to
    // remove.
    history().deleteAll();
    p.deleteAllButton.onClick();
    EXPECT_EQ (p.deleteAllButton.getButtonText(), "Delete\nAll");
    EXPECT_FALSE (p.deleteAllUndoPending);
}

TEST_F (RightPanelTest, deleteAll_undoRestoresEveryGeneration)
{
    startWith ("{}");
    addGenerations ({ "a", "b", "c" });
    auto& p = openPanel();

    p.deleteAllButton.onClick();
    EXPECT_TRUE (history().getGenerations().isEmpty());
    EXPECT_EQ (p.deleteAllButton.getButtonText(), "Undo?");

    p.deleteAllButton.onClick();
    EXPECT_EQ (history().getGenerations().size(), 3);
    EXPECT_EQ (p.deleteAllButton.getButtonText(), "Delete\nAll");

    // The undone offer's time-out still arrives and changes nothing.
    p.deleteAllButton.setButtonText ("Undo?");
    // The text set by hand is a marker. The loop runs past the first offer's 2.5 s, and a time-out
    // that still took effect would put the normal label back.
    runMessageLoopFor (2700);
    EXPECT_EQ (p.deleteAllButton.getButtonText(), "Undo?");
    EXPECT_EQ (history().getGenerations().size(), 3);
}

// Delete All stops the playing row and clears the table's mark of it: the row the undo brings back
// shows a play button, and its first press plays.
TEST_F (RightPanelTest, deleteAll_undoBringsTheRowsBackIdleAndPlayableAfterThePlayingOneWasDeleted)
{
    startWith ("{\"syncToDAWEnabled\": false}");   // a press starts playback at once
    addGenerations ({ "a", "b" });
    processor->prepareToPlay (48000.0, 512);
    auto& p = openPanel();
    auto& table = p.generationsTable;
    int stops = 0;
    // Counts how often the table reports a stop, so a missing report and a doubled one both fail
    // below.
    table.onSelectionPlayStopped = [&] { ++stops; };
    ASSERT_EQ (table.rows.size(), 2);

    // Starts the second row, not the first, so the active index of 1 can't be confused with a
    // default of 0.
    table.rows[1]->togglePlayback();
    ASSERT_TRUE (processor->getGenEngine().playing.load());
    ASSERT_EQ (table.activeRowIndex, 1);
    ASSERT_TRUE (table.rows[1]->isPlaying());

    p.deleteAllButton.onClick();
    ASSERT_EQ (p.deleteAllButton.getButtonText(), "Undo?");
    EXPECT_FALSE (processor->getGenEngine().playing.load());
    EXPECT_EQ (stops, 1);

    p.deleteAllButton.onClick();
    ASSERT_EQ (history().getGenerations().size(), 2);
    ASSERT_EQ (table.rows.size(), 2);
    // -1 means that no row is active. A leftover 1 would make the restored row look as if it were
    // playing, and its first press would stop instead of start.
    EXPECT_EQ (table.activeRowIndex, -1);
    for (auto* row : table.rows)
        EXPECT_FALSE (row->isPlaying()) << row->generationId;

    // The restored row plays on its first press.
    table.rows[1]->togglePlayback();
    EXPECT_TRUE (processor->getGenEngine().playing.load());
    EXPECT_EQ (table.activeRowIndex, 1);
    EXPECT_EQ (processor->copyPlayingGenerationId(), "b");

    runMessageLoopFor (2700);   // the undo offer's timer runs out before the panel goes
}

TEST_F (RightPanelTest, deleteSelected_aTimeOutAfterThePanelIsGoneDoesNothing)
{
    startWith ("{}");
    addGenerations ({ "a" }, true);
    openPanel().deleteSelectedButton.onClick();
    // The offer is still open at this point, so its time-out arrives after the panel is destroyed.
    // The deletion itself must stand.
    panel.reset();

    runMessageLoopFor (2700);
    EXPECT_TRUE (history().getGenerations().isEmpty());
}

TEST_F (RightPanelTest, timerCallback_selectionCountDrivesTheSelectionButtons)
{
    startWith ("{}");
    addGenerations ({ "a", "b", "c", "d" });
    auto& p = openPanel();

    EXPECT_FALSE (p.exportButton.isEnabled());
    p.timerCallback();
    // The buttons have different types; casting them to their common base lets one list hold them.
    for (auto* button : { (juce::Component*) &p.deselectAllButton, (juce::Component*) &p.deleteSelectedButton,
                          (juce::Component*) &p.exportButton })
    {
        EXPECT_FALSE (button->isEnabled());
        EXPECT_FLOAT_EQ (button->getAlpha(), 0.4f);
    }
    EXPECT_EQ (p.exportButton.getButtonText(), "Export\nSelected");

    // Three of the four are checked, so the export label must show the number of checked
    // generations and not the size of the history.
    for (auto* id : { "a", "b", "d" })
        check (id);
    p.timerCallback();
    EXPECT_TRUE (p.exportButton.isEnabled());
    EXPECT_FLOAT_EQ (p.deselectAllButton.getAlpha(), 1.0f);
    EXPECT_EQ (p.exportButton.getButtonText(), "Export\nSelected (3)");
}

TEST_F (RightPanelTest, selectAll_checksGenerationsHiddenByTheFavouritesFilter)
{
    startWith ("{}");
    addGenerations ({ "a", "b" });
    history().findGeneration ("a")->isFavorite = true;
    auto& p = openPanel();

    // From here the table shows only "a". Select All must still reach "b", which shows that it
    // works on the history and not on the visible rows.
    p.favouritesButton.onClick();
    EXPECT_TRUE (p.generationsTable.favoritesOnly);
    EXPECT_TRUE (p.favouritesButton.on);

    p.selectAllButton.onClick();
    EXPECT_EQ (history().countSelectedForPlay(), 2);
    p.deselectAllButton.onClick();
    EXPECT_EQ (history().countSelectedForPlay(), 0);
}

TEST_F (RightPanelTest, grouping_theTwoGroupingsExcludeEachOtherAndAreStored)
{
    startWith ("{\"groupingMode\": 2}");
    auto& p = openPanel();
    // Mode 2 groups by receiver, 1 by source and 0 not at all. The two toggles are views of this
    // one value, so both can't be on.
    ASSERT_TRUE (p.groupByReceiverToggle.getState());
    ASSERT_EQ (p.generationsTable.groupingMode, 2);

    p.groupBySourceToggle.mouseDown (guitest::mouseEvent (p.groupBySourceToggle, { 5.0f, 5.0f }));
    EXPECT_TRUE (p.groupBySourceToggle.getState());
    EXPECT_FALSE (p.groupByReceiverToggle.getState());
    EXPECT_EQ (p.generationsTable.groupingMode, 1);
    EXPECT_EQ ((int) readConfigJson()["groupingMode"], 1);

    // Pressing the active grouping again returns to 0; it does not bring back the receiver
    // grouping that was on before.
    p.groupBySourceToggle.mouseDown (guitest::mouseEvent (p.groupBySourceToggle, { 5.0f, 5.0f }));
    EXPECT_EQ (p.generationsTable.groupingMode, 0);
    EXPECT_EQ ((int) readConfigJson()["groupingMode"], 0);
}

//==============================================================================
TEST_F (RightPanelTest, liveMode_onTheRealProcessorDisablesPlaySelectedAndClearsThePlayingRow)
{
    startWith ("{}");
    addGenerations ({ "a", "b" }, true);
    auto& p = openPanel();
    ASSERT_EQ (p.generationsTable.getVisibleCount(), 2);
    ASSERT_EQ (p.generationsTable.rows.size(), 2);
    // Sets up both things that live mode has to clear: a marked row and an armed generation.
    p.generationsTable.setActiveRow (1);
    processor->armGeneration (history().findGeneration ("b")->midi, 120.0, 2.0, "b", -1);
    ASSERT_EQ (processor->copyArmedGenerationId(), "b");

    p.liveModeToggle.mouseDown (guitest::mouseEvent (p.liveModeToggle, { 5.0f, 5.0f }));
    EXPECT_TRUE (processor->isLiveModeEnabled());
    EXPECT_TRUE (processor->copyArmedGenerationId().isEmpty());   // switching on clears the armed one
    EXPECT_TRUE ((bool) readConfigJson()["liveModeEnabled"]);
    EXPECT_EQ (p.generationsTable.activeRowIndex, -1);
    EXPECT_FALSE (p.playSelectedButton.isEnabled());
    EXPECT_FLOAT_EQ (p.playSelectedButton.getAlpha(), 0.4f);
    EXPECT_EQ (p.playSelectedButton.getTooltip(), "Disabled in Live Mode - use the Play button on each row");

    // Two clips play in parallel: the tick keeps the live-clip marker.
    for (auto* id : { "a", "b" })
    {
        const auto* g = history().findGeneration (id);
        LiveClip clip;
        clip.generationId = id;
        clip.midi = g->midi;
        clip.tempo = 120.0;
        clip.loopLength = 2.0;
        clip.slot = -1;
        EXPECT_TRUE (processor->toggleLiveClip (clip));
    }
    EXPECT_EQ (processor->getLiveClipCount(), 2);
    // The clips were started on the processor and not through a row, so the marker is set by hand.
    // Two ticks check that the panel doesn't reset it while clips are playing.
    p.generationsTable.activeRowIndex = -3;
    p.timerCallback();
    p.timerCallback();
    EXPECT_EQ (p.generationsTable.activeRowIndex, -3);

    // A panel opened with live mode restored starts with Play Selected disabled.
    auto& reopened = openPanel();
    // Live mode is kept by the processor, which outlives the first panel, so the new panel must
    // take over its state. The reference p is no longer valid here.
    EXPECT_TRUE (reopened.liveModeToggle.getState());
    EXPECT_FALSE (reopened.playSelectedButton.isEnabled());
    EXPECT_EQ (reopened.playSelectedButton.getTooltip(), "Disabled in Live Mode - use the Play button on each row");

    reopened.liveModeToggle.mouseDown (guitest::mouseEvent (reopened.liveModeToggle, { 5.0f, 5.0f }));
    EXPECT_FALSE (processor->isLiveModeEnabled());
    // Leaving live mode ends both clips.
    EXPECT_EQ (processor->getLiveClipCount(), 0);
    EXPECT_TRUE (reopened.playSelectedButton.isEnabled());
    EXPECT_EQ (reopened.playSelectedButton.getTooltip(), "Play all checked generations in parallel");
}

TEST_F (RightPanelTest, toggles_restoreAndStoreTheirSettingsAndTheProcessorFlags)
{
    startWith ("{\"syncToDAWEnabled\": true, \"playBothEnabled\": true}");
    auto& p = openPanel();
    EXPECT_TRUE (processor->isSyncToDAWEnabled());
    EXPECT_TRUE (p.playBothToggle.getState());
    EXPECT_TRUE (p.playBothIcon.isOn());

    // One press has to change both the processor's flag and the stored setting; if they drifted
    // apart, a restart would bring back a different state.
    p.dawSyncToggle.mouseDown (guitest::mouseEvent (p.dawSyncToggle, { 5.0f, 5.0f }));
    EXPECT_FALSE (processor->isSyncToDAWEnabled());
    EXPECT_FALSE ((bool) readConfigJson()["syncToDAWEnabled"]);

    p.playBothToggle.mouseDown (guitest::mouseEvent (p.playBothToggle, { 5.0f, 5.0f }));
    EXPECT_FALSE ((bool) readConfigJson()["playBothEnabled"]);
    EXPECT_FALSE (p.playBothIcon.isOn());
}

TEST_F (RightPanelTest, playSelected_aRunningSelectionShowsStopAndAClickStopsIt)
{
    startWith ("{}");
    addGenerations ({ "a", "b" }, true);
    auto& p = openPanel();
    int stops = 0;
    p.generationsTable.onSelectionPlayStopped = [&] { ++stops; };

    std::vector<ParallelStream> streams (1);
    streams[0].midi = history().findGeneration ("a")->midi;
    streams[0].targetSlot = -1;
    processor->startParallelPlayback (streams, 120.0, 2.0);
    // -2 marks a running selection and is not a row index. Playback was started on the processor
    // directly, so the table has to be given the mark by hand.
    p.generationsTable.activeRowIndex = -2;

    p.timerCallback();
    EXPECT_EQ (p.playSelectedButton.getButtonText(), "Stop\nSelected");
    EXPECT_TRUE (p.playSelectedButton.isPulsing());

    // Stop All: the text follows at the next tick.
    p.stopAllButton.onClick();
    EXPECT_EQ (p.generationsTable.activeRowIndex, -1);
    EXPECT_EQ (p.playSelectedButton.getButtonText(), "Stop\nSelected");
    p.timerCallback();
    EXPECT_EQ (p.playSelectedButton.getButtonText(), "Play\nSelected");
    EXPECT_FALSE (p.playSelectedButton.isPulsing());

    // The button itself stops a running selection play and tells the editor.
    processor->startParallelPlayback (streams, 120.0, 2.0);
    p.generationsTable.activeRowIndex = -2;
    p.playSelectedButton.onClick();
    // With nothing left playing there, no engine is found for the slot.
    EXPECT_EQ (processor->findSlotEngine (-1), nullptr);
    EXPECT_EQ (p.generationsTable.activeRowIndex, -1);
    // The counter covers the whole test, so a total of 1 also shows that the earlier Stop All did
    // not report through this callback.
    EXPECT_EQ (stops, 1);
    EXPECT_EQ (countInLog ("PlaySel clicked: playing=1 row=-2"), 1);
}

TEST_F (RightPanelTest, stopAll_clearsThePlayingRow)
{
    startWith ("{}");
    addGenerations ({ "a" });
    auto& p = openPanel();
    // Sets the mark although nothing is playing: Stop All must clear it regardless.
    p.generationsTable.activeRowIndex = -2;

    p.stopAllButton.onClick();
    EXPECT_EQ (p.generationsTable.activeRowIndex, -1);
    p.timerCallback();
    EXPECT_EQ (p.playSelectedButton.getButtonText(), "Play\nSelected");
    EXPECT_FALSE (p.playSelectedButton.isPulsing());
}

//==============================================================================
TEST_F (RightPanelTest, refreshReceivers_anEmptyRegistrySwitchesRoutingOffWithoutTouchingTheSetting)
{
    startWith ("{\"receiverModeEnabled\": true}");
    auto& p = openPanel();

    // The toggle shows what is possible now, not what is stored: routing is off without receivers
    // even though the setting asks for it.
    EXPECT_FALSE (p.receiverToggle.getState());
    EXPECT_FALSE (p.receiverToggle.areReceiversAvailable());
    EXPECT_FALSE (p.generationsTable.receiverMode);
    EXPECT_EQ (p.receiverToggle.getTooltip(), ReceiverToggle::noReceiversTooltip);
    // Saving the forced off state would lose the user's choice, and routing could not return by
    // itself below. Both the file and the loaded settings are checked.
    EXPECT_TRUE ((bool) readConfigJson()["receiverModeEnabled"]);
    EXPECT_TRUE (SettingsManager::getInstance().isReceiverModeEnabled());

    // The first receiver to register switches routing back on by itself.
    SharedRegistry receiverSide;
    // A second registry object plays the receiver's part, and the panel sees its slots through its
    // own. A result of 0 or more is the slot obtained.
    ASSERT_GE (receiverSide.registerSlot ("Keys", "receiver-one", false), 0);
    p.timerCallback();
    EXPECT_TRUE (p.receiverToggle.getState());
    EXPECT_TRUE (p.receiverToggle.areReceiversAvailable());
    EXPECT_TRUE (p.groupByReceiverToggle.areReceiversAvailable());
    EXPECT_TRUE (p.generationsTable.receiverMode);
    EXPECT_FALSE (p.logicHintLabel.isVisible());
}

TEST_F (RightPanelTest, refreshReceivers_presentReceiversLeaveAStoredOffModeOff)
{
    startWith ("{}");
    SharedRegistry receiverSide;
    ASSERT_GE (receiverSide.registerSlot ("Bass", "receiver-two", false), 0);
    // The receiver is registered before the panel opens. Being available enables the toggle but
    // must not switch it on, as the setting is off.
    auto& p = openPanel();
    p.timerCallback();

    EXPECT_TRUE (p.receiverToggle.areReceiversAvailable());
    EXPECT_FALSE (p.receiverToggle.getState());
    EXPECT_FALSE (p.generationsTable.receiverMode);
}

TEST_F (RightPanelTest, refreshReceivers_theLastReceiverLeavingEndsGroupingByReceiverButKeepsTheSetting)
{
    startWith ("{\"groupingMode\": 2}");
    SharedRegistry receiverSide;
    // The slot is kept because unregistering later needs it together with the same id.
    const auto slot = receiverSide.registerSlot ("Pad", "receiver-three", false);
    ASSERT_GE (slot, 0);
    auto& p = openPanel();
    p.timerCallback();
    ASSERT_TRUE (p.groupByReceiverToggle.getState());

    ASSERT_TRUE (receiverSide.unregisterSlot (slot, "receiver-three"));
    p.timerCallback();
    EXPECT_FALSE (p.groupByReceiverToggle.getState());
    EXPECT_FALSE (p.groupByReceiverToggle.areReceiversAvailable());
    // Only the mode in use falls back to 0. The stored 2 remains the user's choice.
    EXPECT_EQ (p.generationsTable.groupingMode, 0);
    EXPECT_EQ (SettingsManager::getInstance().getGroupingMode(), 2);
}

TEST_F (RightPanelTest, timerCallback_fifteenEmptyTicksMakeExactlyOneAutomaticRecovery)
{
    // The stored receiver mode is what makes an empty registry worth recovering here, since no
    // receiver has been seen yet.
    startWith ("{\"receiverModeEnabled\": true}");
    auto& p = openPanel();
    const juce::String recovery = "[RightPanel] Receiver recovery requested: auto-empty-registry";

    // Fourteen empty ticks must stay quiet; the fifteenth, after the loop, triggers the recovery.
    for (int tick = 1; tick <= 14; ++tick)
        p.timerCallback();
    EXPECT_EQ (countInLog (recovery), 0);

    p.timerCallback();
    EXPECT_EQ (countInLog (recovery), 1);
    EXPECT_TRUE (p.autoRecoveryDone);
    EXPECT_EQ (countInLog ("[RightPanel] Receiver recovery after hard reset: "), 0);

    // Forty ticks would be enough for two more rounds of fifteen, so the unchanged count shows
    // that the done flag holds the recovery back.
    for (int tick = 0; tick < 40; ++tick)
        p.timerCallback();
    EXPECT_EQ (countInLog (recovery), 1);

    // A receiver that comes and goes re-arms the watch for one more recovery.
    SharedRegistry receiverSide;
    const auto slot = receiverSide.registerSlot ("Lead", "receiver-four", false);
    ASSERT_GE (slot, 0);
    // This tick has to fall between registering and unregistering. The panel learns about
    // receivers by ticking, and seeing one is what clears the done flag.
    p.timerCallback();
    EXPECT_FALSE (p.autoRecoveryDone);
    ASSERT_TRUE (receiverSide.unregisterSlot (slot, "receiver-four"));
    // Counting starts again from zero: fourteen empty ticks do nothing and the next one makes the
    // second recovery.
    for (int tick = 0; tick < 14; ++tick)
        p.timerCallback();
    EXPECT_EQ (countInLog (recovery), 1);
    p.timerCallback();
    EXPECT_EQ (countInLog (recovery), 2);
}

TEST_F (RightPanelTest, timerCallback_noRecoveryWithoutReceiversEverSeenOrWanted)
{
    startWith ("{}");
    auto& p = openPanel();
    // Thirty ticks are twice the usual limit. With receiver mode off and no receiver seen, an
    // empty registry is the normal state and needs no recovery.
    for (int tick = 0; tick < 30; ++tick)
        p.timerCallback();
    EXPECT_FALSE (p.autoRecoveryDone);
    EXPECT_EQ (countInLog ("Receiver recovery requested"), 0);
}

TEST_F (RightPanelTest, recoverReceivers_doubleClickHardResetsOnlyAnEmptyRegistry)
{
    startWith ("{}");
    SharedRegistry receiverSide;
    ASSERT_GE (receiverSide.registerSlot ("Keys", "receiver-five", false), 0);
    auto& p = openPanel();

    // With a receiver present the double click still runs a recovery, but it must leave the
    // registration alone, so no hard reset is logged.
    p.receiverToggle.mouseDoubleClick (guitest::mouseEvent (p.receiverToggle, { 5.0f, 5.0f }));
    EXPECT_EQ (countInLog ("[RightPanel] Receiver recovery requested: toggle-double-click"), 1);
    EXPECT_EQ (countInLog ("[RightPanel] Receiver recovery after hard reset: "), 0);
    EXPECT_EQ (receiverSide.getReceivers().size(), 1);
    // The panel must end up at the registry's current version, whichever way the recovery went.
    EXPECT_EQ (p.lastRegistryVersion, p.registry.getVersion());

    // Goes over the full slot range, so the registry is empty before the second double click. That
    // is the condition for the hard reset.
    for (int slot = 0; slot < SharedRegistry::numSlots; ++slot)
        receiverSide.unregisterSlot (slot, {});
    p.receiverToggle.mouseDoubleClick (guitest::mouseEvent (p.receiverToggle, { 5.0f, 5.0f }));
    EXPECT_EQ (countInLog ("[RightPanel] Receiver recovery after hard reset: "), 1);
    EXPECT_EQ (p.lastRegistryVersion, p.registry.getVersion());
}
