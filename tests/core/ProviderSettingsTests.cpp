/*
 * Tests how SettingsManager loads, migrates, changes and removes AI provider entries while keeping
 * their API keys out of the configuration file. The entries live in the JSON file, and the keys go
 * to a credential store under the entry's id. The fixture puts an in-memory store in place before
 * settings are loaded, so a test can look into it or make it refuse keys. A typical test writes a
 * configuration, calls start() to load it, and compares the settings, the file, the store and the
 * log.
 */
#include "platform/CredentialStore.h"
#include "tests/support/SettingsFixture.h"

namespace
{
    // Every key in these tests carries this marker, so the log can be searched for any of them.
    const juce::String marker ("SECRET");
    // key ("local") gives "sk-SECRET-local". The different endings let a test tell which key ended
    // up where.
    juce::String key (const juce::String& name) { return "sk-" + marker + "-" + name; }
}

// Adds a credential store to the settings fixture and checks after each test that no key was
// logged, so a new test gets that check without asking for it.
class ProviderSettingsTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        store = std::make_shared<platform::InMemoryCredentialStore>();
        // The store has to be in place before a test calls start(), because loading already looks
        // up and migrates keys.
        platform::setCredentialStoreForTesting (store);
    }

    void TearDown() override
    {
        // No key, nor any part of one, ever reaches the log.
        EXPECT_FALSE (readLog().contains (marker));
        SettingsFixture::TearDown();
        // The platform layer would otherwise go on using this test's store, with its keys and
        // perhaps still refusing, in whatever runs next.
        platform::setCredentialStoreForTesting (std::make_shared<platform::InMemoryCredentialStore>());
    }

    // Keeps the order of the entries, so comparing the joined names checks their order as well.
    juce::StringArray names (const juce::Array<LLMProviderEntry>& entries)
    {
        juce::StringArray result;
        for (auto& e : entries)
            result.add (e.name);
        return result;
    }

    // Shared with the platform layer, so the test sees what the settings code stores. A test that
    // assigns a new store must register it again, or the settings code would go on using the old
    // one.
    std::shared_ptr<platform::InMemoryCredentialStore> store;
};

TEST_F (ProviderSettingsTest, freshFileListsTheThreeDefaultsAndTheBuiltInService)
{
    auto& s = start();
    const auto providers = s.getProviders();
    // The built-in service comes after the three defaults, so it is providers[3] below.
    EXPECT_EQ (names (providers).joinIntoString ("|"), "Gemini|OpenAI|Llama (Groq)|Melvanta AI");
    EXPECT_EQ (s.getDefaultProviderId(), "melvanta-service");
    EXPECT_TRUE (providers[3].enabled);
    for (auto& p : providers)
        EXPECT_TRUE (p.apiKey.isEmpty());
}

TEST_F (ProviderSettingsTest, emptyDocumentGainsOnlyTheBuiltInEntryAndItsDefault)
{
    writeConfig ("{}");
    start();
    const auto doc = readConfigJson();
    // Both sides go through the same JSON writer, so spacing cannot matter but the order of the
    // properties does. The three other defaults are absent: they come with a missing file, not
    // with an empty document.
    EXPECT_EQ (juce::JSON::toString (doc, true),
               juce::JSON::toString (juce::JSON::parse (R"({"llmProviders": [{"id": "melvanta-service", "name": "Melvanta AI",
                   "type": "openai-compatible", "endpoint": ")"
                                                        + juce::String (SettingsManager::defaultBuiltInServiceEndpoint)
                                                        + R"(", "model": "melvanta-default", "apiKey": "", "enabled": true}], "ui": {"defaultProviderId": "melvanta-service"}})"),
                                     true));
}

TEST_F (ProviderSettingsTest, defaultWithItsOwnKeyIsKeptAtLoad)
{
    writeConfig (R"({"llmProviders": [{"id": "g1", "name": "Gemini", "type": "gemini", "endpoint": "e", "model": "m", "apiKey": "", "enabled": true}],
                     "ui": {"defaultProviderId": "g1"}})");
    juce::String error;
    // The file leaves apiKey empty, so the key can only come from the store. It has to be there
    // before start(), which decides whether g1 may stay the default.
    ASSERT_TRUE (store->store ("g1", key ("gemini"), error));

    auto& s = start();
    EXPECT_EQ (s.getDefaultProviderId(), "g1");
    EXPECT_EQ (names (s.getProviders()).joinIntoString ("|"), "Gemini|Melvanta AI");
    EXPECT_EQ (s.getProviderById ("g1").apiKey, key ("gemini"));
    EXPECT_TRUE (readLog().contains ("Added built-in Melvanta AI provider"));
    // Adding the built-in entry and making it the default are separate steps; here only the first
    // may happen.
    EXPECT_FALSE (readLog().contains ("Default AI provider set to Melvanta AI"));
}

TEST_F (ProviderSettingsTest, legacyKeyObjectIsMigratedOnceIntoTheCredentialStore)
{
    struct Case
    {
        const char* json;
        const char* expectedDefault;
    };
    // The default moves to the Gemini entry only in the first case, which has both a Gemini key
    // and a "ui" object. The second has an empty Gemini key and the third has no "ui", so both end
    // with the built-in service.
    const Case cases[] = {
        { R"({"ui": {}, "apiKeys": {"gemini": "sk-SECRET-g", "openai": "sk-SECRET-o", "llama": ""}})", "gemini entry" },
        { R"({"ui": {}, "apiKeys": {"gemini": "", "openai": "sk-SECRET-o"}})", "melvanta-service" },
        { R"({"apiKeys": {"gemini": "sk-SECRET-g"}})", "melvanta-service" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        // A new store for each case, so that keys migrated by the case before cannot make this one
        // pass.
        store = std::make_shared<platform::InMemoryCredentialStore>();
        platform::setCredentialStoreForTesting (store);
        // Parsed from the literal because the migration removes this object from the file. A key
        // that is missing here reads as empty text, which is also what the matching provider
        // should then have.
        const auto legacy = juce::JSON::parse (c.json)["apiKeys"];
        writeConfig (c.json);
        auto& s = start();

        const auto text = configFile().loadFileAsString();
        EXPECT_FALSE (text.contains (marker));
        EXPECT_FALSE (text.contains ("apiKeys"));

        const auto providers = s.getProviders();
        ASSERT_EQ (names (providers).joinIntoString ("|"), "Gemini|OpenAI|Llama (Groq)|Melvanta AI");
        EXPECT_EQ (providers[0].apiKey, legacy["gemini"].toString());
        EXPECT_EQ (providers[1].apiKey, legacy["openai"].toString());
        EXPECT_EQ (providers[2].apiKey, legacy["llama"].toString());
        EXPECT_EQ (store->lookup (providers[0].id), legacy["gemini"].toString());

        // "gemini entry" is not an id. It means whatever id the Gemini entry has after loading,
        // which the table cannot know in advance.
        const juce::String expected (c.expectedDefault);
        EXPECT_EQ (s.getDefaultProviderId(), expected == "gemini entry" ? providers[0].id : expected);

        // Once migrated, a second load changes nothing.
        const auto afterFirst = configFile().loadFileAsString();
        start();
        // Comparing the whole text also catches changes that are easy to miss, such as entries
        // getting new ids on each load.
        EXPECT_EQ (configFile().loadFileAsString(), afterFirst);
    }
}

TEST_F (ProviderSettingsTest, refusedKeysStayOnlyWhereTheOldFileHadThem)
{
    // Set before start(), so the migration itself meets the refusal.
    store->setRefusing (true);
    // An old file whose entry holds its key in the clear, and a legacy object next to it.
    writeConfig (R"({"llmProviders": [{"id": "o1", "name": "OpenAI", "type": "openai-compatible", "endpoint": "e", "model": "m", "apiKey": "sk-SECRET-o", "enabled": true},
                                      {"id": "g1", "name": "Gemini", "type": "gemini", "endpoint": "e", "model": "m", "apiKey": "", "enabled": true}],
                     "apiKeys": {"gemini": "sk-SECRET-g"}})");
    auto& s = start();

    // Nothing was lost and nothing was copied: each key is where it was, once.
    auto text = configFile().loadFileAsString();
    // Equal first and last positions mean the key occurs at most once. They would also be equal,
    // at -1, if it were gone, which is why the contains checks follow.
    EXPECT_EQ (text.indexOf ("sk-SECRET-o"), text.lastIndexOf ("sk-SECRET-o"));
    EXPECT_EQ (text.indexOf ("sk-SECRET-g"), text.lastIndexOf ("sk-SECRET-g"));
    EXPECT_TRUE (text.contains ("sk-SECRET-o"));
    EXPECT_TRUE (text.contains ("sk-SECRET-g"));
    // The keys stay usable while the store refuses them: o1 gets its key from its own entry, and
    // g1 from the legacy object.
    EXPECT_EQ (s.getProviderById ("o1").apiKey, "sk-SECRET-o");
    EXPECT_EQ (s.getProviderById ("g1").apiKey, "sk-SECRET-g");
    EXPECT_EQ (store->getNumSecrets(), 0);

    // When the store takes them, they leave the file.
    store->setRefusing (false);
    // Loading again retries the migration from what the file still holds.
    start();
    text = configFile().loadFileAsString();
    EXPECT_FALSE (text.contains (marker));
    EXPECT_FALSE (text.contains ("apiKeys"));
    EXPECT_EQ (store->lookup ("o1"), "sk-SECRET-o");
    EXPECT_EQ (store->lookup ("g1"), "sk-SECRET-g");
}

TEST_F (ProviderSettingsTest, addUpdateAndRemoveKeepKeysOutOfTheFile)
{
    auto& s = start();
    LLMProviderEntry entry;
    entry.id = juce::Uuid().toString();
    entry.name = "Local";
    entry.type = "openai-compatible";
    entry.endpoint = "http://127.0.0.1:8080/v1/chat/completions";
    entry.model = "tiny";
    entry.apiKey = key ("local");
    entry.enabled = true;

    juce::String error;
    EXPECT_TRUE (s.addProvider (entry, error));
    // The file is checked after a save because that is when a key could be written out with its
    // entry.
    s.save();
    EXPECT_FALSE (configFile().loadFileAsString().contains (marker));
    EXPECT_EQ (store->lookup (entry.id), key ("local"));
    EXPECT_EQ (s.getProviderById (entry.id).apiKey, key ("local"));

    entry.apiKey = key ("changed");
    entry.model = "bigger";
    EXPECT_TRUE (s.updateProvider (entry.id, entry, error));
    EXPECT_EQ (s.getProviderById (entry.id).model, "bigger");
    EXPECT_EQ (store->lookup (entry.id), key ("changed"));

    // A refusal reaches the caller; the entry keeps its other changes and no key is written.
    store->setRefusing (true);
    entry.apiKey = key ("refused");
    entry.name = "Renamed";
    // False means the key was not stored, not that the update was undone: the new name is still
    // there after the save. The error text must not quote the key either.
    EXPECT_FALSE (s.updateProvider (entry.id, entry, error));
    EXPECT_TRUE (error.isNotEmpty());
    EXPECT_FALSE (error.contains (marker));
    EXPECT_FALSE (s.addProvider (entry, error));
    s.save();
    EXPECT_FALSE (configFile().loadFileAsString().contains (marker));
    EXPECT_EQ (s.getProviderById (entry.id).name, "Renamed");
    store->setRefusing (false);

    // Removing a provider must also remove its key from the store, or the secret would stay behind
    // with no entry pointing to it.
    s.removeProvider (entry.id);
    EXPECT_TRUE (store->lookup (entry.id).isEmpty());
    const auto log = readLog();
    EXPECT_TRUE (log.contains ("SettingsManager::removeProvider - Found provider to remove: " + entry.id + "\n"));
    // The refused add appended a second entry with the same id: both go.
    int found = 0;
    for (int i = log.indexOf ("Found provider to remove"); i >= 0; i = log.indexOf (i + 1, "Found provider to remove"))
        ++found;
    EXPECT_EQ (found, 2);
    EXPECT_TRUE (log.contains ("SettingsManager::removeProvider - Provider found and removed: YES\n"));
    EXPECT_EQ (names (s.getProviders()).joinIntoString ("|"), "Gemini|OpenAI|Llama (Groq)|Melvanta AI");
}

TEST_F (ProviderSettingsTest, removeOfAnUnknownIdSaysNoAndDropsNonObjects)
{
    // The array holds one object, a number and a string. No id matches, so the answer is NO, yet
    // the size falls from 3 to 1 because the rebuilt array keeps objects only.
    writeConfig (R"({"llmProviders": [{"id": "melvanta-service", "name": "Melvanta AI", "enabled": true}, 5, "x"],
                     "ui": {"defaultProviderId": "melvanta-service"}})");
    auto& s = start();
    s.removeProvider ("nothing");
    s.save();
    EXPECT_TRUE (readLog().contains ("SettingsManager::removeProvider - Old array size: 3\n"));
    EXPECT_TRUE (readLog().contains ("SettingsManager::removeProvider - New array size: 1\n"));
    EXPECT_TRUE (readLog().contains ("SettingsManager::removeProvider - Provider found and removed: NO\n"));
    EXPECT_EQ (readConfigJson()["llmProviders"].size(), 1);
}

TEST_F (ProviderSettingsTest, parseLogsTheCountsAndWrongShapes)
{
    struct Case
    {
        const char* json;
        const char* line;
        int count;
    };
    // In the first case loading adds the built-in entry to the empty array, so one provider is
    // found. In the second the value 7 is not an array; it is left alone and the result is an
    // empty list.
    const Case cases[] = {
        { R"({"llmProviders": [], "ui": {"defaultProviderId": "melvanta-service"}})", "Found array with 1 providers", 1 },
        { R"({"llmProviders": 7})", "llmProviders is not an array", 0 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        writeConfig (c.json);
        auto& s = start();
        const auto providers = s.parseProvidersFromConfig();
        EXPECT_EQ (providers.size(), c.count);
        EXPECT_TRUE (readLog().contains ("SettingsManager::parseProvidersFromConfig - " + juce::String (c.line) + "\n"));
        EXPECT_TRUE (readLog().contains ("SettingsManager::parseProvidersFromConfig - Returning " + juce::String (c.count) + " providers\n"));
    }
}
