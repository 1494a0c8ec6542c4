/*
 * Checks the parameter rows: what the controls show at first, where their values are kept, and how
 * stored values come back. Values live in two places, the panel's parameterStates in memory, which
 * also carry a vary flag for each key, and config.json, which holds the values and some of the
 * flags. A new panel writes its shown values back asynchronously, so tests that look at later
 * writes run the message loop first.
 */
#include "tests/generator/MessageLoop.h"
#include "tests/ui/algorithms/AlgorithmPanelFixture.h"
#include "tests/ui/input/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using AlgorithmPanelRows = AlgorithmPanelFixture;

namespace
{
    // Gives a void var when the group or key is missing, which lets a test tell a key that was not
    // stored from a stored false.
    juce::var stored (const juce::var& config, const char* group, const char* key)
    {
        return config["algorithms"][group][key];
    }
}

TEST_F (AlgorithmPanelRows, freshSettingsShowDefaultsAndStoreValuesButNoVaryFlags)
{
    auto& p = makePanel();
    EXPECT_EQ (p.factorBox.getText(), "1.25x");
    EXPECT_EQ (p.accentBox.getText(), "Classic 303");
    EXPECT_EQ (p.slideSlider.getValue(), 30.0);
    EXPECT_EQ (p.noteDensitySlider.getTextFromValue (p.noteDensitySlider.getValue()), "0.50");
    EXPECT_EQ (p.markovTonalityBox.getText(), "Loose");
    EXPECT_EQ (p.noteRangeButton.getButtonText(), "C2 - C4");
    EXPECT_TRUE (p.keepEndToggle.getState());

    const std::vector<std::pair<const char*, const char*>> explored {
        { "shrinkexpand", "factor" }, { "acidbass", "accentPattern" }, { "melodyvariationmarkov", "variation" }, { "melodyvariationy", "intensity" }, { "bassfromchord", "pattern" }, { "chordmelodyshuffle", "mode" }, { "chord2melody", "density" }
    };
    int flagged = 0;
    for (const auto& [id, inner] : p.parameterStates)
        for (const auto& [key, state] : inner)
            flagged += state.vary ? 1 : 0;
    // The total is checked as well as each listed flag: seven flags set, and these seven among
    // them, means no other row starts out explored.
    EXPECT_EQ (flagged, (int) explored.size());
    for (const auto& [id, key] : explored)
        EXPECT_TRUE (p.parameterStates[id][key].vary) << id << " " << key;

    // The asynchronous first change notifications write the shown values back.
    runMessageLoopFor (200);
    const auto config = readConfigJson();
    // Choices are stored as numbers, not as their texts: 5 is the factor shown as 1.25x, 2 the
    // accent pattern Classic 303.
    EXPECT_EQ ((int) stored (config, "shrinkexpand", "factor"), 5);
    EXPECT_EQ ((int) stored (config, "acidbass", "accentPattern"), 2);
    EXPECT_NEAR ((double) stored (config, "acidbass", "noteDensity"), 0.5, 1e-6);
    EXPECT_EQ ((int) stored (config, "acidbass", "melodySource"), 0);
    EXPECT_EQ ((int) stored (config, "chord2melody", "source"), 0);
    EXPECT_EQ ((double) stored (config, "melodyvariationmarkov", "density"), 100.0);
    // The factor is flagged as explored in memory, but showing a default does not store the flag;
    // it reaches the config once the user toggles it.
    EXPECT_TRUE (stored (config, "shrinkexpand", "factorVary").isVoid());
    EXPECT_TRUE (stored (config, "chordmelodyshuffle", "keepEnd").isVoid());
}

TEST_F (AlgorithmPanelRows, varyTogglesMarkTheirStateKeyAndStoreOnlyStoredFlags)
{
    auto& p = makePanel();
    // Lets the first write-back pass, so that what is read below comes from the clicks.
    runMessageLoopFor (100);

    guitest::click (p.maxLengthVaryToggle);
    // The two places use different names for this row: the state key is maxMotifLength, while the
    // config has maxLength and maxLengthVary.
    EXPECT_TRUE (p.parameterStates["motifextractor"]["maxMotifLength"].vary);
    EXPECT_TRUE ((bool) stored (readConfigJson(), "motifextractor", "maxLengthVary"));

    guitest::click (p.yRhythmVaryToggle);
    guitest::click (p.octaveVaryToggle);
    EXPECT_TRUE (p.parameterStates["melodyvariationy"]["rhythm"].vary);
    EXPECT_TRUE (p.parameterStates["bassfromchord"]["octave"].vary);
    const auto config = readConfigJson();
    // These two flags stay in memory. The test asks for the property itself, because a missing key
    // and a stored false would both convert to false.
    EXPECT_FALSE (config["algorithms"]["melodyvariationy"].hasProperty ("rhythmVary"));
    EXPECT_FALSE (config["algorithms"]["bassfromchord"].hasProperty ("octaveVary"));

    guitest::click (p.keepEndToggle);
    // The state holds the word "false" as text, since a bool var would turn into "0"; the config
    // value is read as a bool.
    EXPECT_EQ (p.parameterStates["chordmelodyshuffle"]["keepEnd"].value.toString(), "false");
    EXPECT_FALSE ((bool) stored (readConfigJson(), "chordmelodyshuffle", "keepEnd"));
}

TEST_F (AlgorithmPanelRows, slidersStoreUnderTheirOwnAlgorithm)
{
    auto& p = makePanel();
    runMessageLoopFor (100);
    // A synchronous notification runs the panel's handler before setValue returns, so the config
    // can be read without running the message loop.
    p.noteDensitySlider.setValue (0.37, juce::sendNotificationSync);
    p.markovDensitySlider.setValue (30, juce::sendNotificationSync);
    const auto config = readConfigJson();
    EXPECT_NEAR ((double) stored (config, "acidbass", "noteDensity"), 0.37, 1e-6);
    EXPECT_EQ ((double) stored (config, "melodyvariationmarkov", "density"), 30.0);
    // Two algorithms have a key called density; setting Markov's to 30 must leave the bass one at
    // its default of 50.
    EXPECT_EQ ((double) stored (config, "bassfromchord", "density"), 50.0);
}

TEST_F (AlgorithmPanelRows, variationYAndBassOctaveChoicesAreSavedAtOnceAndComeBackInTheNextPanel)
{
    // One row of the table: where the choice is stored, how to make it and how to read it back, so
    // that combo boxes and chips can share the loop below.
    struct Case
    {
        const char* what;
        const char* group;
        const char* key;
        int choice;   // the combo box's id, or the chip's index
        std::function<void (AlgorithmPanel&, int)> choose;
        std::function<int (AlgorithmPanel&)> shown;
    };
    // Takes a pointer to member, not a box, because the table is built before any panel exists and
    // each case goes through two panels.
    const auto pick = [] (juce::ComboBox AlgorithmPanel::*box) {
        return [box] (AlgorithmPanel& p, int id) { (p.*box).setSelectedId (id, juce::sendNotificationSync); };
    };
    const auto shownId = [] (juce::ComboBox AlgorithmPanel::*box) { return [box] (AlgorithmPanel& p) { return (p.*box).getSelectedId(); }; };
    const Case cases[] = {
        { "Variation Y rhythm: Vary", "melodyvariationy", "rhythm", 2, pick (&AlgorithmPanel::yRhythmBox), shownId (&AlgorithmPanel::yRhythmBox) },
        { "Variation Y tonality: Free", "melodyvariationy", "tonality", 1, pick (&AlgorithmPanel::yTonalityBox), shownId (&AlgorithmPanel::yTonalityBox) },
        { "bass octave: 1", "bassfromchord", "octave", 2, [] (AlgorithmPanel& p, int index) { p.octaveChips->getChip (index)->onClick(); },
          [] (AlgorithmPanel& p) { return p.octaveChips->getSelectedIndex(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        start();   // the store as config.json holds it
        auto& p = makePanel();
        runMessageLoopFor (100);   // past the first write-back
        // Were the choice already on show, the final check would pass even if nothing had been
        // saved or restored.
        ASSERT_NE (c.shown (p), c.choice) << "the choice must differ from what the panel shows first";

        c.choose (p, c.choice);
        EXPECT_EQ ((int) stored (readConfigJson(), c.group, c.key), c.choice) << "not in config.json at once";

        // The panel goes before the store restarts, so the next one cannot take the choice from
        // the old panel's state.
        panel.reset();
        start();
        EXPECT_EQ (c.shown (makePanel()), c.choice) << "the next panel does not show the choice";
    }
}

// Starts the store on a config that mixes values in range, values out of range and a vary flag
// switched off, to see which are restored, refused or clamped.
class AlgorithmPanelStoredRows : public AlgorithmPanelFixture
{
protected:
    void beforeStart() override
    {
        writeConfig (R"({ "ui": { "generationCount": 12 },
                          "algorithms": { "shrinkexpand": { "factor": 7, "factorVary": false },
                                          "motifextractor": { "maxLength": 2 },
                                          "chord2melody": { "lowNote": 60, "highNote": 83, "noteRangePreset": 2 } } })");
    }
};

TEST_F (AlgorithmPanelStoredRows, storedValuesAreRestoredAndClamped)
{
    auto& p = makePanel();
    EXPECT_EQ (p.factorBox.getText(), "2x");
    EXPECT_FALSE (p.factorVaryToggle.getState());
    // The stored false overrides the default, under which factor is explored, and leaves this
    // algorithm with no explored row.
    EXPECT_FALSE (p.anyTogglesEnabled ("shrinkexpand"));
    EXPECT_EQ (p.maxLengthSlider.getValue(), 8.0);   // below the restore bound: the initial value stays
    // Note 60 reads as C3 and 83 as B4; in this numbering the default range C2 - C4 begins at note
    // 48.
    EXPECT_EQ (p.noteRangeButton.getButtonText(), "C3 - B4");
    // The count is handled unlike maxLength: 12 is clamped to the largest chip, 8, and the clamped
    // value is written back, where an out-of-range maxLength falls back to the initial value.
    EXPECT_EQ (p.countSelector.getCount(), 8);
    EXPECT_TRUE (p.countSelector.getChip (7)->isSelected());
    EXPECT_EQ ((int) readConfigJson()["ui"]["generationCount"], 8);
}

TEST_F (AlgorithmPanelRows, editedCardShowsOnlyItsRowsAtTheirPlaces)
{
    auto& p = makePanel();
    card ("chord2melody").setSelected (true);
    EXPECT_TRUE (p.noteRangeButton.isVisible());
    EXPECT_FALSE (p.factorBox.isVisible());
    EXPECT_EQ (p.c2mDensityVaryToggle.getX(), 220);
    EXPECT_EQ (p.c2mDensitySlider.getY(), 40);
    EXPECT_EQ (p.noteRangeButton.getX(), 8 + 75);

    // chord2melody stays selected here, so its rows must disappear because another card is being
    // edited, not because it was deselected.
    card ("acidbass").setSelected (true);
    EXPECT_FALSE (p.noteRangeButton.isVisible());
    EXPECT_EQ (p.accentVaryToggle.getX(), 212);
    EXPECT_EQ (p.noteDensitySlider.getY(), 104);
    EXPECT_EQ (p.varyHeaderLabel.getBounds(), juce::Rectangle<int> (212, -6, 44, 16));
}

TEST_F (AlgorithmPanelRows, countChipsSetAndStoreTheCount)
{
    auto& p = makePanel();
    // A chip's index is one less than its count, and the tooltip uses the singular for 1.
    EXPECT_EQ (p.countSelector.getChip (2)->getTooltip(), "Generate 3 variations");
    EXPECT_EQ (p.countSelector.getChip (0)->getTooltip(), "Generate 1 variation");
    p.countSelector.getChip (2)->mouseDown (guitest::makeMouseEvent (*p.countSelector.getChip (2), { 5, 5 }));
    EXPECT_EQ (p.countSelector.getCount(), 3);
    EXPECT_EQ ((int) readConfigJson()["ui"]["generationCount"], 3);
    // Chips are 24 wide at steps of 26. Chip 5 sits one step right and one step down, below an
    // offset of 14, which makes four chips to a row.
    EXPECT_EQ (p.countSelector.getChip (5)->getBounds(), juce::Rectangle<int> (26, 14 + 26, 24, 24));
}
