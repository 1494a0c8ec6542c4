/*
 * Runs the host's `info` command on the built bundles and compares its JSON result with a table of
 * expected identities. The table feeds both tests: HostInfo checks one row per test instance,
 * while HostInfoAcrossBundles runs every row again and compares the class IDs with each other,
 * which no single row can do. Each run gets its own HostScratchFolder.
 */
#include "BuiltBundles.h"
#include "HostProcess.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
    struct IdentityCase
    {
        BuiltBundle bundle;
        const char* name;
        const char* category;
        bool isInstrument;
        // False means that no input bus may be reported at all, which holds for the receiver
        // although its category is Fx.
        bool hasInput;
    };

    const IdentityCase identityCases[] {
        { BuiltBundle::master, "Melvanta Master", "Fx", false, true },
        { BuiltBundle::masterInstrument, "Melvanta Master Instrument", "Instrument|Synth", true, false },
        { BuiltBundle::receiver, "Melvanta Receiver", "Fx", false, false },
        { BuiltBundle::receiverInstrument, "Melvanta Receiver Instrument", "Instrument|Synth", true, false },
    };

    // JUCE's wrapper puts the manufacturer code in bytes 8 to 11 of the controller's class ID.
    juce::String manufacturerCodeOf (const juce::var& info)
    {
        juce::MemoryBlock id;
        id.loadFromHexString (info["controllerClassId"].toString());
        // Also catches a missing ID, which decodes to 0 bytes: the empty result fails the caller's
        // comparison instead of reading past the block.
        if (id.getSize() != 16)
            return {};
        return juce::String (static_cast<const char*> (id.getData()) + 8, 4);
    }

    // A property missing from the JSON reads as an empty string, 0 or false, so it fails its check
    // here without a separate test for presence.
    void expectBus (const juce::var& bus, const char* name)
    {
        EXPECT_EQ (bus["name"].toString(), name);
        EXPECT_EQ ((int) bus["defaultChannels"], 2);
        EXPECT_TRUE ((bool) bus["enabledByDefault"]);
    }

    class HostInfo : public ::testing::TestWithParam<IdentityCase>
    {
    };
}

TEST_P (HostInfo, reportsNameCategoryVersionMidiAndBuses)
{
    const auto& expected = GetParam();
    HostScratchFolder scratch;
    const auto result = HostProcess::run (scratch, { "info", getBundle (expected.bundle).getFullPathName() });

    ASSERT_EQ (result.exitCode, 0) << result.describe();
    const auto& info = result.json;
    ASSERT_TRUE (info.isObject()) << result.describe();

    EXPECT_EQ (info["name"].toString(), expected.name);
    EXPECT_EQ (info["category"].toString(), expected.category);
    EXPECT_EQ ((bool) info["isInstrument"], expected.isInstrument);
    EXPECT_EQ (info["version"].toString(), "1.1.6");
    EXPECT_EQ (manufacturerCodeOf (info), "Kavr") << info["controllerClassId"].toString();
    EXPECT_TRUE ((bool) info["acceptsMidi"]);
    EXPECT_TRUE ((bool) info["producesMidi"]);
    EXPECT_EQ ((int) info["numPluginTypes"], 1);

    // One program, named: an empty name shows as an unnamed preset and fails validators.
    const auto programs = info["programs"];
    ASSERT_TRUE (programs.isArray()) << result.describe();
    ASSERT_EQ (programs.size(), 1);
    EXPECT_EQ (programs[0].toString(), expected.name);

    const auto inputs = info["buses"]["input"];
    const auto outputs = info["buses"]["output"];
    // size() of a var that is no array is 0, so without this check a missing input list would pass
    // as a bundle with no inputs.
    ASSERT_TRUE (inputs.isArray() && outputs.isArray()) << result.describe();

    if (expected.hasInput)
    {
        ASSERT_EQ (inputs.size(), 1);
        expectBus (inputs[0], "Input");
    }
    else
    {
        EXPECT_EQ (inputs.size(), 0);
    }

    ASSERT_EQ (outputs.size(), 1);
    expectBus (outputs[0], "Output");
}

// The label ends each test's name, where GoogleTest needs unique names made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P (FourBundles, HostInfo, ::testing::ValuesIn (identityCases),
                          [] (const auto& info) { return getBundleLabel (info.param.bundle).toStdString(); });

TEST (HostInfoAcrossBundles, givesEachBundleItsOwnPluginId)
{
    // Two bundles with one ID would be the same plug-in to a DAW.
    std::set<juce::String> ids;

    for (const auto& c : identityCases)
    {
        HostScratchFolder scratch;
        const auto result = HostProcess::run (scratch, { "info", getBundle (c.bundle).getFullPathName() });
        ASSERT_EQ (result.exitCode, 0) << result.describe();
        ids.insert (result.json["controllerClassId"].toString());
    }

    // The set drops duplicates: if two of the four bundles shared an ID, 3 would stand against 4.
    EXPECT_EQ (ids.size(), std::size (identityCases));
}
