/*
 * Runs the host's layouts command once per bundle and checks the JSON it reports against a table
 * of expected bus layouts. Each reported trial becomes an input>output key, and the keys are
 * compared as sets, so the order of the trials does not matter.
 */
#include "BuiltBundles.h"
#include "HostProcess.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
    struct LayoutCase
    {
        BuiltBundle bundle;
        bool hasInput;
        std::set<std::string> accepted;   // "input>output"
    };

    const LayoutCase layoutCases[] {
        { BuiltBundle::master, true, { "stereo>stereo", "mono>stereo", "disabled>stereo" } },
        { BuiltBundle::masterInstrument, false, { "none>stereo" } },
        { BuiltBundle::receiver, false, { "none>stereo" } },
        { BuiltBundle::receiverInstrument, false, { "none>stereo" } },
    };

    class HostLayouts : public ::testing::TestWithParam<LayoutCase>
    {
    };
}

TEST_P (HostLayouts, acceptExactlyTheBuildsLayoutsAndRefuseAMonoOutput)
{
    const auto& expected = GetParam();
    HostScratchFolder scratch;
    const auto result = HostProcess::run (scratch, { "layouts", getBundle (expected.bundle).getFullPathName() });

    ASSERT_EQ (result.exitCode, 0) << result.describe();
    EXPECT_EQ ((bool) result.json["hasInput"], expected.hasInput);

    const auto trials = result.json["layouts"];
    // Must stop the test on failure: getArray() below returns null for a var that holds no array.
    ASSERT_TRUE (trials.isArray()) << result.describe();

    std::set<std::string> accepted, tried;
    bool triedMonoOutput = false;

    for (const auto& trial : *trials.getArray())
    {
        const auto key = (trial["input"].toString() + ">" + trial["output"].toString()).toStdString();
        tried.insert (key);
        triedMonoOutput = triedMonoOutput || trial["output"].toString() == "mono";

        // A layout the check accepts but the instance then fails to take is a fault either way.
        EXPECT_EQ ((bool) trial["supported"], (bool) trial["applied"]) << key;

        if ((bool) trial["accepted"])
            accepted.insert (key);
    }

    // A refused mono output and one never tried leave the same accepted set, so the attempt needs
    // its own check.
    EXPECT_TRUE (triedMonoOutput);
    // Counts distinct pairs, as the set drops repeats. Without an input the two are none>stereo
    // and one with a mono output.
    EXPECT_EQ (tried.size(), expected.hasInput ? 6u : 2u);
    EXPECT_EQ (accepted, expected.accepted);
}

// The label becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P (FourBundles, HostLayouts, ::testing::ValuesIn (layoutCases),
                          [] (const auto& info) { return getBundleLabel (info.param.bundle).toStdString(); });
