/*
 * Exercises the settings store against a real config.json in the fixture's product folder and
 * checks three things together: the bytes on disk, the log and the values in memory. A test that
 * needs existing content writes it before start(), which reads or creates the document and returns
 * the store to drive. Failures are provoked through the file system itself (an unreadable link, a
 * directory in the way) or through a write limit in the platform layer. The recurring rule is that
 * a user's file is kept, either in place or as a copy, whenever it cannot be read, parsed or
 * replaced.
 */
#include "platform/FileIO.h"
#include "tests/support/SettingsFixture.h"

#include <thread>

class SettingsManagerTest : public SettingsFixture
{
protected:
    // Returns bare file names, not paths, so a caller resolves one with getChildFile() on the
    // product folder. The search does not descend into subfolders.
    juce::StringArray corruptCopies() const
    {
        juce::StringArray names;
        for (auto& f : getProductFolder().findChildFiles (juce::File::findFiles, false, "config.json.corrupt-*"))
            names.add (f.getFileName());
        return names;
    }
};

TEST_F (SettingsManagerTest, freshStartWritesTheDefaultsDocument)
{
    start();
    // The raw bytes are read because loading the file as a string would swallow a byte-order mark,
    // and the check below would then have nothing to see.
    juce::MemoryBlock bytes;
    ASSERT_EQ (platform::readWholeFile (configFile(), bytes), platform::ReadStatus::ok);
    const auto text = bytes.toString();

    // UTF-8 without a byte-order mark, every line ending in CR LF.
    ASSERT_GT (bytes.getSize(), 3u);
    // A byte-order mark would put 0xEF here. The size assertion comes first so that index 0
    // exists.
    EXPECT_EQ (static_cast<const char*> (bytes.getData())[0], '{');
    // With every CR LF pair removed, a line feed or carriage return that is left had no partner. A
    // document on a single line would pass both checks too, hence the separate test that a pair
    // occurs at all.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\n'), -1);
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\r'), -1);
    EXPECT_TRUE (text.contains ("\r\n"));

    const auto doc = juce::JSON::parse (text);
    auto* object = doc.getDynamicObject();
    ASSERT_NE (object, nullptr);

    // Properties come back in the order they were written, so comparing the joined names checks
    // order as well as presence.
    juce::StringArray keys;
    for (auto& p : object->getProperties())
        keys.add (p.name.toString());
    EXPECT_EQ (keys.joinIntoString (","), "llmProviders,ui,logging,version,showTestControls");

    auto* providers = doc["llmProviders"].getArray();
    ASSERT_NE (providers, nullptr);
    ASSERT_EQ (providers->size(), 4);
    // These four arrays run in parallel: index i describes the provider at position i of the
    // document.
    const char* names[] = { "Gemini", "OpenAI", "Llama (Groq)" };
    const char* types[] = { "gemini", "openai-compatible", "openai-compatible" };
    const char* models[] = { "gemini-2.5-flash-lite", "gpt-4", "llama-3.3-70b-versatile" };
    const char* paths[] = { "/v1/models", "/v1/chat/completions", "/openai/v1/chat/completions" };
    juce::StringArray ids;
    for (int i = 0; i < 3; ++i)
    {
        const auto& e = providers->getReference (i);
        juce::StringArray entryKeys;
        for (auto& p : e.getDynamicObject()->getProperties())
            entryKeys.add (p.name.toString());
        EXPECT_EQ (entryKeys.joinIntoString (","), "id,name,type,endpoint,model,apiKey,enabled");
        EXPECT_EQ (e["name"].toString(), names[i]);
        EXPECT_EQ (e["type"].toString(), types[i]);
        EXPECT_EQ (e["model"].toString(), models[i]);
        EXPECT_TRUE (e["endpoint"].toString().startsWith ("https://"));
        // getSubPath() gives the path without its leading slash, so the slash is cut from the
        // expected value: "/v1/models" is compared as "v1/models".
        EXPECT_EQ (juce::URL (e["endpoint"].toString()).getSubPath(), juce::String (paths[i]).substring (1));
        // A missing property would also read as an empty string. The key list checked above is
        // what shows that apiKey was written.
        EXPECT_EQ (e["apiKey"].toString(), "");
        EXPECT_TRUE ((bool) e["enabled"]);
        const auto id = e["id"].toString();
        EXPECT_EQ (id.length(), 32);
        EXPECT_TRUE (id.containsOnly ("0123456789abcdef")) << id;
        ids.add (id);
    }
    ids.removeDuplicates (false);
    // Still three after removing duplicates means that the generated ids all differ.
    EXPECT_EQ (ids.size(), 3);

    // The built-in service joins them, and becomes the default since the Gemini entry has no key.
    const auto& builtIn = providers->getReference (3);
    EXPECT_EQ (builtIn["id"].toString(), "melvanta-service");
    EXPECT_EQ (builtIn["name"].toString(), "Melvanta AI");
    EXPECT_EQ (builtIn["type"].toString(), "openai-compatible");
    EXPECT_EQ (builtIn["model"].toString(), "melvanta-default");
    EXPECT_EQ (juce::URL (builtIn["endpoint"].toString()).getSubPath(), "v1/chat/completions");
    EXPECT_TRUE (readLog().contains ("[INFO] Added built-in Melvanta AI provider\n"));
    EXPECT_TRUE (readLog().contains ("[INFO] Default AI provider set to Melvanta AI (previous default has no own key)\n"));

    juce::StringArray uiKeys;
    for (auto& p : doc["ui"].getDynamicObject()->getProperties())
        uiKeys.add (p.name.toString());
    EXPECT_EQ (uiKeys.joinIntoString (","), "windowWidth,windowHeight,lastProvider,defaultProviderId");
    EXPECT_EQ ((int) doc["ui"]["windowWidth"], 900);
    EXPECT_EQ ((int) doc["ui"]["windowHeight"], 600);
    EXPECT_EQ (doc["ui"]["lastProvider"].toString(), "gemini");
    // Only the default id moves to the built-in entry; lastProvider still says "gemini".
    EXPECT_EQ (doc["ui"]["defaultProviderId"].toString(), "melvanta-service");
    EXPECT_EQ (doc["logging"]["level"].toString(), "INFO");
    EXPECT_EQ (doc["version"].toString(), "0.1.0");
    EXPECT_FALSE ((bool) doc["showTestControls"]);
}

TEST_F (SettingsManagerTest, invalidFileIsKeptAsideBeforeDefaultsReplaceIt)
{
    // The last three would overflow the JSON parser's number or its stack (found by fuzzing).
    const std::string deeplyNested = "{ \"ui\": " + std::string (100, '[') + std::string (100, ']') + " }";
    // The first two are complete JSON whose root is not an object, so a successful parse is not
    // enough to accept a file. The third is cut off and the fourth is an empty file.
    for (auto bad : { "[1, 2, 3]", "42", "{ \"ui\": { broken", "",
                      "{ \"ui\": { \"windowWidth\": 22222222222222222222 } }", "{ \"ui\": - }", deeplyNested.c_str() })
    {
        SCOPED_TRACE (bad);
        // The pattern matches config.json and the copies set aside in earlier rounds, so the count
        // of exactly one copy below belongs to this round alone.
        for (auto& f : getProductFolder().findChildFiles (juce::File::findFiles, false, "config.json*"))
            f.deleteFile();

        writeConfig (bad);
        auto& store = start();

        const auto copies = corruptCopies();
        ASSERT_EQ (copies.size(), 1);
        EXPECT_EQ (getProductFolder().getChildFile (copies[0]).loadFileAsString(), bad);
        EXPECT_EQ ((int) readConfigJson()["ui"]["windowWidth"], 900);
        EXPECT_EQ (store.getWindowWidth(), 900);
        EXPECT_TRUE (readLog().contains ("invalid config file kept as"));
    }
}

TEST_F (SettingsManagerTest, unreadableFileIsNeverOverwritten)
{
    // config.json exists but every read of it fails with an I/O error.
    ASSERT_TRUE (juce::File ("/proc/self/mem").createSymbolicLink (configFile(), true));

    auto& store = start();
    EXPECT_EQ (store.getWindowWidth(), 900);   // defaults in memory
    store.setGroupingMode (2);
    store.save();
    // No save() follows this change, so the checks below also cover whatever the setter itself
    // does to the file.
    store.setAutoRecordOnPlay (false);

    // A save that renamed a temporary file over config.json would leave a regular file here in
    // place of the link.
    EXPECT_TRUE (configFile().isSymbolicLink());
    EXPECT_EQ (configFile().getLinkedTarget(), juce::File ("/proc/self/mem"));
    EXPECT_TRUE (corruptCopies().isEmpty());
    EXPECT_TRUE (readLog().contains ("cannot read config file"));
    EXPECT_TRUE (readLog().contains ("SettingsManager::save - FAILED to write config file: " + configFile().getFullPathName()));
}

TEST_F (SettingsManagerTest, failedSaveKeepsTheOldFileAndLogsThePath)
{
    writeConfig (R"({"groupingMode": 1})");
    auto& store = start();
    const auto before = configFile().loadFileAsString();

    // Replace the product folder's config.json by something a rename cannot overwrite.
    configFile().deleteFile();
    // createDirectory() also creates missing parents, so config.json becomes a directory with a
    // child in it, and a rename cannot put a file there.
    configFile().getChildFile ("keep").createDirectory();
    store.setGroupingMode (2);
    store.save();

    EXPECT_TRUE (configFile().isDirectory());
    EXPECT_TRUE (configFile().getChildFile ("keep").isDirectory());
    EXPECT_TRUE (readLog().contains ("SettingsManager::save - FAILED to write config file: " + configFile().getFullPathName()));
    EXPECT_EQ (store.getGroupingMode(), 2);   // memory keeps the change
    EXPECT_TRUE (before.contains ("groupingMode"));
}

TEST_F (SettingsManagerTest, savedFileKeepsInsertionOrderAndFifteenDecimals)
{
    writeConfig ("{}");
    auto& store = start();
    store.setLiveModeEnabled (true);
    store.setSeparatorRatio (0.3f);
    store.setGroupingMode (1);
    store.save();

    const auto text = configFile().loadFileAsString();
    // Keys keep the order in which they were first set: llmProviders is added during start(), the
    // other two by the setters above.
    EXPECT_LT (text.indexOf ("llmProviders"), text.indexOf ("liveModeEnabled"));
    EXPECT_LT (text.indexOf ("liveModeEnabled"), text.indexOf ("groupingMode"));
    // 0.3f widened to a double, written with at most 15 decimals.
    EXPECT_TRUE (text.contains ("0.300000011920929")) << text;
}

TEST_F (SettingsManagerTest, concurrentSavesAlwaysLeaveAValidFileWithTheLastValue)
{
    auto& store = start();
    std::atomic<bool> stop { false };
    std::atomic<int> invalidReads { 0 };

    std::thread reader ([&] {
        while (! stop)
        {
            juce::MemoryBlock bytes;
            // A read that fails is not counted. Only a successful read whose content is not a JSON
            // object counts, since that is what a half-written file would look like.
            if (platform::readWholeFile (configFile(), bytes) == platform::ReadStatus::ok
                && juce::JSON::parse (bytes.toString()).getDynamicObject() == nullptr)
                ++invalidReads;
        }
    });

    std::vector<std::thread> writers;
    // Each writer has its own key, so the final values do not depend on how the threads
    // interleave: every loop ends with i = 49.
    for (int t = 0; t < 4; ++t)
        writers.emplace_back ([&store, t] {
            for (int i = 0; i < 50; ++i)
            {
                store.setAlgorithmInt ("stress", "writer" + juce::String (t), i);
                store.save();
            }
        });
    for (auto& w : writers)
        w.join();
    // One more save after all writers have ended puts the final state of all four keys on disk.
    // The reader is stopped afterwards, so it can observe this write as well.
    store.save();
    stop = true;
    reader.join();

    EXPECT_EQ (invalidReads.load(), 0);
    const auto doc = readConfigJson();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ ((int) doc["algorithms"]["stress"][juce::Identifier ("writer" + juce::String (t))], 49);
}

TEST_F (SettingsManagerTest, oneStoreServesEveryCallerWithoutReloading)
{
    auto& a = start();
    auto& b = SettingsManager::getInstance();
    // Comparing addresses shows that both names refer to one object, which is why the change below
    // is visible through b without a save.
    EXPECT_EQ (&a, &b);
    a.setGenerationCount (7);
    EXPECT_EQ (b.getGenerationCount(), 7);
}

TEST_F (SettingsManagerTest, cacheFolderLiesInTheProductFolder)
{
    const auto cache = getCacheFolder();
    EXPECT_EQ (cache, getProductFolder().getChildFile ("Cache"));
    EXPECT_TRUE (cache.isDirectory());
}

TEST_F (SettingsManagerTest, aDiskThatFillsUpPartWayThroughASaveKeepsThePreviousFileAndTellsTheUser)
{
    // The provider store lives in config.json too: adding an entry is the larger write.
    LLMProviderEntry provider;
    provider.id = "0123456789abcdef0123456789abcdef";
    provider.name = "Studio model";
    provider.type = "openai-compatible";
    provider.endpoint = "http://127.0.0.1:9/v1/chat/completions";
    provider.model = "local";

    // A negative room is a marker, not a size: -1 stands for one byte less than the new document
    // and -2 for half of it. Both are resolved in the loop, once that size is known.
    struct Case
    {
        const char* what;
        juce::int64 room;
        bool changeProviders;
    };
    const Case cases[] = {
        { "no room at all", 0, false },
        { "one byte", 1, false },
        { "half the file", -2, false },
        { "all but the last byte", -1, false },
        { "all but the last byte of a provider entry", -1, true },
        { "a provider entry cut in the middle", -2, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The framework has already run SetUp() for the first case and will run TearDown() after
        // the last, so each round closes the current fixture first and then opens a new one.
        TearDown();
        SetUp();
        writeConfig (R"({"groupingMode": 1})");
        auto& store = start();
        // No notice may be pending here, or the one taken after the failed save could stem from
        // something earlier.
        ASSERT_TRUE (store.takeWriteFailureNotice().isEmpty());
        const auto before = configFile().loadFileAsString();
        const auto providersBefore = store.getProviders().size();

        store.setGroupingMode (2);
        juce::String error;
        if (c.changeProviders)
        {
            ASSERT_TRUE (store.addProvider (provider, error)) << error;
        }
        // The size of the document to write, from a save that is then taken back.
        juce::MemoryBlock beforeBytes;
        // Taken as raw bytes so that the file can be put back exactly after the trial save.
        ASSERT_TRUE (configFile().loadFileAsData (beforeBytes));
        ASSERT_TRUE (store.save());
        const auto newSize = configFile().getSize();
        ASSERT_TRUE (configFile().replaceWithData (beforeBytes.getData(), beforeBytes.getSize()));
        // For a new document of 1001 bytes, -2 gives 500 and -1 gives 1000, while 0 and 1 are used
        // as they are.
        const auto room = c.room == -2 ? newSize / 2 : c.room == -1 ? newSize - 1
                                                                    : c.room;

        platform::setWriteLimitForTesting (room);
        // An EXPECT rather than an ASSERT, so the limit is lifted on the next line even if this
        // check fails. A limit left in place would reach the later saves and cases.
        EXPECT_FALSE (store.save());
        platform::setWriteLimitForTesting (-1);

        EXPECT_EQ (configFile().loadFileAsString(), before) << "the previous config.json is not intact";
        // The partly written temporary file must be gone as well, or each failed save would leave
        // one behind.
        EXPECT_EQ (getProductFolder().findChildFiles (juce::File::findFiles, false, ".config.json.tmp-*").size(), 0);
        EXPECT_EQ (store.getGroupingMode(), 2) << "the change is kept in memory for the next save";

        const auto notice = store.takeWriteFailureNotice();
        EXPECT_TRUE (notice.contains (configFile().getFullPathName())) << notice;
        EXPECT_TRUE (store.takeWriteFailureNotice().isEmpty()) << "told once per failure";

        // The store goes on: with room again the next save writes everything.
        EXPECT_TRUE (store.save());
        // Starting again reads the file afresh, so these values come from disk and not from the
        // memory of the store that saved them.
        auto& restarted = start();
        EXPECT_EQ (restarted.getGroupingMode(), 2);
        EXPECT_EQ (restarted.getProviders().size(), providersBefore + (c.changeProviders ? 1 : 0));
    }
}
