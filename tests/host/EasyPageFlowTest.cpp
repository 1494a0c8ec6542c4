// The Easy page as a musician meets it in the real host: the generator's window stays open under
// Xvfb while the host plays a take, and the test clicks into it with xdotool where the editor's own
// layout puts the controls. A chord take and, in a second host process on the same data root (the
// project opened again), a melody take. Screenshots of each step are kept as test artifacts
// (build/test-artifacts/easy-flow-*.png).

#include "BuiltBundles.h"
#include "EditorLayoutProbe.h"
#include "HostProcess.h"
#include "WindowFlow.h"
#include "ui/input/QuickshotPanel.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <thread>
#include <vector>

using namespace WindowFlow;

namespace
{
    /** Where the Easy page's controls sit in each state the flow goes through, from the same editor
        built in this process. */
    struct EasyLayouts
    {
        juce::Rectangle<int> editorBounds;
        EditorLayoutProbe::Layout chords;    // as the window opens: chord input, first action
        EditorLayoutProbe::Layout bass;      // the bassline action, Root notes
        EditorLayoutProbe::Layout melodic;   // Melodic bass, Patterns style
        EditorLayoutProbe::Layout acid;      // Melodic bass, Acid style
        EditorLayoutProbe::Layout melody;    // melody input, first action
        juce::String error;
    };

    EasyLayouts probeEasyPage (const HostScratchFolder& scratch)
    {
        EasyLayouts result;
        EditorLayoutProbe::EditorSession session (scratch);
        if (session.editor == nullptr)
        {
            result.error = "the generator made no editor";
            return result;
        }
        auto& editor = *session.editor;
        result.editorBounds = editor.getLocalBounds();

        auto* easy = EditorLayoutProbe::findChild<QuickshotPanel> (editor, [] (auto&) { return true; });
        if (easy == nullptr || ! EditorLayoutProbe::showTab (editor, "Easy"))
        {
            result.error = "the editor has no Easy page";
            return result;
        }

        result.chords = EditorLayoutProbe::walkEditor (editor);
        easy->selectAction (2);
        result.bass = EditorLayoutProbe::walkEditor (editor);
        easy->getBassTypeChips()->setSelectedIndex (1);
        result.melodic = EditorLayoutProbe::walkEditor (editor);
        easy->getBassStyleChips()->setSelectedIndex (1);
        result.acid = EditorLayoutProbe::walkEditor (editor);
        easy->getInputTypeChips().setSelectedIndex (1);
        result.melody = EditorLayoutProbe::walkEditor (editor);
        return result;
    }

    /** The smallest rectangle around every option control of these layouts. */
    juce::Rectangle<int> optionsArea (std::initializer_list<const EditorLayoutProbe::Layout*> layouts)
    {
        juce::Rectangle<int> area;
        for (const auto* layout : layouts)
            for (const auto& [name, bounds] : *layout)
                if ((name.startsWith ("chip:") || name.startsWith ("slider:")) && ! name.startsWith ("chip:inputType:")
                    && ! name.startsWith ("chip:variationCount:"))
                    area = area.isEmpty() ? bounds : area.getUnion (bounds);
        return area;
    }

    /** Host arguments: an interact run of the generator that records what it plays as a take
        (the transport stops after the take, which ends the automatic recording). */
    juce::StringArray takeRun (const juce::File& shots, double seconds, const std::vector<std::vector<int>>& steps,
                               juce::int64 stepSamples)
    {
        constexpr double sampleRate = 48000.0;
        constexpr int blockSize = 512;
        const auto takeSamples = (double) steps.size() * (double) stepSamples;

        juce::StringArray args { "interact", getBundle (BuiltBundle::master).getFullPathName(), shots.getFullPathName(),
                                 "--playing", "--tempo", "120", "--sample-rate", "48000", "--block-size", juce::String (blockSize),
                                 "--stop-at", juce::String ((int) ((takeSamples + 0.5 * sampleRate) / blockSize)),
                                 "--blocks", juce::String ((int) (seconds * sampleRate / blockSize)) };
        for (size_t i = 0; i < steps.size(); ++i)
        {
            for (const auto note : steps[i])
            {
                args.addArray ({ "--event", noteEvent ((juce::int64) i * stepSamples + 100, 0x90, note, 100) });
                args.addArray ({ "--event", noteEvent ((juce::int64) (i + 1) * stepSamples - 2400, 0x80, note, 0) });
            }
        }
        return args;
    }

    /** At most one pixel in twenty of `area` differs: the same controls in the same state (text
        edges may be drawn a shade apart by two X servers). */
    bool looksTheSame (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        return countChangedPixels (a, b, area) * 20 <= area.getWidth() * area.getHeight();
    }

    int quickshotSetting (const HostScratchFolder& scratch, const char* key)
    {
        const auto config = juce::JSON::parse (scratch.getDataRoot().getChildFile ("Melvanta/config.json"));
        const auto value = config["algorithms"]["quickshot"][key];
        return value.isVoid() ? -99 : (int) value;
    }
}

TEST (EasyPageFlow, chordAndMelodyTakesGetTheirActionsVariationsArmAndTheChoicesComeBackInTheRealWindow)
{
    if (const auto why = whyWindowFlowsCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    // A first start opens the window at the store's own size, with Generate and the count in view.
    if (const auto firstStart = shootFirstStart ("Easy", "easy-flow"); firstStart.skipReason.isNotEmpty())
        GTEST_SKIP() << firstStart.skipReason;
    else
        EXPECT_EQ (whyMainActionIsHidden (firstStart, "chip:variationCount:"), "");

    // DEBUG lines say when the take's chords have been analysed. Tooltips are off: one that pops up
    // under the pointer after a click would cover the options the shots compare.
    const juce::String config = R"({"ui": {"windowWidth": 1100, "windowHeight": 720, "separatorRatio": 0.4}, "logging": {"level": "DEBUG"},
                                    "tooltipsEnabled": false})";
    HostScratchFolder scratch, probeScratch;
    ASSERT_TRUE (writeConfig (scratch, config));
    ASSERT_TRUE (writeConfig (probeScratch));

    const auto layout = probeEasyPage (probeScratch);
    ASSERT_TRUE (layout.error.isEmpty()) << layout.error;
    ASSERT_EQ (layout.editorBounds, juce::Rectangle<int> (0, 0, 1100, 720));
    for (const auto* name : { "button:Change\nChords", "button:Generate\nMelody", "button:Generate\nBassline", "button:Generate",
                              "chip:variationCount:2", "chip:variationType:Shuffle", "slider:amount", "table" })
        ASSERT_EQ (layout.chords.count (name), 1u) << name << ": " << describe (layout.chords);
    ASSERT_EQ (layout.bass.count ("chip:bassType:Melodic"), 1u) << describe (layout.bass);
    ASSERT_EQ (layout.melodic.count ("chip:bassStyle:Acid"), 1u) << describe (layout.melodic);
    ASSERT_EQ (layout.melodic.count ("slider:noteLength"), 1u) << describe (layout.melodic);
    ASSERT_EQ (layout.acid.count ("slider:noteLength"), 0u) << describe (layout.acid);
    ASSERT_EQ (layout.melody.count ("button:Change\nMelody"), 1u) << describe (layout.melody);
    ASSERT_EQ (layout.melody.count ("chip:melodyAlgorithm:Variation Markov"), 1u) << describe (layout.melody);

    const auto options = optionsArea ({ &layout.chords, &layout.bass, &layout.melodic, &layout.acid, &layout.melody });
    const auto table = layout.chords.at ("table");
    const auto generate = layout.chords.at ("button:Generate");
    const auto bar = (juce::int64) 96000;   // 4 quarter notes at 120 bpm, 48 kHz

    //==============================================================================
    // The first session: four bars of chords, one per bar.
    {
        HostProcess host (scratch, HostProcess::Display::xvfb);
        ASSERT_TRUE (host.start (takeRun (scratch / "shots", 50.0, { { 60, 64, 67 }, { 65, 69, 72 }, { 67, 71, 74 }, { 60, 64, 67 } }, bar)));

        juce::String skipReason, windowError;
        const auto ready = waitForWindow (host, scratch / "shots", skipReason, windowError);
        if (skipReason.isNotEmpty())
            GTEST_SKIP() << skipReason;
        ASSERT_TRUE (windowError.isEmpty()) << windowError;
        ASSERT_EQ ((int) ready["window"]["width"], layout.editorBounds.getWidth()) << "the host's window is not the probed layout";
        ASSERT_EQ ((int) ready["window"]["height"], layout.editorBounds.getHeight());
        Window window (scratch / "shots", ready, "easy-flow");

        ASSERT_TRUE (waitForLog (scratch, "DAW stopped - auto-stopping recording")) << scratch.getLogFile().loadFileAsString();
        ASSERT_TRUE (waitForLog (scratch, "Chord segmentation: Cmaj")) << scratch.getLogFile().loadFileAsString();
        std::this_thread::sleep_for (std::chrono::milliseconds (500));
        const auto chordTake = window.shoot ("1-chord-take");
        ASSERT_TRUE (chordTake.isValid());

        // Two variations, then Generate: the chord action's algorithm, both rows, the first armed.
        const auto two = layout.chords.at ("chip:variationCount:2");
        EXPECT_EQ (window.click (two), "");
        const auto twoChosen = window.shootUntil ("2-two-variations", changedIn (chordTake, two, 0));
        EXPECT_GT (countChangedPixels (chordTake, twoChosen, two), 0) << "the chip did not light up";

        EXPECT_EQ (window.click (generate), "");
        ASSERT_TRUE (waitForLog (scratch, "QuickshotPanel: Generating with chordmelodyshuffle, variations=2"))
            << scratch.getLogFile().loadFileAsString();
        ASSERT_TRUE (waitForLog (scratch, "QuickshotPanel: Received 2 variations")) << scratch.getLogFile().loadFileAsString();
        ASSERT_TRUE (waitForLog (scratch, "GEN ARMED: ")) << scratch.getLogFile().loadFileAsString();
        const auto generated = window.shootUntil ("3-chord-variations", changedIn (twoChosen, table, table.getWidth() * 8));
        EXPECT_GT (countChangedPixels (twoChosen, generated, table), table.getWidth() * 8) << "no rows appeared in the table";
        EXPECT_EQ (logLines (scratch, "Generation added: ").size(), 2);
        EXPECT_EQ (logLines (scratch, "GEN ARMED: ").size(), 1);

        // The bassline action swaps the chord options for the bass type and style rows.
        EXPECT_EQ (window.click (layout.chords.at ("button:Generate\nBassline")), "");
        const auto bass = window.shootUntil ("4-bassline-options", changedIn (generated, options, 50));
        EXPECT_GT (countChangedPixels (generated, bass, layout.chords.at ("slider:amount")), 50) << "the Variation slider stayed";
        EXPECT_GT (countChangedPixels (generated, bass, layout.bass.at ("chip:bassType:Melodic")), 50) << "no bass type row";

        // Melodic bass with its Patterns style: the density and the note length show...
        const auto noteLength = layout.melodic.at ("slider:noteLength");
        EXPECT_EQ (window.click (layout.bass.at ("chip:bassType:Melodic")), "");
        const auto melodic = window.shootUntil ("5-melodic-bass", changedIn (bass, noteLength, 50));
        EXPECT_GT (countChangedPixels (bass, melodic, noteLength), 50) << "no note length slider";
        EXPECT_GT (countChangedPixels (bass, melodic, layout.melodic.at ("slider:bassDensity")), 50) << "no density slider";

        // ...and with Acid only the density, across the row.
        EXPECT_EQ (window.click (layout.melodic.at ("chip:bassStyle:Acid")), "");
        const auto acid = window.shootUntil ("6-acid-bass", changedIn (melodic, noteLength, 50));
        EXPECT_GT (countChangedPixels (melodic, acid, noteLength), 50) << "the note length slider stayed";
        EXPECT_EQ (quickshotSetting (scratch, "bassSubStyle"), 1) << "the choice is not in config.json while the window is open";

        // The window closes with the run; each choice was saved as it was made.
        const auto firstOutcome = host.finish (120000);
        EXPECT_EQ (firstOutcome.exitCode, 0) << firstOutcome.describe();
        for (const auto& shot : *firstOutcome.json["screenshots"].getArray())
            EXPECT_TRUE ((bool) shot["ok"]) << shot["error"].toString();
        EXPECT_EQ (quickshotSetting (scratch, "lastAction"), 2);
        EXPECT_EQ (quickshotSetting (scratch, "variationCount"), 2);
        EXPECT_EQ (quickshotSetting (scratch, "bassType"), 1);
        EXPECT_EQ (quickshotSetting (scratch, "bassSubStyle"), 1);
        EXPECT_EQ (quickshotSetting (scratch, "inputType"), -99) << "an automatic type is not stored";

        //==========================================================================
        // The second session, the same data root: a melody line of quarter notes.
        HostProcess again (scratch, HostProcess::Display::xvfb);
        const std::vector<int> line { 60, 62, 64, 65, 67, 65, 64, 62, 60, 64, 67, 72, 71, 67, 64, 62 };
        std::vector<std::vector<int>> steps;
        for (const auto note : line)
            steps.push_back ({ note });
        ASSERT_TRUE (again.start (takeRun (scratch / "shots-again", 45.0, steps, bar / 4)));

        const auto readyAgain = waitForWindow (again, scratch / "shots-again", skipReason, windowError);
        ASSERT_TRUE (skipReason.isEmpty() && windowError.isEmpty()) << skipReason << windowError;
        Window reopened (scratch / "shots-again", readyAgain, "easy-flow");

        // Before the take: the window opens with the page as it was left.
        const auto restoredArea = layout.acid.at ("chip:bassType:Melodic").getUnion (layout.acid.at ("chip:bassStyle:Acid")).getUnion (layout.acid.at ("slider:bassDensity"));
        // The page may still be painting its first frame.
        const auto opened = reopened.shootUntil ("7-reopened", [&] (const juce::Image& now) { return looksTheSame (acid, now, restoredArea); });
        ASSERT_TRUE (opened.isValid());
        EXPECT_TRUE (looksTheSame (acid, opened, restoredArea)) << "the bass options did not come back as they were left";
        EXPECT_TRUE (looksTheSame (acid, opened, two)) << "the variation count did not come back";
        EXPECT_TRUE (looksTheSame (acid, opened, layout.chords.at ("button:Generate\nBassline")))
            << "the bassline action is not selected again";

        // The melody take turns the first two actions into the melody ones; the third stays.
        ASSERT_TRUE (waitForLog (scratch, "DAW stopped - auto-stopping recording", 2)) << scratch.getLogFile().loadFileAsString();
        const auto changeMelody = layout.melody.at ("button:Change\nMelody");
        const auto melodyTake = reopened.shootUntil ("8-melody-take", changedIn (opened, changeMelody, 50));
        EXPECT_GT (countChangedPixels (opened, melodyTake, changeMelody), 50) << "the actions did not turn to melody";
        EXPECT_GT (countChangedPixels (opened, melodyTake, layout.melody.at ("button:Generate\nChords")), 50);
        EXPECT_GT (countChangedPixels (opened, melodyTake, layout.melody.at ("chip:inputType:Melody")), 0)
            << "the input type did not turn to Melody";
        EXPECT_TRUE (looksTheSame (opened, melodyTake, restoredArea)) << "detection changed the chosen bass options";

        // Its first action shows the melody options; Generate runs Markov variation and arms the first.
        EXPECT_EQ (reopened.click (changeMelody), "");
        const auto melodyOptions = reopened.shootUntil ("9-change-melody-options", changedIn (melodyTake, options, 50));
        EXPECT_GT (countChangedPixels (melodyTake, melodyOptions, layout.melody.at ("chip:melodyAlgorithm:Variation Markov")), 50)
            << "no Algorithm row";

        EXPECT_EQ (reopened.click (generate), "");
        ASSERT_TRUE (waitForLog (scratch, "QuickshotPanel: Generating with melodyvariationmarkov, variations=2"))
            << scratch.getLogFile().loadFileAsString();
        ASSERT_TRUE (waitForLog (scratch, "QuickshotPanel: Received 2 variations", 2)) << scratch.getLogFile().loadFileAsString();
        ASSERT_TRUE (waitForLog (scratch, "GEN ARMED: ", 2)) << scratch.getLogFile().loadFileAsString();
        const auto melodyVariations = reopened.shootUntil ("10-melody-variations",
                                                           changedIn (melodyOptions, table, table.getWidth() * 8));
        EXPECT_GT (countChangedPixels (melodyOptions, melodyVariations, table), table.getWidth() * 8) << "no rows appeared";

        const auto outcome = again.finish (120000);
        EXPECT_EQ (outcome.exitCode, 0) << outcome.describe();
        for (const auto& shot : *outcome.json["screenshots"].getArray())
            EXPECT_TRUE ((bool) shot["ok"]) << shot["error"].toString();
    }
}
