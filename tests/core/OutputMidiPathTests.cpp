/*
 * Checks how the path of an output MIDI file is put together and kept from clashing with files
 * already there. The first two tests call makeOutputMidiPathWith, which takes the stamp and tag as
 * arguments, so the whole name can be compared. The last calls makeOutputMidiPath, which supplies
 * both itself, and can only match the name against a pattern. Each test works in its own
 * ScratchFolder, and a test that needs a name to be taken has to create that file itself.
 */
#include "core/OutputMidiPath.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace
{
    const juce::String stamp ("20240131_154502");
}

TEST (makeOutputMidiPath, buildsTheNameFromStemShortNameTagStampAndExtension)
{
    struct Case
    {
        const char* sourceFileName;
        const char* variantTag;
        const char* expected;
    };
    // An empty variant tag takes its underscore with it, a stem with nothing usable left becomes
    // "output", and a missing extension becomes ".mid". The order of cutting and filtering shows
    // in the long name: its first 20 characters are "A very long song nam", and dropping the four
    // spaces leaves the 16 of "Averylongsongnam".
    const Case cases[] = {
        { "My Song (take 2).mid", "1", "MySongtake2_Riff_1_20240131_154502_a1f3.mid" },
        { "My Song (take 2).mid", "", "MySongtake2_Riff_20240131_154502_a1f3.mid" },
        { "take", "1", "take_Riff_1_20240131_154502_a1f3.mid" },
        { "!!! ???.mid", "1", "output_Riff_1_20240131_154502_a1f3.mid" },
        { ".mid", "1", "output_Riff_1_20240131_154502_a1f3.mid" },
        { "A very long song name indeed.mid", "1", "Averylongsongnam_Riff_1_20240131_154502_a1f3.mid" },   // cut to 20, then filtered
        { "song.v2.midi", "x", "songv2_Riff_x_20240131_154502_a1f3.midi" },
        { "\xc3\x9c"
          "ber-Song_1.MID",
          "1", "ber-Song_1_Riff_1_20240131_154502_a1f3.MID" },
    };

    const ScratchFolder folder;
    for (const auto& c : cases)
    {
        // One name starts with a two-byte UTF-8 character, so the bytes must be decoded as UTF-8.
        // Its literal is split after \x9c because the following "be" would be read as more hex
        // digits.
        const juce::String source (juce::CharPointer_UTF8 (c.sourceFileName));
        SCOPED_TRACE (source);
        const auto path = makeOutputMidiPathWith (folder.get(), source, "Riff", c.variantTag, stamp, "a1f3");
        EXPECT_EQ (path.getFileName(), juce::String (c.expected));
        EXPECT_EQ (path.getParentDirectory(), folder.get());
    }
}

TEST (makeOutputMidiPath, takenNamesGetSuffixesTwoToNineAndNineIsFinal)
{
    const ScratchFolder folder;
    // The arguments are the same on each call, so only the files already in the folder can change
    // the answer.
    auto next = [&] { return makeOutputMidiPathWith (folder.get(), "take.mid", "Riff", "1", stamp, "a1f3"); };

    EXPECT_EQ (next().getFileName(), "take_Riff_1_20240131_154502_a1f3.mid");
    ASSERT_TRUE (next().create());

    for (int k = 2; k <= 9; ++k)
    {
        SCOPED_TRACE (k);
        const auto path = next();
        EXPECT_EQ (path.getFileName(), "take_Riff_1_20240131_154502_a1f3_" + juce::String (k) + ".mid");
        EXPECT_FALSE (path.exists());
        // Without this file the next pass would be offered the same suffix again.
        ASSERT_TRUE (path.create());
    }

    // The plain name and _2 to _9 now exist, nine files in all. The search ends there and returns
    // the _9 path although it is taken, so a caller cannot rely on the path being free.
    const auto whenAllTaken = next();
    EXPECT_EQ (whenAllTaken.getFileName(), "take_Riff_1_20240131_154502_a1f3_9.mid");
    EXPECT_TRUE (whenAllTaken.existsAsFile());
}

TEST (makeOutputMidiPath, stampsWithTheLocalTimeAndARandomTagAndCreatesNothing)
{
    const ScratchFolder folder;
    const std::regex shape (R"(^MySongtake2_Riff_1_(\d{8}_\d{6})_([0-9a-f]{1,4})\.mid$)");
    std::set<std::string> tags;

    for (int i = 0; i < 20; ++i)
    {
        // The stamp has a fixed width and runs from year down to second, so comparing the strings
        // compares the times. Taking one before and one after allows for the second changing
        // during the call.
        const auto before = juce::Time::getCurrentTime().formatted ("%Y%m%d_%H%M%S").toStdString();
        const auto path = makeOutputMidiPath (folder.get(), "My Song (take 2).mid", "Riff", "1");
        const auto after = juce::Time::getCurrentTime().formatted ("%Y%m%d_%H%M%S").toStdString();

        const auto name = path.getFileName().toStdString();
        std::smatch match;
        ASSERT_TRUE (std::regex_match (name, match, shape)) << name;
        EXPECT_LE (before, match[1].str());
        EXPECT_GE (after, match[1].str());
        EXPECT_EQ (path.getParentDirectory(), folder.get());
        EXPECT_FALSE (path.exists());
        tags.insert (match[2].str());
    }

    // Repeats among the 20 tags are allowed; the check fails only if they are all the same.
    EXPECT_GT (tags.size(), 1u) << "the tag comes from a random generator";
}
