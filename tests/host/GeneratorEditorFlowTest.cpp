// A musician's session in the real host: the generator bundle's editor stays open under Xvfb while
// the host plays blocks in real time, and the test clicks into it with xdotool where the editor's
// own layout puts the controls. A receiver bundle runs in a second host process, so routing a row
// to it crosses the process boundary as it does between two tracks of a DAW. Screenshots of each
// step are kept as test artifacts (build/test-artifacts/generator-flow-*.png).

#include "BuiltBundles.h"
#include "EditorLayoutProbe.h"
#include "HostProcess.h"
#include "ReceiverHostSupport.h"
#include "RegistryFileSnapshot.h"
#include "WindowFlow.h"
#include "ui/common/DraggableSeparator.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <thread>
#include <vector>

using namespace WindowFlow;

namespace
{
    /** The most note-ons in a row that follow the looped phrase in order and in time. */
    int longestRunInTime (const std::vector<NoteOn>& played, const std::vector<int>& phrase, juce::int64 spacingSamples,
                          juce::int64 toleranceSamples)
    {
        int longest = 0;
        for (size_t first = 0; first < played.size(); ++first)
            for (size_t last = played.size(); last > first + (size_t) longest; --last)
                if (phraseOffset ({ played.begin() + (long) first, played.begin() + (long) last }, phrase, spacingSamples,
                                  toleranceSamples)
                    >= 0)
                {
                    longest = (int) (last - first);
                    break;
                }
        return longest;
    }
}

TEST (GeneratorEditorFlow, recordsGeneratesPlaysRoutesToAReceiverDeletesAndUndoesByClickingTheRealWindow)
{
    if (const auto why = whyWindowFlowsCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    // A first start opens the window at the store's own size; on the Pro tab, Generate and the
    // count are in view.
    if (const auto firstStart = shootFirstStart ("Pro", "generator-flow"); firstStart.skipReason.isNotEmpty())
        GTEST_SKIP() << firstStart.skipReason;
    else
        EXPECT_EQ (whyMainActionIsHidden (firstStart, "count:"), "");

    // The generator's and the receiver's host processes share one data root, hence one registry.
    HostScratchFolder scratch, probeScratch;
    ASSERT_TRUE (writeConfig (scratch));
    ASSERT_TRUE (writeConfig (probeScratch));

    const auto layout = EditorLayoutProbe::probe (probeScratch, "Pro", "shrinkexpand");
    ASSERT_TRUE (layout.error.isEmpty()) << layout.error;
    ASSERT_EQ (layout.editorBounds, juce::Rectangle<int> (0, 0, 1100, 720));
    ASSERT_EQ (layout.initial.count ("tab:Pro"), 1u);
    ASSERT_EQ (layout.onTab.count ("card:shrinkexpand"), 1u);
    ASSERT_EQ (layout.scrolledDown.count ("button:Generate"), 1u) << describe (layout.scrolledDown);
    ASSERT_EQ (layout.withCard.count ("table"), 1u);
    ASSERT_EQ (layout.withRow.count ("row.play"), 1u) << describe (layout.withRow);
    ASSERT_EQ (layout.withRow.count ("toggle:receiver"), 1u) << describe (layout.withRow);
    ASSERT_EQ (layout.withReceiver.count ("row.chip.1"), 1u) << describe (layout.withReceiver);
    ASSERT_EQ (layout.withReceiver.count ("button:Delete\nAll"), 1u) << describe (layout.withReceiver);

    // The receiver's track: a paced run that outlasts the generator's.
    constexpr double generatorSeconds = 80.0;
    HostProcess receiver (scratch);
    ASSERT_TRUE (receiver.start (ReceiverHostSupport::receiverRun (generatorSeconds + 10.0)));
    const auto receiverId = ReceiverHostSupport::waitForRunningReceiver (scratch, 2);
    ASSERT_TRUE (receiverId.isNotEmpty()) << scratch.getLogFile().loadFileAsString();
    const auto slot = RegistryFileSnapshot::read (ReceiverHostSupport::registryFile (scratch)).findSlot (receiverId);
    ASSERT_GE (slot, 0);

    // Four bars at 120 bpm: a phrase of quarter notes the host plays while its transport runs;
    // the transport stops after it, which ends the automatic recording. The run then goes on long
    // enough for the clicks.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    const std::vector<int> notes { 60, 64, 67, 72, 71, 67, 64, 62, 60, 64, 67, 72, 74, 72, 67, 64 };
    const auto quarterSamples = (juce::int64) (sampleRate / 2.0);

    juce::StringArray args { "interact", getBundle (BuiltBundle::master).getFullPathName(), (scratch / "shots").getFullPathName(),
                             "--playing", "--tempo", "120", "--sample-rate", "48000", "--block-size", juce::String (blockSize),
                             "--stop-at", juce::String ((int) (8.5 * sampleRate / blockSize)),
                             "--blocks", juce::String ((int) (generatorSeconds * sampleRate / blockSize)) };
    for (int i = 0; i < (int) notes.size(); ++i)
    {
        args.addArray ({ "--event", noteEvent (i * quarterSamples + 100, 0x90, notes[(size_t) i], 100) });
        args.addArray ({ "--event", noteEvent ((i + 1) * quarterSamples - 2400, 0x80, notes[(size_t) i], 0) });
    }

    HostProcess host (scratch, HostProcess::Display::xvfb);
    ASSERT_TRUE (host.start (args));

    juce::String skipReason, windowError;
    const auto ready = waitForWindow (host, scratch / "shots", skipReason, windowError);
    if (skipReason.isNotEmpty())
        GTEST_SKIP() << skipReason;
    ASSERT_TRUE (windowError.isEmpty()) << windowError;
    ASSERT_EQ ((int) ready["window"]["width"], layout.editorBounds.getWidth()) << "the host's window is not the probed layout";
    ASSERT_EQ ((int) ready["window"]["height"], layout.editorBounds.getHeight());

    Window window (scratch / "shots", ready);

    // The host starts the transport with the run and stops it at 8.5 s, which ends the take.
    ASSERT_TRUE (waitForLog (scratch, "DAW stopped - auto-stopping recording")) << scratch.getLogFile().loadFileAsString();
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    const auto recorded = window.shoot ("1-recorded");
    ASSERT_TRUE (recorded.isValid());

    const auto card = layout.onTab.at ("card:shrinkexpand");
    EXPECT_EQ (window.click (layout.initial.at ("tab:Pro")), "");
    const auto proTab = window.shootUntil ("2-pro-tab", changedIn (recorded, card, 0));
    ASSERT_TRUE (proTab.isValid());
    EXPECT_GT (countChangedPixels (recorded, proTab, card), 0) << "the Pro tab did not open";

    EXPECT_EQ (window.click (card), "");
    const auto cardSelected = window.shootUntil ("3-shrink-expand-selected", changedIn (proTab, card, 0));
    ASSERT_TRUE (cardSelected.isValid());
    EXPECT_GT (countChangedPixels (proTab, cardSelected, card), 0) << "the card did not light up";

    // Generate shows at the foot of the page's view before any scroll, and stays there while the
    // wheel scrolls the page to its end.
    const auto generate = layout.withCard.at ("button:Generate");
    EXPECT_EQ (generate, layout.scrolledDown.at ("button:Generate"));
    EXPECT_EQ (window.scrollDown (layout.pageViewport, 30), "");
    const auto scrolled = window.shootUntil ("4-scrolled-to-generate", changedIn (cardSelected, layout.pageViewport, 500));
    ASSERT_TRUE (scrolled.isValid());
    EXPECT_GT (countChangedPixels (cardSelected, scrolled, layout.pageViewport), 500) << "the page did not scroll";

    // Generate: one row, and its generation is armed at once, ready to play.
    EXPECT_EQ (window.click (generate), "");
    ASSERT_TRUE (waitForLog (scratch, "Generation added: ShrinkExpand")) << scratch.getLogFile().loadFileAsString();
    ASSERT_TRUE (waitForLog (scratch, "GEN ARMED: ")) << scratch.getLogFile().loadFileAsString();
    const auto table = layout.withCard.at ("table");
    const auto generated = window.shootUntil ("5-generated", changedIn (scrolled, table, table.getWidth() * 4));
    ASSERT_TRUE (generated.isValid());
    EXPECT_GT (countChangedPixels (scrolled, generated, table), table.getWidth() * 4) << "no row appeared in the generations table";

    // Its play area plays it through the generator's own output (no receiver chosen yet).
    const auto playArea = layout.withRow.at ("row.play");
    EXPECT_EQ (window.click (playArea), "");
    EXPECT_TRUE (waitForLog (scratch, "Play loop ")) << "the row's play area started nothing";
    const auto playing = window.shootUntil ("6-row-playing", changedIn (generated, playArea, 0));
    ASSERT_TRUE (playing.isValid());
    EXPECT_GT (countChangedPixels (generated, playing, playArea), 0) << "the row's play button did not change";
    std::this_thread::sleep_for (std::chrono::milliseconds (2500));   // a few notes on the generator's track

    // Routing on: the row grows its chips, Master and the receiver of the other process.
    const auto rowArea = layout.withRow.at ("row");
    EXPECT_EQ (window.click (layout.withRow.at ("toggle:receiver")), "");
    const auto routingOn = window.shootUntil ("7-receiver-mode", changedIn (playing, rowArea, 50));
    ASSERT_TRUE (routingOn.isValid());
    EXPECT_GT (countChangedPixels (playing, routingOn, rowArea), 50) << "the row shows no routing chips";

    // The receiver's chip sends the playing generation to the receiver's track.
    const auto chip = layout.withReceiver.at ("row.chip.1");
    EXPECT_EQ (window.click (chip), "");
    EXPECT_TRUE (waitForLog (scratch, "target receiver: " + receiverId.substring (0, 8))) << scratch.getLogFile().loadFileAsString();
    const auto routed = window.shootUntil ("8-routed-to-receiver", changedIn (routingOn, chip, 0));
    ASSERT_TRUE (routed.isValid());
    EXPECT_GT (countChangedPixels (routingOn, routed, chip), 0) << "the receiver's chip is not drawn as chosen";
    std::this_thread::sleep_for (std::chrono::milliseconds (4000));   // notes on the receiver's track

    // Delete All empties the table and offers "Undo?" in its place for 2.5 s; taking it brings
    // the row back.
    const auto deleteAll = layout.withReceiver.at ("button:Delete\nAll");
    EXPECT_EQ (window.click (deleteAll), "");
    ASSERT_TRUE (waitForLog (scratch, "Delete All: 1 generations, undoable", 1, 10000)) << scratch.getLogFile().loadFileAsString();
    const auto deleted = window.shootUntil ("9-deleted-undo-offered", changedIn (routed, rowArea, rowArea.getWidth() * 4), 2000);
    ASSERT_TRUE (deleted.isValid());

    EXPECT_EQ (window.click (deleteAll), "");
    EXPECT_TRUE (waitForLog (scratch, "Undo deletion: restored 1 generations", 1, 10000)) << scratch.getLogFile().loadFileAsString();
    const auto restored = window.shootUntil ("10-undone", changedIn (deleted, rowArea, rowArea.getWidth() * 4));
    ASSERT_TRUE (restored.isValid());

    EXPECT_GT (countChangedPixels (routed, deleted, rowArea), rowArea.getWidth() * 4) << "the row was not deleted";
    EXPECT_GT (countChangedPixels (routed, deleted, deleteAll), 0) << "the button does not offer Undo?";
    EXPECT_GT (countChangedPixels (deleted, restored, rowArea), rowArea.getWidth() * 4) << "Undo? did not bring the row back";
    EXPECT_GT (countChangedPixels (deleted, restored, deleteAll), 0) << "Undo? was not taken";
    EXPECT_EQ (logLines (scratch, "Generation added: ").size(), 1) << "the undo added the row anew instead of restoring it";

    const auto outcome = host.finish (120000);
    EXPECT_EQ (outcome.exitCode, 0) << outcome.describe();
    for (const auto& shot : *outcome.json["screenshots"].getArray())
        EXPECT_TRUE ((bool) shot["ok"]) << shot["error"].toString();

    // Each note of the generation comes 1.25 quarter notes after the last, as the stretch made it.
    const auto spacing = quarterSamples * 5 / 4;
    const auto tolerance = (juce::int64) (2 * blockSize);
    const auto receiverTolerance = (juce::int64) (4 * blockSize);   // two processes, each paced on its own

    // The generator's own track: the phrase passed through, then the played row, in time.
    const auto phraseEnd = (juce::int64) notes.size() * quarterSamples;
    const auto played = noteOnsOf (outcome.json, phraseEnd + (juce::int64) sampleRate);
    EXPECT_GE (longestRunInTime (played, notes, spacing, tolerance), 3) << "the row did not play in time: " << describe (played);

    // The receiver's track, in the other process: the generation's notes, in order and in time.
    const auto received = receiver.finish (120000);
    ASSERT_EQ (received.exitCode, 0) << received.describe();
    const auto onReceiver = noteOnsOf (received.json);
    EXPECT_GE (longestRunInTime (onReceiver, notes, spacing, receiverTolerance), 3)
        << "the receiver did not emit the generation's notes: " << describe (onReceiver);
}

TEST (GeneratorEditorFlow, dragsTheDividerBetweenThePanelsAndTheSplitFollowsThePointer)
{
    if (const auto why = whyWindowFlowsCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    HostScratchFolder scratch, probeScratch;
    ASSERT_TRUE (writeConfig (scratch));
    ASSERT_TRUE (writeConfig (probeScratch));

    // Where the divider sits as the window opens, and where a drag of this many pixels puts it
    // and the panels on either side.
    constexpr int dragBy = 160;
    EditorLayoutProbe::Layout opened, dragged;
    {
        EditorLayoutProbe::EditorSession session (probeScratch);
        ASSERT_NE (session.editor, nullptr);
        opened = EditorLayoutProbe::walkEditor (*session.editor);
        auto* divider = EditorLayoutProbe::findChild<DraggableSeparator> (*session.editor, [&] (auto& candidate) {
            return candidate.getParentComponent() == session.editor.get();
        });
        ASSERT_NE (divider, nullptr);
        divider->onDrag (dragBy);
        dragged = EditorLayoutProbe::walkEditor (*session.editor);
    }
    ASSERT_EQ (opened.count ("separator:panels"), 1u) << describe (opened);
    const auto before = opened.at ("separator:panels");
    const auto after = dragged.at ("separator:panels");
    ASSERT_EQ (after.getX(), before.getX() + dragBy) << "the drag's target lies beyond the layout's limits";
    ASSERT_EQ (dragged.at ("table").getX(), opened.at ("table").getX() + dragBy);

    HostProcess host (scratch, HostProcess::Display::xvfb);
    ASSERT_TRUE (host.start ({ "interact", getBundle (BuiltBundle::master).getFullPathName(), (scratch / "shots").getFullPathName(),
                               "--sample-rate", "48000", "--block-size", "512", "--blocks", juce::String (15 * 48000 / 512) }));
    juce::String skipReason, windowError;
    const auto ready = waitForWindow (host, scratch / "shots", skipReason, windowError);
    if (skipReason.isNotEmpty())
        GTEST_SKIP() << skipReason;
    ASSERT_TRUE (windowError.isEmpty()) << windowError;
    Window window (scratch / "shots", ready, "divider-flow");

    // The bar is drawn grey, lighter while the pointer is over it.
    const auto isDivider = [] (const juce::Image& shot, juce::Rectangle<int> bar) {
        int matching = 0, sampled = 0;
        for (int y = bar.getY() + 10; y < bar.getBottom() - 10; y += 20, ++sampled)
        {
            const auto argb = shot.getPixelAt (bar.getCentreX(), y).getARGB();
            matching += argb == 0xff3a3a3a || argb == 0xff808080 ? 1 : 0;
        }
        return sampled > 0 && matching == sampled;
    };

    const auto openedShot = window.shoot ("1-opened");
    ASSERT_TRUE (openedShot.isValid());
    EXPECT_TRUE (isDivider (openedShot, before)) << "no divider where the layout puts it";

    // The pointer moves in steps; each step moves the bar, and the bar stays under the pointer.
    const auto grip = before.getCentre().withY (before.getCentreY() / 2);
    EXPECT_EQ (window.drag (grip, grip.translated (dragBy, 0)), "");
    const auto draggedShot = window.shootUntil ("2-divider-dragged", [&] (const juce::Image& shot) { return isDivider (shot, after); });
    ASSERT_TRUE (draggedShot.isValid());
    EXPECT_TRUE (isDivider (draggedShot, after)) << "the divider did not follow the pointer to x " << after.getX();
    EXPECT_FALSE (isDivider (draggedShot, before)) << "the divider stayed where it was";
    const auto rightPanel = dragged.at ("table");
    EXPECT_GT (countChangedPixels (openedShot, draggedShot, rightPanel), rightPanel.getWidth() * 4) << "the right panel did not move";

    // Closing the window keeps the new split.
    const auto outcome = host.finish (60000);
    EXPECT_EQ (outcome.exitCode, 0) << outcome.describe();
    const auto config = juce::JSON::parse (scratch.getDataRoot().getChildFile ("Melvanta/config.json").loadFileAsString());
    EXPECT_NEAR ((double) config["ui"]["separatorRatio"], (double) after.getX() / 1100.0, 1e-4);
}
