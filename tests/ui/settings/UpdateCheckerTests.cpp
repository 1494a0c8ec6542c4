/*
 * Checks the update check from version comparison and reply parsing to threading, against a local
 * HTTP server. checkAsync works on a thread of its own and hands its result over through the
 * message queue, so a test has to run the message loop before its callback is called. Callbacks
 * write into a shared Delivered record that counts deliveries, which shows missing and repeated
 * ones alike. The later tests control when the loop runs, in order to catch a result between being
 * posted and being delivered.
 */
#include "tests/support/LocalHttpServer.h"
#include "tests/ui/settings/SettingsTestSupport.h"
#include "ui/settings/UpdateChecker.h"

#include <memory>
#include <string>

namespace
{
    struct Delivered
    {
        // Zero means no result yet, which the waits test for; anything above one would be a
        // repeated delivery.
        int count = 0;
        UpdateChecker::Result result;
    };

    // The callback holds its own reference to the record, so a delivery after the caller's scope
    // has ended still writes into live memory.
    std::function<void (UpdateChecker::Result)> recordInto (std::shared_ptr<Delivered> d)
    {
        return [d] (UpdateChecker::Result r) {
            ++d->count;
            d->result = r;
        };
    }
}

class UpdateCheckerTest : public SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // The server is a member and so already exists here; its address takes the place of the
        // placeholder in a fresh settings file.
        start().setUpdateServerUrl (server.getBaseUrl());
    }

    void TearDown() override
    {
        // The switch is static and would carry over into later tests, so it is reset here, where
        // it also happens after a failed assertion.
        UpdateChecker::setThreadStartsFailForTesting (false);
        SettingsTest::TearDown();
    }

    // Runs one complete check. The checker has to live until the result is in, because destroying
    // it drops the delivery. If none comes, the failure is recorded and an untouched Result is
    // returned.
    UpdateChecker::Result checkOnce (const LocalHttpServer::Reply& reply)
    {
        server.setReplyForPath ("/downloads/version.json", reply);
        UpdateChecker checker;
        auto delivered = std::make_shared<Delivered>();
        checker.checkAsync (recordInto (delivered));
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return delivered->count > 0; }, 15000));
        return delivered->result;
    }

    LocalHttpServer server;
};

TEST_F (UpdateCheckerTest, versionTable_newerOnlyAboveTheRunningVersionPartByPart)
{
    struct Case
    {
        const char* version;
        bool newer;
    };
    // The table belongs to a running version of 1.1.6 and has to move with it. Parts are compared
    // as numbers: "1.1.10" is newer although it sorts before "1.1.6" as text. Two parts are
    // enough, as in "1.2", but a single one is not. A leading "v", a fourth part or an empty part
    // ends as not newer.
    const Case cases[] { { "1.1.7", true }, { "1.2", true }, { "1.1.10", true }, { "2.0.0", true }, { "1.1.6", false }, { "1.1", false }, { "1.0.9", false }, { "1.1.6.1", false }, { "1.1.6-beta", false }, { "v2.0.0", false }, { "1", false }, { "1..7", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.version);
        EXPECT_EQ (UpdateChecker::isNewerThanCurrent (c.version), c.newer);

        // The same through the server: the document's text comes back unchanged, without error.
        const auto result = checkOnce ({ 200, juce::String (R"({"version":")") + c.version + R"(","notes":"x"})" });
        // Holds for "v2.0.0" and "1..7" too: a version that cannot be compared is not an error, it
        // is merely not newer.
        EXPECT_EQ (result.error, "");
        EXPECT_EQ (result.latestVersion, c.version);
        EXPECT_EQ (result.updateAvailable, c.newer);
    }
}

TEST_F (UpdateCheckerTest, request_asksForTheVersionDocumentWithAFreshTimeQuery)
{
    const auto before = juce::Time::currentTimeMillis();
    checkOnce ({ 200, R"({"version":"1.2.0"})" });
    const auto requests = server.getRequests();
    // Fatal on a mismatch, since the lines below index the first request.
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "GET");
    EXPECT_EQ (requests[0].path, "/downloads/version.json");
    ASSERT_TRUE (requests[0].query.startsWith ("t="));
    // substring (2) drops "t=" and leaves the time in milliseconds. It cannot be earlier than
    // before, which was taken ahead of the call. A query that changes with time keeps an HTTP
    // cache from answering with an old document.
    EXPECT_GE (requests[0].query.substring (2).getLargeIntValue(), before);
    EXPECT_TRUE (readLog().contains ("[INFO] Update check: remote=1.2.0 available=yes"));
}

TEST_F (UpdateCheckerTest, badDocuments_endInTheirErrorTexts)
{
    struct Case
    {
        const char* name;
        juce::String body;
        const char* error;
    };
    // A missing or null version makes the whole reply invalid, while one that is present but
    // empty, an object or a list is an invalid version. The huge document names a version that
    // would be newer and is still refused.
    const Case cases[] {
        { "empty body", "", UpdateChecker::emptyResponse },
        { "HTML page", "<html><body>Not here</body></html>", UpdateChecker::invalidResponse },
        { "JSON array", R"(["1.2.0"])", UpdateChecker::invalidResponse },
        { "object without version", R"({"latest":"1.2.0"})", UpdateChecker::invalidResponse },
        { "null version", R"({"version":null})", UpdateChecker::invalidResponse },
        { "empty version", R"({"version":""})", UpdateChecker::invalidVersion },
        { "object as version", R"({"version":{"major":1,"minor":2}})", UpdateChecker::invalidVersion },
        { "list as version", R"({"version":[1,2,0]})", UpdateChecker::invalidVersion },
        { "huge document", R"({"version":"9.9.9","pad":")" + juce::String::repeatedString ("x", 200000) + "\"}",
          UpdateChecker::invalidResponse },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Every body is sent as text/html, yet some cases end in invalidVersion, so the body is
        // parsed whatever type the header gives.
        const auto result = checkOnce ({ 200, c.body, "text/html" });
        EXPECT_EQ (result.error, c.error);
        EXPECT_FALSE (result.updateAvailable);
        EXPECT_EQ (result.latestVersion, "");
        EXPECT_TRUE (readLog().contains (juce::String ("Update check failed: ") + c.error));
    }

    // A number is read as its text.
    const auto numeric = checkOnce ({ 200, R"({"version":1.2})" });
    // The number 1.2 becomes the text "1.2", which the comparison takes as two parts and finds
    // newer.
    EXPECT_EQ (numeric.latestVersion, "1.2");
    EXPECT_TRUE (numeric.updateAvailable);
}

TEST_F (UpdateCheckerTest, readReplyBody_bytesTheParserCannotTakeAreAnInvalidResponse)
{
    // Bodies as the server's bytes, read as the check reads them. Bytes that are not whole UTF-8
    // once made the parser skip a bracket the safety check had counted, and run into a number
    // too long for it.
    struct Case
    {
        const char* name;
        // A std::string rather than a char pointer, because one case contains a zero byte and
        // needs its length kept.
        std::string bytes;
        const char* error;
        const char* version;
    };
    // In UTF-8 the byte cd announces a two-byte character, so a lenient reader swallows the
    // bracket after it. The byte e9 would swallow two, but in the Latin-1 case the version is
    // still read, so broken UTF-8 alone is no reason to refuse. The document {"version":"1.2.0"}
    // has 19 bytes: with a zero byte and two more it makes 22, and padding it with the maximum
    // minus 19 blanks hits the limit exactly, while minus 18 exceeds it by one.
    const Case cases[] {
        { "a lead byte hiding the closing brace", "{\"version\":\"1.2.0\"\xcd}}", UpdateChecker::invalidResponse, "" },
        { "a lead byte hiding a number too long", "[\xcd}" + std::string (25, '9') + "]", UpdateChecker::invalidResponse, "" },
        { "a number too long", "{\"version\":\"1.2.0\",\"size\":" + std::string (25, '7') + "}", UpdateChecker::invalidResponse, "" },
        { "nesting too deep", "{\"version\":\"1.2.0\",\"x\":" + std::string (20000, '[') + std::string (20000, ']') + "}",
          UpdateChecker::invalidResponse, "" },
        { "Latin-1 notes", "{\"version\":\"1.2.0\",\"notes\":\"caf\xe9\"}", "", "1.2.0" },
        { "text after a zero byte", std::string ("{\"version\":\"1.2.0\"}\0{[", 22), "", "1.2.0" },
        { "as long as may be", "{\"version\":\"1.2.0\"}" + std::string ((size_t) UpdateChecker::maximumBodyBytes - 19, ' '), "", "1.2.0" },
        { "one byte too long", "{\"version\":\"1.2.0\"}" + std::string ((size_t) UpdateChecker::maximumBodyBytes - 18, ' '),
          UpdateChecker::invalidResponse, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = UpdateChecker::readReplyBody (juce::MemoryBlock (c.bytes.data(), c.bytes.size()));
        EXPECT_EQ (result.error, c.error);
        EXPECT_EQ (result.latestVersion, c.version);
        // In this table a version is given exactly where the check succeeds, and 1.2.0 is newer
        // than the running one, so a non-empty version also means an update.
        EXPECT_EQ (result.updateAvailable, juce::String (c.version).isNotEmpty());
    }
}

TEST_F (UpdateCheckerTest, unreachableServerAndNoThread_endInCouldNotConnect)
{
    SettingsManager::getInstance().setUpdateServerUrl ("http://127.0.0.1:" + juce::String (LocalHttpServer::findRefusedPort()));
    {
        UpdateChecker checker;
        auto delivered = std::make_shared<Delivered>();
        const auto started = juce::Time::getMillisecondCounter();
        checker.checkAsync (recordInto (delivered));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return delivered->count > 0; }, 15000));
        // The subtraction is unsigned, so it stays right even if the millisecond counter wraps
        // around during the check.
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 11000u);
        EXPECT_EQ (delivered->result.error, UpdateChecker::couldNotConnect);
    }

    // The placeholder of a fresh settings file is never looked up.
    SettingsManager::getInstance().setUpdateServerUrl (SettingsManager::defaultUpdateServerUrl);
    {
        UpdateChecker checker;
        auto delivered = std::make_shared<Delivered>();
        checker.checkAsync (recordInto (delivered));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return delivered->count > 0; }, 5000));
        EXPECT_EQ (delivered->result.error, UpdateChecker::couldNotConnect);
    }

    // No thread to be had: the same result, delivered on the message thread, and nothing else fails.
    SettingsManager::getInstance().setUpdateServerUrl (server.getBaseUrl());
    // Stays on for the rest of the test; TearDown switches it off.
    UpdateChecker::setThreadStartsFailForTesting (true);
    UpdateChecker checker;
    auto delivered = std::make_shared<Delivered>();
    checker.checkAsync (recordInto (delivered));
    // The callback must not run inside checkAsync, even on a failure known at once, so a caller
    // can finish its own set-up after the call.
    EXPECT_EQ (delivered->count, 0) << "the result must come through the message queue";
    ASSERT_TRUE (runMessageLoopUntil ([&] { return delivered->count > 0; }, 5000));
    EXPECT_EQ (delivered->result.error, UpdateChecker::couldNotConnect);
    // Covers the whole test: the first two checks were given other addresses, and the third never
    // got a thread to ask with.
    EXPECT_EQ (server.getNumRequests(), 0);
}

TEST_F (UpdateCheckerTest, cancel_suppressesAResultAlreadyPostedButNotLaterChecks)
{
    server.setReplyForPath ("/downloads/version.json", { 200, R"({"version":"2.0.0"})" });

    auto first = std::make_shared<Delivered>();
    auto second = std::make_shared<Delivered>();
    {
        UpdateChecker checker;
        checker.checkAsync (recordInto (first));

        // Let the thread finish and post its result, without running the message loop.
        ASSERT_TRUE (server.waitForRequests (1));
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;
        // Polls the log and sleeps instead of running the message loop, which would deliver the
        // result before cancel() could be tried on it.
        while (! readLog().contains ("Update check: remote=2.0.0") && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (10);
        ASSERT_TRUE (readLog().contains ("Update check: remote=2.0.0"));
        juce::Thread::sleep (200);   // the thread posts right after it logs
        checker.cancel();

        // The same checker is used again: cancel() drops what was pending and does not disable the
        // object.
        checker.checkAsync (recordInto (second));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return second->count > 0; }, 15000));
        // Runs the loop a little longer after the second result, so that a wrongly kept first one
        // would still show up in its count.
        runMessageLoopFor (100);
    }
    EXPECT_EQ (first->count, 0);
    EXPECT_EQ (second->count, 1);
    EXPECT_TRUE (second->result.updateAvailable);

    // Two checks without cancel: two results. A checker destroyed first delivers nothing.
    auto a = std::make_shared<Delivered>(), b = std::make_shared<Delivered>(), orphan = std::make_shared<Delivered>();
    UpdateChecker checker;
    checker.checkAsync (recordInto (a));
    checker.checkAsync (recordInto (b));
    // The temporary checker dies at the end of this statement, while its check is still under way.
    std::make_unique<UpdateChecker>()->checkAsync (recordInto (orphan));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return a->count == 1 && b->count == 1; }, 15000));
    // Five requests in all: first, second, a, b and orphan. The orphan's check therefore did reach
    // the server, and only its delivery was dropped.
    ASSERT_TRUE (server.waitForRequests (5));
    runMessageLoopFor (300);
    EXPECT_EQ (orphan->count, 0);
}

// JUCE's shutdown in the module waits for running checks only so long. Checks whose server answers
// after that wait must find what their threads share still there: under the address sanitizer a
// use of freed memory ends the child process with a report instead of the expected code.
TEST_F (UpdateCheckerTest, shutdown_checksThatOutliveTheStopWaitTouchNothingFreed)
{
    // This style starts the test program anew for the child instead of only forking it, which
    // matters because threads are already running here and a fork would copy just one of them.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // The block runs in a child process, and its exit code tells how it went: 2 if the requests
    // never arrived, 3 if the checks did not end in time, 0 if all went well. Waiting for every
    // request first makes sure each check is under way when deleteAll() runs with a stop wait of
    // zero. std::_Exit skips destructors and exit handlers, so nothing is torn down a second time
    // after deleteAll().
    EXPECT_EXIT (
        {
            constexpr int checks = 3;
            server.setReplyForPath ("/downloads/version.json", { 200, R"({"version":"2.0.0"})", "application/json", 1500 });
            UpdateChecker::setStopWaitForTesting (0);
            UpdateChecker checker;
            for (int i = 0; i < checks; ++i)
                checker.checkAsync ([] (UpdateChecker::Result) {});
            if (! server.waitForRequests (checks))
                std::_Exit (2);

            juce::DeletedAtShutdown::deleteAll();

            // Each thread logs its end just before it leaves.
            const auto endedChecks = [this] {
                // Counts the log lines of successful and failed checks alike, since both contain
                // "Update check"; a check that shutdown cuts short may end in either.
                int n = 0;
                for (const auto& line : juce::StringArray::fromLines (readLog()))
                    n += line.contains ("Update check") ? 1 : 0;
                return n;
            };
            const auto deadline = juce::Time::getMillisecondCounter() + 10000;
            while (endedChecks() < checks)
            {
                if (juce::Time::getMillisecondCounter() > deadline)
                    std::_Exit (3);
                // Sleeps without running the message loop; the log alone shows how far the threads
                // have come.
                juce::Thread::sleep (10);
            }
            juce::Thread::sleep (300);
            std::_Exit (0);
        },
        ::testing::ExitedWithCode (0), "");
}
