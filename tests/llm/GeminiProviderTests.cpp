/*
 * Runs the Gemini provider against a local HTTP server and checks both directions: the request it
 * posts, and the text it hands to the success or error callback. A test queues a canned reply,
 * builds a provider, lets generateAndWait run the call, then reads the returned record and, where
 * the request matters, what the server received. Two cases need no reply: a port that refuses
 * connections, and an empty key that must fail before anything is sent.
 */
#include "llm/GeminiProvider.h"
#include "tests/llm/ProviderTestSupport.h"

namespace
{
    // Names come out in the order the object holds them, so comparing the list with an expected
    // one checks for missing names, extra names and order at once. A value that is not an object
    // gives an empty list.
    juce::StringArray propertyNames (const juce::var& object)
    {
        juce::StringArray names;
        if (auto* o = object.getDynamicObject())
            for (auto& property : o->getProperties())
                names.add (property.name.toString());
        return names;
    }

    // Builds the smallest successful reply from the inside out. Each raw DynamicObject is handed
    // to a juce::var, which takes over its reference-counted lifetime. The JSON writer escapes the
    // text, so quotes and line breaks in it survive the trip.
    juce::String candidatesReply (const juce::String& text)
    {
        auto* part = new juce::DynamicObject();
        part->setProperty ("text", text);
        auto* content = new juce::DynamicObject();
        content->setProperty ("parts", juce::Array<juce::var> { juce::var (part) });
        content->setProperty ("role", "model");
        auto* candidate = new juce::DynamicObject();
        candidate->setProperty ("content", juce::var (content));
        candidate->setProperty ("finishReason", "STOP");
        auto* reply = new juce::DynamicObject();
        reply->setProperty ("candidates", juce::Array<juce::var> { juce::var (candidate) });
        return juce::JSON::toString (juce::var (reply), true);
    }

    // The quoted part is the whole error object, written out again in the JSON writer's multi-line
    // layout and cut to 200 characters, not the raw reply or just its message.
    juce::String quotaText (const juce::String& reply)
    {
        return juce::String ("Gemini API quota exceeded.\n\nTry:\n1. Wait a few minutes and try again\n2. Create a new API key at ")
               + GeminiProvider::keyConsoleUrl
               + "\n3. Check if other apps are using your quota\n\nOriginal error: "
               + juce::JSON::toString (juce::JSON::parse (reply)["error"]).substring (0, 200);
    }

    const juce::String keyText ("Invalid Gemini API key. Please check your Google AI Studio API key.");
    const juce::String rateText ("Gemini API rate limit exceeded. Please wait and try again.");
    const juce::String parseFailureText ("Failed to parse Gemini response. The API may have returned an unexpected format.");
    // The start of the reply body follows this, at most 200 characters of it.
    const juce::String invalidPrefix ("Invalid response from Gemini API. Response: ");
}

class GeminiProviderTest : public ProviderTest
{
protected:
    // The .invalid domain is reserved and never resolves, so a provider that did use the entry's
    // endpoint could not reach the test server and the tests would fail.
    std::unique_ptr<LLMProvider> makeProvider (const juce::String& key, const juce::String& model = "gemini-2.5-flash-lite")
    {
        // The entry's endpoint is ignored: requests go to the settings' base address.
        return createLLMProvider ("gemini", "https://elsewhere.invalid/v1/models", model, key);
    }
};

//==============================================================================
TEST_F (GeminiProviderTest, generate_postsTheContentRequestInItsDocumentedShape)
{
    struct Case
    {
        const char* what;
        const char* model;
        const char* key;
        float boldness;
        float temperature;
    };

    // The three points lie on one line, 0.3 + 0.009 * boldness: 50 gives 0.3 + 0.45 = 0.75. The
    // second model and key show that both are taken from the entry and not fixed in the provider.
    const Case cases[] = {
        { "boldness 0", "gemini-2.5-flash-lite", "AIzaTestKey_0-WXYZ", 0.0f, 0.3f },
        { "boldness 50", "gemini-2.5-flash-lite", "AIzaTestKey_0-WXYZ", 50.0f, 0.75f },
        { "boldness 100, another model", "gemini-2.0-pro", "AIzaOtherKey-QRST", 100.0f, 1.2f },
    };

    const auto prompts = RunPrompts::forShortMelody();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The server keeps the requests of earlier cases, so each case counts from here.
        const auto before = server.getNumRequests();
        server.addReply ({ 200, candidatesReply ("[[60,0,480,100]]") });

        auto provider = makeProvider (c.key, c.model);
        const auto record = generateAndWait (*provider, prompts.user, prompts.system, creativityToTemperature (c.boldness));
        EXPECT_EQ (record->successes, 1) << record->text;

        // Stops the test if nothing arrived, since back() would otherwise give an earlier case's
        // request or have none to give.
        ASSERT_EQ (server.getNumRequests(), before + 1);
        const auto request = server.getRequests().back();
        EXPECT_EQ (request.method, "POST");
        EXPECT_EQ (request.path, juce::String ("/v1beta/models/") + c.model + ":generateContent");
        EXPECT_EQ (request.query, juce::String ("key=") + c.key);

        // Counting as well as reading the value catches a header that was sent twice.
        EXPECT_EQ (request.countHeaders ("Content-Type"), 1);
        EXPECT_EQ (request.header ("Content-Type"), "application/json");
        // The key travels in the query string alone.
        EXPECT_EQ (request.countHeaders ("Authorization"), 0);

        const auto body = juce::JSON::parse (request.body);
        // Parsing the body and writing it again must give the same characters, which pins the
        // layout as well as the content.
        EXPECT_EQ (request.body, juce::JSON::toString (body)) << "the JSON writer's default multi-line layout";
        EXPECT_EQ (propertyNames (body), juce::StringArray ({ "contents", "generationConfig" }));

        const auto* contents = body["contents"].getArray();
        ASSERT_NE (contents, nullptr);
        ASSERT_EQ (contents->size(), 1);
        EXPECT_EQ (propertyNames ((*contents)[0]), juce::StringArray ({ "parts" })) << "no role";
        const auto* parts = (*contents)[0]["parts"].getArray();
        ASSERT_NE (parts, nullptr);
        ASSERT_EQ (parts->size(), 1);
        // The system prompt has no field of its own in the request: it goes first in the single
        // text part, with a blank line before the user's prompt.
        EXPECT_EQ ((*parts)[0]["text"].toString(), prompts.system + "\n\n" + prompts.user);

        const auto config = body["generationConfig"];
        EXPECT_EQ (propertyNames (config), juce::StringArray ({ "temperature", "maxOutputTokens" }));
        // The tolerance absorbs float rounding: 0.3f widened to double is about 0.30000001.
        EXPECT_NEAR ((double) config["temperature"], (double) c.temperature, 1e-6);
        // The cast on the next line would also accept 8000.0, so the type is checked separately.
        EXPECT_TRUE (config["maxOutputTokens"].isInt());
        EXPECT_EQ ((int) config["maxOutputTokens"], 8000);
    }
}

//==============================================================================
TEST_F (GeminiProviderTest, generate_turnsEveryReplyIntoTheDocumentedText)
{
    // The twelve paragraphs alone come to 276 characters, so the page is longer than the 200 that
    // the error text may quote and the cut really takes place.
    const auto html = juce::String ("<html><head><title>Error 502 (Server Error)!!1</title></head><body>")
                      + juce::String::repeatedString ("<p>That's an error.</p>", 12) + "</body></html>";
    // A code fence, line breaks, an accented letter and quotes: the provider must pass all of them
    // on without stripping or re-encoding.
    const auto content = juce::String::fromUTF8 ("```json\n[[60,0,480,100]]\n```\n\u00e9 \"quoted\"");

    const juce::String quotaWithStatus = R"({"error":{"code":429,"message":"You exceeded your current quota, please check your plan and billing details.","status":"RESOURCE_EXHAUSTED"}})";
    const juce::String quotaByCode = R"({"error":{"code":429,"message":"Too many requests"}})";

    struct Case
    {
        const char* what;
        int status;
        juce::String body;
        bool succeeds;
        // Holds the reply's text when the case succeeds and the error message when it fails, as
        // the record keeps both in one field.
        juce::String text;
    };

    // The rules apply in order and the first match wins: "model not found" with INVALID_ARGUMENT
    // gives the model message, not the key one. The numeric code counts only when there is no
    // status, so "Too many requests" with code 429 alone gives the quota text, but with
    // RESOURCE_EXHAUSTED it comes through unchanged, because that status also needs a message
    // about quota. The HTTP status decides nothing here: a 500 with valid candidates succeeds, and
    // a 200 without them fails.
    const Case cases[] = {
        { "text verbatim", 200, candidatesReply (content), true, content },
        { "status 500 with a valid body", 500, candidatesReply ("[[1,2,3,4]]"), true, "[[1,2,3,4]]" },
        { "text after the JSON object", 200, candidatesReply ("ok") + " trailing {\"x\":1}", true, "ok" },

        { "rule 1: status NOT_FOUND", 404, R"({"error":{"code":404,"message":"models/gemini-9 is unknown","status":"NOT_FOUND"}})", false, "Gemini model not available. Error: models/gemini-9 is unknown" },
        { "rule 1: code 404 without status", 404, R"({"error":{"code":404,"message":"gone"}})", false, "Gemini model not available. Error: gone" },
        { "rule 1: message says not found", 400, R"({"error":{"code":400,"message":"model not found","status":"INVALID_ARGUMENT"}})", false, "Gemini model not available. Error: model not found" },
        { "rule 2: status INVALID_ARGUMENT, API key", 400, R"({"error":{"code":400,"message":"API key not valid. Please pass a valid API key.","status":"INVALID_ARGUMENT"}})", false, keyText },
        { "rule 2: API_KEY_INVALID", 400, R"({"error":{"message":"reason API_KEY_INVALID","status":"INVALID_ARGUMENT"}})", false, keyText },
        { "rule 2: code 400 without status", 400, R"({"error":{"code":400,"message":"Bad thing"}})", false, keyText },
        { "rule 2 is case-sensitive", 400, R"({"error":{"message":"api KEY odd","status":"INVALID_ARGUMENT"}})", false, "api KEY odd" },
        { "rule 3: status and quota message", 429, quotaWithStatus, false, quotaText (quotaWithStatus) },
        { "rule 3: code 429 without status", 429, quotaByCode, false, quotaText (quotaByCode) },
        { "rule 3: a status replaces the code 429", 429, R"({"error":{"code":429,"message":"Too many requests","status":"RESOURCE_EXHAUSTED"}})", false, "Too many requests" },
        { "rule 4: rate", 429, R"({"error":{"message":"rate exceeded","status":"UNAVAILABLE"}})", false, rateText },
        { "rule 4: RATE_LIMIT", 429, R"({"error":{"message":"RATE_LIMIT_EXCEEDED","status":"UNAVAILABLE"}})", false, rateText },
        { "rule 5: the message", 500, R"({"error":{"code":500,"message":"Internal error encountered.","status":"INTERNAL"}})", false, "Internal error encountered." },
        { "rule 5: an error that is not an object", 500, R"({"error":"boom"})", false, "Gemini API Error" },

        { "a JSON array", 200, R"([{"error":{"code":400}}])", false, invalidPrefix + R"([{"error":{"code":400}}])" },
        { "an HTML page", 502, html, false, invalidPrefix + html.substring (0, 200) },
        { "an empty body", 200, "", false, invalidPrefix },
        { "candidates empty", 200, R"({"candidates":[]})", false, parseFailureText },
        { "parts empty", 200, R"({"candidates":[{"content":{"parts":[]}}]})", false, parseFailureText },
        { "prompt blocked, no candidates", 200, R"({"promptFeedback":{"blockReason":"SAFETY"}})", false, parseFailureText },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        server.addReply ({ c.status, c.body });
        auto provider = makeProvider ("AIzaTestKey_0-WXYZ");
        const auto record = generateAndWait (*provider);
        // Exactly one callback may arrive, so a case with no success must have ended in one error.
        EXPECT_EQ (record->total(), 1);
        EXPECT_EQ (record->successes, c.succeeds ? 1 : 0);
        EXPECT_EQ (record->text, c.text);
    }
}

//==============================================================================
TEST_F (GeminiProviderTest, generate_reportsARefusedConnection)
{
    // The base address is changed before the provider is built, so the provider cannot have picked
    // up the test server's address.
    SettingsManager::getInstance().setGeminiBaseUrl ("http://127.0.0.1:" + juce::String (LocalHttpServer::findRefusedPort()));
    auto provider = makeProvider ("AIzaTestKey_0-WXYZ");
    const auto record = generateAndWait (*provider);
    EXPECT_EQ (record->errors, 1);
    EXPECT_EQ (record->text, "Failed to connect to Google AI Studio API. Please check your internet connection.");
    EXPECT_TRUE (record->allOnMessageThread);
}

TEST_F (GeminiProviderTest, generate_withoutAKeyFailsAtOnceAndSendsNothing)
{
    auto provider = makeProvider ("");
    // Uses the callbacks directly instead of generateAndWait, because the test has to look at the
    // record before the message loop runs.
    RecordingCallbacks callbacks;
    provider->generate ("Make a melody", "You are a producer", 0.5f, callbacks.onSuccess(), callbacks.onError());

    EXPECT_EQ (callbacks.record->errors, 1) << "delivered before generate returned";
    EXPECT_EQ (callbacks.record->text, "API key not set. Please set your Google AI Studio API key in the 'Set API Key' dialog.");

    // Gives a late second callback or a stray request time to show up before the counts are
    // checked again.
    runMessageLoopFor (300);
    EXPECT_EQ (callbacks.record->total(), 1);
    EXPECT_EQ (server.getNumRequests(), 0);
    EXPECT_EQ (provider->getName(), "Gemini");
}
