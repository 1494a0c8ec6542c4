/*
 * Checks the Easy page, QuickshotPanel, on its own: its choices and where they are stored, the
 * options shown for each action, its layout, the request it builds and a real generation run. The
 * page works with the processor, the shared settings store and a PianoRoll owned by the fixture,
 * and reports problems through showWarning, which the fixture collects. QuickshotRequestTest adds
 * a filled roll for buildRequest, and QuickshotRunTest adds a chord take for generate and
 * handleResults. Stored settings have to be in place before makeEasy, because the page reads them
 * while it is built.
 */
#include "tests/generator/MessageLoop.h"
#include "tests/ui/input/GuiTestSupport.h"
#include "tests/ui/input/InputPanelFixture.h"
#include "ui/input/QuickshotPanel.h"

#include <gtest/gtest.h>

#include <set>

class QuickshotPanelTest : public InputPanelFixture
{
protected:
    // Takes the page down before the processor whose raw pointer it was given. The base class
    // comes last, since the message loop run in between may still need a living processor.
    void TearDown() override
    {
        easy.reset();
        runMessageLoopFor (50);   // a run still in flight finishes before the processor goes
        InputPanelFixture::TearDown();
    }

    // Replaces the page, so references from an earlier call are no longer valid. The old page is
    // deleted before the new one is built; assignment alone would have both alive at the same time
    // over one store.
    QuickshotPanel& makeEasy (int width = 400, int height = 300)
    {
        easy.reset();
        easy = std::make_unique<QuickshotPanel> (processor.get());
        // The roll and the warning callback are set after construction, so nothing the constructor
        // does can depend on them. Warnings land in the list as title, colon and message, which
        // the tests compare as one string.
        easy->inputRoll = &roll;
        easy->showWarning = [this] (const juce::String& title, const juce::String& message) { warnings.add (title + ": " + message); };
        easy->setSize (width, height);
        return *easy;
    }

    // The fallback -99 is a value that no test here stores, so a key missing from the store cannot
    // pass for a real choice.
    int stored (const char* key, int fallback = -99) const
    {
        return SettingsManager::getInstance().getAlgorithmInt ("quickshot", key, fallback);
    }

    // Clicks a chip by calling its mouse handler, so the effect is there when the call returns. A
    // failed assertion leaves this helper but not the test that called it, because GoogleTest's
    // ASSERT macros return from the current function.
    static void pick (ChipSelector* chips, int index)
    {
        ASSERT_NE (chips, nullptr);
        auto* chip = chips->getChip (index);
        chip->mouseDown (guitest::makeMouseEvent (*chip, { 3.0f, 3.0f }));
    }

    /** The names of the option controls (selectors and sliders) that show, in child order. */
    static juce::StringArray visibleOptions (QuickshotPanel& panel)
    {
        juce::StringArray names;
        for (auto* child : panel.getChildren())
        {
            // Controls are recognised by class and then identified by name. Input type and
            // variation count are left out below because they do not depend on the action and
            // would appear in each list.
            const auto isOption = dynamic_cast<ChipSelector*> (child) != nullptr || dynamic_cast<juce::Slider*> (child) != nullptr;
            if (isOption && child->isVisible() && child->getName() != "inputType" && child->getName() != "variationCount")
                names.add (child->getName());
        }
        // Sorting ignores case and makes the result independent of the order in which the page
        // adds its children. An expected list has to be sorted the same way.
        names.sort (true);
        return names;
    }

    static juce::StringArray visibleLabels (QuickshotPanel& panel)
    {
        juce::StringArray texts;
        for (auto* child : panel.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->isVisible())
                texts.add (label->getText());
        return texts;
    }

    static std::vector<ChordLaneSegment> lane (std::initializer_list<std::pair<double, double>> spans)
    {
        std::vector<ChordLaneSegment> segments;
        // Roots count up from 0, so the segments of one lane differ: spans { 0, 2 } and { 2, 4 }
        // get roots 0 and 1. Initialisers in braces are evaluated from left to right, so the name
        // is made from the root before root++ raises it.
        int root = 0;
        for (const auto& [start, end] : spans)
            segments.push_back ({ makeChordLaneName (root, "Major"), start, end, 0.9f, root++, "Major" });
        return segments;
    }

    PianoRoll roll;
    std::unique_ptr<QuickshotPanel> easy;
    juce::StringArray warnings;
};

// Fixes the initial choices, then separates two kinds of writing: building the page puts its
// choices in the store alone, while a pick also writes config.json.
TEST_F (QuickshotPanelTest, aFreshStoreGivesTheInitialChoicesAndNothingIsSaved)
{
    auto& panel = makeEasy();

    EXPECT_EQ (panel.getSelectedAction(), 0);
    EXPECT_FALSE (panel.isMelodyInput());
    EXPECT_EQ (panel.getInputTypeChips().getSelectedIndex(), 0);
    EXPECT_TRUE (panel.getActionButton (0).getToggleState());
    EXPECT_EQ (panel.getActionButton (0).getButtonText(), "Change\nChords");
    EXPECT_EQ (panel.getActionButton (2).getTooltip(), "Generate a bassline from your chord progression");

    struct Chips
    {
        const char* what;
        ChipSelector* chips;
        const char* text;
    };
    const Chips chips[] = {
        { "variations", panel.getVariationCountChips(), "1" },
        { "var. type", panel.getVariationTypeChips(), "Shuffle" },
        { "method", panel.getMelodySourceChips(), "Patterns" },
        { "phrasing", panel.getPhrasingChips(), "None/Legato" },
        { "bass type", panel.getBassTypeChips(), "Root notes" },
        { "bass style", panel.getBassStyleChips(), "Root" },
        { "algorithm", panel.getMelodyAlgorithmChips(), "Variation Markov" },
        { "tonality", panel.getTonalityChips(), "In Key" },
        { "complexity", panel.getComplexityChips(), "Triad (3)" },
        { "rhythm", panel.getRhythmChips(), "Sustained" },
    };
    for (const auto& c : chips)
        EXPECT_EQ (c.chips->getSelectedText(), c.text) << c.what;

    struct Slider
    {
        const char* what;
        juce::Slider& slider;
        int value;
    };
    const Slider sliders[] = {
        { "chord variation", panel.getChordVariationSlider(), 50 },
        { "melody variation", panel.getMelodyVariationSlider(), 50 },
        { "melody density", panel.getMelodyDensitySlider(), 50 },
        { "note length", panel.getNoteLengthSlider(), 60 },
        { "bass density", panel.getBassDensitySlider(), 50 },
    };
    for (const auto& s : sliders)
        EXPECT_EQ ((int) s.slider.getValue(), s.value) << s.what;

    // Chip indexes start at 0 and counts at 1, so chip 7 stands for 8 variations. The singular for
    // chip 0 is a text of its own.
    EXPECT_EQ (panel.getVariationCountChips()->getChip (0)->getTooltip(), "Generate 1 variation");
    EXPECT_EQ (panel.getVariationCountChips()->getChip (7)->getTooltip(), "Generate 8 variations");

    // Building writes the shown choices into the store but not the file; a pick saves at once.
    EXPECT_EQ (stored ("lastAction"), 0);
    EXPECT_FALSE (configFile().loadFileAsString().contains ("quickshot"));
    pick (panel.getVariationCountChips(), 3);
    // The count itself is stored, not the chip's index: chip 3 gives 4.
    EXPECT_EQ (stored ("variationCount"), 4);
    EXPECT_EQ ((int) readConfigJson()["algorithms"]["quickshot"]["variationCount"], 4);
}

// Takes each choice through a full round: not shown at first, picked, found in the file, then
// shown by a page built after a restart. A row holds both the way to make the choice and the way
// to read it back, so covering a new option takes one more row.
TEST_F (QuickshotPanelTest, eachChoiceIsSavedAtOnceAndComesBackInTheNextPanel)
{
    struct Case
    {
        const char* key;
        std::function<void (QuickshotPanel&)> choose;
        int saved;
        std::function<int (QuickshotPanel&)> read;
    };
    // Takes the getter as a member function pointer and calls it on the page passed in. The rows
    // outlive many pages, so a ChipSelector pointer stored in them would dangle.
    const auto chip = [] (ChipSelector* (QuickshotPanel::*get)(), int index) {
        return [get, index] (QuickshotPanel& p) { pick ((p.*get)(), index); };
    };
    const auto chipIndex = [] (ChipSelector* (QuickshotPanel::*get)()) {
        return [get] (QuickshotPanel& p) { return (p.*get)()->getSelectedIndex(); };
    };
    // A drag or a typed value notifies at once.
    const auto slide = [] (juce::Slider& (QuickshotPanel::*get)(), int value) {
        // sendNotificationSync calls the slider's listeners inside setValue. With an asynchronous
        // notification the file would be read before the change had been handled.
        return [get, value] (QuickshotPanel& p) { (p.*get)().setValue (value, juce::sendNotificationSync); };
    };
    const auto sliderValue = [] (juce::Slider& (QuickshotPanel::*get)()) {
        return [get] (QuickshotPanel& p) { return (int) (p.*get)().getValue(); };
    };

    // The chip rows save the chip's index, except for variationCount, where chip 5 saves 6 and is
    // read back from the chip's text. The action row runs the message loop, because triggerClick
    // only posts the click.
    const Case cases[] = {
        { "inputType", [] (QuickshotPanel& p) { pick (&p.getInputTypeChips(), 1); }, 1, [] (QuickshotPanel& p) { return p.isMelodyInput() ? 1 : 0; } },
        { "lastAction", [] (QuickshotPanel& p) { p.getActionButton (2).triggerClick(); runMessageLoopFor (20); }, 2, [] (QuickshotPanel& p) { return p.getSelectedAction(); } },
        { "variationCount", chip (&QuickshotPanel::getVariationCountChips, 5), 6, [] (QuickshotPanel& p) { return p.getVariationCountChips()->getSelectedText().getIntValue(); } },
        { "variationType", chip (&QuickshotPanel::getVariationTypeChips, 1), 1, chipIndex (&QuickshotPanel::getVariationTypeChips) },
        { "melodySource", chip (&QuickshotPanel::getMelodySourceChips, 1), 1, chipIndex (&QuickshotPanel::getMelodySourceChips) },
        { "phrasing", chip (&QuickshotPanel::getPhrasingChips, 2), 2, chipIndex (&QuickshotPanel::getPhrasingChips) },
        { "bassType", chip (&QuickshotPanel::getBassTypeChips, 1), 1, chipIndex (&QuickshotPanel::getBassTypeChips) },
        { "bassSubStyle", chip (&QuickshotPanel::getBassStyleChips, 2), 2, chipIndex (&QuickshotPanel::getBassStyleChips) },
        { "melodyAlgorithm", chip (&QuickshotPanel::getMelodyAlgorithmChips, 1), 1, chipIndex (&QuickshotPanel::getMelodyAlgorithmChips) },
        { "tonality", chip (&QuickshotPanel::getTonalityChips, 2), 2, chipIndex (&QuickshotPanel::getTonalityChips) },
        { "complexity", chip (&QuickshotPanel::getComplexityChips, 1), 1, chipIndex (&QuickshotPanel::getComplexityChips) },
        { "rhythm", chip (&QuickshotPanel::getRhythmChips, 2), 2, chipIndex (&QuickshotPanel::getRhythmChips) },
        { "amount", slide (&QuickshotPanel::getChordVariationSlider, 17), 17, sliderValue (&QuickshotPanel::getChordVariationSlider) },
        { "variationAmount", slide (&QuickshotPanel::getMelodyVariationSlider, 83), 83, sliderValue (&QuickshotPanel::getMelodyVariationSlider) },
        { "melodyDensity", slide (&QuickshotPanel::getMelodyDensitySlider, 9), 9, sliderValue (&QuickshotPanel::getMelodyDensitySlider) },
        { "noteLength", slide (&QuickshotPanel::getNoteLengthSlider, 95), 95, sliderValue (&QuickshotPanel::getNoteLengthSlider) },
        { "bassDensity", slide (&QuickshotPanel::getBassDensitySlider, 71), 71, sliderValue (&QuickshotPanel::getBassDensitySlider) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        easy.reset();
        restartWithFreshSettings();
        auto& panel = makeEasy();
        // If the fresh page already showed the value, the rest of the row would prove nothing.
        // Each row therefore picks something other than the initial choice.
        ASSERT_NE (c.read (panel), c.saved) << "already shown before the choice";

        c.choose (panel);
        EXPECT_EQ ((int) readConfigJson()["algorithms"]["quickshot"][c.key], c.saved) << "not in config.json at once";

        // A new page over the store as the file holds it, as after a host crash.
        easy.reset();
        start();
        EXPECT_EQ (c.read (makeEasy()), c.saved) << "the next page does not show the choice";
    }
}

// Covers both ways through construction: with nothing stored, where the initial choices stand, and
// with stored values, which the page has to apply to its controls without treating that as a pick
// by the user.
TEST_F (QuickshotPanelTest, buildingThePageSavesNothing)
{
    // Once from a fresh store and once with every choice stored away from its start.
    const std::pair<const char*, int> choices[] = { { "lastAction", 2 }, { "inputType", 1 }, { "variationCount", 4 }, { "bassType", 1 }, { "bassSubStyle", 2 }, { "phrasing", 3 }, { "tonality", 0 }, { "amount", 12 }, { "bassDensity", 88 } };
    for (const auto withChoices : { false, true })
    {
        SCOPED_TRACE (withChoices ? "stored choices" : "fresh store");
        easy.reset();
        restartWithFreshSettings();
        if (withChoices)
            for (const auto& [key, value] : choices)
                SettingsManager::getInstance().setAlgorithmInt ("quickshot", key, value);
        // The file is deleted after the choices are stored and before the page is built. Its mere
        // existence afterwards then shows a save, whatever it holds.
        configFile().deleteFile();

        makeEasy();
        runMessageLoopFor (50);   // what a build might defer
        EXPECT_FALSE (configFile().exists()) << configFile().loadFileAsString();
    }
}

// Tells apart two rules for values out of range. The action is limited to 0..2, so 7 becomes 2 and
// -3 becomes 0. The chips and sliders ignore such a value and keep their start: variationCount 9
// still shows 1, and bassDensity -5 still shows 50.
TEST_F (QuickshotPanelTest, restoreSettingsAppliesStoredValuesInRangeAndLeavesTheRestAtTheirStart)
{
    struct Case
    {
        const char* key;
        int value;
        std::function<juce::String (QuickshotPanel&)> read;
        const char* expected;
    };
    const auto chipText = [] (ChipSelector* (QuickshotPanel::*get)()) {
        return [get] (QuickshotPanel& p) { return (p.*get)()->getSelectedText(); };
    };
    const auto sliderValue = [] (juce::Slider& (QuickshotPanel::*get)()) {
        return [get] (QuickshotPanel& p) { return juce::String ((int) (p.*get)().getValue()); };
    };
    const auto action = [] (QuickshotPanel& p) { return juce::String (p.getSelectedAction()); };

    // Some rows sit right at the edge of a range. Phrasing has the indexes 0 to 3, so 3 applies
    // and 4 does not; amount 0 is a valid slider value and must not be taken for a missing one.
    const Case cases[] = {
        { "lastAction", 7, action, "2" },
        { "lastAction", -3, action, "0" },
        { "lastAction", 1, action, "1" },
        { "variationCount", 5, chipText (&QuickshotPanel::getVariationCountChips), "5" },
        { "variationCount", 9, chipText (&QuickshotPanel::getVariationCountChips), "1" },
        { "phrasing", 3, chipText (&QuickshotPanel::getPhrasingChips), "Loose" },
        { "phrasing", 4, chipText (&QuickshotPanel::getPhrasingChips), "None/Legato" },
        { "tonality", 2, chipText (&QuickshotPanel::getTonalityChips), "Stick to notes" },
        { "tonality", -1, chipText (&QuickshotPanel::getTonalityChips), "In Key" },
        { "melodyAlgorithm", 1, chipText (&QuickshotPanel::getMelodyAlgorithmChips), "Variation Y" },
        { "complexity", 2, chipText (&QuickshotPanel::getComplexityChips), "9th (5)" },
        { "rhythm", 3, chipText (&QuickshotPanel::getRhythmChips), "Sustained" },
        { "noteLength", 12, sliderValue (&QuickshotPanel::getNoteLengthSlider), "12" },
        { "bassDensity", -5, sliderValue (&QuickshotPanel::getBassDensitySlider), "50" },
        { "amount", 0, sliderValue (&QuickshotPanel::getChordVariationSlider), "0" },
    };

    for (const auto& c : cases)
    {
        restartWithFreshSettings();
        SettingsManager::getInstance().setAlgorithmInt ("quickshot", c.key, c.value);
        auto& panel = makeEasy();
        EXPECT_EQ (c.read (panel), c.expected) << c.key << " = " << c.value;
    }

    // The clamped action is written back.
    restartWithFreshSettings();
    SettingsManager::getInstance().setAlgorithmInt ("quickshot", "lastAction", 7);
    makeEasy();
    // The store held 7 before the page was built, so a 2 here means that the limited value
    // replaced it and the next page starts from a valid action.
    EXPECT_EQ (stored ("lastAction"), 2);

    // Melodic bass with its Acid style comes back with the style selector rebuilt for it.
    restartWithFreshSettings();
    SettingsManager::getInstance().setAlgorithmInt ("quickshot", "bassType", 1);
    SettingsManager::getInstance().setAlgorithmInt ("quickshot", "bassSubStyle", 1);
    SettingsManager::getInstance().setAlgorithmInt ("quickshot", "lastAction", 2);
    auto& bass = makeEasy();
    // Style index 1 is Walking under Root notes and Acid under Melodic. The text shows that the
    // bass type was applied first, so that the index was read against the right set of chips.
    EXPECT_EQ (bass.getBassStyleChips()->getSelectedText(), "Acid");
    EXPECT_EQ (visibleOptions (bass), juce::StringArray ({ "bassDensity", "bassStyle", "bassType" }));
}

// For each stored value the detection is run in both directions, first to chords and then to
// melody. One direction alone could pass on a page that merely kept the type it started with.
TEST_F (QuickshotPanelTest, aStoredInputTypeShowsItsActionsButIsNoChoiceOfTheUser)
{
    struct Case
    {
        int stored;
        bool melody;
        const char* firstAction;
    };
    // Of these values only 1 gives melody. The numbers -1 and 5 name no type and end up as chords,
    // like 0.
    const Case cases[] = { { 1, true, "Change\nMelody" }, { 0, false, "Change\nChords" }, { -1, false, "Change\nChords" }, { 5, false, "Change\nChords" } };
    for (const auto& c : cases)
    {
        restartWithFreshSettings();
        SettingsManager::getInstance().setAlgorithmInt ("quickshot", "inputType", c.stored);
        auto& panel = makeEasy();
        EXPECT_EQ (panel.isMelodyInput(), c.melody) << c.stored;
        EXPECT_EQ (panel.getActionButton (0).getButtonText(), c.firstAction) << c.stored;
        EXPECT_FALSE (panel.isInputTypeOverridden()) << c.stored;

        // Detection is still free to change it: one chord segment is enough for chords.
        roll.setChordSegments (lane ({ { 0.0, 2.0 } }));
        panel.autoDetectInputType();
        EXPECT_FALSE (panel.isMelodyInput()) << c.stored;
        roll.clearChordSegments();
        panel.autoDetectInputType();
        EXPECT_TRUE (panel.isMelodyInput()) << c.stored;
        EXPECT_EQ (panel.getInputTypeChips().getSelectedIndex(), 1) << c.stored;
        EXPECT_EQ (panel.getActionButton (1).getButtonText(), "Generate\nChords") << c.stored;
        // Even the out-of-range numbers are still in the store, because neither building the page
        // nor detection writes this key.
        EXPECT_EQ (stored ("inputType"), c.stored) << "detection is not stored";
    }
}

// A pick by hand has three effects, checked in turn: the actions change to those of the other
// type, the selected action returns to 0, and detection no longer moves the type.
TEST_F (QuickshotPanelTest, pickingTheInputTypeByHandResetsTheActionAndHoldsAgainstDetection)
{
    auto& panel = makeEasy();
    panel.getActionButton (2).triggerClick();
    runMessageLoopFor (20);   // a button's click arrives through the message loop
    // Action 2 has to be in place first. Otherwise the return to 0 further down could not be told
    // from a page that had stayed on 0 throughout.
    ASSERT_EQ (panel.getSelectedAction(), 2);
    ASSERT_EQ (stored ("lastAction"), 2);

    pick (&panel.getInputTypeChips(), 1);
    EXPECT_TRUE (panel.isMelodyInput());
    EXPECT_TRUE (panel.isInputTypeOverridden());
    EXPECT_EQ (panel.getSelectedAction(), 0);
    EXPECT_EQ (panel.getActionButton (0).getButtonText(), "Change\nMelody");
    EXPECT_EQ (panel.getActionButton (0).getTooltip(), "Change your melody using different algorithms");
    EXPECT_TRUE (panel.getActionButton (0).getToggleState());
    EXPECT_FALSE (panel.getActionButton (2).getToggleState());
    EXPECT_EQ (stored ("inputType"), 1);
    // The reset is stored as well; otherwise the next page would open on action 2 under the new
    // type.
    EXPECT_EQ (stored ("lastAction"), 0);

    // Without a choice made by hand, a single segment is enough for detection to decide on chords,
    // so two segments put the override to a real test.
    roll.setChordSegments (lane ({ { 0.0, 2.0 }, { 2.0, 4.0 } }));
    panel.autoDetectInputType();
    EXPECT_TRUE (panel.isMelodyInput());
    EXPECT_EQ (panel.getInputTypeChips().getSelectedIndex(), 1);
    EXPECT_EQ (panel.getAutoDetectedLabel().getText(), "auto-detected");
}

TEST_F (QuickshotPanelTest, eachActionShowsOnlyItsOptions)
{
    // The bass type and style are used for action 2 only; rows for the other actions leave them at
    // 0 and do not pick them. The bass rows use both input types, since the same options are
    // expected under either.
    struct Case
    {
        bool melody;
        int action;
        int bassType;
        int style;
        juce::StringArray shown;
    };
    const Case cases[] = {
        { false, 0, 0, 0, { "amount", "variationType" } },
        { false, 1, 0, 0, { "melodyDensity", "melodySource", "noteLength", "phrasing" } },
        { true, 0, 0, 0, { "melodyAlgorithm", "tonality", "variationAmount" } },
        { true, 1, 0, 0, { "complexity", "rhythm" } },
        { false, 2, 0, 1, { "bassStyle", "bassType" } },                               // Root notes / Walking
        { true, 2, 1, 0, { "bassDensity", "bassStyle", "bassType", "noteLength" } },   // Melodic / Patterns
        { false, 2, 1, 1, { "bassDensity", "bassStyle", "bassType" } },                // Melodic / Acid
        { true, 2, 1, 2, { "bassDensity", "bassStyle", "bassType" } },                 // Melodic / Velmor
    };

    auto& panel = makeEasy();
    for (const auto& c : cases)
    {
        const auto what = juce::String (c.melody ? "melody" : "chords") + " action " + juce::String (c.action)
                          + " type " + juce::String (c.bassType) + " style " + juce::String (c.style);
        // From a page showing the other kind's options, so every switch has something to hide.
        pick (&panel.getInputTypeChips(), c.melody ? 0 : 1);
        // Rows on action 0 come by way of action 1, the others by way of action 0, so the options
        // of another action are showing when the row's own choices are made.
        panel.selectAction (c.action == 0 ? 1 : 0);
        // The type comes before the action, because picking a type sets the action back to 0.
        pick (&panel.getInputTypeChips(), c.melody ? 1 : 0);
        panel.selectAction (c.action);
        if (c.action == 2)
        {
            // Type before style: a change of type replaces the style selector, and a style picked
            // earlier would be lost with it. For the same reason the next line asks the page for
            // the selector again.
            pick (panel.getBassTypeChips(), c.bassType);
            pick (panel.getBassStyleChips(), c.style);
        }

        auto expected = c.shown;
        expected.sort (true);
        EXPECT_EQ (visibleOptions (panel), expected) << what;
        // Each control shows with its label: the header's two, Variations, and one per option.
        EXPECT_EQ (visibleLabels (panel).size(), 3 + expected.size()) << what << ": " << visibleLabels (panel).joinIntoString ("|");
    }
}

// The same slider sets a depth, an intensity or a variation, depending on the method, and its
// caption has to follow the method chip. Both input types are covered, as each has its own method
// selector and slider.
TEST_F (QuickshotPanelTest, theVariationSliderIsNamedAfterTheParameterItSets)
{
    struct Case
    {
        bool melody;
        int method;
        const char* caption;
    };
    // The rows share one page, so their order counts: the last row repeats the first to see the
    // caption change back after the others.
    const Case cases[] = {
        { false, 0, "Depth:" },       // Shuffle
        { false, 1, "Intensity:" },   // Vary: Variation Y
        { true, 0, "Variation:" },    // Variation Markov
        { true, 1, "Intensity:" },    // Variation Y
        { false, 0, "Depth:" },
    };

    auto& panel = makeEasy();
    for (const auto& c : cases)
    {
        pick (&panel.getInputTypeChips(), c.melody ? 1 : 0);
        panel.selectAction (0);
        pick (c.melody ? panel.getMelodyAlgorithmChips() : panel.getVariationTypeChips(), c.method);
        EXPECT_TRUE (visibleLabels (panel).contains (c.caption)) << c.caption << ": " << visibleLabels (panel).joinIntoString ("|");
        // The caption of another method must not be left on the page as well.
        // StringArray::contains compares whole strings, so a longer label that merely begins the
        // same way does not match.
        EXPECT_FALSE (visibleLabels (panel).contains (juce::String (c.caption) == "Variation:" ? "Depth:" : "Variation:"));
    }
}

// Root notes and Melodic have different sets of styles, so a change of type brings a new selector
// object. The test follows that swap, what stays in the store and how the slider row below
// rearranges itself.
TEST_F (QuickshotPanelTest, theBassTypeRebuildsTheStyleChipsAndTheSliderBlockSplitsOnlyForTwoSliders)
{
    auto& panel = makeEasy (400, 300);
    panel.selectAction (2);
    pick (panel.getBassStyleChips(), 2);   // Rolling
    ASSERT_EQ (stored ("bassSubStyle"), 2);
    // Kept for comparing addresses only; the old selector is not used through this pointer after
    // the type has changed.
    const auto* rootStyles = panel.getBassStyleChips();

    pick (panel.getBassTypeChips(), 1);
    auto* styles = panel.getBassStyleChips();
    ASSERT_NE (styles, nullptr);
    EXPECT_NE (styles, rootStyles) << "the selector was not replaced";
    // Counting the children by name finds an old selector left behind beside the new one, which
    // the getter alone would not show.
    int selectors = 0;
    for (auto* child : panel.getChildren())
        selectors += child->getName() == "bassStyle" ? 1 : 0;
    EXPECT_EQ (selectors, 1) << "the old selector is still on the page";
    EXPECT_EQ (styles->getNumChips(), 3);
    EXPECT_EQ (styles->getChip (0)->getText(), "Patterns");
    EXPECT_EQ (styles->getChip (1)->getText(), "Acid");
    EXPECT_EQ (styles->getChip (2)->getTooltip(), "Sub-octave techno style");
    // The new selector starts on its first chip although the store still holds style 2 from
    // Rolling. Shown and stored style differ until a style is picked.
    EXPECT_EQ (styles->getSelectedIndex(), 0);
    EXPECT_TRUE (styles->isVisible());
    EXPECT_EQ (stored ("bassType"), 1);
    EXPECT_EQ (stored ("bassSubStyle"), 2) << "the rebuild does not store the style";

    // Patterns: density and length side by side; the content is 368 wide, columns of 180.
    EXPECT_EQ (panel.getBassDensitySlider().getBounds(), juce::Rectangle<int> (16, 180, 180, 24));
    // The two columns and a gap of 8 make up the 368: the second starts at 16 + 180 + 8 = 204 and
    // ends at 384.
    EXPECT_EQ (panel.getNoteLengthSlider().getBounds(), juce::Rectangle<int> (204, 180, 180, 24));

    // Acid: only the density, across the whole content.
    pick (styles, 1);
    EXPECT_FALSE (panel.getNoteLengthSlider().isVisible());
    EXPECT_EQ (panel.getBassDensitySlider().getBounds(), juce::Rectangle<int> (16, 180, 368, 24));

    pick (panel.getBassTypeChips(), 0);
    EXPECT_EQ (panel.getBassStyleChips()->getChip (0)->getText(), "Root");
    EXPECT_EQ (panel.getBassStyleChips()->getChip (1)->getTooltip(), "Stepwise walking bass movement");
    EXPECT_FALSE (panel.getBassDensitySlider().isVisible());
    EXPECT_FALSE (panel.getNoteLengthSlider().isVisible());
}

TEST_F (QuickshotPanelTest, resizedLaysOutTheRowsAndNeverGoesNegative)
{
    auto& panel = makeEasy (400, 300);   // content 368 x 284 from (16, 8)
    struct Case
    {
        const char* what;
        juce::Component& component;
        juce::Rectangle<int> expected;
    };
    // The numbers follow from the content. Three actions of 120 with gaps of 4 make 368, so the
    // third starts at 16 + 2 * 124 = 264. Generate begins 12 pixels after the variation chips, at
    // 16 + 102 + 12 = 130, and its 40 pixels are centred in their 50, from 230 + 5.
    const Case cases[] = {
        { "input-type chips", panel.getInputTypeChips(), { 119, 8, 164, 36 } },
        { "first action", panel.getActionButton (0), { 16, 52, 120, 44 } },
        { "third action", panel.getActionButton (2), { 264, 52, 120, 44 } },
        { "var. type chips", *panel.getVariationTypeChips(), { 86, 104, 298, 28 } },
        { "chord variation slider", panel.getChordVariationSlider(), { 16, 180, 368, 24 } },
        { "variations chips", *panel.getVariationCountChips(), { 16, 230, 102, 50 } },
        { "generate", panel.getGenerateButton(), { 130, 235, 254, 40 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.component.getBounds(), c.expected) << c.what;

    // Narrower than the header group: it moves left of the margin; nothing gets a negative size.
    panel.setSize (200, 60);
    juce::Component* inputTypeLabel = nullptr;
    for (auto* child : panel.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() == "Input type:")
            inputTypeLabel = label;
    ASSERT_NE (inputTypeLabel, nullptr);
    // The header group is 314 wide and centred in a content of 200 - 32 = 168, which gives 16 - 73
    // = -57. At the full width the same formula gives 16 + 27 = 43.
    EXPECT_EQ (inputTypeLabel->getX(), 16 + (168 - 314) / 2);
    for (auto* child : panel.getChildren())
        EXPECT_GE (child->getHeight(), 0) << child->getName();
    // The content is 60 - 16 = 44 high. The header's 36 and a gap of 8 use that up, so the action
    // row is left with exactly 0.
    EXPECT_EQ (panel.getActionButton (0).getHeight(), 0);
}

//==============================================================================
// The requests

class QuickshotRequestTest : public QuickshotPanelTest
{
protected:
    // The roll gets two notes and a loop of 8 seconds but no chord segments, so a request carries
    // no precomputed chords unless a test fills the lane. The base class has to run first, and the
    // page is built last, over the finished roll.
    void SetUp() override
    {
        QuickshotPanelTest::SetUp();
        roll.setMidiData (makeTake ({ { 60, 0.0, 0.5 }, { 62, 0.5, 1.0 } }), 44100.0, 8.0, 120.0);
        roll.setLoopRegion (0.0, 8.0);
        makeEasy();
    }

    /** Input type, action and option choices as a user makes them. */
    struct Setup
    {
        bool melody = false;
        int action = 0;
        // Holds getters instead of selectors, because picking a bass type replaces the style
        // selector and a pointer taken beforehand would refer to the old one. The picks are made
        // in the order of the entries, so the type has to stand before the style.
        std::vector<std::pair<ChipSelector* (QuickshotPanel::*) (), int>> chips;
        std::vector<std::pair<juce::Slider& (QuickshotPanel::*) (), int>> sliders;
    };

    // Brings the page into the state a row describes and builds the request without starting a
    // run. The page is shared by the rows of a test, so an option that a row leaves out can still
    // have the value an earlier row gave it.
    QuickshotPanel::Request requestFor (const Setup& setup)
    {
        pick (&easy->getInputTypeChips(), setup.melody ? 1 : 0);
        // Has to follow the input type, whose pick puts the action back to 0.
        easy->selectAction (setup.action);
        for (const auto& [get, index] : setup.chips)
            pick ((easy.get()->*get)(), index);
        for (const auto& [get, value] : setup.sliders)
            (easy.get()->*get)().setValue (value, juce::sendNotificationSync);
        return easy->buildRequest (juce::Random::getSystemRandom());
    }

    // Lists the keys in the order in which they were set, which juce::DynamicObject keeps; the
    // tests on first and last keys rely on that. The var passed in must hold an object.
    static juce::StringArray keysOf (const juce::var& params)
    {
        juce::StringArray keys;
        for (const auto& property : params.getDynamicObject()->getProperties())
            keys.add (property.name.toString());
        return keys;
    }
};

// Connects what the page shows with what the algorithms receive, since the two differ in places:
// the chip 9th (5) sends 9ths, and the bass style Root sends Root Notes. A row names the
// parameters it cares about, and a request may hold others.
TEST_F (QuickshotRequestTest, eachActionMapsToItsAlgorithmAndParameters)
{
    using P = QuickshotPanel;
    struct Expected
    {
        const char* key;
        // A var and not a string, because the type counts: slider values such as 73 are sent as
        // text, note limits such as 48 as integers.
        juce::var value;
    };
    struct Case
    {
        const char* what;
        Setup setup;
        const char* id;
        std::vector<Expected> params;
    };

    // Slider values are sent as whole numbers, except for the acid bass, whose noteDensity is a
    // fraction with two decimals: 37 becomes 0.37, and 50 keeps its last zero as 0.50. For Velmor
    // one slider feeds both density and slideDensity. The same chord2melody algorithm plays
    // melodies within notes 48..72 and basses within 36..59.
    const std::vector<Case> cases = {
        { "shuffle, variation 73", { false, 0, { { &P::getVariationTypeChips, 0 } }, { { &P::getChordVariationSlider, 73 } } }, "chordmelodyshuffle", { { "mode", "Chords" }, { "depth", "73" }, { "keepEnd", "true" } } },
        { "vary", { false, 0, { { &P::getVariationTypeChips, 1 } }, { { &P::getChordVariationSlider, 20 } } }, "melodyvariationy", { { "intensity", "20" }, { "rhythm", "Preserve" }, { "tonality", "In Key" } } },
        { "melody from chords", { false, 1, { { &P::getMelodySourceChips, 1 }, { &P::getPhrasingChips, 2 } }, { { &P::getMelodyDensitySlider, 41 }, { &P::getNoteLengthSlider, 77 } } }, "chord2melody", { { "source", "Random" }, { "density", "41" }, { "noteLength", "77" }, { "lowNote", 48 }, { "highNote", 72 }, { "phrasing", "Natural" } } },
        { "variation Y", { true, 0, { { &P::getMelodyAlgorithmChips, 1 }, { &P::getTonalityChips, 2 } }, { { &P::getMelodyVariationSlider, 64 } } }, "melodyvariationy", { { "intensity", "64" }, { "rhythm", "Preserve" }, { "tonality", "Stick to notes" } } },
        { "variation Markov", { true, 0, { { &P::getMelodyAlgorithmChips, 0 }, { &P::getTonalityChips, 0 } }, { { &P::getMelodyVariationSlider, 35 } } }, "melodyvariationmarkov", { { "variation", "35" }, { "tonality", "Free" } } },
        { "chords 9th follow", { true, 1, { { &P::getComplexityChips, 2 }, { &P::getRhythmChips, 2 } }, {} }, "chordgen", { { "complexity", "9ths" }, { "rhythmPattern", "Follow melody" } } },
        { "chords 7th", { true, 1, { { &P::getComplexityChips, 1 } }, {} }, "chordgen", { { "complexity", "7ths" } } },
        { "chords triad", { true, 1, { { &P::getComplexityChips, 0 } }, {} }, "chordgen", { { "complexity", "triads" } } },
        { "bass root notes", { false, 2, { { &P::getBassTypeChips, 0 }, { &P::getBassStyleChips, 0 } }, {} }, "bassfromchord", { { "pattern", "Root Notes" }, { "octave", "1" }, { "octaveEnabled", "true" } } },
        { "bass walking", { true, 2, { { &P::getBassTypeChips, 0 }, { &P::getBassStyleChips, 1 } }, {} }, "bassfromchord", { { "pattern", "Walking" } } },
        { "bass rolling", { false, 2, { { &P::getBassTypeChips, 0 }, { &P::getBassStyleChips, 2 } }, {} }, "bassfromchord", { { "pattern", "Rolling" } } },
        { "bass melodic patterns", { false, 2, { { &P::getBassTypeChips, 1 }, { &P::getBassStyleChips, 0 } }, { { &P::getBassDensitySlider, 44 }, { &P::getNoteLengthSlider, 12 } } }, "chord2melody", { { "source", "Patterns" }, { "lowNote", 36 }, { "highNote", 59 }, { "density", "44" }, { "noteLength", "12" } } },
        { "bass acid, density 37", { true, 2, { { &P::getBassTypeChips, 1 }, { &P::getBassStyleChips, 1 } }, { { &P::getBassDensitySlider, 37 } } }, "acidbass", { { "melodySource", "Patterns" }, { "noteDensity", "0.37" }, { "lowNote", 36 } } },
        { "bass acid, density 50", { true, 2, { { &P::getBassTypeChips, 1 }, { &P::getBassStyleChips, 1 } }, { { &P::getBassDensitySlider, 50 } } }, "acidbass", { { "noteDensity", "0.50" } } },
        { "bass velmor", { false, 2, { { &P::getBassTypeChips, 1 }, { &P::getBassStyleChips, 2 } }, { { &P::getBassDensitySlider, 66 } } }, "bassfromchord", { { "pattern", "Velmor Style" }, { "density", "66" }, { "octave", "1" }, { "octaveEnabled", "true" }, { "slideDensity", "66" } } },
    };

    for (const auto& c : cases)
    {
        const auto request = requestFor (c.setup);
        ASSERT_EQ (request.algorithmIds, juce::StringArray (c.id)) << c.what;
        for (const auto& p : c.params)
        {
            // A missing key gives a void var, whose empty text then fails the comparison below.
            const auto value = request.params[p.key];
            EXPECT_EQ (value.toString(), p.value.toString()) << c.what << ": " << p.key;
            // The number 48 and the string 48 have the same text, so the type needs a check of its
            // own.
            EXPECT_EQ (value.isString(), p.value.isString()) << c.what << ": " << p.key << " has the wrong type";
        }
        const auto keys = keysOf (request.params);
        // Position is tested here, not just presence: the two common keys stand ahead of the
        // algorithm's own.
        EXPECT_EQ (keys[0], "variationCount") << c.what;
        EXPECT_EQ (keys[1], "loopDurationSeconds") << c.what;
    }
}

// A value has to pass two tests: each draw lies in its range, and 200 draws bring up more than two
// different values. The second finds a constant, or a random source that starts alike for each
// request.
TEST_F (QuickshotRequestTest, whatThePageDoesNotExposeIsDrawnAtRandomWithinItsRange)
{
    using P = QuickshotPanel;
    struct Case
    {
        const char* what;
        Setup setup;
        const char* key;
        std::function<bool (const juce::String&)> inRange;
    };
    // getIntValue would read 42x as 42, so the text must first consist of digits alone. Both
    // limits are inclusive: 30 and 69 pass for a density.
    const auto number = [] (int lo, int hi) {
        return [lo, hi] (const juce::String& text) {
            return text.containsOnly ("0123456789") && text.getIntValue() >= lo && text.getIntValue() <= hi;
        };
    };
    // The list is copied into the returned function, which runs long after the argument itself is
    // gone.
    const auto oneOf = [] (juce::StringArray texts) { return [texts] (const juce::String& text) { return texts.contains (text); }; };

    const Case cases[] = {
        { "markov density", { true, 0, { { &P::getMelodyAlgorithmChips, 0 } }, {} }, "density", number (30, 69) },
        { "root bass density", { false, 2, { { &P::getBassTypeChips, 0 } }, {} }, "density", number (30, 69) },
        { "acid slide", { true, 2, { { &P::getBassTypeChips, 1 }, { &P::getBassStyleChips, 1 } }, {} }, "slideAmount", number (0, 9) },
        { "acid accents", { true, 2, { { &P::getBassTypeChips, 1 }, { &P::getBassStyleChips, 1 } }, {} }, "accentPattern", oneOf ({ "None", "Classic 303", "Four-on-Floor", "Offbeat" }) },
        { "sustained chords", { true, 1, { { &P::getRhythmChips, 0 } }, {} }, "rhythmPattern", oneOf ({ "Sustained 2 bar", "Sustained 1 bar", "Sustained 0.50 bar" }) },
        { "chord stabs", { true, 1, { { &P::getRhythmChips, 1 } }, {} }, "rhythmPattern", oneOf ({ "Offbeat Stabs", "House Stab", "Block Chords" }) },
        { "harmonic variation", { true, 1, {}, {} }, "harmonicVariation", oneOf ({ "None", "Subtle", "Full" }) },
    };

    for (const auto& c : cases)
    {
        std::set<juce::String> seen;
        // Three of the lists hold just three texts, so there each text has to be drawn at least
        // once. With equal odds, the chance that a given text is missing from 200 draws is
        // (2/3)^200, which is practically none.
        for (int run = 0; run < 200; ++run)
        {
            const auto value = requestFor (c.setup).params[c.key];
            ASSERT_TRUE (value.isString()) << c.what;
            ASSERT_TRUE (c.inRange (value.toString())) << c.what << ": " << value.toString();
            seen.insert (value.toString());
        }
        EXPECT_GT (seen.size(), 2u) << c.what << ": the value does not change from run to run";
    }
}

TEST_F (QuickshotRequestTest, theCommonKeysAndTheChordsClippedToTheLoop)
{
    pick (easy->getVariationCountChips(), 5);
    roll.setLoopRegion (2.0, 6.0);

    struct Case
    {
        const char* what;
        std::vector<ChordLaneSegment> lane;
        std::vector<std::pair<double, double>> sent;
    };
    // The loop runs from 2 to 6 seconds. The chord from 1 to 3 is cut to 2..3 and moved by -2,
    // which gives 0..1; the one from 4 to 7 becomes 2..4. Slivers of 0.00005 seconds at either
    // edge are dropped, as are chords that merely touch the loop.
    const Case cases[] = {
        { "one chord over the loop start", lane ({ { 1.0, 3.0 } }), { { 0.0, 1.0 } } },
        { "chords before, inside and after the loop",
          lane ({ { 0.0, 1.0 }, { 1.5, 2.00005 }, { 2.0, 4.0 }, { 4.0, 7.0 }, { 5.99995, 8.0 } }),
          { { 0.0, 2.0 }, { 2.0, 4.0 } } },
        { "no chord inside the loop", lane ({ { 0.0, 2.0 }, { 6.0, 8.0 } }), {} },
        { "no chords at all", {}, {} },
    };

    for (const auto& c : cases)
    {
        roll.setChordSegments (c.lane);
        const auto params = easy->buildRequest (juce::Random::getSystemRandom()).params;

        EXPECT_TRUE (params["variationCount"].isInt()) << c.what;
        EXPECT_EQ ((int) params["variationCount"], 6) << c.what;
        EXPECT_TRUE (params["loopDurationSeconds"].isDouble()) << c.what;
        EXPECT_DOUBLE_EQ ((double) params["loopDurationSeconds"], 4.0) << c.what;

        // With no chord to send, both chord keys are left out of the request altogether instead of
        // being sent empty.
        if (c.sent.empty())
        {
            EXPECT_FALSE (params.hasProperty ("precomputedChords")) << c.what;
            EXPECT_FALSE (params.hasProperty ("chordTempo")) << c.what;
            continue;
        }

        // getArray gives null for a missing key or a value of another type, so the assertion has
        // to come before the size is read.
        const auto* chords = params["precomputedChords"].getArray();
        ASSERT_NE (chords, nullptr) << c.what;
        ASSERT_EQ (chords->size(), (int) c.sent.size()) << c.what;
        for (int i = 0; i < chords->size(); ++i)
        {
            const auto& chord = chords->getReference (i);
            EXPECT_NEAR ((double) chord["startTime"], c.sent[(size_t) i].first, 1e-9) << c.what << " " << i;
            EXPECT_NEAR ((double) chord["endTime"], c.sent[(size_t) i].second, 1e-9) << c.what << " " << i;
            EXPECT_TRUE (chord["root"].isInt()) << c.what;
            EXPECT_EQ (chord["type"].toString(), "Major") << c.what;
        }
        EXPECT_DOUBLE_EQ ((double) params["chordTempo"], 120.0) << c.what;
        const auto keys = keysOf (params);
        // The chord keys are the last two, after the algorithm's own parameters.
        EXPECT_EQ (keys[keys.size() - 2], "precomputedChords") << c.what;
        EXPECT_EQ (keys[keys.size() - 1], "chordTempo") << c.what;
    }

    // Chosen by hand as melody, the chords are still sent.
    roll.setChordSegments (lane ({ { 2.0, 4.0 } }));
    pick (&easy->getInputTypeChips(), 1);
    EXPECT_TRUE (easy->buildRequest (juce::Random::getSystemRandom()).params.hasProperty ("precomputedChords"));
}

//==============================================================================
// Generate and its results, through the processor's real run

class QuickshotRunTest : public QuickshotPanelTest
{
protected:
    // The take is built at the processor's own sample rate, so that its event positions mean the
    // same times in the processor and in the roll. The chord lane is filled by hand, because there
    // is no LeftPanel here to analyse the take.
    void SetUp() override
    {
        QuickshotPanelTest::SetUp();
        const auto rate = processor->getPreparedSampleRate();
        take = makeTake (blockChords ({ { 60, 64, 67 }, { 65, 69, 72 }, { 67, 71, 74 }, { 60, 64, 67 } }, 2.0), rate);
        giveProcessorTake (take, 120.0, 8.0);
        roll.setMidiData (take, rate, 8.0, 120.0);
        roll.setLoopRegion (0.0, 8.0);
        roll.setChordSegments (lane ({ { 0.0, 2.0 }, { 2.0, 4.0 }, { 4.0, 6.0 }, { 6.0, 8.0 } }));
        makeEasy();
    }

    // Runs the message loop until the log shows that a result came in, for 30 seconds at most. The
    // log keeps its earlier lines, so after one result a second wait in the same test would return
    // at once.
    bool waitForReceived()
    {
        return runMessageLoopUntil ([&] { return readLog().contains ("QuickshotPanel: Received"); }, 30000);
    }

    juce::MidiBuffer take;
};

TEST_F (QuickshotRunTest, generateRunsTheActionsAlgorithmAddsItsVariationsAndArmsTheFirst)
{
    pick (easy->getVariationCountChips(), 1);
    // The old count is also the index of the first new generation, the one that has to be armed.
    const auto before = processor->getGenerationManager().getNumGenerations();

    // The call returns while the run is still going, so the disabled button and its text can be
    // checked before the message loop delivers the result.
    easy->generate();
    EXPECT_FALSE (easy->getGenerateButton().isEnabled());
    EXPECT_EQ (easy->getGenerateButton().getText(), "Generating...");
    EXPECT_TRUE (readLog().contains ("QuickshotPanel: Generating with chordmelodyshuffle, variations=2"));

    ASSERT_TRUE (waitForReceived()) << readLog();
    EXPECT_TRUE (easy->getGenerateButton().isEnabled());
    EXPECT_EQ (easy->getGenerateButton().getText(), "Generate");
    EXPECT_TRUE (readLog().contains ("QuickshotPanel: Received 2 variations"));

    const auto& generations = processor->getGenerationManager().getGenerations();
    ASSERT_EQ (generations.size(), before + 2);
    EXPECT_EQ (generations[before].algorithmName, "chordmelodyshuffle");
    EXPECT_EQ (processor->copyArmedGenerationId(), generations[before].id) << "the first new generation is not armed";
    EXPECT_TRUE (warnings.isEmpty()) << warnings.joinIntoString ("\n");
}

TEST_F (QuickshotRunTest, generateRefreshesAnAutomaticTypeAndRefusesWithoutAFinishedTake)
{
    // The lane emptied after the last detection: Generate reads the input as melody first.
    roll.clearChordSegments();
    // The test does not call the detection itself. As the type is no choice of the user, generate
    // runs it first, and the algorithm named in the log is then one for melodies.
    easy->generate();
    EXPECT_TRUE (easy->isMelodyInput());
    EXPECT_EQ (easy->getActionButton (0).getButtonText(), "Change\nMelody");
    EXPECT_TRUE (readLog().contains ("QuickshotPanel: Generating with melodyvariationmarkov, variations=1"));
    ASSERT_TRUE (waitForReceived()) << readLog();

    // A take still being recorded: no run starts and the button stays as it is.
    processor->getRecorder().startRecording (120.0, 0.0, processor->getPreparedSampleRate());
    easy->generate();
    EXPECT_TRUE (easy->getGenerateButton().isEnabled());
    EXPECT_EQ (easy->getGenerateButton().getText(), "Generate");
    // Equal first and last positions mean that the log holds the line just once, from the run
    // before; a second start would have added another.
    EXPECT_EQ (readLog().indexOf ("QuickshotPanel: Generating"), readLog().lastIndexOf ("QuickshotPanel: Generating"));
    EXPECT_EQ (warnings, juce::StringArray ("No Recording: Please record some MIDI first."));

    // Nor without an input roll.
    processor->getRecorder().stopRecording();
    easy->inputRoll = nullptr;
    easy->generate();
    // The count goes from one to two, so this refusal gave a warning of its own.
    EXPECT_EQ (warnings.size(), 2);
    EXPECT_TRUE (easy->getGenerateButton().isEnabled());
}

// Hands made-up results straight to the handler, which reaches the empty case without having to
// make a real run fail.
TEST_F (QuickshotRunTest, handleResultsArmsTheFirstAndAnEmptyResultArmsNothing)
{
    easy->handleResults ({});
    EXPECT_TRUE (processor->copyArmedGenerationId().isEmpty());
    EXPECT_TRUE (readLog().contains ("QuickshotPanel: Received 0 variations"));
    EXPECT_EQ (warnings, juce::StringArray ("Generation Failed: No variations were generated. Check the log for details."));

    // With the algorithm's reasons, the message gives them instead, one line each.
    warnings.clear();
    // A reason given twice appears once, so three reasons make two lines. They take the place of
    // the advice to check the log.
    easy->handleResults ({}, { "Not enough sections to shuffle", "Not enough sections to shuffle", "No chords" });
    EXPECT_EQ (warnings,
               juce::StringArray ("Generation Failed: No variations were generated.\nNot enough sections to shuffle\nNo chords"));

    // A first generation without a loop end is armed all the same (for a 4 s loop).
    Generation first;
    first.id = "feedfacefeedfacefeedfacefeedface";
    first.filename = "first.mid";
    first.midi = take;
    first.generationTempo = 120.0;
    // The handler adds the generation to the manager itself. The test has not done so, and the
    // lookup by id at the end depends on it.
    easy->handleResults ({ first });
    EXPECT_EQ (processor->copyArmedGenerationId(), first.id);
    EXPECT_TRUE (readLog().contains ("GEN ARMED: feedface"));
    EXPECT_NE (processor->getGenerationManager().findGeneration (first.id), nullptr);
}
