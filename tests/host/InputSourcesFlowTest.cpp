// The input's other ways in, in the real host's window under Xvfb, clicked and typed with xdotool
// where the editor's own layout puts the controls: the recent clips, the create-from-scratch
// overlay, note editing in the input roll and the undo of a deleted generation after a click in the
// roll. Screenshots of each step are kept as test artifacts (build/test-artifacts/input-flow-*.png).

#include "BuiltBundles.h"
#include "EditorLayoutProbe.h"
#include "HostProcess.h"
#include "ReceiverHostSupport.h"
#include "WindowFlow.h"
#include "core/SettingsManager.h"
#include "ui/input/LeftPanel.h"

#include <gtest/gtest.h>

#include <thread>

using namespace WindowFlow;

namespace
{
    // Has to agree with the --sample-rate given to the host below, as it also sets the length of
    // the host's run.
    constexpr double sampleRate = 48000.0;

    /** A take of four quarter notes at 120 BPM, the lowest first so that it is note 0. */
    juce::MidiBuffer earlierTake (const std::vector<int>& pitches)
    {
        juce::MidiBuffer midi;
        // Notes start 24000 samples apart and last 21600: note 0 ends at 21600, note 1 starts at
        // 24000. The gap keeps repeated pitches, as in the bass take, from overlapping.
        for (int i = 0; i < (int) pitches.size(); ++i)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, pitches[(size_t) i], (juce::uint8) 100), (int) (i * sampleRate / 2.0));
            midi.addEvent (juce::MidiMessage::noteOff (1, pitches[(size_t) i]), (int) ((i + 0.9) * sampleRate / 2.0));
        }
        return midi;
    }

    /** Two earlier takes in the MIDI history of the scratch's data root, the melody the older. */
    void addEarlierTakes()
    {
        // The order matters: the newer take is listed first, so the melody is entry 1, the one
        // both the probe and the clicks pick. Its four notes make 8 events against the bass take's
        // 14, which lets the log tell them apart.
        auto& settings = SettingsManager::getInstance();
        settings.addMidiHistoryEntry (earlierTake ({ 60, 64, 67, 72 }), sampleRate, 120.0, "Recording", "Melody take", 0.0, 4.0);
        settings.addMidiHistoryEntry (earlierTake ({ 48, 48, 55, 55, 53, 53, 55 }), sampleRate, 120.0, "Recording", "Bass take", 0.0, 4.0);
    }

    void addEarlierTakesTo (const HostScratchFolder& scratch)
    {
        // The root guard must be in place before the settings are used. The singleton is reset on
        // both sides of the write, so that getInstance() starts afresh under this root and that
        // instance is not kept afterwards.
        ReceiverHostSupport::ScopedHostDataRoot root (scratch);
        SettingsManager::resetInstanceForTesting();
        addEarlierTakes();
        SettingsManager::resetInstanceForTesting();
    }

    // Where the controls lie in each state of the flow. When error is set the probe stopped early,
    // and the states after that point are empty.
    struct FlowLayout
    {
        EditorLayoutProbe::Layout initial, historyOpen, clipRestored, scratchOpen, withRow;
        juce::Rectangle<int> badge, infoLine;
        juce::String error;
    };

    juce::Rectangle<int> boundsIn (juce::Component& editor, juce::Component& c)
    {
        // The component may be nested several levels deep, while clicks and screenshot comparisons
        // use the editor's coordinates.
        return editor.getLocalArea (&c, c.getLocalBounds());
    }

    /** Shoots until the area looks the same in two shots in a row (an animation has ended). */
    juce::Image shootUntilStill (const Window& window, const juce::String& name, juce::Rectangle<int> area)
    {
        // Captured by reference, so it carries one shot over to the next call. The first shot has
        // nothing to compare with and never counts as still.
        juce::Image previous;
        return window.shootUntil (name, [&previous, area] (const juce::Image& shot) {
            const auto still = previous.isValid() && countChangedPixels (previous, shot, area) == 0;
            // A juce::Image shares its pixels when copied, so the next comparison needs a real
            // copy.
            previous = shot.createCopy();
            return still;
        });
    }

    // The probe holds the message thread, so no timer fires by itself and the animation is stepped
    // by hand. The limit of 500 steps keeps an animation that never ends from hanging the test.
    void finishAnimation (CreateFromScratchOverlay& overlay)
    {
        for (int i = 0; i < 500 && overlay.isTimerRunning(); ++i)
            overlay.timerCallback();
    }

    /** The same editor in this process, stepped through the flow's states as the clicks will. */
    FlowLayout probeFlow (const HostScratchFolder& probeScratch)
    {
        FlowLayout result;
        EditorLayoutProbe::EditorSession session (probeScratch);
        auto& editor = *session.editor;
        auto* panel = EditorLayoutProbe::findChild<LeftPanel> (editor, [] (auto&) { return true; });
        if (panel == nullptr)
        {
            result.error = "the editor has no left panel";
            return result;
        }

        // The takes have to be in the history before the overlay opens below, where exactly two
        // entries are expected.
        addEarlierTakes();
        result.initial = EditorLayoutProbe::walkEditor (editor);
        result.badge = boundsIn (editor, panel->getSourceBadge());
        result.infoLine = boundsIn (editor, panel->getInfoLine());

        panel->showMidiHistory();
        result.historyOpen = EditorLayoutProbe::walkEditor (editor);
        auto* history = panel->getHistoryOverlay();
        if (history == nullptr || history->getEntries().size() != 2)
        {
            result.error = "the recent clips do not show the two takes";
            return result;
        }
        // Entry 1 is the melody, the same take the test later picks by clicking history.card.1.
        panel->restoreFromHistory (history->getClips()[1], history->getEntries()[1]);
        history->close();
        result.clipRestored = EditorLayoutProbe::walkEditor (editor);

        panel->showCreateFromScratch (true);
        auto* overlay = panel->getScratchOverlay();
        // The tab is pressed and measured only after the opening animation, when the overlay has
        // reached its final place.
        finishAnimation (*overlay);
        // A made-up press in the middle of the Chords tab. The overlay is both event and original
        // component, so the position is in its own coordinates.
        overlay->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                                              overlay->getChordsTabArea().getCentre().toFloat(), {}, 0.0f, 0.0f, 0.0f,
                                              0.0f, 0.0f, overlay, overlay, juce::Time::getCurrentTime(),
                                              overlay->getChordsTabArea().getCentre().toFloat(),
                                              juce::Time::getCurrentTime(), 1, false));
        // Walked with the Chords tab chosen, so the Generate button is found where it lies on that
        // tab.
        result.scratchOpen = EditorLayoutProbe::walkEditor (editor);

        // Adds the row whose delete button the test needs to find; the overlay is still open
        // during this walk.
        overlay->generate();
        result.withRow = EditorLayoutProbe::walkEditor (editor);
        return result;
    }
}

TEST (InputSourcesFlow, recentClipsCreateFromScratchNoteEditingAndUndoByClickingTheRealWindow)
{
    if (const auto why = whyWindowFlowsCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    // Two folders with the same configuration: the layouts match, but the takes and the row made
    // by the probe do not appear in the host's data.
    HostScratchFolder scratch, probeScratch;
    ASSERT_TRUE (writeConfig (scratch));
    ASSERT_TRUE (writeConfig (probeScratch));

    // The probe first: this process's log then goes to the probe's folder, not the host's.
    const auto layout = probeFlow (probeScratch);
    ASSERT_TRUE (layout.error.isEmpty()) << layout.error;
    // Must be done before the host starts, so that its history already holds both takes.
    addEarlierTakesTo (scratch);
    const juce::String generateName = juce::String::fromUTF8 ("button:\xe2\x9c\xa6 Generate");
    // Each name must occur exactly once in its state: none would leave nothing to click, and two
    // would make the target ambiguous. Checking here fails early, before a host is started.
    for (const auto& [name, step] : { std::pair<const char*, const EditorLayoutProbe::Layout*> { "roll.button:history", &layout.initial },
                                      { "button:create", &layout.initial },
                                      { "roll:input", &layout.initial },
                                      { "table", &layout.initial },
                                      { "history.card.1", &layout.historyOpen },
                                      { "roll.note.0", &layout.clipRestored },
                                      { "scratch", &layout.scratchOpen },
                                      { "scratch.tab:Chords", &layout.scratchOpen },
                                      { "button:X", &layout.scratchOpen },
                                      { "row.delete", &layout.withRow } })
        ASSERT_EQ (step->count (name), 1u) << name << " in " << describe (*step);
    ASSERT_EQ (layout.scratchOpen.count (generateName), 1u) << describe (layout.scratchOpen);

    HostProcess host (scratch, HostProcess::Display::xvfb);
    // The run is given as a block count: 90 s * 48000 / 512 = 8437 blocks, rounded down. All
    // clicks below have to fit into that time.
    ASSERT_TRUE (host.start ({ "interact", getBundle (BuiltBundle::master).getFullPathName(), (scratch / "shots").getFullPathName(),
                               "--stopped", "--tempo", "120", "--sample-rate", "48000", "--block-size", "512",
                               "--blocks", juce::String ((int) (90.0 * sampleRate / 512)) }));

    juce::String skipReason, windowError;
    // Two kinds of failure are kept apart: a skip reason means the environment cannot run the
    // flow, a window error fails the test.
    const auto ready = waitForWindow (host, scratch / "shots", skipReason, windowError);
    if (skipReason.isNotEmpty())
        GTEST_SKIP() << skipReason;
    ASSERT_TRUE (windowError.isEmpty()) << windowError;
    // Clicks use the probed coordinates unchanged, so a window of another size would send them to
    // the wrong controls.
    ASSERT_EQ ((int) ready["window"]["width"], 1100) << "the host's window is not the probed layout";
    ASSERT_EQ ((int) ready["window"]["height"], 720);

    Window window (scratch / "shots", ready, "input-flow");
    // Reads the file anew on each call, so a failed assertion shows the log as it is at that
    // moment.
    const auto log = [&scratch] { return scratch.getLogFile().loadFileAsString(); };

    const auto opened = window.shoot ("1-opened");
    ASSERT_TRUE (opened.isValid());

    // The recent-clips button shows the earlier takes as cards.
    const auto card = layout.historyOpen.at ("history.card.1");
    EXPECT_EQ (window.click (layout.initial.at ("roll.button:history")), "");
    // The threshold scales with the area: a card 200 pixels wide needs more than 800 changed
    // pixels, so a small change such as a hover outline is less likely to pass for a card.
    const auto clips = window.shootUntil ("2-recent-clips", changedIn (opened, card, card.getWidth() * 4));
    ASSERT_TRUE (clips.isValid());
    EXPECT_GT (countChangedPixels (opened, clips, card), card.getWidth() * 4) << "no cards were shown";

    // A card makes its take the input: the roll, the info line and the source badge show it.
    const auto roll = layout.initial.at ("roll:input");
    EXPECT_EQ (window.click (card), "");
    // 8 events are the melody's four note-ons and four note-offs; the bass take would log 14.
    ASSERT_TRUE (waitForLog (scratch, "Restored MIDI from history: 8 events")) << log();
    const auto restored = window.shootUntil ("3-clip-is-the-input", changedIn (opened, roll, roll.getWidth()));
    ASSERT_TRUE (restored.isValid());
    EXPECT_GT (countChangedPixels (opened, restored, roll), roll.getWidth()) << "the roll does not show the clip";
    EXPECT_GT (countChangedPixels (opened, restored, layout.infoLine), 0) << "the info line did not change";
    EXPECT_GT (countChangedPixels (opened, restored, layout.badge), 0) << "the source badge did not change";
    EXPECT_LT (countChangedPixels (opened, restored, card), card.getWidth() * 4 + countChangedPixels (opened, clips, card))
        << "the recent clips stayed open";

    // A click selects the lowest note, Delete removes it and Ctrl+Z brings it back.
    const auto note = layout.clipRestored.at ("roll.note.0");
    EXPECT_EQ (window.click (note), "");
    // A note is small, so one changed pixel inside its probed rectangle is enough. Each step
    // compares with the shot just before it, which ties the change to the latest click or key.
    const auto selected = window.shootUntil ("4-note-selected", changedIn (restored, note, 0));
    ASSERT_TRUE (selected.isValid());
    EXPECT_GT (countChangedPixels (restored, selected, note), 0) << "the note was not drawn selected";

    EXPECT_EQ (window.pressKey ("Delete"), "");
    const auto noteDeleted = window.shootUntil ("5-note-deleted", changedIn (selected, note, 0));
    ASSERT_TRUE (noteDeleted.isValid());
    EXPECT_GT (countChangedPixels (selected, noteDeleted, note), 0) << "Delete did not remove the note";

    EXPECT_EQ (window.pressKey ("ctrl+z"), "");
    const auto noteBack = window.shootUntil ("6-note-restored", changedIn (noteDeleted, note, 0));
    ASSERT_TRUE (noteBack.isValid());
    EXPECT_GT (countChangedPixels (noteDeleted, noteBack, note), 0) << "Ctrl+Z did not bring the note back";

    // The create button opens the overlay; a chord progression becomes the input and a row.
    const auto scratchArea = layout.scratchOpen.at ("scratch");
    EXPECT_EQ (window.click (layout.initial.at ("button:create")), "");
    // First wait for the overlay to begin to show, then for it to stand still. Without this wait,
    // two equal shots taken before it appears would already count as still.
    ASSERT_TRUE (window.shootUntil ("7-create-opening", changedIn (noteBack, scratchArea, scratchArea.getWidth() * 4)).isValid());
    const auto createOpen = shootUntilStill (window, "7-create-open", scratchArea);
    ASSERT_TRUE (createOpen.isValid());
    EXPECT_GT (countChangedPixels (noteBack, createOpen, scratchArea), scratchArea.getWidth() * 4) << "the overlay did not open";

    const auto chordsTab = layout.scratchOpen.at ("scratch.tab:Chords");
    EXPECT_EQ (window.click (chordsTab), "");
    const auto chords = window.shootUntil ("8-chords-tab", changedIn (createOpen, chordsTab, 0));
    ASSERT_TRUE (chords.isValid());
    EXPECT_GT (countChangedPixels (createOpen, chords, chordsTab), 0) << "the Chords tab was not chosen";

    const auto table = layout.initial.at ("table");
    EXPECT_EQ (window.click (layout.scratchOpen.at (generateName)), "");
    // The three log lines follow the result through the editor: the overlay produced one
    // generation, the table added it, and the left panel took it as its input.
    ASSERT_TRUE (waitForLog (scratch, "CreateFromScratch: Loaded 1 generation(s)")) << log();
    EXPECT_TRUE (waitForLog (scratch, "Generation added: CMin House 4bars")) << log();
    EXPECT_TRUE (waitForLog (scratch, "LeftPanel: Loaded MIDI from generation")) << log();
    const auto generated = window.shootUntil ("9-chords-generated", changedIn (chords, table, table.getWidth() * 4));
    ASSERT_TRUE (generated.isValid());
    EXPECT_GT (countChangedPixels (chords, generated, table), table.getWidth() * 4) << "no row appeared";

    // The overlay is closed before the row is touched, and the shot without it becomes the
    // baseline for the deletion.
    EXPECT_EQ (window.click (layout.scratchOpen.at ("button:X")), "");
    const auto closed = window.shootUntil ("10-create-closed", changedIn (generated, scratchArea, scratchArea.getWidth() * 4));
    ASSERT_TRUE (closed.isValid());

    // Delete the row, click into the roll, and Ctrl+Z still restores the generation.
    const auto rowDelete = layout.withRow.at ("row.delete");
    EXPECT_EQ (window.click (rowDelete), "");
    ASSERT_TRUE (waitForLog (scratch, "1 generations, undoable", 1, 10000)) << log();
    const auto rowDeleted = window.shootUntil ("11-generation-deleted", changedIn (closed, table, table.getWidth() * 4));
    ASSERT_TRUE (rowDeleted.isValid());

    // Centred across the roll and 12 pixels above its bottom edge. The click puts the roll between
    // the deletion and the undo, since the roll answers Ctrl+Z with its own note undo, as in step
    // 6.
    EXPECT_EQ (window.clickAt ({ roll.getCentreX(), roll.getBottom() - 12 }), "");
    // A fixed pause, because this click has no expected change in the picture or the log to wait
    // for.
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    EXPECT_TRUE (window.shoot ("12-roll-clicked").isValid());
    EXPECT_EQ (window.pressKey ("ctrl+z"), "");
    // The log line shows that the key undid the deletion and not a note edit; the table comparison
    // below confirms it on screen.
    EXPECT_TRUE (waitForLog (scratch, "Undo deletion: restored 1 generations", 1, 10000)) << log();
    const auto rowBack = window.shootUntil ("13-generation-back", changedIn (rowDeleted, table, table.getWidth() * 4));
    ASSERT_TRUE (rowBack.isValid());
    EXPECT_GT (countChangedPixels (rowDeleted, rowBack, table), table.getWidth() * 4) << "the generation did not come back";

    // The host runs on until its blocks are used up, so the timeout of 120 s leaves room beyond
    // the 90 s of audio.
    const auto outcome = host.finish (120000);
    EXPECT_EQ (outcome.exitCode, 0) << outcome.describe();
    // The host reports on each screenshot itself, so one that failed to be written is named here
    // with its error.
    for (const auto& shot : *outcome.json["screenshots"].getArray())
        EXPECT_TRUE ((bool) shot["ok"]) << shot["error"].toString();
}
