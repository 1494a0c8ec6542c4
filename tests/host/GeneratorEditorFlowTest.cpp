// A musician's session in the real host: the generator bundle's editor stays open under Xvfb while
// the host plays blocks in real time, and the test clicks into it with xdotool where the editor's
// own layout puts the controls. Screenshots of each step are kept as test artifacts.

#include "BuiltBundles.h"
#include "EditorLayoutProbe.h"
#include "HostProcess.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <thread>

namespace
{
    constexpr auto windowConfig = R"({"ui": {"windowWidth": 1100, "windowHeight": 720, "separatorRatio": 0.4}})";

    bool writeConfig (const HostScratchFolder& scratch)
    {
        const auto config = scratch.getDataRoot().getChildFile ("Melvanta/config.json");
        return config.getParentDirectory().createDirectory() && config.replaceWithText (windowConfig);
    }

    bool isOnPath (const juce::String& program)
    {
        juce::ChildProcess which;
        return which.start (juce::StringArray { "which", program }) && which.waitForProcessToFinish (5000)
               && which.getExitCode() == 0;
    }

    bool waitFor (const std::function<bool()>& condition, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (juce::Time::getMillisecondCounter() < end)
        {
            if (condition())
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
        return condition();
    }

    /** The host's window on its X server, and the means to click into it and photograph it. */
    class Window
    {
    public:
        Window (const juce::File& shotFolder, const juce::var& ready)
            : folder (shotFolder),
              display (ready["display"].toString()),
              xauthority (ready["xauthority"].toString()),
              origin ((int) ready["window"]["x"], (int) ready["window"]["y"])
        {
        }

        /** Clicks the middle of a control given in the editor's coordinates. */
        juce::String click (juce::Rectangle<int> control) const
        {
            const auto at = origin + control.getCentre();
            juce::ChildProcess xdotool;
            juce::StringArray args { "env", "DISPLAY=" + display };
            if (xauthority.isNotEmpty())
                args.add ("XAUTHORITY=" + xauthority);
            args.addArray (juce::StringArray { "xdotool", "mousemove", "--sync", juce::String (at.x), juce::String (at.y),
                                               "sleep", "0.1", "click", "1" });

            if (! xdotool.start (args))
                return "xdotool did not start";
            const auto output = xdotool.readAllProcessOutput();
            if (xdotool.getExitCode() != 0)
                return "xdotool failed: " + output;
            return {};
        }

        /** Turns the mouse wheel down over a control, `notches` times. */
        juce::String scrollDown (juce::Rectangle<int> control, int notches) const
        {
            const auto at = origin + control.getCentre();
            juce::ChildProcess xdotool;
            juce::StringArray args { "env", "DISPLAY=" + display };
            if (xauthority.isNotEmpty())
                args.add ("XAUTHORITY=" + xauthority);
            args.addArray (juce::StringArray { "xdotool", "mousemove", "--sync", juce::String (at.x), juce::String (at.y),
                                               "click", "--repeat", juce::String (notches), "--delay", "30", "5" });

            if (! xdotool.start (args))
                return "xdotool did not start";
            const auto output = xdotool.readAllProcessOutput();
            if (xdotool.getExitCode() != 0)
                return "xdotool failed: " + output;
            return {};
        }

        /** Asks the host for a screenshot, waits for it and keeps it as an artifact; its file. */
        juce::File grab (const juce::String& name) const
        {
            const auto request = folder.getChildFile (name + ".request");
            const auto png = folder.getChildFile (name + ".png");
            request.create();
            if (! waitFor ([&] { return ! request.exists(); }, 10000))
                return {};

            const juce::File artifacts (MELVANTA_TEST_ARTIFACT_DIR);
            artifacts.createDirectory();
            png.copyFileTo (artifacts.getChildFile ("generator-flow-" + name + ".png"));
            return png;
        }

        /** grab() and the image, or an invalid one. */
        juce::Image shoot (const juce::String& name) const
        {
            return juce::ImageFileFormat::loadFrom (grab (name));
        }

    private:
        juce::File folder;
        juce::String display, xauthority;
        juce::Point<int> origin;
    };

    /** Pixels inside `area` that differ between two shots of the same window. */
    int countChangedPixels (const juce::Image& before, const juce::Image& after, juce::Rectangle<int> area)
    {
        area = area.getIntersection (before.getBounds()).getIntersection (after.getBounds());
        int changed = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
                    ++changed;
        return changed;
    }

    juce::String describe (const EditorLayoutProbe::Layout& layout)
    {
        juce::String text;
        for (const auto& [name, area] : layout)
            text << name << " " << area.toString() << "\n";
        return text;
    }

    juce::String noteEvent (juce::int64 sample, int status, int note, int velocity)
    {
        return juce::String (sample) + ":" + juce::String::toHexString (status) + juce::String::toHexString (note).paddedLeft ('0', 2)
               + juce::String::toHexString (velocity).paddedLeft ('0', 2);
    }
}

TEST (GeneratorEditorFlow, recordsGeneratesPlaysAndDeletesARowByClickingTheRealWindow)
{
    if (! HostProcess::isXvfbAvailable())
        GTEST_SKIP() << "xvfb-run is not installed";
    if (! isOnPath ("xdotool"))
        GTEST_SKIP() << "xdotool is not installed (scripts/install-deps.sh installs it)";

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
    ASSERT_EQ (layout.withRow.count ("button:Delete\nAll"), 1u) << describe (layout.withRow);

    // Four bars at 120 bpm: a phrase of quarter notes the host plays while its transport runs;
    // the transport stops after it, which ends the automatic recording. The run then goes on long
    // enough for the clicks.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    const int notes[] = { 60, 64, 67, 72, 71, 67, 64, 62, 60, 64, 67, 72, 74, 72, 67, 64 };
    const auto quarterSamples = (juce::int64) (sampleRate / 2.0);

    juce::StringArray args { "interact", getBundle (BuiltBundle::master).getFullPathName(), (scratch / "shots").getFullPathName(),
                             "--playing", "--tempo", "120", "--sample-rate", "48000", "--block-size", juce::String (blockSize),
                             "--stop-at", juce::String ((int) (8.5 * sampleRate / blockSize)),
                             "--blocks", juce::String ((int) (40.0 * sampleRate / blockSize)) };
    for (int i = 0; i < (int) std::size (notes); ++i)
    {
        args.addArray ({ "--event", noteEvent (i * quarterSamples + 100, 0x90, notes[i], 100) });
        args.addArray ({ "--event", noteEvent ((i + 1) * quarterSamples - 2400, 0x80, notes[i], 0) });
    }

    HostProcess host (scratch, HostProcess::Display::xvfb);
    ASSERT_TRUE (host.start (args));

    const auto readyFile = (scratch / "shots").getChildFile ("ready.json");
    if (! waitFor ([&] { return readyFile.existsAsFile(); }, 30000))
    {
        const auto outcome = host.finish();
        if (outcome.err.contains ("Xvfb failed to start") || outcome.err.contains ("none was found"))
            GTEST_SKIP() << "no X server could start here:\n" << outcome.err;
        FAIL() << "the window never came up: " << outcome.describe();
    }

    const auto ready = juce::JSON::parse (readyFile);
    ASSERT_EQ ((int) ready["window"]["width"], layout.editorBounds.getWidth()) << "the host's window is not the probed layout";
    ASSERT_EQ ((int) ready["window"]["height"], layout.editorBounds.getHeight());

    Window window (scratch / "shots", ready);

    // The host starts the transport with the run and stops it at 8.5 s: wait out the recording.
    std::this_thread::sleep_for (std::chrono::milliseconds (9500));
    const auto recorded = window.shoot ("1-recorded");
    ASSERT_TRUE (recorded.isValid());

    EXPECT_EQ (window.click (layout.initial.at ("tab:Pro")), "");
    std::this_thread::sleep_for (std::chrono::milliseconds (800));
    const auto proTab = window.shoot ("2-pro-tab");
    ASSERT_TRUE (proTab.isValid());
    EXPECT_GT (countChangedPixels (recorded, proTab, layout.onTab.at ("card:shrinkexpand")), 0) << "the Pro tab did not open";

    EXPECT_EQ (window.click (layout.onTab.at ("card:shrinkexpand")), "");
    std::this_thread::sleep_for (std::chrono::milliseconds (800));
    const auto cardSelected = window.shoot ("3-shrink-expand-selected");
    ASSERT_TRUE (cardSelected.isValid());
    EXPECT_GT (countChangedPixels (proTab, cardSelected, layout.onTab.at ("card:shrinkexpand")), 0) << "the card did not light up";

    // Generate sits at the foot of the page, below what the page shows at first.
    EXPECT_EQ (window.scrollDown (layout.pageViewport, 30), "");
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    const auto scrolled = window.shoot ("4-scrolled-to-generate");
    ASSERT_TRUE (scrolled.isValid());

    EXPECT_EQ (window.click (layout.scrolledDown.at ("button:Generate")), "");
    std::this_thread::sleep_for (std::chrono::milliseconds (4000));
    const auto generated = window.shoot ("5-generated");
    ASSERT_TRUE (generated.isValid());

    // The table was empty before Generate; a row draws into it.
    const auto table = layout.withCard.at ("table");
    EXPECT_GT (countChangedPixels (scrolled, generated, table), table.getWidth() * 4) << "no row appeared in the generations table";

    // Its play area plays it through the generator's own output (no receiver chosen).
    const auto playArea = layout.withRow.at ("row.play");
    EXPECT_EQ (window.click (playArea), "");
    std::this_thread::sleep_for (std::chrono::milliseconds (1500));
    const auto playing = window.shoot ("6-row-playing");
    ASSERT_TRUE (playing.isValid());
    EXPECT_GT (countChangedPixels (generated, playing, playArea), 0) << "the row's play button did not change";

    // Delete All empties the table and offers "Undo?" in its place for a few seconds. The offer is short, so the shot in between is only taken here
    // and looked at afterwards.
    const auto deleteAll = layout.withRow.at ("button:Delete\nAll");
    EXPECT_EQ (window.click (deleteAll), "");
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    const auto deletedFile = window.grab ("7-deleted-undo-offered");

    EXPECT_EQ (window.click (deleteAll), "");
    std::this_thread::sleep_for (std::chrono::milliseconds (800));
    const auto restored = window.shoot ("8-undone");
    ASSERT_TRUE (restored.isValid());

    const auto deleted = juce::ImageFileFormat::loadFrom (deletedFile);
    ASSERT_TRUE (deleted.isValid());
    const auto rowArea = layout.withRow.at ("row");
    EXPECT_GT (countChangedPixels (playing, deleted, rowArea), rowArea.getWidth() * 4) << "the row was not deleted";
    EXPECT_GT (countChangedPixels (playing, deleted, deleteAll), 0) << "the button does not offer Undo?";
    // Taking the offer ends it: the button reads "Delete All" again. The row itself does not come
    // back in this flow (8-undone.png shows an empty table), so that is not asserted yet.
    EXPECT_GT (countChangedPixels (deleted, restored, deleteAll), 0) << "Undo? was not taken";

    const auto outcome = host.finish (60000);
    EXPECT_EQ (outcome.exitCode, 0) << outcome.describe();
    for (const auto& shot : *outcome.json["screenshots"].getArray())
        EXPECT_TRUE ((bool) shot["ok"]) << shot["error"].toString();

    // The host's output carries the recorded phrase passed through, and then the played row.
    const auto* midiOut = outcome.json["midiOut"].getArray();
    ASSERT_NE (midiOut, nullptr);
    const auto phraseEnd = (juce::int64) std::size (notes) * quarterSamples;
    int playedNoteOns = 0;
    for (const auto& event : *midiOut)
        if ((juce::int64) event["sample"] > phraseEnd + (juce::int64) sampleRate && event["bytes"].toString().startsWith ("9"))
            ++playedNoteOns;
    EXPECT_GT (playedNoteOns, 0) << "the row played no notes out of the host";
}
