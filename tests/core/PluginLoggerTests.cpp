/*
 * Tests the text, level filter, size limit and failure handling of the plugin log. Two writers
 * share one file: the PluginLogger singleton, which writes a header when it opens the log, and the
 * free functions appendLogLine and appendDebugLogLine, which write bare lines. The singleton
 * outlives a single test case, so tests that need a fresh opening call shutdown() first and let
 * the next info() open the file again. Results are read back from the file on disk.
 */
#include "platform/FileIO.h"
#include "tests/support/SettingsFixture.h"

#include <regex>

namespace
{
    // Matches one line without its newline, so text from the log has to be split into lines first.
    const std::regex lineFormat (R"(^\d\d:\d\d:\d\d\.\d{3} \[(INFO|DEBUG)\] .*$)");

    int countOf (const juce::String& text, const juce::String& what)
    {
        int n = 0;
        // The search resumes one character after each hit, so overlapping matches count too: "aa"
        // is found twice in "aaa".
        for (int i = text.indexOf (what); i >= 0; i = text.indexOf (i + 1, what))
            ++n;
        return n;
    }
}

class PluginLoggerTest : public SettingsFixture
{
};

TEST_F (PluginLoggerTest, formatLineAndHeaderAreExactlyAsWritten)
{
    // Months count from 0 in juce::Time, so 0 is January, and the final true asks for local time.
    // The hour 9 is padded to "09" in a log line but stays "9" in the header.
    const juce::Time t (2024, 0, 31, 9, 5, 3, 7, true);
    EXPECT_EQ (PluginLogger::formatLine (t, "INFO", "importAudioFile: ok"), "09:05:03.007 [INFO] importAudioFile: ok\n");
    // A newline inside a message is passed through, so one message can span several lines of the
    // file and only the first has a time and level.
    EXPECT_EQ (PluginLogger::formatLine (t, "DEBUG", "two\nlines"), "09:05:03.007 [DEBUG] two\nlines\n");
    EXPECT_EQ (PluginLogger::formatHeader (t),
               "\n" + juce::String::repeatedString ("*", 58) + "\nMelvanta Plugin Log\nLog started: 31 Jan 2024 9:05:03\n\n");
}

TEST_F (PluginLoggerTest, levelGatesDebugLinesInAnyLetterCase)
{
    struct Case
    {
        const char* level;
        bool debugWritten;
    };
    // "debug" in any letter case turns debug lines on; an unknown level such as "verbose" acts
    // like INFO.
    for (auto c : { Case { "INFO", false }, Case { "debug", true }, Case { "Debug", true }, Case { "DEBUG", true }, Case { "verbose", false } })
    {
        SCOPED_TRACE (c.level);
        // Closing the logger and deleting its file gives each case a new log, so a line from the
        // case before cannot satisfy the checks below.
        PluginLogger::getInstance().shutdown();
        logFile().deleteFile();
        writeConfig (R"({"logging": {"level": ")" + juce::String (c.level) + R"("}})");
        start();

        PluginLogger::getInstance().info ("visible");
        PluginLogger::getInstance().debug ("hidden-or-not");
        const auto log = readLog();
        EXPECT_TRUE (log.contains ("[INFO] visible\n"));
        EXPECT_EQ (log.contains ("[DEBUG] hidden-or-not\n"), c.debugWritten);
        EXPECT_EQ (PluginLogger::getInstance().isDebugEnabled(), c.debugWritten);
    }
}

TEST_F (PluginLoggerTest, headerOncePerOpeningAndShutdownLine)
{
    start();
    auto& log = PluginLogger::getInstance();
    log.info ("first");
    log.info ("second");
    EXPECT_EQ (countOf (readLog(), "Melvanta Plugin Log"), 1);

    log.shutdown();
    // Logging after shutdown() is allowed: the logger opens the file again and appends a second
    // header. The closing line must therefore stand before the last header.
    log.info ("after reopening");
    const auto text = readLog();
    EXPECT_EQ (countOf (text, "Melvanta Plugin Log"), 2);
    EXPECT_LT (text.indexOf ("[INFO] Melvanta shutting down"), text.lastIndexOf ("Melvanta Plugin Log"));

    juce::StringArray lines;
    lines.addLines (text);
    // The header block has no time or level, so its lines are skipped; whatever else is in the log
    // must have the line format.
    for (auto& line : lines)
        if (line.isNotEmpty() && ! line.startsWith ("*") && line != "Melvanta Plugin Log" && ! line.startsWith ("Log started: "))
        {
            EXPECT_TRUE (std::regex_match (line.toStdString(), lineFormat)) << line;
        }
}

TEST_F (PluginLoggerTest, oversizedLogIsDeletedWhenTheLoggerOpens)
{
    start();
    // The logger must be closed first, because the size rule under test applies when it opens. The
    // file is deleted because FileOutputStream appends to an existing one, which would spoil the
    // exact size.
    auto makeLogOfSize = [this] (juce::int64 size) {
        PluginLogger::getInstance().shutdown();
        logFile().deleteFile();
        juce::FileOutputStream out (logFile());
        out.writeRepeatedByte ('x', (size_t) size);
    };

    // The registry's writer never applies the size rule.
    makeLogOfSize (PluginLogger::maxLogFileBytes + 1);
    appendDebugLogLine ("[SharedRegistry] still here");
    // The file held exactly one byte more than the limit, so a larger size proves the line was
    // appended and nothing was deleted.
    EXPECT_GT (logFile().getSize(), PluginLogger::maxLogFileBytes + 1);

    // The logger deletes a log above 10 MiB when it opens, and starts afresh with a header.
    PluginLogger::getInstance().info ("opened");
    EXPECT_TRUE (readLog().startsWith ("\n****"));
    EXPECT_FALSE (readLog().contains ("still here"));

    // A log of exactly 10 MiB stays.
    makeLogOfSize (PluginLogger::maxLogFileBytes);
    PluginLogger::getInstance().info ("kept");
    // The header and the new line take the file past the limit, and the leading x's show that the
    // old content is still in front of them.
    EXPECT_GT (logFile().getSize(), PluginLogger::maxLogFileBytes);
    EXPECT_TRUE (readLog().startsWith ("xxxx"));
}

// A host left open for days: the logger opened long before the log grew past the limit.
TEST_F (PluginLoggerTest, aLoggerLeftOpenRollsTheLogAsideOnceItPassesTheLimit)
{
    start();
    auto& logger = PluginLogger::getInstance();
    const auto old = logFile().getSiblingFile ("Melvanta.old.log");
    // Fills the log to exactly one byte above the limit: a log of 200 bytes gets maxLogFileBytes -
    // 199 more. The jmax keeps a negative difference from turning into a huge size_t.
    auto growPastTheLimit = [this] {
        juce::FileOutputStream out (logFile());   // appends
        out.writeRepeatedByte ('x', (size_t) juce::jmax ((juce::int64) 0, PluginLogger::maxLogFileBytes - logFile().getSize() + 1));
    };

    logger.info ("first day");
    growPastTheLimit();
    logger.info ("second day");
    // The free function has to follow the roll and write to the new file, not to the one set
    // aside.
    appendDebugLogLine ("[SharedRegistry] into the new log");

    EXPECT_LT (logFile().getSize(), 1024);
    EXPECT_TRUE (readLog().startsWith ("\n****")) << "the new log starts with a header block";
    EXPECT_TRUE (readLog().contains ("[INFO] second day"));
    EXPECT_TRUE (readLog().contains ("[DEBUG] [SharedRegistry] into the new log"));
    // The old log has not grown past the size it was filled to, so the roll comes before "second
    // day" is written, not after it.
    EXPECT_EQ (old.getSize(), PluginLogger::maxLogFileBytes + 1);
    EXPECT_TRUE (old.loadFileAsString().startsWith ("\n****"));

    // The next roll replaces the log set aside before: at most two logs lie on the disk.
    growPastTheLimit();
    logger.info ("third day");
    EXPECT_LT (logFile().getSize(), 1024);
    const auto aside = old.loadFileAsString();
    EXPECT_TRUE (aside.contains ("[INFO] second day"));
    // "first day" was in the log set aside by the first roll, which the second roll has replaced.
    EXPECT_FALSE (aside.contains ("first day"));
    EXPECT_EQ (logFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 2);
}

TEST_F (PluginLoggerTest, registryWriterWritesDebugWhateverTheLevelAndNoHeader)
{
    writeConfig (R"({"logging": {"level": "INFO"}})");
    start();
    // Closing the logger and deleting the log leaves the two lines below as the file's only
    // content. A header, or a debug line held back by the INFO level, would change the count of 2.
    PluginLogger::getInstance().shutdown();
    logFile().deleteFile();
    appendDebugLogLine ("[SharedRegistry] slot 2 registered");
    appendLogLine ("INFO", "[MelvantaReceiver] hello");

    juce::StringArray lines;
    lines.addLines (readLog().trimEnd());
    ASSERT_EQ (lines.size(), 2);
    EXPECT_TRUE (std::regex_match (lines[0].toStdString(), lineFormat));
    EXPECT_TRUE (lines[0].endsWith (" [DEBUG] [SharedRegistry] slot 2 registered"));
    EXPECT_TRUE (lines[1].endsWith (" [INFO] [MelvantaReceiver] hello"));
}

TEST_F (PluginLoggerTest, unusableLogFolderFallsBackToThePrivateTempFolder)
{
    ScratchFolder temp;
    // The environment belongs to the whole process, so the old value is kept and put back before
    // the checks. A variable that was unset or empty ends up unset.
    const juce::String previousTmp (std::getenv ("TMPDIR") != nullptr ? std::getenv ("TMPDIR") : "");
    ::setenv ("TMPDIR", temp.get().getFullPathName().toRawUTF8(), 1);
    start();
    PluginLogger::getInstance().shutdown();
    // A plain file takes the place of the log folder, so neither the folder nor a log inside it
    // can be created.
    logFile().getParentDirectory().deleteRecursively();
    logFile().getParentDirectory().replaceWithText ("a file where the folder should be");

    PluginLogger::getInstance().info ("fallback line");
    // getLogFile() is asked while TMPDIR still names the scratch folder; the fixture's logFile()
    // is the normal place, which is blocked here.
    const auto fallback = getLogFile();
    if (previousTmp.isEmpty())
        ::unsetenv ("TMPDIR");
    else
        ::setenv ("TMPDIR", previousTmp.toRawUTF8(), 1);

    EXPECT_TRUE (fallback.isAChildOf (temp.get()));
    EXPECT_TRUE (fallback.loadFileAsString().contains ("[INFO] fallback line"));
}

TEST_F (PluginLoggerTest, aFullDiskLosesLinesButNeverTheLinesAfterIt)
{
    auto& logger = PluginLogger::getInstance();
    logger.info ("before the disk filled");

    // The first line is cut after 20 bytes, the next finds no room at all.
    platform::setWriteLimitForTesting (20);
    logger.info ("this line is cut part-way");
    appendDebugLogLine ("[SharedRegistry] this one finds no room");
    platform::setWriteLimitForTesting (-1);

    // The first write after the limit is lifted has to end the cut line and report the loss before
    // it adds its own text.
    logger.info ("after the disk had room again");
    appendDebugLogLine ("[SharedRegistry] the registry's writer too");

    juce::StringArray lines;
    lines.addLines (readLog());
    lines.removeEmptyStrings();
    int cut = -1;
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].endsWith ("] before the disk filled"))
            cut = i;
    ASSERT_GE (cut, 0) << readLog();
    // Counted from "before the disk filled", the lines are: that one, the cut line, the loss
    // report, and the two written afterwards, which makes cut + 5. The assertion also guards the
    // indexes used below.
    ASSERT_EQ (lines.size(), cut + 5) << readLog();

    // Twenty bytes are just the time (12), a space, "[INFO]" and another space, so none of the
    // message got through.
    EXPECT_EQ (lines[cut + 1].length(), 20) << "the cut line ends where the disk filled: " << lines[cut + 1];
    EXPECT_TRUE (std::regex_match (lines[cut + 2].toStdString(), lineFormat)) << lines[cut + 2];
    // The cut line and the one that found no room count as two, though one came from the logger
    // and the other from the free function.
    EXPECT_TRUE (lines[cut + 2].endsWith ("[INFO] 2 log lines could not be written (the disk may be full)")) << lines[cut + 2];
    for (int i = cut + 2; i < lines.size(); ++i)
        EXPECT_TRUE (std::regex_match (lines[i].toStdString(), lineFormat)) << lines[i];
    EXPECT_TRUE (lines[lines.size() - 2].endsWith ("] after the disk had room again"));
    // The count is reported once; the second line written after the disk recovers must not repeat
    // it.
    EXPECT_EQ (countOf (readLog(), "could not be written"), 1);
}
