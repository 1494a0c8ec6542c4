// The create-from-scratch overlay on its own: stored options, the builders' results and names,
// the chord complexity, the keyboard, the wrapping layout and the height animation.
#include "core/SettingsManager.h"
#include "tests/generator/MessageLoop.h"
#include "tests/support/SettingsFixture.h"
#include "tests/ui/input/GuiTestSupport.h"
#include "ui/input/CreateFromScratchOverlay.h"

#include <gtest/gtest.h>

namespace
{
    // Each test builds its own overlay through makeOverlay, after the settings store has started,
    // so it can choose the size and decide what is stored before the overlay reads it.
    class CreateFromScratchOverlayTest : public SettingsFixture
    {
    protected:
        void SetUp() override
        {
            SettingsFixture::SetUp();
            start();
        }

        /** An open overlay of this size inside a parent, with its results captured. */
        CreateFromScratchOverlay& makeOverlay (int width = 500, int height = 300)
        {
            // A second call destroys the previous overlay, so a reference returned by an earlier
            // call must not be used afterwards.
            overlay = std::make_unique<CreateFromScratchOverlay>();
            overlay->onResults = [this] (const std::vector<CreateFromScratchOverlay::Result>& r) { results = r; };
            // Adding the child this way leaves it hidden, so a test sees the overlay as it is
            // before show().
            parent.addChildComponent (*overlay);
            parent.setSize (width + 40, height + 40);
            overlay->setBounds (0, 0, width, height);
            return *overlay;
        }

        void selectChords()
        {
            // The handler is called directly, so this also works while the overlay is hidden. The
            // press alone switches the tab; no release follows.
            overlay->mouseDown (guitest::makeMouseEvent (*overlay, overlay->getChordsTabArea().getCentre().toFloat()));
        }

        // Declared before the overlay and so destroyed after it: the overlay still has a living
        // parent to detach from.
        juce::Component parent;
        std::unique_ptr<CreateFromScratchOverlay> overlay;
        std::vector<CreateFromScratchOverlay::Result> results;
    };
}

TEST_F (CreateFromScratchOverlayTest, construction_aFreshStoreOpensOnMelodyWithItsDefaultsAndChoicesSurviveANewOverlay)
{
    auto& o = makeOverlay();
    EXPECT_EQ (o.getSelectedTab(), 0);
    EXPECT_FALSE (o.isVisible());

    // The chips are compared by their text, so a reordered list of choices fails here even when
    // the stored default index is unchanged.
    const std::vector<std::pair<ChipSelector*, juce::String>> defaults {
        { &o.getMelodyKeyChips(), "C" },
        { &o.getMelodyModeChips(), "Minor" },
        { &o.getNoteLengthChips(), "Mixed" },
        { &o.getPhraseChips(), "None/Legato" },
        { &o.getMelodyBarsChips(), "2" },
        { &o.getMelodyCountChips(), "1" },
        { &o.getChordKeyChips(), "C" },
        { &o.getChordModeChips(), "Minor" },
        { &o.getGenreChips(), "House" },
        { &o.getMoodChips(), "None" },
        { &o.getChordBarsChips(), "4" },
        { &o.getChordCountChips(), "1" },
    };
    for (const auto& [chips, text] : defaults)
        EXPECT_EQ (chips->getSelectedText(), text);
    EXPECT_EQ (o.getRhythmCombo().getText(), "Sustained 1 bar");
    EXPECT_FALSE (o.getVarySwitch().getState());
    // isVisible() reads the component's own flag and not that of its parents, so the tabs can be
    // told apart while the overlay itself is hidden.
    EXPECT_TRUE (o.getMelodyKeyChips().isVisible());
    EXPECT_FALSE (o.getChordKeyChips().isVisible());

    selectChords();
    o.getChordKeyChips().setSelectedIndex (2);
    o.getGenreChips().setSelectedIndex (4);
    // The synchronous notification runs the combo's listeners before the call returns, so the
    // stored value can be read below without running the message loop.
    o.getRhythmCombo().setSelectedId (6, juce::sendNotificationSync);
    o.getVarySwitch().mouseDown (guitest::makeMouseEvent (o.getVarySwitch(), { 5.0f, 5.0f }));
    // The melody controls are hidden now that the chords tab is selected, but a change to them
    // must still be stored.
    o.getMelodyBarsChips().setSelectedIndex (2);

    auto& settings = SettingsManager::getInstance();
    // The fallback of -1 matches none of the expected values, so a key that was never written
    // fails the check.
    EXPECT_EQ (settings.getAlgorithmInt ("scratch", "tab", -1), 1);
    EXPECT_EQ (settings.getAlgorithmInt ("scratch_chord", "genre", -1), 4);
    // The rhythm is stored as the combo's item ID, while the chip rows store an index.
    EXPECT_EQ (settings.getAlgorithmInt ("scratch_chord", "rhythm", -1), 6);
    EXPECT_EQ (settings.getAlgorithmInt ("scratch_chord", "vary", -1), 1);
    EXPECT_EQ (settings.getAlgorithmInt ("scratch_melody", "bars", -1), 2);   // an index, not the number

    // What was saved comes back in a new overlay of a new session.
    overlay.reset();
    // Starting again comes after the old overlay is gone and before the new one is built, because
    // the new one takes its choices from the store. The reference o is dead from here on.
    start();
    auto& again = makeOverlay();
    EXPECT_EQ (again.getSelectedTab(), 1);
    // Index 2 is D because the key chips go up in semitones from C.
    EXPECT_EQ (again.getChordKeyChips().getSelectedText(), "D");
    EXPECT_EQ (again.getGenreChips().getSelectedText(), "RnB");
    EXPECT_EQ (again.getRhythmCombo().getSelectedId(), 6);
    EXPECT_TRUE (again.getVarySwitch().getState());
    EXPECT_EQ (again.getMelodyBarsChips().getSelectedText(), "4");
    EXPECT_TRUE (again.getChordKeyChips().isVisible());
}

TEST_F (CreateFromScratchOverlayTest, complexityFor_theGenresComplexityGivesWayToTheMoodsPreference)
{
    struct Case
    {
        int genre, mood;
        const char* complexity;
    };
    // The moods are chosen to move the result both ways: RnB alone gives 9ths and mood 5 lowers it
    // to triads, while House alone gives 7ths and mood 4 raises it to 9ths.
    const Case cases[] = {
        { 0, 0, "7ths" },     // House, no mood
        { 3, 0, "triads" },   // Trap
        { 4, 0, "9ths" },     // RnB
        { 4, 5, "triads" },   // RnB, Aggro
        { 0, 4, "9ths" },     // House, Dreamy
        { 1, 1, "7ths" },     // Techno, Dark: no preference
    };
    for (const auto& c : cases)
        EXPECT_EQ (CreateFromScratchOverlay::complexityFor (c.genre, c.mood), c.complexity) << c.genre << "/" << c.mood;
}

TEST_F (CreateFromScratchOverlayTest, generate_chordsGiveNamedClipsOfTheirLengthWithTheBuildersInputs)
{
    auto& o = makeOverlay();
    o.show (0.0, 0.0);   // no host tempo yet: 120 BPM at 44100 Hz
    selectChords();
    o.generate();

    // An assertion that ends the test, since results[0] is read next. The default count of 1 gives
    // one clip, and its name carries no number.
    ASSERT_EQ (results.size(), 1u);
    const auto& r = results[0];
    EXPECT_EQ (r.name, "CMin House 4bars");
    EXPECT_EQ (r.source, "chord-markov");
    EXPECT_DOUBLE_EQ (r.tempo, 120.0);
    EXPECT_DOUBLE_EQ (r.sampleRate, 44100.0);
    // 4 bars of 4 beats at 120 BPM: 16 * 0.5 s = 8 s.
    EXPECT_DOUBLE_EQ (r.lengthSeconds, 8.0);
    EXPECT_GT (r.midi.getNumEvents(), 0);
    // Event times are sample positions, so the limit is 8 * 44100 = 352800. An event exactly at
    // the end is allowed, such as the last note-off.
    EXPECT_LE (r.midi.getLastEventTime(), (int) (8.0 * 44100.0));
    EXPECT_EQ ((int) r.parameters.getProperty ("keyIndex", -1), 0);
    EXPECT_EQ (r.parameters.getProperty ("mode", {}).toString(), "Minor");
    EXPECT_EQ (r.parameters.getProperty ("genre", {}).toString(), "House");
    EXPECT_EQ (r.parameters.getProperty ("mood", {}).toString(), "None");
    EXPECT_EQ ((int) r.parameters.getProperty ("numBars", 0), 4);
    EXPECT_EQ (r.parameters.getProperty ("rhythm", {}).toString(), "Sustained 1 bar");
    EXPECT_EQ (r.parameters.getProperty ("complexity", {}).toString(), "7ths");

    // Without a listener Generate does nothing at all.
    results.clear();
    // Calling an empty std::function throws, so generate() has to test for a listener first.
    o.onResults = nullptr;
    o.generate();
    EXPECT_TRUE (results.empty());
}

TEST_F (CreateFromScratchOverlayTest, generate_threeMelodiesAreNumberedInOrderAtTheGivenTempo)
{
    auto& o = makeOverlay();
    o.show (100.0, 48000.0);
    // Both calls take an index: the third count is 3 clips and the third length is 4 bars.
    o.getMelodyCountChips().setSelectedIndex (2);
    o.getMelodyBarsChips().setSelectedIndex (2);
    o.generate();

    ASSERT_EQ (results.size(), 3u);
    for (size_t i = 0; i < results.size(); ++i)
    {
        // The suffix counts from 1, so the clip at position 0 is "#1".
        EXPECT_EQ (results[i].name, "CMin Mixed 4bars #" + juce::String ((int) i + 1));
        EXPECT_EQ (results[i].source, "melody-pattern");
        // 16 beats of 0.6 s are 9.6 s; the tempo passed to show() sets the length, not the 120 BPM
        // fallback.
        EXPECT_DOUBLE_EQ (results[i].lengthSeconds, 4 * 4 * 60.0 / 100.0);
        EXPECT_DOUBLE_EQ (results[i].sampleRate, 48000.0);
        EXPECT_EQ (results[i].parameters.getProperty ("phrasing", {}).toString(), "None/Legato");
        EXPECT_EQ (results[i].parameters.getProperty ("noteLength", {}).toString(), "Mixed");
        EXPECT_GT (results[i].midi.getNumEvents(), 0);
    }
}

TEST_F (CreateFromScratchOverlayTest, keyPressed_escapeAloneAsksToCloseAndEscapeWithAModifierIsNotConsumed)
{
    auto& o = makeOverlay();
    int closeRequests = 0;
    o.onClose = [&] { ++closeRequests; };

    // A false result leaves the key to whoever handles it next, so shortcuts built on Escape still
    // reach the host or a parent.
    EXPECT_FALSE (o.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_FALSE (o.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (o.keyPressed (juce::KeyPress ('a')));
    EXPECT_EQ (closeRequests, 0);
    EXPECT_TRUE (o.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (closeRequests, 1);
    // triggerClick() only posts the click, so the count cannot change until the message loop has
    // run.
    o.getCloseButton().triggerClick();
    runMessageLoopFor (50);
    EXPECT_EQ (closeRequests, 2);
}

TEST_F (CreateFromScratchOverlayTest, resized_aNarrowOverlayWrapsTheKeysIntoTwoRowsOfSix)
{
    // Wide: one row of 22 pixels. Narrow (less than 382 + 60 of content): two rows of six square chips.
    for (const auto& [width, height] : { std::pair<int, int> { 600, 22 }, std::pair<int, int> { 420, 62 } })
    {
        auto& o = makeOverlay (width, 320);
        EXPECT_EQ (o.getMelodyKeyChips().getHeight(), height) << width;
        // Chip 6 is the seventh key and starts the second row. With chips 30 pixels high and a gap
        // of 2, that row begins at 32 and the whole selector is 30 + 2 + 30 = 62 high.
        EXPECT_EQ (o.getMelodyKeyChips().getChip (6)->getY(), height == 62 ? 32 : 0) << width;
    }
}

TEST_F (CreateFromScratchOverlayTest, animation_opensToItsFullHeightInFiniteStepsAndClosesToHidden)
{
    auto& o = makeOverlay();
    int layouts = 0;
    // Stands in for the panel that holds the overlay and counts how often it is asked to lay
    // itself out.
    struct Parent : juce::Component
    {
        std::function<void()> onResized;
        void resized() override
        {
            if (onResized)
                onResized();
        }
    } host;
    host.onResized = [&] { ++layouts; };
    // This also takes the overlay away from the fixture's parent, since a component has one parent
    // at a time.
    host.addAndMakeVisible (o);
    o.setBounds (0, 0, 500, 500);

    o.show (120.0, 44100.0);
    o.resized();   // the panel's next layout raises the target
    ASSERT_GT (o.getTargetHeight(), 1);
    const auto full = o.getFullHeight();

    int steps = 0;
    // The ticks are called by hand, so no real time passes. The limit of 1000 ends the loop if the
    // height never settles on its target.
    while (o.isTimerRunning() && steps < 1000)
    {
        o.timerCallback();
        ++steps;
    }
    EXPECT_LT (steps, 100);
    EXPECT_EQ (o.getCurrentHeight(), full);
    // Each tick lays out the parent exactly once, the last one included; without that the panel
    // would not follow the overlay's height.
    EXPECT_EQ (layouts, steps);

    o.startClosing();
    // The step count runs on from the opening, so the limit of 2000 covers both directions
    // together.
    while (o.isTimerRunning() && steps < 2000)
    {
        o.timerCallback();
        ++steps;
    }
    EXPECT_EQ (o.getCurrentHeight(), 0);
    EXPECT_FALSE (o.isVisible());
    // The host is a local and dies before the fixture's overlay, so the two are separated while
    // both exist.
    host.removeChildComponent (&o);
}
