/*
 * Each test writes a JSON config, starts the settings on it and then checks typed reads, or the
 * file after save(). Values live under "algorithms", then a group, then a key, and a read that
 * finds no usable value returns the default passed in. The defaults differ from the stored values,
 * so a read that fell back would show.
 */
#include "tests/support/SettingsFixture.h"

class AlgorithmSettingsTest : public SettingsFixture
{
};

TEST_F (AlgorithmSettingsTest, firstWriteCreatesTheSectionAndOnlyThatGroup)
{
    writeConfig ("{}");
    auto& s = start();
    s.setAlgorithmInt ("shrinkexpand", "factor", 3);
    s.save();

    const auto algorithms = readConfigJson()["algorithms"];
    ASSERT_NE (algorithms.getDynamicObject(), nullptr);
    EXPECT_EQ (algorithms.getDynamicObject()->getProperties().size(), 1);
    EXPECT_EQ (algorithms["shrinkexpand"].getDynamicObject()->getProperties().size(), 1);
    EXPECT_EQ ((int) algorithms["shrinkexpand"]["factor"], 3);
}

TEST_F (AlgorithmSettingsTest, storedValuesAreConvertedToTheReadersType)
{
    writeConfig (R"({"algorithms": {"chord2melody": {"density": 40, "lowNote": 2.9, "densityVary": 0},
                                     "drumMapping": {"Kick": 20}}})");
    auto& s = start();
    // A stored integer reads as a float, 2.9 loses its fraction and gives 2, and the number 0
    // reads as false.
    EXPECT_FLOAT_EQ (s.getAlgorithmFloat ("chord2melody", "density", 50.0f), 40.0f);
    EXPECT_EQ (s.getAlgorithmInt ("chord2melody", "lowNote", 48), 2);
    EXPECT_FALSE (s.getAlgorithmBool ("chord2melody", "densityVary", true));
    EXPECT_EQ (s.getAlgorithmInt ("drumMapping", "Kick", 36), 20);
    EXPECT_EQ (s.getAlgorithmInt ("drumMapping", "Snare", 38), 38);
    EXPECT_EQ (s.getAlgorithmInt ("arranger", "inputType", -1), -1);

    s.setAlgorithmFloat ("acidbass", "slideAmount", 0.1f);
    EXPECT_FLOAT_EQ (s.getAlgorithmFloat ("acidbass", "slideAmount", 30.0f), 0.1f);
    s.setAlgorithmBool ("acidbass", "slideAmountVary", true);
    EXPECT_TRUE (s.getAlgorithmBool ("acidbass", "slideAmountVary", false));
}

TEST_F (AlgorithmSettingsTest, sectionOrGroupOfAnotherTypeIgnoresWritesAndGivesDefaults)
{
    for (auto json : { R"({"algorithms": 1})", R"({"algorithms": {"shrinkexpand": "text"}})" })
    {
        SCOPED_TRACE (json);
        writeConfig (json);
        auto& s = start();
        // Neither the section 1 nor the group "text" can hold a key. The write of 3 is dropped
        // instead of replacing it, so the read below gives 5 and save() leaves the section as it
        // was.
        s.setAlgorithmInt ("shrinkexpand", "factor", 3);
        s.setAlgorithmBool ("shrinkexpand", "factorVary", false);
        EXPECT_EQ (s.getAlgorithmInt ("shrinkexpand", "factor", 5), 5);
        EXPECT_TRUE (s.getAlgorithmBool ("shrinkexpand", "factorVary", true));
        s.save();
        EXPECT_EQ (juce::JSON::toString (readConfigJson()["algorithms"]), juce::JSON::toString (juce::JSON::parse (json)["algorithms"]));
    }
}
