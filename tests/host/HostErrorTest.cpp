/*
 * Feeds the host program a table of bad command lines and broken bundles and checks how it refuses
 * them. Each case runs one host process to its end in a new scratch folder, then compares the exit
 * code, a fragment of stderr and an empty stdout. In the table, exit code 1 goes with a bundle
 * that cannot be used and 2 with a wrong command line.
 */
#include "HostProcess.h"

#include <gtest/gtest.h>

namespace
{
    struct ErrorCase
    {
        const char* label;
        juce::StringArray args;   // "@" stands for the scratch folder
        int exitCode;
        const char* message;
    };

    // Cases that expect 2 though they name the unusable Junk.vst3 also pin the order: the command
    // line has to be judged before the bundle.
    const ErrorCase errorCases[] {
        { "MissingBundle", { "info", "@/missing.vst3" }, 1, "bundle not found" },
        { "NotABundle", { "info", "@/notes.txt" }, 1, "not a VST3 bundle" },
        { "BundleWithoutCode", { "info", "@/Empty.vst3" }, 1, "no x86_64-linux module" },
        { "BundleWithJunk", { "info", "@/Junk.vst3" }, 1, "no VST3 plug-in found" },
        { "UnknownCommand", { "play", "@/Junk.vst3" }, 2, "unknown command" },
        { "UnknownOption", { "run", "@/Junk.vst3", "--loud" }, 2, "unknown option \"--loud\"" },
        { "OptionWithoutValue", { "run", "@/Junk.vst3", "--blocks" }, 2, "needs a value" },
        { "BadNumber", { "run", "@/Junk.vst3", "--blocks", "x" }, 2, "--blocks wants" },
        { "BadEvent", { "run", "@/Junk.vst3", "--event", "5:9" }, 2, "--event" },
        { "NoBundle", { "layouts" }, 2, "needs the path of a .vst3 bundle" },
    };

    class HostErrors : public ::testing::TestWithParam<ErrorCase>
    {
    };
}

TEST_P (HostErrors, exitNonZeroWithAMessageThatSaysWhy)
{
    const auto& c = GetParam();
    HostScratchFolder scratch;

    (scratch / "notes.txt").replaceWithText ("not a plug-in");
    (scratch / "Empty.vst3/Contents").createDirectory();
    (scratch / "Junk.vst3/Contents/x86_64-linux/Junk.so").create();
    (scratch / "Junk.vst3/Contents/x86_64-linux/Junk.so").replaceWithText ("not an ELF file");

    juce::StringArray args;
    // For example, "@/notes.txt" becomes the notes.txt written above; missing.vst3 is deliberately
    // never created.
    for (const auto& arg : c.args)
        args.add (arg.replace ("@", scratch.get().getFullPathName()));

    const auto result = HostProcess::run (scratch, args);

    EXPECT_EQ (result.exitCode, c.exitCode) << result.describe();
    EXPECT_TRUE (result.err.contains (c.message)) << result.describe();
    // Errors belong on stderr alone, since callers parse stdout as JSON.
    EXPECT_TRUE (result.out.isEmpty()) << result.describe();
}

INSTANTIATE_TEST_SUITE_P (BadInput, HostErrors, ::testing::ValuesIn (errorCases),
                          [] (const auto& info) { return std::string (info.param.label); });
