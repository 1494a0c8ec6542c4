/*
 * Checks what stays alive while a request is in flight. A result still arrives, once and on the
 * message thread, when the provider that asked for it is gone, but it is dropped when the runner
 * itself is destroyed. Delivery goes through the message loop, so the tests run that loop until a
 * callback has come and then a little longer, to catch one that should not come.
 */
#include "llm/LLMRequestRunner.h"
#include "tests/llm/ProviderTestSupport.h"

#include <chrono>

namespace
{
    const juce::String openAISuccess (R"({"choices":[{"message":{"content":"[[60,0,480,100]]"}}]})");
    const juce::String geminiSuccess (R"({"candidates":[{"content":{"parts":[{"text":"[[60,0,480,100]]"}]}}]})");
}

class LLMRequestLifetimeTest : public ProviderTest
{
};

// Each row runs its request at the same time as the others, on its own server.
TEST_F (LLMRequestLifetimeTest, generate_deliversExactlyOneCallbackOnTheMessageThread)
{
    enum class Server
    {
        answers,
        refuses
    };
    struct Case
    {
        const char* what;
        const char* type;
        Server server;
        juce::String reply;
        bool destroyRightAfterGenerate;
        bool succeeds;
    };

    // The service-error and unreadable rows are also answered with status 200, so the failure has
    // to be recognised from the body.
    const Case cases[] = {
        { "OpenAI success", "openai-compatible", Server::answers, openAISuccess, false, true },
        { "OpenAI success, provider destroyed", "openai-compatible", Server::answers, openAISuccess, true, true },
        { "OpenAI service error, destroyed", "openai-compatible", Server::answers, R"({"error":"x"})", true, false },
        { "OpenAI unreadable reply, destroyed", "openai-compatible", Server::answers, "<html></html>", true, false },
        { "OpenAI refused connection, destroyed", "openai-compatible", Server::refuses, {}, true, false },
        { "Gemini success", "gemini", Server::answers, geminiSuccess, false, true },
        { "Gemini success, provider destroyed", "gemini", Server::answers, geminiSuccess, true, true },
        { "Gemini service error, destroyed", "gemini", Server::answers, R"({"error":{"code":500}})", true, false },
        { "Gemini refused connection, destroyed", "gemini", Server::refuses, {}, true, false },
    };

    // Declared first so that the servers are destroyed last, after the kept providers. Holding
    // them by pointer keeps a server in place while the vector grows.
    std::vector<std::unique_ptr<LocalHttpServer>> servers;
    std::vector<std::unique_ptr<LLMProvider>> keptProviders;
    std::vector<std::shared_ptr<CallbackRecord>> records;

    for (const auto& c : cases)
    {
        servers.push_back (std::make_unique<LocalHttpServer>());
        auto& rowServer = *servers.back();
        // The 50 ms delay keeps the request open past the end of this loop pass, where some rows
        // destroy their provider.
        rowServer.setDefaultReply ({ 200, c.reply, "application/json", 50 });

        const auto base = c.server == Server::answers ? rowServer.getBaseUrl()
                                                      : "http://127.0.0.1:" + juce::String (LocalHttpServer::findRefusedPort());
        // The next pass overwrites this shared setting while earlier requests are still open, so a
        // Gemini request has to take its address no later than its own generate call.
        SettingsManager::getInstance().setGeminiBaseUrl (base);
        auto provider = createLLMProvider (c.type, base + "/v1/chat/completions", "model", "sk-test-ABCD");

        RecordingCallbacks callbacks;
        provider->generate ("u", "s", 0.5f, callbacks.onSuccess(), callbacks.onError());
        records.push_back (callbacks.record);
        // A provider that is not moved out here is destroyed when the pass ends. Its record
        // survives because records shares it.
        if (! c.destroyRightAfterGenerate)
            keptProviders.push_back (std::move (provider));
    }

    runMessageLoopUntil ([&] {
        for (auto& r : records)
            if (r->total() == 0)
                return false;
        return true;
    },
                         20000);
    runMessageLoopFor (300);

    for (size_t i = 0; i < records.size(); ++i)
    {
        SCOPED_TRACE (cases[i].what);
        EXPECT_EQ (records[i]->total(), 1);
        EXPECT_EQ (records[i]->successes, cases[i].succeeds ? 1 : 0) << records[i]->text;
        EXPECT_TRUE (records[i]->allOnMessageThread);
    }
}

// The AI run keeps the provider alive through its callbacks and drops it in whichever runs.
TEST_F (LLMRequestLifetimeTest, generate_providerMayBeDestroyedByItsOwnCallback)
{
    server.setDefaultReply ({ 200, openAISuccess });
    auto shared = std::shared_ptr<LLMProvider> (createLLMProvider ("openai-compatible", openAIEndpoint(), "m", "sk-test-ABCD"));
    std::weak_ptr<LLMProvider> watch = shared;
    // All copies of the callback share this one holder, so whichever runs first releases the
    // provider. A lambda holding the provider directly would keep it alive for as long as a copy
    // of the lambda existed.
    auto holder = std::make_shared<std::shared_ptr<LLMProvider>> (shared);
    int calls = 0;

    auto release = [holder, &calls] (const juce::String&) { ++calls; holder->reset(); };
    shared->generate ("u", "s", 0.5f, release, release);
    // The holder is now the test's last owner, so the reset in the callback can destroy the
    // provider from inside its own callback.
    shared.reset();

    runMessageLoopUntil ([&] { return calls > 0; });
    runMessageLoopFor (100);
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (watch.expired());
}

//==============================================================================
TEST_F (LLMRequestLifetimeTest, destructor_cancelsOpenRequestsJoinsThreadsAndDropsTheirResults)
{
    // Each copy of the callback adds an owner to the token, which makes leftover copies countable.
    auto token = std::make_shared<int> (0);
    int calls = 0;
    auto callback = [token, &calls] (const juce::String&) { ++calls; };
    // A missing body means no connection and becomes a failure. Both outcomes get the same
    // callback below, so calls counts deliveries of either kind.
    auto reader = [] (const std::optional<juce::String>& body) {
        return LLMRequestRunner::Outcome { body.has_value(), body.value_or ("no connection") };
    };

    auto runner = std::make_unique<LLMRequestRunner>();

    // One request that has finished before the runner goes away...
    server.addReply ({ 200, "{}" });
    runner->start ({ server.getBaseUrl() + "/quick", "{}", "Content-Type: application/json" }, reader, callback, callback);
    runMessageLoopUntil ([&] { return calls == 1; });
    ASSERT_EQ (calls, 1);

    // ...and one whose reply is still far away.
    server.addReply ({ 200, "{}", "application/json", 20000 });
    runner->start ({ server.getBaseUrl() + "/slow", "{}", "Content-Type: application/json" }, reader, callback, callback);
    // The count includes the quick request. Waiting for the second makes the destructor meet an
    // open connection, not a request that has yet to reach the server.
    ASSERT_TRUE (server.waitForRequests (2));
    EXPECT_EQ (runner->getNumRunningRequests(), 1);

    const auto started = std::chrono::steady_clock::now();
    runner.reset();
    const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - started).count();

    // The limit leaves room for a slow machine but is far below the reply's delay of 20000 ms.
    EXPECT_LT (elapsedMs, 5000) << "the open connection was cancelled, not waited for";
    EXPECT_EQ (token.use_count(), 2) << "only the test's own callback still holds the token";
    runMessageLoopFor (300);
    EXPECT_EQ (calls, 1) << "the cancelled request's result was dropped";
}
