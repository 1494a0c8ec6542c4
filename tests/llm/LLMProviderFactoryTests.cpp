/*
 * Pins down which provider a type string creates, which addresses count as the built-in service,
 * and when an API key may be sent. The ServiceAddress tests feed tables of URLs straight to the
 * address checks. The fixture tests go through createLLMProvider and generate, so a wrong decision
 * shows up as an error text, a request count or a header on the local server. Failures decided
 * before sending must reach the error callback before generate returns, which is why those tests
 * read the result without running the message loop first.
 */
#include "llm/LLMRequestRunner.h"
#include "llm/OpenAIProvider.h"
#include "llm/ServiceAddress.h"
#include "tests/llm/ProviderTestSupport.h"

class LLMProviderFactoryTest : public ProviderTest
{
};

TEST_F (LLMProviderFactoryTest, createLLMProvider_knowsExactlyTwoTypes)
{
    // The creation lines are logged at DEBUG, so the level has to be in the configuration before
    // start.
    writeConfig (R"({"logging":{"level":"DEBUG"}})");
    start();

    struct Case
    {
        const char* type;
        const char* name;
        const char* logLine;
    };
    // Types match exactly, case included: "Gemini" is as unknown as an empty string. A null name
    // marks a row that must create nothing.
    const Case cases[] = {
        { "openai-compatible", "OpenAI", "OpenAI provider created with custom config" },
        { "gemini", "Gemini", "Gemini provider created with custom config" },
        { "OpenAI-compatible", nullptr, nullptr },
        { "Gemini", nullptr, nullptr },
        { "openai", nullptr, nullptr },
        { "", nullptr, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        // The log grows from row to row, so the line counts before and after the call isolate what
        // this row wrote.
        const auto linesBefore = juce::StringArray::fromLines (readLog()).size();
        auto provider = createLLMProvider (c.type, openAIEndpoint(), "model", "key");
        const auto newLines = juce::StringArray::fromLines (readLog()).size() - linesBefore;

        if (c.name == nullptr)
        {
            EXPECT_EQ (provider, nullptr);
            EXPECT_EQ (newLines, 0) << "an unknown type logs nothing";
            continue;
        }
        ASSERT_NE (provider, nullptr);
        EXPECT_EQ (provider->getName(), c.name);
        EXPECT_TRUE (readLog().contains (juce::String ("[DEBUG] ") + c.logLine));
    }
}

//==============================================================================
TEST (ServiceAddress, isBuiltInServiceAddress_comparesSchemeHostAndPortNotText)
{
    const juce::String builtIn ("https://ai.melvanta.invalid/v1/chat/completions");

    struct Case
    {
        const char* endpoint;
        bool builtIn;
    };
    // Another path, a query, upper case or the default https port 443 written out still match.
    // Rows that carry the built-in host as a prefix, a suffix, a path, a query value or the user
    // part before the @ lead to a different host and must not match. A different scheme or port,
    // or no scheme, fails too.
    const Case cases[] = {
        { "https://ai.melvanta.invalid/v1/chat/completions", true },
        { "HTTPS://AI.Melvanta.INVALID/another/path?x=1", true },
        { "https://ai.melvanta.invalid:443/v1/chat/completions", true },
        { "https://ai.melvanta.invalid.evil.test/v1/chat/completions", false },
        { "https://xai.melvanta.invalid/v1/chat/completions", false },
        { "https://evil.test/ai.melvanta.invalid/v1/chat/completions", false },
        { "https://evil.test/v1/chat/completions?host=ai.melvanta.invalid", false },
        { "https://ai.melvanta.invalid@evil.test/v1/chat/completions", false },
        { "http://ai.melvanta.invalid/v1/chat/completions", false },
        { "https://ai.melvanta.invalid:8443/v1/chat/completions", false },
        { "ai.melvanta.invalid/v1/chat/completions", false },
        { "", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isBuiltInServiceAddress (c.endpoint, builtIn), c.builtIn) << c.endpoint;
}

TEST_F (LLMProviderFactoryTest, createLLMProvider_recognisesTheBuiltInServiceByIdOrAddressOnly)
{
    // Not the built-in service: without a key these fail before sending anything.
    const juce::String lookalikes[] = {
        server.getBaseUrl() + "/ai.melvanta.invalid/v1/chat/completions",
        server.getBaseUrl() + "/v1/chat/completions?via=https://ai.melvanta.invalid",
    };
    for (const auto& endpoint : lookalikes)
    {
        SCOPED_TRACE (endpoint.toStdString());
        // The key is empty, so generate has to stop with the missing-key error. A provider that
        // took this address for the built-in service would send a request instead.
        auto provider = createLLMProvider ("openai-compatible", endpoint, "melvanta-default", "");
        RecordingCallbacks callbacks;
        provider->generate ("u", "s", 0.3f, callbacks.onSuccess(), callbacks.onError());
        EXPECT_EQ (callbacks.record->text, "API key not set. Please set your API key in the configuration.");
    }

    // The built-in service: by its address, and by its entry id whatever the entry's endpoint.
    serveBuiltInServiceLocally();
    // From here on the local server's own address is the built-in one. The look-alikes use that
    // same host and port, so they had to be tried before the switch.
    server.setDefaultReply ({ 200, R"({"choices":[{"message":{"content":"ok"}}]})" });
    auto byAddress = createLLMProvider ("openai-compatible", server.getBaseUrl() + "/v1/chat/completions", "melvanta-default", "");
    ASSERT_TRUE (dynamic_cast<OpenAIProvider*> (byAddress.get())->isBuiltInService());

    LLMProviderEntry entry;
    entry.id = SettingsManager::builtInProviderId;
    entry.type = "openai-compatible";
    // The .invalid domain is reserved and does not resolve, so a success for this entry shows that
    // the id, not this endpoint, decides where the request goes.
    entry.endpoint = "https://somewhere.invalid/v1/chat/completions";
    entry.model = "melvanta-default";
    auto byId = createLLMProvider (entry);
    ASSERT_TRUE (dynamic_cast<OpenAIProvider*> (byId.get())->isBuiltInService());

    EXPECT_EQ (generateAndWait (*byAddress)->successes + generateAndWait (*byId)->successes, 2);
    EXPECT_EQ (server.getNumRequests(), 2);
    // The built-in service is used without a key, so the header must be absent, not merely empty.
    for (auto& request : server.getRequests())
        EXPECT_EQ (request.countHeaders ("Authorization"), 0);
    EXPECT_EQ (server.getNumRequests(), 2) << "nothing was sent for the look-alikes";
}

//==============================================================================
TEST (ServiceAddress, mayCarryKey_onlyOverHttpsOrToLocalAndPrivateHosts)
{
    struct Case
    {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        { "https://api.openai.com/v1/chat/completions", true },
        { "https://203.0.113.10/v1/chat/completions", true },
        { "http://127.0.0.1:11434/v1/chat/completions", true },
        { "http://127.8.9.10/v1", true },
        { "http://localhost:8080/v1", true },
        { "http://LOCALHOST/v1", true },
        { "http://10.0.0.5/v1", true },
        { "http://172.16.0.1/v1", true },
        { "http://172.31.255.254/v1", true },
        { "http://192.168.1.20:1234/v1", true },
        { "http://169.254.10.10/v1", true },
        { "http://[::1]:8080/v1", true },
        { "http://[fd12:3456::1]/v1", true },
        { "http://[fe80::1]/v1", true },
        { "http://[::ffff:192.168.0.1]/v1", true },
        { "http://api.openai.com/v1/chat/completions", false },
        { "http://8.8.8.8/v1", false },
        { "http://172.32.0.1/v1", false },
        { "http://172.15.0.1/v1", false },
        { "http://192.169.0.1/v1", false },
        { "http://[2001:db8::1]/v1", false },
        { "http://[::ffff:8.8.8.8]/v1", false },
        { "http://127.0.0.1.nip.io/v1", false },
        { "http://localhost.evil.test/v1", false },
        { "http://127.0.0.1@evil.test/v1", false },
        { "http://evil.test#@127.0.0.1/v1", false },
        { "http://evil.test\\@127.0.0.1/v1", false },
        { "http://010.0.0.1/v1", false },
        { "http://0x7f.0.0.1/v1", false },
        { "http://127.1/v1", false },
        { "http://127.0.0.1:99999/v1", false },
        { "ftp://127.0.0.1/v1", false },
        { "api.openai.com/v1/chat/completions", false },
        { "", false },
    };

    // An empty or unusable URL still parses to an object, and that object answers false.
    for (const auto& c : cases)
        EXPECT_EQ (ServiceAddress::parse (c.url).mayCarryKey(), c.allowed) << c.url;
}

TEST_F (LLMProviderFactoryTest, generate_refusesToSendAKeyInTheClearToAPublicHost)
{
    // The message names the host alone, without port 9 or the path.
    const juce::String expected ("Refusing to send the API key unencrypted to 203.0.113.10. Use an https:// address "
                                 "(plain http:// is allowed only for this computer and private networks).");

    // Gemini takes its address from the settings, as its endpoint argument below is empty. Both
    // providers thus face the same public http host and must give the same message.
    SettingsManager::getInstance().setGeminiBaseUrl ("http://203.0.113.10:9");
    std::unique_ptr<LLMProvider> providers[] = {
        createLLMProvider ("openai-compatible", "http://203.0.113.10:9/v1/chat/completions", "gpt-test", "sk-test-ABCD"),
        createLLMProvider ("gemini", {}, "gemini-2.5-flash-lite", "AIzaTestKey_0-WXYZ"),
    };

    for (auto& provider : providers)
    {
        SCOPED_TRACE (provider->getName());
        RecordingCallbacks callbacks;
        provider->generate ("u", "s", 0.3f, callbacks.onSuccess(), callbacks.onError());
        EXPECT_EQ (callbacks.record->errors, 1) << "refused before generate returned";
        EXPECT_EQ (callbacks.record->text, expected);
        EXPECT_EQ (LLMRequestRunner::getInstance()->getNumRunningRequests(), 0) << "no request was started";
    }
}

//==============================================================================
// A caller may delete the provider inside a callback that runs before generate returns.
TEST_F (LLMProviderFactoryTest, generate_touchesNothingOfTheProviderAfterAnImmediateError)
{
    SettingsManager::getInstance().setGeminiBaseUrl ("http://203.0.113.10:9");

    struct Case
    {
        const char* what;
        const char* type;
        const char* endpoint;
        const char* key;
    };
    const Case cases[] = {
        { "OpenAI-compatible without a key", "openai-compatible", "https://api.example.test/v1/chat/completions", "" },
        { "Gemini without a key", "gemini", "", "" },
        { "key refused over plain http", "openai-compatible", "http://203.0.113.10:9/v1/chat/completions", "sk-test-ABCD" },
        { "Gemini key refused", "gemini", "", "AIzaTestKey_0-WXYZ" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto provider = createLLMProvider (c.type, c.endpoint, "model", c.key);
        int calls = 0;
        // The callback destroys the provider while its generate is still on the stack, so generate
        // must not read a member once it has reported the error.
        provider->generate (
            "u", "s", 0.3f, [] (const juce::String&) { FAIL(); },
            [&provider, &calls] (const juce::String&) { ++calls; provider.reset(); });
        EXPECT_EQ (calls, 1);
        EXPECT_EQ (provider, nullptr);
    }
    // Lets work still queued on the message thread run after the providers are gone, so that a
    // late use of one has a chance to show.
    runMessageLoopFor (100);
}
