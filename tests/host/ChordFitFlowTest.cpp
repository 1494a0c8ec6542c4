// A musician fits a melody onto a chord progression in the real host: the generator's editor is
// open under Xvfb while the host plays in real time. The host plays a chord progression (the
// generator records it), stops, and later plays a melody (a second take). The test clicks into
// the window with xdotool where the editor's own layout puts the controls: the ChordFit tab, each
// zone's "Use Recording", the mapping, one post-processing card, the variation count 2 and
// GENERATE; then it plays the fitted generation's row and checks what the generator sends out.
// Screenshots of each step are kept as test artifacts (build/test-artifacts/chordfit-flow-*.png).

#include "BuiltBundles.h"
#include "EditorLayoutProbe.h"
#include "HostProcess.h"
#include "WindowFlow.h"
#include "ui/generations/GenerationRowComponent.h"
#include "ui/input/ChordFitTab.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

using namespace WindowFlow;

namespace
{
    struct ChordFitLayout
    {
        juce::Rectangle<int> editorBounds, pageViewport;
        EditorLayoutProbe::Layout initial, onTab, withCards, scrolledDown;
        std::vector<std::pair<juce::String, juce::Rectangle<int>>> rowPlayAreas;   // type, play area
        juce::String error;

        /** A control from the first layout of these that shows it. */
        juce::Rectangle<int> find (const juce::String& name, std::initializer_list<const EditorLayoutProbe::Layout*> layouts) const
        {
            for (const auto* layout : layouts)
                if (layout->count (name) > 0)
                    return layout->at (name);
            return {};
        }
    };

    /** The generations of one run with "No Processing", one card and the count 2, in the order
        the run adds them: what the table's rows depend on. */
    void addRunLikeGenerations (MelvantaAudioProcessor& processor, const juce::String& cardId)
    {
        for (int i = 0; i < 4; ++i)
        {
            Generation generation;
            generation.id = juce::String::formatted ("%032x", i + 1);
            generation.filename = "probe_" + juce::String (i) + ".mid";
            generation.algorithmName = i < 2 ? juce::String ("chordfit") : cardId;
            generation.transformationType = i < 2 ? juce::String ("chordfit") : "chordfit+" + cardId;
            generation.sampleRateHz = 48000.0;
            generation.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            generation.midi.addEvent (juce::MidiMessage::noteOff (1, 60), 24000);
            processor.getGenerationManager().addGeneration (generation);
        }
    }

    ChordFitLayout probeChordFit (const HostScratchFolder& scratch, const juce::String& cardId)
    {
        using namespace EditorLayoutProbe;
        ChordFitLayout result;
        EditorSession session (scratch);
        auto& editor = session.editor;
        if (editor == nullptr)
        {
            result.error = "the generator made no editor";
            return result;
        }

        result.editorBounds = editor->getLocalBounds();
        result.initial = walkEditor (*editor);
        if (! showTab (*editor, "ChordFit"))
        {
            result.error = "no ChordFit tab";
            return result;
        }
        result.onTab = walkEditor (*editor);

        auto* tab = findChild<ChordFitTab> (*editor, [] (auto&) { return true; });
        auto* viewport = tab != nullptr ? tab->findParentComponentOfClass<juce::Viewport>() : nullptr;
        if (viewport == nullptr)
        {
            result.error = "the ChordFit page is not on a scrolling page";
            return result;
        }
        result.pageViewport = editor->getLocalArea (viewport, viewport->getLocalBounds());

        // As a click on the switch does.
        tab->cardsSwitch.setState (true);
        tab->cardsSwitch.onToggle (true);
        result.withCards = walkEditor (*editor);
        if (auto* card = tab->findCard (cardId); card != nullptr)
        {
            viewport->setViewPosition (0, 0);
            card->setSelected (true);
            card->setSelected (false);
        }
        viewport->setViewPositionProportionately (0.0, 1.0);
        result.scrolledDown = walkEditor (*editor);
        viewport->setViewPosition (0, 0);

        addRunLikeGenerations (*session.processor, cardId);
        std::function<void (juce::Component&)> collectRows = [&] (juce::Component& parent) {
            for (auto* child : parent.getChildren())
            {
                if (auto* row = dynamic_cast<GenerationRowComponent*> (child); row != nullptr && row->isVisible()
                                                                               && row->getGeneration() != nullptr)
                    result.rowPlayAreas.push_back ({ row->getGeneration()->transformationType,
                                                     editor->getLocalArea (row, row->getPlayArea()) });
                collectRows (*child);
            }
        };
        collectRows (*editor);
        return result;
    }

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 480;                  // 100 blocks a second
    constexpr juce::int64 quarterSamples = 24000;   // 120 BPM
    constexpr juce::int64 barSamples = 4 * quarterSamples;
    constexpr int melodyStartBlock = 4000;   // the second take starts at 40 s, on a bar line

    /** C, A minor, F, G: one bar each. */
    const std::vector<std::vector<int>> progression { { 60, 64, 67 }, { 57, 60, 64 }, { 53, 57, 60 }, { 55, 59, 62 } };
    const int roots[] = { 0, 9, 5, 7 };

    /** Sixteen quarter notes, most of them off the chords. */
    const std::vector<int> melody { 62, 65, 71, 69, 62, 65, 71, 67, 62, 64, 67, 71, 64, 65, 69, 72 };

    /** What "Root Only" makes of the melody: each note on its chord's root, in its own octave. */
    std::vector<int> rootOnlyMelody()
    {
        std::vector<int> fitted;
        for (size_t i = 0; i < melody.size(); ++i)
            fitted.push_back (melody[i] / 12 * 12 + roots[i / 4]);
        return fitted;
    }
}

TEST (ChordFitFlow, recordsChordsAndAMelodyFromTheHostFitsThemAndPlaysTheFittedMelodyByClickingTheRealWindow)
{
    if (const auto why = whyWindowFlowsCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    const juce::String cardId ("chordmelodyshuffle");
    HostScratchFolder scratch, probeScratch;
    ASSERT_TRUE (writeConfig (scratch));
    ASSERT_TRUE (writeConfig (probeScratch));

    const auto layout = probeChordFit (probeScratch, cardId);
    ASSERT_TRUE (layout.error.isEmpty()) << layout.error;
    ASSERT_EQ (layout.editorBounds, juce::Rectangle<int> (0, 0, 1100, 720));
    const auto tabButton = layout.find ("tab:ChordFit", { &layout.initial });
    const auto chordsUse = layout.find ("chordfit.chords.useRecording", { &layout.onTab });
    const auto melodyUse = layout.find ("chordfit.melody.useRecording", { &layout.onTab });
    const auto chordPreview = layout.find ("chordfit.chords.preview", { &layout.onTab });
    const auto melodyPreview = layout.find ("chordfit.melody.preview", { &layout.onTab });
    const auto modeBox = layout.find ("chordfit.mode", { &layout.onTab });
    const auto cardsSwitch = layout.find ("chordfit.cards", { &layout.onTab });
    for (const auto& [name, area] : { std::pair { "tab", tabButton }, { "chords", chordsUse }, { "melody", melodyUse }, { "chord preview", chordPreview }, { "melody preview", melodyPreview }, { "mode", modeBox }, { "cards switch", cardsSwitch } })
        ASSERT_FALSE (area.isEmpty()) << name << " not found: " << describe (layout.onTab);
    const auto table = layout.find ("table", { &layout.onTab });
    ASSERT_FALSE (table.isEmpty());

    // After the switch: the card from the top of the page; the count and GENERATE at its end.
    const auto card = layout.find ("card:" + cardId, { &layout.withCards, &layout.scrolledDown });
    const auto countTwo = layout.find ("count.2", { &layout.scrolledDown });
    const auto generate = layout.find ("button:GENERATE", { &layout.scrolledDown });
    ASSERT_FALSE (card.isEmpty()) << describe (layout.withCards);
    ASSERT_FALSE (countTwo.isEmpty()) << describe (layout.scrolledDown);
    ASSERT_FALSE (generate.isEmpty()) << describe (layout.scrolledDown);
    const bool cardOnFirstScreen = layout.withCards.count ("card:" + cardId) > 0;

    juce::Rectangle<int> fittedRowPlay;
    for (const auto& [type, area] : layout.rowPlayAreas)
        if (type == "chordfit" && fittedRowPlay.isEmpty())
            fittedRowPlay = area;
    ASSERT_EQ (layout.rowPlayAreas.size(), 4u);
    ASSERT_FALSE (fittedRowPlay.isEmpty());

    // Take 1, the chords: bars 1 to 4 from the first block; the transport stops at 8 s on the bar
    // line. Take 2, the melody: the transport starts again at 40 s, on bar 5, for four more bars. The
    // chords must be taken before that, while the recorder holds them.
    juce::StringArray args { "interact", getBundle (BuiltBundle::master).getFullPathName(), (scratch / "shots").getFullPathName(),
                             "--playing", "--tempo", "120", "--sample-rate", "48000", "--block-size", juce::String (blockSize),
                             "--stop-at", "800", "--start-at", juce::String (melodyStartBlock),
                             "--blocks", "10000" };
    for (size_t bar = 0; bar < progression.size(); ++bar)
        for (const auto pitch : progression[bar])
        {
            args.addArray ({ "--event", noteEvent ((juce::int64) bar * barSamples + 100, 0x90, pitch, 90) });
            args.addArray ({ "--event", noteEvent ((juce::int64) (bar + 1) * barSamples - 2400, 0x80, pitch, 0) });
        }
    const auto melodyStart = (juce::int64) melodyStartBlock * blockSize;
    for (size_t i = 0; i < melody.size(); ++i)
    {
        args.addArray ({ "--event", noteEvent (melodyStart + (juce::int64) i * quarterSamples + 100, 0x90, melody[i], 100) });
        args.addArray ({ "--event", noteEvent (melodyStart + (juce::int64) (i + 1) * quarterSamples - 2400, 0x80, melody[i], 0) });
    }
    // The second take ends where the melody does.
    args.addArray ({ "--stop-at", juce::String (melodyStartBlock + 800) });

    HostProcess host (scratch, HostProcess::Display::xvfb);
    ASSERT_TRUE (host.start (args));
    juce::String skipReason, windowError;
    const auto ready = waitForWindow (host, scratch / "shots", skipReason, windowError);
    if (skipReason.isNotEmpty())
        GTEST_SKIP() << skipReason;
    ASSERT_TRUE (windowError.isEmpty()) << windowError;
    ASSERT_EQ ((int) ready["window"]["width"], layout.editorBounds.getWidth());

    Window window (scratch / "shots", ready, "chordfit-flow");

    // The chords are recorded; the ChordFit tab; the chord zone takes the recording.
    ASSERT_TRUE (waitForLog (scratch, "DAW stopped - auto-stopping recording")) << scratch.getLogFile().loadFileAsString();
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    const auto chordsRecorded = window.shoot ("1-chords-recorded");
    ASSERT_TRUE (chordsRecorded.isValid());

    EXPECT_EQ (window.click (tabButton), "");
    const auto onTab = window.shootUntil ("2-chordfit-tab", changedIn (chordsRecorded, chordsUse, 0));
    ASSERT_TRUE (onTab.isValid());

    EXPECT_EQ (window.click (chordsUse), "");
    ASSERT_TRUE (waitForLog (scratch, "ChordFitTab: Loaded chord reference from chordfit_recording_", 1, 10000))
        << scratch.getLogFile().loadFileAsString();
    const auto chordsUsed = window.shootUntil ("3-chords-used", changedIn (onTab, chordPreview, 20));
    EXPECT_GT (countChangedPixels (onTab, chordsUsed, chordPreview), 20) << "the chord preview shows no notes";
    const auto chordLine = logLines (scratch, "ChordFitTab: Loaded chord reference from ");
    ASSERT_EQ (chordLine.size(), 1);
    EXPECT_TRUE (chordLine[0].contains ("4 chords detected")) << chordLine[0];

    // The melody take; the melody zone takes it.
    ASSERT_TRUE (waitForLog (scratch, "DAW stopped - auto-stopping recording", 2, 90000)) << scratch.getLogFile().loadFileAsString();
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    const auto melodyRecorded = window.shoot ("4-melody-recorded");
    EXPECT_EQ (window.click (melodyUse), "");
    ASSERT_TRUE (waitForLog (scratch, "ChordFitTab: Using recording as melody, 32 events", 1, 10000))
        << scratch.getLogFile().loadFileAsString();
    const auto melodyUsed = window.shootUntil ("5-melody-used", changedIn (melodyRecorded, melodyPreview, 20));
    EXPECT_GT (countChangedPixels (melodyRecorded, melodyUsed, melodyPreview), 20) << "the melody preview shows no notes";
    EXPECT_GT (countChangedPixels (onTab, melodyUsed, chordPreview), 20) << "the chord preview lost its notes";

    // The mapping: "Root Only", the second item of the box's menu.
    EXPECT_EQ (window.click (modeBox), "");
    const auto menu = window.shootUntil ("6-mapping-menu", changedIn (melodyUsed, modeBox.translated (0, modeBox.getHeight()).withHeight (40), 50));
    EXPECT_EQ (window.clickAt ({ modeBox.getX() + 30, modeBox.getBottom() + modeBox.getHeight() + modeBox.getHeight() / 2 + 4 }), "");
    if (! waitForLog (scratch, "ChordFitTab: Mapping Root Only", 1, 3000))
    {
        // The menu's rows are the look-and-feel's: fall back to the keyboard.
        window.pressKey ("Escape");
        window.click (modeBox);
        window.pressKey ("Down");
        window.pressKey ("Down");
        window.pressKey ("Return");
    }
    ASSERT_TRUE (waitForLog (scratch, "ChordFitTab: Mapping Root Only", 1, 5000)) << scratch.getLogFile().loadFileAsString();
    const auto mapped = window.shoot ("7-root-only");

    // The cards, one of them, the count 2 and GENERATE.
    EXPECT_EQ (window.click (cardsSwitch), "");
    const auto cardsShown = window.shootUntil ("8-cards-shown", changedIn (mapped, layout.pageViewport, 500));
    ASSERT_TRUE (cardsShown.isValid());
    juce::Image beforeCard = cardsShown;
    if (! cardOnFirstScreen)
    {
        EXPECT_EQ (window.scrollDown (layout.pageViewport, 30), "");
        beforeCard = window.shootUntil ("8b-scrolled", changedIn (cardsShown, layout.pageViewport, 500));
    }
    EXPECT_EQ (window.click (card), "");
    const auto cardSelected = window.shootUntil ("9-card-selected", changedIn (beforeCard, card, 0));
    EXPECT_GT (countChangedPixels (beforeCard, cardSelected, card), 0) << "the card did not light up";

    if (cardOnFirstScreen)
    {
        EXPECT_EQ (window.scrollDown (layout.pageViewport, 30), "");
    }
    const auto scrolled = window.shootUntil ("10-scrolled-to-generate", changedIn (cardSelected, generate, generate.getWidth()));
    EXPECT_EQ (window.click (countTwo), "");
    const auto countChosen = window.shootUntil ("11-count-two", changedIn (scrolled, countTwo, 20));
    EXPECT_GT (countChangedPixels (scrolled, countChosen, countTwo), 20) << "the chip 2 is not selected";

    EXPECT_EQ (window.click (generate), "");
    ASSERT_TRUE (waitForLog (scratch, "ChordFitTab: Applied chord fit, mode=root, input events=32, output events=32", 1, 10000))
        << scratch.getLogFile().loadFileAsString();
    ASSERT_TRUE (waitForLog (scratch, "ChordFitTab: Post-processing 2 jobs of " + cardId, 1, 5000));
    ASSERT_TRUE (waitForLog (scratch, "Generation added: chordfit_", 4, 60000)) << scratch.getLogFile().loadFileAsString();
    const auto generated = window.shootUntil ("12-generated", changedIn (countChosen, table, table.getWidth() * 12));
    EXPECT_GT (countChangedPixels (countChosen, generated, table), table.getWidth() * 12) << "the table shows no new rows";
    const auto added = logLines (scratch, "Generation added: chordfit_");
    EXPECT_EQ (added.size(), 4) << added.joinIntoString ("\n");

    // The fitted generation's row plays it.
    EXPECT_EQ (window.click (fittedRowPlay), "");
    EXPECT_TRUE (waitForLog (scratch, "Play loop ")) << "the row's play area started nothing";
    const auto playing = window.shootUntil ("13-fitted-playing", changedIn (generated, fittedRowPlay, 0));
    EXPECT_GT (countChangedPixels (generated, playing, fittedRowPlay), 0);
    std::this_thread::sleep_for (std::chrono::milliseconds (6000));

    const auto outcome = host.finish (180000);
    EXPECT_EQ (outcome.exitCode, 0) << outcome.describe();
    for (const auto& shot : *outcome.json["screenshots"].getArray())
        EXPECT_TRUE ((bool) shot["ok"]) << shot["error"].toString();

    // After the melody take only the generation sounds: the melody on the roots of the chords
    // under each note, in order and in time.
    const auto played = noteOnsOf (outcome.json, melodyStart + 8 * quarterSamples * 2);
    ASSERT_GE (played.size(), 6u) << describe (played);
    const auto fitted = rootOnlyMelody();
    // Six notes in a row that follow the fitted phrase in time (the loop's wrap may come anywhere).
    size_t first = 0;
    int offset = -1;
    for (; first + 6 <= played.size() && offset < 0; ++first)
        offset = phraseOffset ({ played.begin() + (long) first, played.begin() + (long) first + 6 }, fitted, quarterSamples,
                               2 * blockSize);
    ASSERT_GE (offset, 0) << "not the fitted melody: " << describe (played);
    --first;
    for (size_t j = 0; j < 6; ++j)
    {
        const auto index = (size_t) (offset + (int) j) % melody.size();
        const auto note = played[first + j].note;
        std::set<int> chordClasses;
        for (const auto pitch : progression[index / 4])
            chordClasses.insert (pitch % 12);
        EXPECT_EQ (chordClasses.count (note % 12), 1u)
            << "note " << note << " at melody position " << index << " is not in its chord";
    }
}
