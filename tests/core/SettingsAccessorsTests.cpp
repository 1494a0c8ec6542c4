/*
 * Tests the typed getters and setters of SettingsManager over a JSON document: defaults,
 * conversion of other types, limits, lists, and which setters save. A test usually writes a
 * configuration and calls start() to load it. Setters change the settings in memory, and most of
 * those used here reach the file only through save(), so a test that inspects the file has to save
 * first unless the setter does it itself.
 */
#include "tests/support/SettingsFixture.h"

class SettingsAccessorsTest : public SettingsFixture
{
};

TEST_F (SettingsAccessorsTest, gettersDefaultWhenMissingAndConvertOtherTypes)
{
    // Each value has a type its getter does not expect. Numbers are cut, not rounded (2.7 reads as
    // 2 and 80.9 as 80), a number other than 0 is true, and true reads as 1.
    writeConfig (R"({
        "syncToDAWEnabled": 0,
        "groupingMode": 2.7,
        "liveModeEnabled": 3,
        "dismissedUpdateVersion": 1.5,
        "ui": { "generationCount": true },
        "transcription": { "noteSensitivity": 80.9, "splitSensitivity": 1 }
    })");
    auto& s = start();

    // Missing keys read as their getter's default.
    EXPECT_EQ (s.getWindowWidth(), 650);
    EXPECT_EQ (s.getWindowHeight(), 450);
    EXPECT_TRUE (s.getAutoRecordOnPlay());
    EXPECT_TRUE (s.areTooltipsEnabled());
    EXPECT_FALSE (s.isPlayBothEnabled());
    EXPECT_EQ (s.getAi2Boldness(), 50);
    EXPECT_EQ (s.getTranscriptionNoteRangePreset(), 2);
    EXPECT_EQ (s.getTranscriptionNoteRangeMin(), 12);
    EXPECT_EQ (s.getTranscriptionNoteRangeMax(), 120);
    EXPECT_EQ (s.getTranscriptionScaleQuantize(), 1);
    EXPECT_EQ (s.getLoggingLevel(), "INFO");
    // These getters take the default from the caller and return it unchanged when the key is
    // missing.
    EXPECT_FLOAT_EQ (s.getSeparatorRatio (0.5f), 0.5f);
    EXPECT_FLOAT_EQ (s.getTranscriptionMinDuration (0.04f), 0.04f);
    EXPECT_EQ (s.getLastExportFolder ("caller"), "caller");

    // Present values of another type are converted, not rejected.
    EXPECT_FALSE (s.isSyncToDAWEnabled());
    EXPECT_EQ (s.getGroupingMode(), 2);
    EXPECT_TRUE (s.isLiveModeEnabled());
    EXPECT_EQ (s.getDismissedUpdateVersion ({}), "1.5");
    EXPECT_EQ (s.getGenerationCount(), 1);
    EXPECT_EQ (s.getTranscriptionNoteSensitivity(), 80);
    EXPECT_FLOAT_EQ (s.getTranscriptionSplitSensitivity (0.5f), 1.0f);
}

TEST_F (SettingsAccessorsTest, sectionSettersCreateMissingSectionsButNeverReplaceOtherTypes)
{
    writeConfig (R"({"transcription": 5})");
    auto& s = start();

    s.setAi2Boldness (70);
    EXPECT_EQ (s.getAi2Boldness(), 70);
    s.setTranscriptionNoteRangeMin (30);
    // The section is the number 5, so the setter has nowhere to write and gives no sign of it. The
    // getter then returns its default 12, not 30.
    EXPECT_EQ (s.getTranscriptionNoteRangeMin(), 12);
    s.save();

    const auto doc = readConfigJson();
    juce::StringArray uiKeys;
    for (auto& p : doc["ui"].getDynamicObject()->getProperties())
        uiKeys.add (p.name.toString());
    // Loading had already created "ui" for the default provider, so the setter adds its key after
    // that one and keeps what is there.
    EXPECT_EQ (uiKeys.joinIntoString (","), "defaultProviderId,ai2Boldness");
    EXPECT_EQ ((int) doc["ui"]["ai2Boldness"], 70);
    EXPECT_EQ ((int) doc["transcription"], 5);
}

TEST_F (SettingsAccessorsTest, separatorRatioIsLimited)
{
    auto& s = start();
    struct Case
    {
        float in, stored;
    };
    // Values are limited to 0.2 to 0.8: 0.1 is raised, 0.95 is lowered and 0.5 passes unchanged.
    for (auto c : { Case { 0.1f, 0.2f }, Case { 0.95f, 0.8f }, Case { 0.5f, 0.5f } })
    {
        s.setSeparatorRatio (c.in);
        // The default 0.0 lies outside the limits, so it could not be mistaken for a stored ratio.
        EXPECT_FLOAT_EQ (s.getSeparatorRatio (0.0f), c.stored);
    }
}

TEST_F (SettingsAccessorsTest, recentPromptsAreNewestFirstUniqueAndAtMostTwenty)
{
    auto& s = start();
    s.addRecentAI2Prompt ("p");
    s.addRecentAI2Prompt ("q");
    s.addRecentAI2Prompt ("p");
    s.addRecentAI2Prompt ("");
    s.addRecentAI2Prompt ("P");
    // The second "p" moves the first to the front instead of adding another, the empty prompt is
    // ignored, and "P" counts as a different prompt because letter case matters.
    EXPECT_EQ (s.getRecentAI2Prompts().joinIntoString ("|"), "P|p|q");

    // With the three prompts from above, 28 would be in the list. The limit of 20 drops the
    // oldest, which leaves "idea 24" down to "idea 5".
    for (int i = 0; i < 25; ++i)
        s.addRecentAI2Prompt ("idea " + juce::String (i));
    const auto prompts = s.getRecentAI2Prompts();
    ASSERT_EQ (prompts.size(), 20);
    EXPECT_EQ (prompts[0], "idea 24");
    EXPECT_EQ (prompts[19], "idea 5");
}

TEST_F (SettingsAccessorsTest, quickIdeasFallBackToTheBuiltInsOnlyWhenNoObjectIsStored)
{
    struct Case
    {
        const char* json;
        size_t count;
        const char* firstLabel;
        const char* firstPrompt;
    };
    // A list without any object counts as no list at all. One object is enough to replace the
    // seven built-ins: the 3 beside it is skipped, and its missing prompt reads as empty.
    const Case cases[] = {
        { "{}", 7, "Chord", "Add harmonic triads (3 notes played simultaneously, stacked in thirds)" },
        { R"({"ai2QuickIdeas": []})", 7, "Chord", "Add harmonic triads (3 notes played simultaneously, stacked in thirds)" },
        { R"({"ai2QuickIdeas": [1, 2]})", 7, "Chord", "Add harmonic triads (3 notes played simultaneously, stacked in thirds)" },
        { R"({"ai2QuickIdeas": [3, {"label": "X"}]})", 1, "X", "" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        writeConfig (c.json);
        const auto ideas = start().getAi2QuickIdeas();
        ASSERT_EQ (ideas.size(), c.count);
        EXPECT_EQ (ideas[0].first, c.firstLabel);
        EXPECT_EQ (ideas[0].second, c.firstPrompt);
        if (c.count == 7)
        {
            EXPECT_EQ (ideas[6], std::make_pair (juce::String ("Arpeggio"), juce::String ("Arpeggiate")));
        }
    }
}

TEST_F (SettingsAccessorsTest, postProcessTogglesDefaultToTrueFieldByField)
{
    writeConfig (R"({"postProcessToggles": {"quantize": false, "other": false}})");
    auto t = start().getPostProcessToggles();
    EXPECT_FALSE (t.quantize);
    // Fields that are not in the object read as true, and the unknown "other" has no effect on
    // them.
    EXPECT_TRUE (t.clampPitch && t.enforceKey && t.limitPolyphony && t.clampDuration && t.trimToLength);

    writeConfig (R"({"postProcessToggles": 3})");
    t = start().getPostProcessToggles();
    EXPECT_TRUE (t.quantize && t.clampPitch && t.enforceKey && t.limitPolyphony && t.clampDuration && t.trimToLength);

    auto& s = SettingsManager::getInstance();
    t.enforceKey = false;
    // Unlike the section setters, this one replaces a value of another type: the stored 3 gives
    // way to an object with all six fields.
    s.setPostProcessToggles (t);
    s.save();
    const auto doc = readConfigJson();
    juce::StringArray keys;
    for (auto& p : doc["postProcessToggles"].getDynamicObject()->getProperties())
        keys.add (p.name.toString() + "=" + p.value.toString());
    // Booleans turn into "1" and "0" as text, and the fields are expected in this order.
    EXPECT_EQ (keys.joinIntoString (","), "quantize=1,clampPitch=1,enforceKey=0,limitPolyphony=1,clampDuration=1,trimToLength=1");
}

TEST_F (SettingsAccessorsTest, onlyAutoRecordAndTooltipsSaveByThemselves)
{
    auto& s = start();
    // Taken after start(), because loading may itself write to the file, for instance to add the
    // built-in provider.
    const auto initial = configFile().loadFileAsString();

    s.setGroupingMode (1);
    s.setLiveModeEnabled (true);
    s.setWindowSize (1000, 700);
    s.setGenerationCount (4);
    s.setTranscriptionNoteSensitivity (60);
    s.setLeftPanelCollapsed (true);
    s.setAlgorithmInt ("shrinkexpand", "factor", 3);
    // None of the setters above may touch the file; their changes wait in memory for the next
    // save.
    EXPECT_EQ (configFile().loadFileAsString(), initial);

    s.setAutoRecordOnPlay (false);
    EXPECT_FALSE ((bool) readConfigJson()["autoRecordOnPlay"]);
    EXPECT_EQ ((int) readConfigJson()["ui"]["windowWidth"], 1000);   // the save writes everything
    s.setTooltipsEnabled (false);
    EXPECT_FALSE ((bool) readConfigJson()["tooltipsEnabled"]);
}
