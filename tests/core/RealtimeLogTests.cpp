/*
 * Tests a log queue for threads that must not allocate. post() formats a line into a bounded
 * queue, and a later drain writes the queued lines to the plugin log, done either by
 * drainForTesting() or by the thread of a Writer. Nothing is in the file until a drain has run, so
 * the tests post, drain and then read. The level comes from the configuration, so each of the
 * fixture's tests starts with startWithLevel().
 */
#include "core/RealtimeLog.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/SettingsFixture.h"

#include <thread>
#include <vector>

namespace
{
    class RealtimeLogTest : public SettingsFixture
    {
    protected:
        void SetUp() override
        {
            SettingsFixture::SetUp();
            realtimelog::drainForTesting();   // nothing of an earlier test leaks in
        }

        void startWithLevel (const char* level)
        {
            writeConfig (juce::String ("{\"logging\":{\"level\":\"") + level + "\"}}");
            start();
        }

        // The log also holds lines from the header and from startup, so tests pick out their own
        // by a marker, here mostly "rt ".
        juce::StringArray linesContaining (const juce::String& marker) const
        {
            juce::StringArray result;
            for (const auto& line : juce::StringArray::fromLines (readLog()))
                if (line.contains (marker))
                    result.add (line);
            return result;
        }
    };
}

TEST_F (RealtimeLogTest, postFormatsWithoutAllocatingAndDrainWritesInOrder)
{
    startWithLevel ("DEBUG");

    {
        // The inner scope limits the count to the two posts; starting up before it and reading the
        // log after it are free to allocate.
        ScopedAllocationCounter counter;
        realtimelog::post (realtimelog::Level::info, "rt first %d", 1);
        realtimelog::post (realtimelog::Level::debug, "rt second scale=%.3f", 0.5);
        EXPECT_EQ (counter.getCount(), 0);
    }

    // The drain returns the number of queued lines it wrote.
    EXPECT_EQ (realtimelog::drainForTesting(), 2);

    const auto lines = linesContaining ("rt ");
    ASSERT_EQ (lines.size(), 2);
    EXPECT_TRUE (lines[0].endsWith ("[INFO] rt first 1"));
    EXPECT_TRUE (lines[1].endsWith ("[DEBUG] rt second scale=0.500"));
}

TEST_F (RealtimeLogTest, debugLinesAreDroppedAtInfoLevel)
{
    startWithLevel ("INFO");
    realtimelog::post (realtimelog::Level::debug, "rt hidden");
    realtimelog::post (realtimelog::Level::info, "rt shown");
    realtimelog::drainForTesting();

    EXPECT_EQ (linesContaining ("rt hidden").size(), 0);
    EXPECT_EQ (linesContaining ("rt shown").size(), 1);
}

TEST_F (RealtimeLogTest, linesOfSeveralThreadsArriveWholeAndInEachThreadsOrder)
{
    startWithLevel ("INFO");
    constexpr int threads = 4, perThread = 200;
    realtimelog::Writer writer;   // the writer thread drains while the producers post
    std::vector<std::thread> producers;

    for (int t = 0; t < threads; ++t)
        producers.emplace_back ([t] {
            for (int i = 0; i < perThread; ++i)
                realtimelog::post (realtimelog::Level::info, "rt t%d n%d", t, i);
        });

    for (auto& p : producers)
        p.join();

    // The producers have been joined, so no new lines can arrive; this takes what the writer has
    // not yet got to.
    realtimelog::drainForTesting();
    std::vector<int> next (threads, 0);
    const auto lostBefore = realtimelog::getDroppedCount();

    for (const auto& line : linesContaining ("] rt t"))
    {
        // For "rt t2 n17" the body is "2 n17", which gives t = 2 and n = 17. A line mixed from two
        // threads would spoil these numbers.
        const auto body = line.fromFirstOccurrenceOf ("rt t", false, false);
        const auto t = body.upToFirstOccurrenceOf (" ", false, false).getIntValue();
        const auto n = body.fromFirstOccurrenceOf (" n", false, false).getIntValue();
        // next holds the lowest number still acceptable from each thread: after n = 5 it is 6, so
        // a repeated 5 or a late 4 fails.
        ASSERT_GE (n, next[(size_t) t]) << line;
        next[(size_t) t] = n + 1;
    }

    // 800 lines fit a 1024-slot queue even if the writer never ran in between.
    EXPECT_EQ (realtimelog::getDroppedCount(), lostBefore);
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ (next[(size_t) t], perThread);
}

TEST_F (RealtimeLogTest, aFullQueueDropsAndTheWriterSaysHowMany)
{
    startWithLevel ("INFO");
    // The count runs on for the whole process, so only the difference belongs to this test.
    const auto before = realtimelog::getDroppedCount();

    // No Writer exists here, so nothing empties the queue in the meantime: it takes queueCapacity
    // lines and the last five are dropped.
    for (int i = 0; i < realtimelog::queueCapacity + 5; ++i)
        realtimelog::post (realtimelog::Level::info, "rt fill %d", i);

    EXPECT_EQ (realtimelog::getDroppedCount() - before, 5);
    // The report about lost lines is written as well but is not part of the returned count.
    EXPECT_EQ (realtimelog::drainForTesting(), realtimelog::queueCapacity);
    EXPECT_EQ (linesContaining ("Audio-thread log queue full: 5 lines dropped").size(), 1);

    // After the drain the queue takes lines again.
    realtimelog::post (realtimelog::Level::info, "rt after");
    realtimelog::drainForTesting();
    EXPECT_EQ (linesContaining ("rt after").size(), 1);
}

TEST_F (RealtimeLogTest, longLinesAreCutNotOverrun)
{
    startWithLevel ("INFO");
    const std::string longText (1000, 'x');
    realtimelog::post (realtimelog::Level::info, "rt long %s", longText.c_str());
    realtimelog::drainForTesting();

    const auto lines = linesContaining ("rt long");
    ASSERT_EQ (lines.size(), 1);
    // The limit covers the message with its terminating zero, not the time and level in front. One
    // byte goes to the zero and eight to "rt long ", and the x's fill the rest.
    EXPECT_EQ (lines[0].fromFirstOccurrenceOf ("rt long ", false, false).length(),
               realtimelog::maxLineBytes - 1 - 8);
}

// A host that quits without releasing its plug-ins leaves a writer alive at exit; the process must
// still end as the host asked, not by std::terminate from the writer's running thread.
TEST (RealtimeLogExit, aWriterStillAliveAtExitLetsTheProcessEndNormally)
{
    // This style runs the test program anew for the child process instead of only forking, so the
    // child does not inherit a process that already had threads.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // std::terminate would end the child by a signal, which ExitedWithCode does not accept, so
    // only the host's own code 3 passes.
    EXPECT_EXIT (
        {
            new realtimelog::Writer();   // never destroyed, as by such a host
            realtimelog::post (realtimelog::Level::info, "still running at exit");
            std::exit (3);
        },
        ::testing::ExitedWithCode (3), "");
}
