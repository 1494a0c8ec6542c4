#include "BuiltBundles.h"
#include "HostProcess.h"

#include <gtest/gtest.h>

#include <regex>

namespace
{
    bool isLogLine (const juce::String& line)
    {
        static const std::regex pattern (R"(^\d\d:\d\d:\d\d\.\d{3} \[(INFO|DEBUG)\] .*$)");
        return std::regex_match (line.toStdString(), pattern);
    }

    // The block the logger writes each time it opens the file: a blank line, a rule of stars,
    // the title, the start time and another blank line.
    bool isHeaderLine (const juce::String& line)
    {
        return line.isEmpty()
               || line == juce::String::repeatedString ("*", 58)
               || line == "Melvanta Plugin Log"
               || line.startsWith ("Log started: ");
    }

    int countMessagesStartingWith (const juce::StringArray& lines, const juce::String& prefix)
    {
        int count = 0;
        for (const auto& line : lines)
            if (isLogLine (line) && line.fromFirstOccurrenceOf ("] ", false, false).startsWith (prefix))
                ++count;
        return count;
    }
}

TEST (HostLog, twoProcessesBuildingTheGeneratorManyTimesLeaveWholeLinesAndEveryBanner)
{
    constexpr int numInstances = 150;
    HostScratchFolder scratch;
    const auto bundle = getBundle (BuiltBundle::master).getFullPathName();
    const juce::StringArray args { "run", bundle, "--instances", juce::String (numInstances), "--blocks", "2", "--block-size", "64" };

    // Both processes share one data root, so both write the one log file.
    HostProcess first (scratch), second (scratch);
    ASSERT_TRUE (first.start (args));
    ASSERT_TRUE (second.start (args));
    const auto firstResult = first.finish (240000);
    const auto secondResult = second.finish (240000);
    ASSERT_EQ (firstResult.exitCode, 0) << firstResult.describe();
    ASSERT_EQ (secondResult.exitCode, 0) << secondResult.describe();
    ASSERT_EQ ((int) firstResult.json["instances"], numInstances);
    ASSERT_EQ ((int) secondResult.json["instances"], numInstances);

    const auto text = scratch.getLogFile().loadFileAsString();
    ASSERT_TRUE (text.isNotEmpty()) << scratch.getLogFile().getFullPathName();
    EXPECT_TRUE (text.endsWithChar ('\n'));

    juce::StringArray lines;
    lines.addTokens (text, "\n", "");
    lines.removeString ({});   // blank lines are part of the header block; the token split adds one at the end

    int numBrokenLines = 0;
    for (const auto& line : lines)
    {
        if (! isLogLine (line) && ! isHeaderLine (line))
        {
            if (++numBrokenLines <= 5)
                ADD_FAILURE() << "broken log line: \"" << line << "\"";
        }
    }
    EXPECT_EQ (numBrokenLines, 0);

    // Each host process builds the plug-in once more than it runs it: the scan that reads the
    // bundle's channel counts creates a component too.
    const int numConstructions = 2 * (numInstances + 1);
    EXPECT_EQ (countMessagesStartingWith (lines, "Melvanta Master v1.1.6 "), numConstructions);
    EXPECT_EQ (countMessagesStartingWith (lines, "System: "), numConstructions);
}
