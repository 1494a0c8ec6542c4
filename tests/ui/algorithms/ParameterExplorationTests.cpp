/*
 * Checks how the algorithm panel turns one set of shared parameters into several varied sets. The
 * static helpers for formatting, continuous values and choices are tested alone first. The fixture
 * tests then set vary flags in parameterStates, call buildVariedParameters and compare one
 * property across the returned objects. Flags persist in the panel, so the tests clear them before
 * each new combination.
 */
#include "tests/ui/algorithms/AlgorithmPanelFixture.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
    // Reads one property from each object as text, in order. A missing property gives an empty
    // string, so the result keeps one entry per object.
    juce::StringArray valuesOf (const std::vector<juce::var>& objects, const char* key)
    {
        juce::StringArray values;
        for (const auto& object : objects)
            values.add (object[key].toString());
        return values;
    }

    juce::var makeShared (std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        auto* object = new juce::DynamicObject();
        for (const auto& [key, value] : properties)
            object->setProperty (key, value);
        // Set last, so it overrides any count passed in. The value differs from 1 on purpose: the
        // continuous test can then see that each varied object gets its own count of 1.
        object->setProperty ("variationCount", 4);
        return juce::var (object);
    }
}

TEST (AlgorithmPanelFormatting, formatTwoDecimalsRoundsHalvesAwayFromZero)
{
    // 0.625, 0.375 and 0.125 are exact in binary, so they are true ties. Rounding halves to even
    // would give 0.62 and 0.12 for the first and the third.
    const std::vector<std::pair<double, const char*>> cases {
        { 0.625, "0.63" }, { 0.375, "0.38" }, { 0.5, "0.50" }, { 0.125, "0.13" }, { 0.4583333, "0.46" }, { 0.05, "0.05" }, { 0.8, "0.80" }, { 0.37, "0.37" }
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ (AlgorithmPanel::formatTwoDecimals (value), expected) << value;
    // The float the exploration computes for 0.625 formats the same way.
    EXPECT_EQ (AlgorithmPanel::formatTwoDecimals ((double) 0.625f), "0.63");
}

TEST (AlgorithmPanelExploration, varyContinuousSpansAQuarterEachSide)
{
    struct Case
    {
        float current, minimum, maximum;
        int count;
        std::vector<float> expected;
    };
    // The span is a quarter of the current value, not of the allowed range: 50 gives 37.5 to 62.5,
    // split into three steps of 8.33. A count of 1 returns the current value alone, and 0 returns
    // nothing. For 0.2 the low end 0.15 is raised to the minimum 0.3 while the high end stays at
    // 0.25, hence the descending pair.
    const std::vector<Case> cases {
        { 50.0f, 0.0f, 100.0f, 4, { 37.5f, 45.8333f, 54.1667f, 62.5f } },
        { 8.0f, 4.0f, 16.0f, 5, { 6.0f, 7.0f, 8.0f, 9.0f, 10.0f } },
        { 30.0f, 0.0f, 100.0f, 1, { 30.0f } },
        { 0.2f, 0.3f, 0.8f, 2, { 0.3f, 0.25f } },   // both ends clamped apart: runs downwards
        { 30.0f, 0.0f, 100.0f, 0, {} },
    };
    for (const auto& c : cases)
    {
        const auto values = AlgorithmPanel::varyContinuous (c.current, c.minimum, c.maximum, c.count);
        ASSERT_EQ (values.size(), c.expected.size()) << c.current;
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR (values[i], c.expected[i], 1e-3) << c.current << " #" << i;
    }
}

TEST (AlgorithmPanelExploration, varyChoiceKeepsCurrentFirstThenDistinctOthersThenRepeats)
{
    // Current index 1 out of four choices, with eight values wanted. The three other indices come
    // next in no fixed order, so they are compared as a set, and the remaining four slots fall
    // back to index 1.
    const auto values = AlgorithmPanel::varyChoice (1, 4, 8);
    ASSERT_EQ (values.size(), 8u);
    EXPECT_EQ (values[0], 1);
    EXPECT_EQ (std::set<int> (values.begin() + 1, values.begin() + 4), (std::set<int> { 0, 2, 3 }));
    for (size_t i = 4; i < 8; ++i)
        EXPECT_EQ (values[i], 1);
    EXPECT_EQ (AlgorithmPanel::varyChoice (2, 3, 1), std::vector<int> { 2 });
}

using AlgorithmPanelExplorationPanel = AlgorithmPanelFixture;

TEST_F (AlgorithmPanelExplorationPanel, exploredValuesOfTheContinuousRows)
{
    auto& p = makePanel();
    struct Case
    {
        const char* id;
        const char* stateKey;
        const char* valueKey;
        const char* current;
        int count;
        juce::StringArray expected;
    };
    // Whole-number rows drop the fraction: 50 explores 45.83 and 62.5 as 45 and 62. The density
    // row rounds to two decimals instead, so 0.375 becomes 0.38. A current value of 0 has a
    // quarter of 0, which leaves every step at 0.
    const std::vector<Case> cases {
        { "melodyvariationmarkov", "variation", "variation", "50", 4, { "37", "45", "54", "62" } },
        { "motifextractor", "maxMotifLength", "maxMotifLength", "8", 5, { "6", "7", "8", "9", "10" } },
        { "motifextractor", "minMotifLength", "minMotifLength", "4", 3, { "3", "4", "5" } },
        { "acidbass", "slideAmount", "slideAmount", "30", 3, { "22", "30", "37" } },
        { "acidbass", "slideAmount", "slideAmount", "0", 3, { "0", "0", "0" } },
        { "acidbass", "noteDensity", "noteDensity", "0.50", 4, { "0.38", "0.46", "0.54", "0.63" } },
    };
    for (const auto& c : cases)
    {
        // Drops the flag set by the previous case; otherwise both motif lengths would be varied
        // together.
        p.parameterStates.clear();
        p.parameterStates[c.id][c.stateKey].vary = true;
        const auto objects = p.buildVariedParameters (c.id, makeShared ({ { c.valueKey, c.current } }), c.count);
        EXPECT_EQ (valuesOf (objects, c.valueKey), c.expected) << c.id << " " << c.valueKey;
        for (const auto& object : objects)
            EXPECT_TRUE (object["variationCount"].isInt() && (int) object["variationCount"] == 1);
    }
}

TEST_F (AlgorithmPanelExplorationPanel, choiceRowsStartFromTheirCurrentOrTheirFallback)
{
    auto& p = makePanel();
    p.parameterStates.clear();
    p.parameterStates["chordgen"]["complexity"].vary = true;
    // This text matches none of the complexity choices, so the row starts from its fallback, 7ths,
    // and the other two follow in either order.
    auto objects = p.buildVariedParameters ("chordgen", makeShared ({ { "complexity", "9th (5 notes)" } }), 3);
    auto complexity = valuesOf (objects, "complexity");
    EXPECT_EQ (complexity[0], "7ths");
    EXPECT_EQ (std::set<juce::String> ({ complexity[1], complexity[2] }), (std::set<juce::String> { "Triads", "Jazz" }));

    p.parameterStates.clear();
    p.parameterStates["bassfromchord"]["octave"].vary = true;
    // The UTF-8 bytes of an em dash, which is itself one of the octave choices and goes with
    // octaveEnabled being false.
    const auto dash = juce::String::fromUTF8 ("\xe2\x80\x94");
    objects = p.buildVariedParameters ("bassfromchord", makeShared ({ { "octave", dash }, { "pattern", "Walking" } }), 4);
    const auto octaves = valuesOf (objects, "octave");
    const auto enabled = valuesOf (objects, "octaveEnabled");
    EXPECT_EQ (octaves[0], dash);
    EXPECT_EQ (enabled[0], "false");
    EXPECT_EQ (std::set<juce::String> ({ octaves[1], octaves[2], octaves[3] }), (std::set<juce::String> { "0", "1", "2" }));
    // A juce::var holding a bool converts to 1 or 0, so this also requires the flag to be stored
    // as the text true or false.
    EXPECT_EQ (enabled.joinIntoString (","), "false,true,true,true");
    EXPECT_EQ (valuesOf (objects, "pattern").joinIntoString (","), "Walking,Walking,Walking,Walking");   // copied, not varied
}

TEST_F (AlgorithmPanelExplorationPanel, flaggedParametersMoveInLockstepAndKeepEndAlternates)
{
    auto& p = makePanel();
    p.parameterStates.clear();
    p.parameterStates["acidbass"]["accentPattern"].vary = true;
    p.parameterStates["acidbass"]["slideAmount"].vary = true;
    // Both rows advance together, so object i takes value i of each. Two flagged rows with a count
    // of 3 give three objects, not nine combinations.
    const auto objects = p.buildVariedParameters ("acidbass", makeShared ({ { "accentPattern", "Classic 303" }, { "slideAmount", "30" } }), 3);
    ASSERT_EQ (objects.size(), 3u);
    EXPECT_EQ (valuesOf (objects, "accentPattern")[0], "Classic 303");
    EXPECT_EQ (valuesOf (objects, "slideAmount").joinIntoString (","), "22,30,37");

    p.parameterStates.clear();
    p.parameterStates["chordmelodyshuffle"]["keepEnd"].vary = true;
    const auto shuffles = p.buildVariedParameters ("chordmelodyshuffle", makeShared ({ { "keepEnd", "false" } }), 3);
    // The alternation starts at true even though the shared value is false.
    EXPECT_EQ (valuesOf (shuffles, "keepEnd").joinIntoString (","), "true,false,true");
}

TEST_F (AlgorithmPanelExplorationPanel, aFlagSwitchedOnAndOffAgainIsNotExplored)
{
    auto& p = makePanel();
    EXPECT_FALSE (p.anyTogglesEnabled ("motifextractor"));
    // Calls the handler directly with the new state, as no real click is simulated. Switching off
    // again has to clear the flag, because any flag left on makes the algorithm count as explored.
    p.maxLengthVaryToggle.onToggle (true);
    EXPECT_TRUE (p.anyTogglesEnabled ("motifextractor"));
    p.maxLengthVaryToggle.onToggle (false);
    EXPECT_FALSE (p.anyTogglesEnabled ("motifextractor"));
    // An id without any state gives false rather than an error.
    EXPECT_FALSE (p.anyTogglesEnabled ("nosuchalgorithm"));
}
