/*
 * Exercises the platform file helpers on real files: reading a whole file with a status, replacing
 * a file in one step, and appending from several threads. The tests of the writing helpers look at
 * what is on disk afterwards, such as the bytes, the permission bits and leftover temporary files.
 */
#include "platform/FileIO.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

TEST (FileIO, readWholeFileTellsMissingFolderUnreadableAndOk)
{
    ScratchFolder scratch;
    juce::MemoryBlock bytes;

    EXPECT_EQ (platform::readWholeFile (scratch / "nothing", bytes), platform::ReadStatus::missing);
    EXPECT_EQ (platform::readWholeFile (scratch.get(), bytes), platform::ReadStatus::notAFile);

    (scratch / "a.txt").replaceWithText ("hello");
    EXPECT_EQ (platform::readWholeFile (scratch / "a.txt", bytes), platform::ReadStatus::ok);
    EXPECT_EQ (bytes.toString(), "hello");

    // A regular file whose read fails with an I/O error (as root no permission bit refuses).
    EXPECT_EQ (platform::readWholeFile (juce::File ("/proc/self/mem"), bytes), platform::ReadStatus::failed);
    // The block still held "hello" from the read before, so size 0 shows that a failed read
    // empties the caller's buffer instead of leaving old bytes in it.
    EXPECT_EQ (bytes.getSize(), 0u);
}

TEST (FileIO, replaceFileAtomicallyWritesEveryByteAndKeepsPermissions)
{
    ScratchFolder scratch;
    const auto target = scratch / "config.json";
    target.replaceWithText ("old");
    ::chmod (target.getFullPathName().toRawUTF8(), 0640);

    juce::MemoryBlock big (900000);
    // The pattern x, CR, LF runs through all 900000 bytes, so a write that translated line ends or
    // stopped part way would not compare equal.
    for (size_t i = 0; i < big.getSize(); ++i)
        big[i] = "x\r\n"[i % 3];

    ASSERT_TRUE (platform::replaceFileAtomically (target, big.getData(), big.getSize()));
    juce::MemoryBlock back;
    ASSERT_EQ (platform::readWholeFile (target, back), platform::ReadStatus::ok);
    EXPECT_EQ (back, big);

    struct stat info
    {
    };
    ::stat (target.getFullPathName().toRawUTF8(), &info);
    // The target had mode 0640 before. A new file moved into its place has a mode of its own
    // unless the old one is carried over.
    EXPECT_EQ (info.st_mode & 0777, 0640u);
    // The one entry is config.json. Hidden files are left out of this count, so the next check
    // looks for dot files by pattern.
    EXPECT_EQ (scratch.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (scratch.get().findChildFiles (juce::File::findFiles, false, ".*").size(), 0);
}

TEST (FileIO, failedReplacementLeavesTargetAndNoTemporaryFile)
{
    ScratchFolder scratch;
    const auto target = scratch / "config.json";
    ASSERT_TRUE (target.createDirectory());   // rename of a file over a folder fails
    (target.getChildFile ("inside")).replaceWithText ("keep");

    juce::String error;
    EXPECT_FALSE (platform::replaceFileAtomically (target, "data", 4, &error));
    EXPECT_TRUE (error.isNotEmpty());
    EXPECT_TRUE (target.getChildFile ("inside").existsAsFile());
    // The target is a folder here, so a dot file beside it would be left over from the failed
    // replacement.
    EXPECT_EQ (scratch.get().findChildFiles (juce::File::findFiles, false, ".*").size(), 0);
}

TEST (FileIO, appendFromManyThreadsKeepsEveryLineWhole)
{
    ScratchFolder scratch;
    // No step of the test creates the logs folder, so the append has to do it.
    const auto log = scratch.get().getChildFile ("logs/Melvanta.log");
    constexpr int threads = 6, linesPerThread = 500;

    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back ([&, t] {
            for (int i = 0; i < linesPerThread; ++i)
            {
                auto line = "writer " + juce::String (t) + " line " + juce::String (i) + " "
                            + juce::String::repeatedString ("abcdefgh", 1 + (i % 40)) + "\n";
                platform::appendToFile (log, line.toRawUTF8(), (size_t) line.getNumBytesAsUTF8());
            }
        });
    for (auto& w : writers)
        w.join();

    juce::StringArray lines;
    log.readLines (lines);
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), threads * linesPerThread);
    for (auto& line : lines)
    {
        const auto i = line.fromFirstOccurrenceOf (" line ", false, false).upToFirstOccurrenceOf (" ", false, false).getIntValue();
        EXPECT_EQ (line, line.upToFirstOccurrenceOf (" line ", true, false) + juce::String (i) + " "
                             + juce::String::repeatedString ("abcdefgh", 1 + (i % 40)));
    }

    struct stat info
    {
    };
    ::stat (log.getFullPathName().toRawUTF8(), &info);
    // The append created this file, so the mode is the one it gives to a new log.
    EXPECT_EQ (info.st_mode & 0777, 0600u);
}
