#include "algorithms/AlgorithmManager.h"
#include "core/SettingsManager.h"
#include "tests/algorithms/AlgorithmFileTest.h"
#include "tests/algorithms/TestAlgorithms.h"
#include "theory/SeededRandom.h"

#include <thread>

namespace
{
    /** A manager holding exactly these scripted algorithms; handles get a pointer to each. */
    std::unique_ptr<AlgorithmManager> makeManager (std::vector<ScriptedAlgorithm*>& handles,
                                                   std::vector<std::pair<juce::String, ScriptedAlgorithm::Script>> scripts)
    {
        std::vector<std::unique_ptr<BaseAlgorithm>> algorithms;
        for (auto& [id, script] : scripts)
        {
            auto algorithm = std::make_unique<ScriptedAlgorithm> (id, script);
            // The raw pointer is taken before the move. Moving a unique_ptr leaves the object
            // where it is, so the handle stays valid for as long as the manager lives, and handles
            // keep the order of the scripts.
            handles.push_back (algorithm.get());
            algorithms.push_back (std::move (algorithm));
        }
        return std::make_unique<AlgorithmManager> (std::move (algorithms));
    }

    /** Counts how many process calls are inside at once. */
    struct Occupancy
    {
        std::atomic<int> inside { 0 };
        std::atomic<int> most { 0 };

        void enter()
        {
            // The atomic increment returns this caller's own count, so two threads entering
            // together get 1 and 2 and one of them sees the overlap.
            const auto now = ++inside;
            // Raises the maximum without losing a higher value from another thread. A failed
            // exchange reloads seen, and the loop ends once seen is at least now: a thread with 1
            // gives up when 2 is already stored.
            for (auto seen = most.load(); now > seen && ! most.compare_exchange_weak (seen, now);)
            {
            }
        }
        void leave() { --inside; }
    };
}

// Supplies the source path and the handles. The pointers belong to the manager of the running test
// and must not be used after it is gone.
class AlgorithmManagerTest : public DebugLoggingTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, because the source file is placed in the product folder it
        // prepares.
        DebugLoggingTest::SetUp();
        source = getProductFolder().getChildFile ("input.mid");
        source.replaceWithText ("not read by scripted algorithms");
    }

    juce::File source;
    std::vector<ScriptedAlgorithm*> algorithms;
};

TEST_F (AlgorithmManagerTest, runAlgorithm_unknownOrMiscasedIdCallsNothingAndReturnsNothing)
{
    auto manager = makeManager (algorithms, { { "test-a", {} } });

    // Ids have to match exactly: neither another case nor a trailing space is forgiven.
    for (auto* id : { "TEST-A", "test-a ", "drumpattern", "" })
    {
        SCOPED_TRACE (id);
        EXPECT_TRUE (manager->runAlgorithm (source.getFullPathName(), id, {}).empty());
    }
    EXPECT_EQ (algorithms[0]->calls.load(), 0);
    EXPECT_TRUE (readLog().contains ("[DEBUG] AlgorithmManager: Unknown algorithm: TEST-A"));
}

TEST_F (AlgorithmManagerTest, runAlgorithm_passesVariationCountByIntegerConversionUnclamped)
{
    auto manager = makeManager (algorithms, { { "test-a", {} } });

    struct Case
    {
        juce::var params;
        int expected;
        const char* what;
    };
    // A missing key and parameters that are not an object both end at the default of 1. A present
    // value is converted to int, so 2.7 gives 2, and no range is enforced.
    const Case cases[] = {
        { juce::JSON::parse ("{}"), 1, "key missing" },
        { juce::var ("variationCount"), 1, "params not an object" },
        { juce::var(), 1, "params void" },
        { juce::JSON::parse (R"({ "variationCount": 0 })"), 0, "zero passes unchanged" },
        { juce::JSON::parse (R"({ "variationCount": 2.7 })"), 2, "number truncated" },
        { juce::JSON::parse (R"({ "variationCount": "3" })"), 3, "numeric text" },
        { juce::JSON::parse (R"({ "variationCount": -2 })"), -2, "negative passes unchanged" },
    };
    for (const auto& c : cases)
    {
        manager->runAlgorithm (source.getFullPathName(), "test-a", c.params);
        EXPECT_EQ (algorithms[0]->lastVariationCount.load(), c.expected) << c.what;
    }
}

TEST_F (AlgorithmManagerTest, runAlgorithm_reportsEveryResultInOrderAndPausesAfterEach)
{
    auto manager = makeManager (algorithms, { { "test-a", [] (auto& results, auto&, auto&, auto&, int) {
                                                   // The results have to be appended before the first
                                                   // one can be given a path.
                                                   appendResults (results, { true, false, true });
                                                   results[0].outputPath = "/somewhere/one.mid";
                                               } } });

    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    const auto outputs = manager->runAlgorithm (source.getFullPathName(), "test-a", {});
    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - startMs;

    ASSERT_EQ (outputs.size(), 3u);
    for (size_t i = 0; i < outputs.size(); ++i)
    {
        EXPECT_EQ (outputs[i].algorithmId, "test-a");
        EXPECT_EQ (outputs[i].name, "v" + juce::String ((int) i + 1));
        EXPECT_EQ (outputs[i].success, i != 1);
    }
    EXPECT_EQ (outputs[0].outputPath, "/somewhere/one.mid");
    // Three results mean three pauses, the failed one included. The 1 ms taken off allows for
    // timer rounding.
    EXPECT_GE (elapsedMs, 3 * AlgorithmManager::pauseAfterEachResultMs - 1);

    const auto log = readLog();
    EXPECT_TRUE (log.contains ("[DEBUG] AlgorithmManager: variation 2 broke"));
    EXPECT_FALSE (log.contains ("variation 1 broke"));
}

TEST_F (AlgorithmManagerTest, runAlgorithm_seedsFromTheClockSourceAndShortNameAndWritesIntoTheCacheFolder)
{
    // The clock is fixed before the first run, because the expected seed below is computed from
    // this same time.
    fixSeedClock (1700000012345);
    auto manager = makeManager (algorithms, { { "test-a", {} } });

    manager->runAlgorithm (source.getFullPathName(), "test-a", {});
    // The second run overwrites lastSeed, so the first value is saved for the comparison.
    const auto first = algorithms[0]->lastSeed.load();
    manager->runAlgorithm (source.getFullPathName(), "test-a", {});

    EXPECT_EQ (first, (juce::int64) makeAlgorithmSeedAt (1700000012345, source.getFullPathName(), "Scripted", 0));
    EXPECT_EQ (algorithms[0]->lastSeed.load(), first);   // a fixed clock makes runs reproducible
    EXPECT_EQ (algorithms[0]->lastSource, source.getFullPathName());
    EXPECT_EQ (algorithms[0]->lastOutputFolder, getCacheFolder().getFullPathName());
}

TEST_F (AlgorithmManagerTest, runAlgorithm_runsOfOneIdWaitForEachOtherWhileDifferentIdsOverlap)
{
    // Each process call waits (bounded) for a second call to be inside at the same time.
    Occupancy occupancy;
    auto meetAnother = [&occupancy] (auto& results, auto&, auto&, auto&, int) {
        occupancy.enter();
        // Two runs of one id cannot meet, so each waits out its roughly 300 ms alone. With two ids
        // a thread may miss the other's short stay and wait on, but the maximum of 2 is already
        // recorded.
        for (int waited = 0; occupancy.inside.load() < 2 && waited < 300; ++waited)
            juce::Thread::sleep (1);
        occupancy.leave();
        appendResults (results, { true });
    };
    auto manager = makeManager (algorithms, { { "test-a", meetAnother }, { "test-b", meetAnother } });

    auto runTogether = [&] (const char* first, const char* second) {
        // The maximum is cleared before either thread starts, so a pair is judged on its own
        // overlap.
        occupancy.most = 0;
        std::thread other ([&] { manager->runAlgorithm (source.getFullPathName(), second, {}); });
        manager->runAlgorithm (source.getFullPathName(), first, {});
        // Joining first makes sure both calls have finished before the maximum is read.
        other.join();
        return occupancy.most.load();
    };

    EXPECT_EQ (runTogether ("test-a", "test-a"), 1);
    EXPECT_EQ (runTogether ("test-a", "test-b"), 2);
}

TEST_F (AlgorithmManagerTest, runAlgorithm_exceptionReachesTheCallerAndReleasesTheRunLock)
{
    std::atomic<bool> shouldThrow { true };
    auto manager = std::shared_ptr<AlgorithmManager> (makeManager (algorithms, { { "test-a", [&shouldThrow] (auto& results, auto&, auto&, auto&, int) {
                                                                                      // exchange returns the old value, so the first call
                                                                                      // throws and later calls append a success.
                                                                                      if (shouldThrow.exchange (false))
                                                                                          throw std::runtime_error ("boom");
                                                                                      appendResults (results, { true });
                                                                                  } } }));

    EXPECT_THROW (manager->runAlgorithm (source.getFullPathName(), "test-a", {}), std::runtime_error);

    // A lock left held would block this run for ever: run it on a thread and wait a bounded time.
    auto done = std::make_shared<juce::WaitableEvent>();
    auto outputs = std::make_shared<std::vector<AlgorithmOutput>>();
    // The thread is detached and may outlive the test if the wait times out, so it shares
    // ownership of the manager, the event and the outputs and holds its own copy of the path.
    std::thread ([manager, done, outputs, path = source.getFullPathName()] {
        *outputs = manager->runAlgorithm (path, "test-a", {});
        // Signalled after the outputs are stored, so they are complete once the wait returns.
        done->signal();
    }).detach();

    ASSERT_TRUE (done->wait (5000));
    ASSERT_EQ (outputs->size(), 1u);
    EXPECT_TRUE ((*outputs)[0].success);
}
