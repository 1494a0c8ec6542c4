/*
 * Runs the provider against a local HTTP server and pins both directions of the exchange: the
 * exact request it sends, and the text it hands back for a reply. A test queues a reply, builds a
 * provider through makeProvider, calls generateAndWait and then reads the server's stored requests
 * and the record of callbacks. The built-in service address lives in the SettingsManager
 * singleton, so it has to be set before the provider is created and stays set until something
 * changes it. Tests for failures that occur before any request call generate directly and look at
 * the record straight afterwards.
 */
#include "llm/OpenAIProvider.h"
#include "tests/llm/ProviderTestSupport.h"

#include <cmath>

namespace
{
    // Gives the names in stored order, which for parsed JSON is the order in the text. Comparing
    // the result with a StringArray therefore checks order as well as presence, and an extra
    // property fails too.
    juce::StringArray propertyNames (const juce::var& object)
    {
        juce::StringArray names;
        // A var that holds no object gives nullptr here, so the result is an empty list and the
        // comparison fails without a crash.
        if (auto* o = object.getDynamicObject())
            for (auto& property : o->getProperties())
                names.add (property.name.toString());
        return names;
    }

    // Wraps content in a successful chat completion body. The JSON writer does the escaping, so
    // content may hold quotes, backslashes or line breaks.
    juce::String choicesReply (const juce::String& content)
    {
        // DynamicObject is reference counted: each raw pointer gets its owner when it is wrapped
        // in a juce::var further down, so none of them is deleted by hand.
        auto* message = new juce::DynamicObject();
        message->setProperty ("role", "assistant");
        message->setProperty ("content", content);
        auto* choice = new juce::DynamicObject();
        choice->setProperty ("index", 0);
        choice->setProperty ("message", juce::var (message));
        auto* reply = new juce::DynamicObject();
        reply->setProperty ("id", "chatcmpl-1");
        reply->setProperty ("choices", juce::Array<juce::var> { juce::var (choice) });
        // The true asks for single-line output, unlike the multi-line layout expected of the
        // provider's own requests.
        return juce::JSON::toString (juce::var (reply), true);
    }

    // These texts are compared in full, so a change of wording in the provider has to be repeated
    // here.
    const juce::String keyText ("Invalid API key. Please check your API key.");
    const juce::String quotaText ("Quota exceeded. Please check your account billing.");
    const juce::String rateText ("Rate limit exceeded. Please wait and try again.");
    const juce::String parseFailureText ("Failed to parse OpenAI response. The API may have returned an unexpected format.");
    // Followed by the start of the reply body; the HTML case below shows that at most 200
    // characters of it are quoted.
    const juce::String invalidPrefix ("Invalid response from OpenAI API. Response: ");
}

class OpenAIProviderTest : public ProviderTest
{
protected:
    // The ways a provider can relate to the built-in service. The two built-in variants differ in
    // what identifies them: the endpoint matching the configured address, or the entry's id while
    // its stored endpoint is still the placeholder.
    enum class Service
    {
        custom,
        builtInByAddress,
        builtInById
    };

    // Puts the settings into the state the service needs and only then creates the provider. Each
    // branch sets the address itself because the singleton keeps the value of the previous call,
    // and the reply table below switches between custom and built-in from row to row.
    std::unique_ptr<LLMProvider> makeProvider (Service service, const juce::String& key)
    {
        switch (service)
        {
            case Service::custom:
                // The built-in service lives elsewhere: this server is an ordinary endpoint.
                SettingsManager::getInstance().setBuiltInServiceEndpoint (SettingsManager::defaultBuiltInServiceEndpoint);
                return createLLMProvider ("openai-compatible", openAIEndpoint(), "gpt-test", key);

            case Service::builtInByAddress:
                serveBuiltInServiceLocally();
                return createLLMProvider ("openai-compatible", openAIEndpoint(), "melvanta-default", key);

            case Service::builtInById:
            {
                // Needed although the entry below carries the placeholder: the request has to
                // reach the local server through the configured address, not through the entry's
                // endpoint.
                serveBuiltInServiceLocally();
                LLMProviderEntry entry;
                entry.id = SettingsManager::builtInProviderId;
                entry.type = "openai-compatible";
                entry.endpoint = SettingsManager::defaultBuiltInServiceEndpoint;   // the stored placeholder
                entry.model = "melvanta-default";
                entry.apiKey = key;
                return createLLMProvider (entry);
            }
        }
        // Reached only with a value outside the enumerators; it gives the function a result on
        // that path as well.
        return nullptr;
    }
};

//==============================================================================
TEST_F (OpenAIProviderTest, generate_postsTheChatCompletionsRequestInItsDocumentedShape)
{
    struct Case
    {
        // Goes into SCOPED_TRACE, so a failure inside the loop names its row.
        const char* what;
        Service service;
        const char* key;
        const char* authorization;   // nullptr: no Authorization header at all
        // The input on the 0 to 100 scale, next to the temperature expected in the body. For
        // example 50 gives 50 / 100 * 0.9 + 0.3 = 0.75.
        float boldness;
        float temperature;
    };

    // The custom rows vary the boldness, the built-in rows vary the key. Without a key the
    // built-in service is still asked, just with no Authorization header.
    const Case cases[] = {
        { "entry with a key, boldness 0", Service::custom, "sk-test-ABCD", "Bearer sk-test-ABCD", 0.0f, 0.3f },
        { "entry with a key, boldness 50", Service::custom, "sk-test-ABCD", "Bearer sk-test-ABCD", 50.0f, 0.75f },
        { "entry with a key, boldness 100", Service::custom, "sk-test-ABCD", "Bearer sk-test-ABCD", 100.0f, 1.2f },
        { "built-in service by address, no key", Service::builtInByAddress, "", nullptr, 50.0f, 0.75f },
        { "built-in service by address, with a key", Service::builtInByAddress, "mv-key-1234", "Bearer mv-key-1234", 50.0f, 0.75f },
        { "built-in service by entry id, no key", Service::builtInById, "", nullptr, 0.0f, 0.3f },
    };

    const auto prompts = RunPrompts::forShortMelody();
    // Makes sure the later comparison of the user prompt covers a real note list.
    ASSERT_TRUE (prompts.user.contains ("[")) << "the user prompt carries the note list";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The server keeps its requests across the loop, so each row checks for one more than
        // before instead of a fixed number.
        const auto before = server.getNumRequests();
        server.addReply ({ 200, choicesReply ("[[60,0,480,100]]") });

        auto provider = makeProvider (c.service, c.key);
        ASSERT_NE (provider, nullptr);
        const auto temperature = creativityToTemperature (c.boldness);
        const auto record = generateAndWait (*provider, prompts.user, prompts.system, temperature);
        EXPECT_EQ (record->successes, 1) << record->text;

        // Has to be an ASSERT: back() in the next step needs at least one stored request, and
        // without a new one it would return the previous row's.
        ASSERT_EQ (server.getNumRequests(), before + 1);
        const auto request = server.getRequests().back();
        EXPECT_EQ (request.method, "POST");
        EXPECT_EQ (request.path, "/v1/chat/completions");
        EXPECT_EQ (request.query, "");
        // The search needs a key to look for, so rows without one are left out.
        if (juce::String (c.key).isNotEmpty())
        {
            EXPECT_FALSE (request.target.contains (c.key)) << "a key never travels in the address";
        }

        // Counted separately because reading the header's value alone would not show that it was
        // sent twice.
        EXPECT_EQ (request.countHeaders ("Content-Type"), 1);
        EXPECT_EQ (request.header ("Content-Type"), "application/json");
        // Checks for absence by count, so a header sent with an empty value would fail too.
        if (c.authorization == nullptr)
        {
            EXPECT_EQ (request.countHeaders ("Authorization"), 0);
        }
        else
        {
            EXPECT_EQ (request.header ("Authorization"), c.authorization);
        }

        const auto body = juce::JSON::parse (request.body);
        // Parsing and writing again reproduces the body only if its spacing and line breaks
        // already match the writer's, so this pins the raw bytes and not just the values.
        EXPECT_EQ (request.body, juce::JSON::toString (body)) << "the JSON writer's default multi-line layout";
        EXPECT_EQ (propertyNames (body), juce::StringArray ({ "model", "temperature", "max_tokens", "messages" }));
        EXPECT_EQ (body["model"].toString(), c.service == Service::custom ? "gpt-test" : "melvanta-default");
        // The tolerance covers the way from float through decimal text to double, where 0.3f is
        // not exactly 0.3.
        EXPECT_NEAR ((double) body["temperature"], (double) c.temperature, 1e-6);
        // The value check below would also accept 8000.0, so the integer type is tested on its
        // own.
        EXPECT_TRUE (body["max_tokens"].isInt());
        EXPECT_EQ ((int) body["max_tokens"], 8000);

        // getArray gives nullptr for anything but an array; the two ASSERTs protect the
        // dereferences and indexing that follow.
        const auto* messages = body["messages"].getArray();
        ASSERT_NE (messages, nullptr);
        ASSERT_EQ (messages->size(), 2);
        EXPECT_EQ (propertyNames ((*messages)[0]), juce::StringArray ({ "role", "content" }));
        EXPECT_EQ ((*messages)[0]["role"].toString(), "system");
        EXPECT_EQ ((*messages)[0]["content"].toString(), prompts.system);
        EXPECT_EQ (propertyNames ((*messages)[1]), juce::StringArray ({ "role", "content" }));
        EXPECT_EQ ((*messages)[1]["role"].toString(), "user");
        EXPECT_EQ ((*messages)[1]["content"].toString(), prompts.user);
    }
}

// Zero lies below the 0.3 that creativityToTemperature gives at its lowest, so this shows that
// generate passes on the temperature it receives without raising it. Zero survives the conversion
// to text exactly, hence the plain equality.
TEST_F (OpenAIProviderTest, generate_connectionTestSendsTemperatureZero)
{
    auto provider = makeProvider (Service::custom, "sk-test-ABCD");
    generateAndWait (*provider, "Reply with just the word 'OK'", "You are a test assistant", 0.0f);
    ASSERT_EQ (server.getNumRequests(), 1);
    const auto body = juce::JSON::parse (server.getRequests()[0].body);
    EXPECT_EQ ((double) body["temperature"], 0.0);
}

//==============================================================================
TEST_F (OpenAIProviderTest, generate_turnsEveryReplyIntoTheDocumentedText)
{
    // The twelve paragraphs alone come to 324 characters, so the page is longer than the 200
    // quoted in the error text and the cut is really exercised.
    const auto html = juce::String ("<!DOCTYPE html><html><head><title>502 Bad Gateway</title></head><body>")
                      + juce::String::repeatedString ("<p>upstream unavailable</p>", 12) + "</body></html>";
    // Holds characters that JSON has to escape (line break, quotes, backslash, tab) and a
    // non-ASCII letter. It comes back unchanged only if the reply is unescaped exactly once and
    // not trimmed.
    const auto content = juce::String::fromUTF8 ("[[60,0,480,100],[64,480,480,90]]\n\u00e9 \"quoted\" \\ tab\tend");

    struct Case
    {
        const char* what;
        // Picks the built-in service without a key, or the custom endpoint with one.
        bool builtIn;
        int status;
        juce::String body;
        bool succeeds;
        // The full text expected from whichever callback fires: the content on success, the
        // message on failure.
        juce::String text;
    };

    // Rules 2 and 3 ignore letter case, rule 4 does not. For the built-in service rule 4 still
    // comes before rule 5, while 2 and 3 are skipped: a message naming both quota and API key only
    // gets the prefix. The mere presence of "error" decides, so a null error wins over valid
    // choices beside it.
    const Case cases[] = {
        // Success: the content verbatim; the status is not looked at; text after the object is ignored.
        { "content verbatim", false, 200, choicesReply (content), true, content },
        { "status 500 with a valid body", false, 500, choicesReply ("[[1,2,3,4]]"), true, "[[1,2,3,4]]" },
        { "text after the JSON object", false, 200, choicesReply ("[[60,0,1,1]]") + "\n<!-- trailing --> }{", true, "[[60,0,1,1]]" },

        // Error mapping, rule by rule.
        { "rule 1: built-in structured error", true, 200, R"({"error":"E_BUSY","message":"Try again later"})", false, "mvcode:E_BUSY|Try again later" },
        { "rule 1 needs a non-empty message", true, 200, R"({"error":"E_BUSY","message":""})", false, "Melvanta AI error: E_BUSY" },
        { "rule 2: invalid_request_error type", false, 400, R"({"error":{"message":"The model `gpt-9` does not exist","type":"invalid_request_error"}})", false, keyText },
        { "rule 2: message mentions API key", false, 401, R"({"error":{"message":"Incorrect API key provided: sk-...ABCD"}})", false, keyText },
        { "rule 2: invalid key, any letter case", false, 401, R"({"error":"INVALID KEY supplied"})", false, keyText },
        { "rule 3: credit", false, 402, R"({"error":{"message":"No CREDIT left"}})", false, quotaText },
        { "rule 3: insufficient", false, 402, R"({"error":{"message":"Insufficient funds"}})", false, quotaText },
        { "rule 3: quota, without a type", false, 429, R"({"error":{"message":"You exceeded your current Quota"}})", false, quotaText },
        { "rule 3: balance", false, 402, R"({"error":{"message":"balance too low"}})", false, quotaText },
        { "rule 3: remaining", false, 402, R"({"error":{"message":"0 tokens remaining"}})", false, quotaText },
        { "rule 4: rate_limit", false, 429, R"({"error":{"message":"rate_limit reached for requests","type":"requests"}})", false, rateText },
        { "rule 4 is case-sensitive", false, 429, R"({"error":{"message":"Rate_Limit reached"}})", false, "Rate_Limit reached" },
        { "rule 4 applies to the built-in service", true, 429, R"({"error":{"message":"rate_limit hit"}})", false, rateText },
        { "rule 5: built-in service", true, 500, R"({"error":{"message":"Service busy"}})", false, "Melvanta AI error: Service busy" },
        { "rule 5: built-in skips rules 2 and 3", true, 400, R"({"error":{"message":"quota of API key used","type":"invalid_request_error"}})", false, "Melvanta AI error: quota of API key used" },
        { "rule 6: the message as sent", false, 500, R"({"error":{"message":"The server had an error"}})", false, "The server had an error" },
        { "rule 6: an error that is a number", false, 500, R"({"error":42})", false, "API Error" },
        { "rule 6: an error object without text", false, 500, R"({"error":{"code":"x"}})", false, "API Error" },
        { "an error that is null still counts", false, 500, R"({"error":null,"choices":[{"message":{"content":"x"}}]})", false, "API Error" },

        // Replies that are not a usable object.
        { "a JSON array", false, 200, "[1,2,3]", false, invalidPrefix + "[1,2,3]" },
        { "an HTML page", false, 502, html, false, invalidPrefix + html.substring (0, 200) },
        { "an empty body", false, 200, "", false, invalidPrefix },
        // Numbers and nesting that would overflow the JSON parser (found by fuzzing) are no JSON.
        { "a number too long to read", false, 200, R"({"choices":[{"index":22222222222222222222}]})", false,
          invalidPrefix + R"({"choices":[{"index":22222222222222222222}]})" },
        { "choices empty", false, 200, R"({"choices":[]})", false, parseFailureText },
        { "message without content", false, 200, R"({"choices":[{"message":{"role":"assistant"}}]})", false, parseFailureText },
        { "no choices at all", false, 200, R"({"id":"x"})", false, parseFailureText },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        server.addReply ({ c.status, c.body });
        // The built-in service may go without a key. A custom endpoint may not: it would fail
        // before sending and the queued reply would never be used.
        auto provider = makeProvider (c.builtIn ? Service::builtInByAddress : Service::custom, c.builtIn ? "" : "sk-test-ABCD");
        const auto record = generateAndWait (*provider);
        // Successes and errors together, so a reply that triggered both callbacks, or one of them
        // twice, would fail.
        EXPECT_EQ (record->total(), 1);
        EXPECT_EQ (record->successes, c.succeeds ? 1 : 0);
        EXPECT_EQ (record->text, c.text);
    }
}

//==============================================================================
TEST_F (OpenAIProviderTest, generate_reportsARefusedConnection)
{
    // Built directly, because makeProvider would point it at the running server and the connection
    // would succeed.
    auto provider = createLLMProvider ("openai-compatible",
                                       "http://127.0.0.1:" + juce::String (LocalHttpServer::findRefusedPort()) + "/v1/chat/completions",
                                       "gpt-test", "sk-test-ABCD");
    const auto record = generateAndWait (*provider);
    EXPECT_EQ (record->errors, 1);
    EXPECT_EQ (record->text, "Failed to connect to OpenAI API. Please check your internet connection.");
    // The failure has to arrive on the message thread, just as callers may expect of a reply.
    EXPECT_TRUE (record->allOnMessageThread);
}

// Covers both ways of being the built-in service, by entry id and by address. The error is
// expected straight after generate, with no message loop run in between.
TEST_F (OpenAIProviderTest, generate_builtInServiceAtThePlaceholderAddressSaysWhereToSetItAndSendsNothing)
{
    // A fresh settings file: the built-in entry and the service key both hold the reserved name.
    SettingsManager::getInstance().setBuiltInServiceEndpoint (SettingsManager::defaultBuiltInServiceEndpoint);
    LLMProviderEntry entry;
    entry.id = SettingsManager::builtInProviderId;
    entry.type = "openai-compatible";
    entry.endpoint = SettingsManager::defaultBuiltInServiceEndpoint;
    entry.model = "melvanta-default";

    std::unique_ptr<LLMProvider> providers[] = {
        createLLMProvider (entry),
        createLLMProvider ("openai-compatible", SettingsManager::defaultBuiltInServiceEndpoint, "melvanta-default", ""),
    };
    for (auto& provider : providers)
    {
        // A new record for each provider, so the count of one error belongs to this one alone.
        RecordingCallbacks callbacks;
        provider->generate ("Make a melody", "You are a producer", 0.5f, callbacks.onSuccess(), callbacks.onError());
        EXPECT_EQ (callbacks.record->errors, 1) << "delivered before generate returned";
        EXPECT_EQ (callbacks.record->text, OpenAIProvider::unsetServiceAddressText);
        // The comparison above follows any rewording of the constant. These two checks keep its
        // substance: the name of the setting to fill in, and the alternative of using another
        // provider.
        EXPECT_TRUE (callbacks.record->text.contains ("\"builtInEndpoint\""));
        EXPECT_TRUE (callbacks.record->text.contains ("provider of your own"));
    }
}

// Applies to a custom endpoint only; the built-in service sends its request without a key.
TEST_F (OpenAIProviderTest, generate_withoutAKeyFailsAtOnceAndSendsNothing)
{
    auto provider = makeProvider (Service::custom, "");
    RecordingCallbacks callbacks;
    provider->generate ("Make a melody", "You are a producer", 0.5f, callbacks.onSuccess(), callbacks.onError());

    EXPECT_EQ (callbacks.record->errors, 1) << "delivered before generate returned";
    EXPECT_EQ (callbacks.record->text, "API key not set. Please set your API key in the configuration.");

    // Gives a late second callback or a stray request time to show up before the totals are
    // checked.
    runMessageLoopFor (300);
    EXPECT_EQ (callbacks.record->total(), 1);
    EXPECT_EQ (server.getNumRequests(), 0);
}

// Starts with an empty key, with which generate would fail, so the request can only come from the
// replaced key. This shows the key is read when generating and not fixed at creation.
TEST_F (OpenAIProviderTest, setApiKey_replacesTheKeyOfTheNextRequest)
{
    auto provider = makeProvider (Service::custom, "");
    provider->setApiKey ("sk-new-WXYZ");
    generateAndWait (*provider);
    ASSERT_EQ (server.getNumRequests(), 1);
    EXPECT_EQ (server.getRequests()[0].header ("Authorization"), "Bearer sk-new-WXYZ");
    EXPECT_EQ (provider->getName(), "OpenAI");
}
