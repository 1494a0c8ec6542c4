#include "BuiltBundles.h"
#include "HostProcess.h"

#include <gtest/gtest.h>

TEST (HostState, generatorStateSavedByOneProcessLoadsInAnother)
{
    HostScratchFolder scratch;
    const auto bundle = getBundle (BuiltBundle::master).getFullPathName();
    const auto first = scratch / "first.state";
    const auto second = scratch / "second.state";

    const auto save = HostProcess::run (scratch, { "run", bundle, "--blocks", "4", "--event", "0:903C64",
                                                   "--state-out", first.getFullPathName() });
    ASSERT_EQ (save.exitCode, 0) << save.describe();
    ASSERT_TRUE (first.existsAsFile());
    EXPECT_GT (first.getSize(), 0);
    EXPECT_EQ ((juce::int64) save.json["stateOut"]["bytes"], first.getSize());

    const auto load = HostProcess::run (scratch, { "run", bundle, "--blocks", "4", "--event", "0:903C64",
                                                   "--state-in", first.getFullPathName(),
                                                   "--state-out", second.getFullPathName() });
    ASSERT_EQ (load.exitCode, 0) << load.describe();
    EXPECT_EQ ((juce::int64) load.json["stateIn"]["bytes"], first.getSize());

    // The loaded instance still works and can save again.
    EXPECT_EQ (load.json["midiOut"].size(), 1);
    EXPECT_TRUE (second.existsAsFile());
    EXPECT_GT (second.getSize(), 0);
}
