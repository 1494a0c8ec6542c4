/*
 * Drives an OpenAI-compatible and a Gemini provider against a local server that puts API keys into
 * its replies, then reads back the log and the settings file and checks that neither holds a key.
 * Replies are queued before the calls that use them, so their order has to match the order of the
 * generateAndWait calls. The settings are saved after every change to the entries, the last time
 * after both are removed, and that is the state the final checks see.
 */
#include "tests/llm/ProviderTestSupport.h"

// Keys are set, used, changed and removed while the services echo them back, as real ones do in
// their error texts; afterwards neither the log nor the settings file holds any of them.
TEST_F (ProviderTest, providers_keepKeysOutOfTheLogAndTheSettingsFile)
{
    // The fixture's SetUp has already started the store once. Starting again makes the new level
    // count, and the checks near the end need debug lines in the log.
    writeConfig (R"({"logging":{"level":"DEBUG"}})");
    start();
    auto& settings = SettingsManager::getInstance();
    settings.setGeminiBaseUrl (server.getBaseUrl());

    // The keys end in four letters of their own (QZXW, VYKJ, PLMN, HGFD), so a search for the last
    // four characters points to one key.
    const juce::String firstKey ("sk-live-Alpha7QZXW");
    const juce::String changedKey ("sk-live-Bravo9VYKJ");
    const juce::String geminiKey ("AIzaGammaKey-PLMN");
    const juce::String setKey ("sk-set-Delta-HGFD");
    const juce::String keys[] = { firstKey, changedKey, geminiKey, setKey };

    auto echoContent = [] (const juce::String& key) {
        return LocalHttpServer::Reply { 200, R"({"choices":[{"message":{"content":"echo )" + key + R"("}}]})" };
    };
    auto echoError = [] (const juce::String& key) {
        return LocalHttpServer::Reply { 500, R"({"error":{"message":"Unknown failure for key )" + key + R"("}})" };
    };

    LLMProviderEntry openAI;
    openAI.id = juce::Uuid().toString();
    openAI.name = "Local";
    openAI.type = "openai-compatible";
    openAI.endpoint = openAIEndpoint();
    openAI.model = "gpt-test";
    openAI.apiKey = firstKey;
    openAI.enabled = true;
    juce::String error;
    ASSERT_TRUE (settings.addProvider (openAI, error)) << error;
    settings.save();

    server.addReply (echoContent (firstKey));
    server.addReply (echoError (firstKey));
    {
        auto provider = createLLMProvider (settings.getProviderById (openAI.id));
        EXPECT_EQ (generateAndWait (*provider)->successes, 1);
        EXPECT_EQ (generateAndWait (*provider)->text, "Unknown failure for key " + firstKey) << "the caller gets the service's text";
    }

    openAI.apiKey = changedKey;
    ASSERT_TRUE (settings.updateProvider (openAI.id, openAI, error)) << error;
    settings.save();
    // The 500 answers the call with the key from the settings entry, the 200 the call after
    // setApiKey, whose key this test gives to the provider alone.
    server.addReply (echoError (changedKey));
    server.addReply (echoContent (setKey));
    {
        auto provider = createLLMProvider (settings.getProviderById (openAI.id));
        EXPECT_EQ (generateAndWait (*provider)->errors, 1);
        provider->setApiKey (setKey);
        EXPECT_EQ (generateAndWait (*provider)->successes, 1);
    }

    LLMProviderEntry gemini;
    gemini.id = juce::Uuid().toString();
    gemini.name = "Gemini";
    gemini.type = "gemini";
    gemini.model = "gemini-2.5-flash-lite";
    gemini.apiKey = geminiKey;
    ASSERT_TRUE (settings.addProvider (gemini, error)) << error;
    settings.save();
    server.addReply ({ 400, R"({"error":{"code":400,"message":"API key )" + geminiKey + R"( not valid","status":"INVALID_ARGUMENT"}})" });
    {
        auto provider = createLLMProvider (settings.getProviderById (gemini.id));
        EXPECT_EQ (generateAndWait (*provider)->errors, 1);
    }

    settings.removeProvider (openAI.id);
    settings.removeProvider (gemini.id);
    settings.save();

    // Two calls with the first key, one with the changed key, one with the set key and one to
    // Gemini make 5. A retry after an error would raise the count and use up a reply meant for a
    // later call.
    EXPECT_EQ (server.getNumRequests(), 5);
    EXPECT_TRUE (server.getRequests().back().query.contains (geminiKey)) << "the Gemini key did travel, in its query";

    const auto log = readLog();
    // Shows that the lines which could carry a key were written at all; on an empty log the checks
    // below would pass without proving anything.
    ASSERT_TRUE (log.contains ("Sending request to OpenAI") && log.contains ("Sending request to Gemini")
                 && log.contains ("[DEBUG] Response: ") && log.contains ("Gemini raw error response"));
    const auto config = configFile().loadFileAsString();
    for (const auto& key : keys)
    {
        SCOPED_TRACE (key.toStdString());
        EXPECT_FALSE (log.contains (key));
        // The last four characters also catch a shortened key, such as one logged as "...QZXW".
        EXPECT_FALSE (log.contains (key.getLastCharacters (4)));
        EXPECT_FALSE (config.contains (key.getLastCharacters (4)));
    }

    const auto document = readConfigJson();
    const auto* entries = document["llmProviders"].getArray();
    ASSERT_NE (entries, nullptr);
    for (const auto& entry : *entries)
    {
        // A missing property would read as a void value with no text, so its presence is checked
        // before its content.
        ASSERT_TRUE (entry.getDynamicObject()->hasProperty ("apiKey"));
        EXPECT_EQ (entry["apiKey"].toString(), "");
    }
}
