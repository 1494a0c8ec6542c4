/*
 * Checks the credential store and the settings' provider entries against the desktop's real Secret
 * Service. Keys go in through the product's code and are read back twice, by that code and by the
 * separate secret-tool program, so a store that only remembers its own values would not pass.
 */
#include "platform/CredentialStore.h"
#include "tests/support/SettingsFixture.h"

namespace
{
    // What the desktop's own tool finds under an entry id, through the same Secret Service.
    juce::String lookupWithSecretTool (const juce::String& entryId)
    {
        juce::ChildProcess tool;
        // The text returned on a failed start is neither a key nor empty, so the checks for a
        // stored key and for a removed one both fail.
        if (! tool.start (juce::StringArray { "secret-tool", "lookup", "entry-id", entryId }))
            return "<secret-tool did not start>";
        // Reading ends when the tool closes its output, so it comes before the wait. ChildProcess
        // captures stderr too by default, so an error message also fails the isEmpty checks.
        auto out = tool.readAllProcessOutput();
        tool.waitForProcessToFinish (10000);
        return out.trimEnd();
    }
}

class SecretServiceTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        platform::setCredentialStoreForTesting (nullptr);   // the real Secret Service
    }

    void TearDown() override
    {
        // Each key in these tests contains this word, so one search of the log catches any of
        // them.
        EXPECT_FALSE (readLog().contains ("SECRET"));
        SettingsFixture::TearDown();
    }
};

TEST_F (SecretServiceTest, storeLookupReplaceAndRemove)
{
    auto keyring = platform::getCredentialStore();
    // A fresh id keeps a run clear of entries that earlier runs left in the keyring.
    const auto id = juce::Uuid().toString();
    juce::String error;

    ASSERT_TRUE (keyring->store (id, "sk-SECRET-one", error)) << error;
    EXPECT_EQ (keyring->lookup (id), "sk-SECRET-one");
    EXPECT_EQ (lookupWithSecretTool (id), "sk-SECRET-one");

    ASSERT_TRUE (keyring->store (id, "sk-SECRET-two", error)) << error;
    EXPECT_EQ (keyring->lookup (id), "sk-SECRET-two");

    EXPECT_TRUE (keyring->remove (id));
    EXPECT_TRUE (keyring->lookup (id).isEmpty());
    EXPECT_TRUE (lookupWithSecretTool (id).isEmpty());
}

TEST_F (SecretServiceTest, providerEntriesRoundTripWithTheirKeysInTheKeyring)
{
    // The key starts out as plain text in the config; start() has to turn it into a provider entry
    // and move the key to the keyring.
    writeConfig (R"({"ui": {}, "apiKeys": {"gemini": "sk-SECRET-legacy"}})");
    auto& s = start();

    // Taken by value, because the id is still needed after the second start().
    const auto gemini = s.getProviders()[0];
    EXPECT_EQ (gemini.name, "Gemini");
    EXPECT_EQ (lookupWithSecretTool (gemini.id), "sk-SECRET-legacy");
    EXPECT_EQ (s.getDefaultProviderId(), gemini.id);

    LLMProviderEntry entry;
    entry.id = juce::Uuid().toString();
    entry.name = "Local";
    entry.type = "openai-compatible";
    entry.endpoint = "http://127.0.0.1:9/v1/chat/completions";
    entry.model = "m";
    entry.apiKey = "sk-SECRET-local";
    entry.enabled = true;
    juce::String error;
    ASSERT_TRUE (s.addProvider (entry, error)) << error;
    s.save();

    EXPECT_FALSE (configFile().loadFileAsString().contains ("SECRET"));
    EXPECT_EQ (lookupWithSecretTool (entry.id), "sk-SECRET-local");

    // A new store reads the keys back from the keyring.
    auto& reloaded = start();
    EXPECT_EQ (reloaded.getProviderById (entry.id).apiKey, "sk-SECRET-local");
    EXPECT_EQ (reloaded.getProviderById (gemini.id).apiKey, "sk-SECRET-legacy");

    reloaded.removeProvider (entry.id);
    EXPECT_TRUE (lookupWithSecretTool (entry.id).isEmpty());
}
