// A failed run's message as a musician meets it under a window manager: the generator's window
// under Xvfb with openbox managing it, a two-bar take that the shuffle cannot cut into sections,
// four variations asked for on the Pro page. One message appears inside the window, over the
// editor (no window of its own that the manager could stack under the editor), its OK button
// closes it, and the window takes clicks again. Screenshots: build/test-artifacts/message-flow-*.png.

#include "BuiltBundles.h"
#include "EditorLayoutProbe.h"
#include "HostProcess.h"
#include "WindowFlow.h"
#include "ui/common/MessageOverlay.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <thread>

using namespace WindowFlow;

namespace
{
    /** Where the message's OK button sits over the editor, from the same box built over the same
        editor in this process. */
    juce::Rectangle<int> okButtonOf (const HostScratchFolder& scratch, const juce::String& title, const juce::String& text,
                                     juce::Rectangle<int>& box)
    {
        EditorLayoutProbe::EditorSession session (scratch);
        if (session.editor == nullptr)
            return {};
        MessageOverlay::showWarning (*session.editor, title, text);
        auto* overlay = MessageOverlay::findShowing (*session.editor);
        if (overlay == nullptr)
            return {};
        box = overlay->getBoxBounds();
        return session.editor->getLocalArea (overlay, overlay->getButton (0)->getBounds());
    }

    /** The text of the last "Message shown" line: "title: text" with its lines joined by "|". */
    juce::String lastMessageShown (const HostScratchFolder& scratch)
    {
        const auto lines = logLines (scratch, "Message shown: ");
        return lines.isEmpty() ? juce::String() : lines[lines.size() - 1].fromFirstOccurrenceOf ("Message shown: ", false, false).trim();
    }
}

TEST (MessageFlow, aFailedRunShowsOneMessageOverTheEditorThatItsButtonClosesAndTheWindowGoesOnUnderAWindowManager)
{
    if (const auto why = whyWindowManagerFlowsCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    HostScratchFolder scratch, probeScratch;
    // Four variations on the Pro page, as the user chose them last time.
    const juce::String config = R"({"ui": {"windowWidth": 1100, "windowHeight": 720, "separatorRatio": 0.4, "generationCount": 4},
                                    "tooltipsEnabled": false})";
    ASSERT_TRUE (writeConfig (scratch, config));
    ASSERT_TRUE (writeConfig (probeScratch, config));

    const auto layout = EditorLayoutProbe::probe (probeScratch, "Pro", "chordmelodyshuffle");
    ASSERT_TRUE (layout.error.isEmpty()) << layout.error;
    ASSERT_EQ (layout.editorBounds, juce::Rectangle<int> (0, 0, 1100, 720));
    for (const auto* name : { "tab:Pro", "tab:Easy" })
        ASSERT_EQ (layout.initial.count (name), 1u) << name << ": " << describe (layout.initial);
    ASSERT_EQ (layout.onTab.count ("card:chordmelodyshuffle"), 1u) << describe (layout.onTab);
    ASSERT_EQ (layout.scrolledDown.count ("button:Generate"), 1u) << describe (layout.scrolledDown);

    // Two bars of quarter notes at 120 bpm: too short to shuffle. The transport stops after them,
    // which ends the take; the run goes on for the clicks.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    const int notes[] = { 60, 64, 67, 72, 71, 67, 64, 62 };
    const auto quarter = (juce::int64) (sampleRate / 2.0);
    juce::StringArray args { "interact", getBundle (BuiltBundle::master).getFullPathName(), (scratch / "shots").getFullPathName(),
                             "--playing", "--tempo", "120", "--sample-rate", "48000", "--block-size", juce::String (blockSize),
                             "--stop-at", juce::String ((int) (4.5 * sampleRate / blockSize)),
                             "--blocks", juce::String ((int) (60.0 * sampleRate / blockSize)) };
    for (int i = 0; i < 8; ++i)
    {
        args.addArray ({ "--event", noteEvent (i * quarter + 100, 0x90, notes[i], 100) });
        args.addArray ({ "--event", noteEvent ((i + 1) * quarter - 2400, 0x80, notes[i], 0) });
    }

    HostProcess host (scratch, HostProcess::Display::xvfbWithWindowManager);
    ASSERT_TRUE (host.start (args));
    juce::String skipReason, windowError;
    const auto ready = waitForWindow (host, scratch / "shots", skipReason, windowError);
    if (skipReason.isNotEmpty())
        GTEST_SKIP() << skipReason;
    ASSERT_TRUE (windowError.isEmpty()) << windowError;
    ASSERT_EQ ((int) ready["window"]["width"], 1100) << "the host's window is not the probed layout";
    ASSERT_EQ ((int) ready["window"]["height"], 720);
    Window window (scratch / "shots", ready, "message-flow");

    ASSERT_TRUE (waitForLog (scratch, "DAW stopped - auto-stopping recording")) << scratch.getLogFile().loadFileAsString();
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    const auto recorded = window.shoot ("1-recorded");
    ASSERT_TRUE (recorded.isValid());

    // Pro, Shuffle, four variations, Generate.
    const auto card = layout.onTab.at ("card:chordmelodyshuffle");
    EXPECT_EQ (window.click (layout.initial.at ("tab:Pro")), "");
    const auto proTab = window.shootUntil ("2-pro-tab", changedIn (recorded, card, 0));
    EXPECT_EQ (window.click (card), "");
    const auto cardSelected = window.shootUntil ("3-shuffle-selected", changedIn (proTab, card, 0));
    EXPECT_GT (countChangedPixels (proTab, cardSelected, card), 0) << "the card did not light up";

    const auto generate = layout.scrolledDown.at ("button:Generate");
    // The wheel turns at the page's right margin, where no slider can take it.
    const auto margin = layout.pageViewport.withTrimmedLeft (layout.pageViewport.getWidth() - 24).withTrimmedRight (12);
    EXPECT_EQ (window.scrollDown (margin, 30), "");
    const auto scrolled = window.shootUntil ("4-scrolled", changedIn (cardSelected, generate, generate.getWidth()));
    EXPECT_EQ (window.click (generate), "");

    // Every request of the press comes back failed; one message says why.
    ASSERT_TRUE (waitForLog (scratch, "Message shown: Generation Failed")) << scratch.getLogFile().loadFileAsString();
    ASSERT_TRUE (waitFor ([&] { return logLines (scratch, "AlgorithmPanel: Received").size() >= 2; }, 10000))
        << "four variations with the rows explored are several requests";
    std::this_thread::sleep_for (std::chrono::milliseconds (1500));
    EXPECT_EQ (logLines (scratch, "Message shown: ").size(), 1) << scratch.getLogFile().loadFileAsString();
    const auto shown = lastMessageShown (scratch);
    EXPECT_EQ (shown, "Generation Failed: No variations were generated.|Not enough sections to shuffle");

    juce::Rectangle<int> box;
    const auto ok = okButtonOf (probeScratch, "Generation Failed",
                                shown.fromFirstOccurrenceOf (": ", false, false).replaceCharacters ("|", "\n"), box);
    ASSERT_FALSE (ok.isEmpty());
    ASSERT_TRUE (layout.editorBounds.contains (box)) << "the box lies wholly inside the window";

    const auto message = window.shootUntil ("5-message", changedIn (scrolled, box.reduced (box.getWidth() / 4, 0), box.getWidth() * 4));
    EXPECT_GT (countChangedPixels (scrolled, message, box), box.getWidth() * 4) << "no box over the editor";
    EXPECT_GT (countChangedPixels (scrolled, message, { 0, 0, 1100, 40 }), 1100 * 20) << "the editor is not dimmed under it";
    window.shootScreen ("5-message-screen");
    EXPECT_TRUE (window.findWindow ("Generation Failed").isEmpty()) << "the message opened a window of its own";

    // A click elsewhere in the window goes to the box, not to the page under it.
    EXPECT_EQ (window.click (layout.initial.at ("tab:Easy")), "");
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    const auto stillShown = window.shoot ("6-click-beside-the-box");
    EXPECT_TRUE (logLines (scratch, "Message closed: ").isEmpty());
    EXPECT_LT (countChangedPixels (message, stillShown, card), card.getWidth()) << "the page under the box took the click";

    // Its OK button closes it, and the window takes clicks again.
    EXPECT_EQ (window.click (ok), "");
    ASSERT_TRUE (waitForLog (scratch, "Message closed: Generation Failed (button 1)", 1, 10000))
        << scratch.getLogFile().loadFileAsString();
    const auto closed = window.shootUntil ("7-closed", changedIn (message, box, box.getWidth() * 4));
    EXPECT_LT (countChangedPixels (scrolled, closed, { 0, 0, 1100, 40 }), 1100 * 4) << "the dimming stayed";

    EXPECT_EQ (window.click (layout.initial.at ("tab:Easy")), "");
    const auto easy = window.shootUntil ("8-easy-page", changedIn (closed, card, card.getWidth() * 4));
    EXPECT_GT (countChangedPixels (closed, easy, card), card.getWidth() * 4) << "the Easy tab did not open after the message";

    host.kill();
    host.finish();
}
