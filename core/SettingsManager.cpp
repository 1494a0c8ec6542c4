/*
 * Creates the process-wide settings store on first use, fills it from config.json or with
 * defaults, and writes it back as one whole text. A load reads the file before taking the lock,
 * picks the document under it, runs the provider steps on the result and saves last if anything
 * changed. A save turns the document into numbered text under the lock and writes it under a
 * separate file mutex, where the number keeps older text from replacing newer. Failed writes are
 * remembered as bits until takeWriteFailureNotice turns them into a message.
 */
#include "core/SettingsManager.h"

#include "core/OutsideJson.h"
#include "core/PluginLogger.h"
#include "platform/FileIO.h"
#include "platform/ProductFolders.h"

#include <memory>
#include <string>

namespace
{
    // A function-local static is built on first use, so it is ready even when another file's
    // static initialiser asks for the store.
    std::mutex& creationMutex()
    {
        static std::mutex m;
        return m;
    }

    // Read and changed only with creationMutex held, because the unique_ptr itself has no
    // protection against concurrent use.
    std::unique_ptr<SettingsManager>& instanceSlot()
    {
        static std::unique_ptr<SettingsManager> instance;
        return instance;
    }

    // Each call draws a new random id, so the id of an entry must be read back from it, as
    // createDefaultConfig does for the default provider.
    juce::var makeProviderEntry (const juce::String& name, const juce::String& type,
                                 const juce::String& endpoint, const juce::String& model)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("id", juce::Uuid().toString());
        entry->setProperty ("name", name);
        entry->setProperty ("type", type);
        entry->setProperty ("endpoint", endpoint);
        entry->setProperty ("model", model);
        entry->setProperty ("apiKey", juce::String());
        entry->setProperty ("enabled", true);
        return juce::var (entry);
    }

    // The file format wants CR LF line ends: a lone LF becomes CR LF, an existing CR LF stays.
    // One pass: String::replace copies the whole text for every line, which a long history makes slow.
    juce::String withCrLf (const juce::String& text)
    {
        const auto* in = text.toRawUTF8();   // CR and LF never occur inside a UTF-8 sequence
        const auto size = text.getNumBytesAsUTF8();
        std::string out;
        // Leaves an eighth more room for the added CRs, 9000 bytes for a text of 8000. This only
        // saves reallocations; the string still grows if the lines are very short.
        out.reserve (size + size / 8);
        for (size_t i = 0; i < size; ++i)
        {
            // "a LF b" becomes "a CR LF b", and "a CR LF b" is unchanged. The test for i == 0
            // comes first so that nothing is read before the start of the text.
            if (in[i] == '\n' && (i == 0 || in[i - 1] != '\r'))
                out += '\r';
            out += in[i];
        }
        return juce::String::fromUTF8 (out.data(), (int) out.size());
    }

    // Renames the file in its own folder, adding -2, -3 and so on when a file of the same second
    // exists. An empty File means the move failed, and load then must not overwrite the original.
    juce::File moveAsideCorruptFile (const juce::File& file)
    {
        const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
        auto aside = file.getSiblingFile (file.getFileName() + ".corrupt-" + stamp);
        for (int n = 2; aside.exists() && n < 100; ++n)
            aside = file.getSiblingFile (file.getFileName() + ".corrupt-" + stamp + "-" + juce::String (n));
        return file.moveFileTo (aside) ? aside : juce::File();
    }
}

// The mutex is held through the load, so a second thread waits for a filled store. It is not
// recursive: nothing that load reaches may call getInstance on the same thread, or it would
// deadlock.
SettingsManager& SettingsManager::getInstance()
{
    std::lock_guard<std::mutex> guard (creationMutex());
    auto& slot = instanceSlot();
    if (slot == nullptr)
    {
        // make_unique cannot reach the private constructor. The slot is filled only after load
        // returns, so an exception leaves it empty for the next call.
        std::unique_ptr<SettingsManager> created (new SettingsManager());
        created->load();
        slot = std::move (created);
    }
    return *slot;
}

// References from earlier getInstance calls dangle after this. The published level lives outside
// the instance and is therefore reset separately.
void SettingsManager::resetInstanceForTesting()
{
    std::lock_guard<std::mutex> guard (creationMutex());
    instanceSlot().reset();
    PluginLogger::publishLoggingLevel ("INFO");
}

// Works out the path anew on each call. If the product folder cannot be made, settings go to a
// folder under the private temp folder instead.
juce::File SettingsManager::getConfigFile()
{
    juce::File folder;
    if (! platform::createProductFolder (folder))
    {
        folder = platform::getPrivateTempFolder().getChildFile ("Melvanta");
        folder.createDirectory();
    }
    return folder.getChildFile ("config.json");
}

// Falls back to the same temp folder as getConfigFile, without a Cache level below it.
juce::File getCacheFolder()
{
    auto cache = platform::getProductFolder().getChildFile ("Cache");
    if (platform::ensureFolderExists (cache))
        return cache;

    auto fallback = platform::getPrivateTempFolder().getChildFile ("Melvanta");
    fallback.createDirectory();
    return fallback;
}

// Replaces the document in memory and does not save; load decides whether the defaults may reach
// the file.
void SettingsManager::createDefaultConfig()
{
    const juce::ScopedLock sl (lock);

    juce::Array<juce::var> providers;
    providers.add (makeProviderEntry ("Gemini", "gemini",
                                      defaultGeminiEndpoint, "gemini-2.5-flash-lite"));
    providers.add (makeProviderEntry ("OpenAI", "openai-compatible",
                                      defaultOpenAIEndpoint, "gpt-4"));
    providers.add (makeProviderEntry ("Llama (Groq)", "openai-compatible",
                                      defaultGroqEndpoint, "llama-3.3-70b-versatile"));

    auto* ui = new juce::DynamicObject();
    ui->setProperty ("windowWidth", 900);
    ui->setProperty ("windowHeight", 600);
    ui->setProperty ("lastProvider", "gemini");
    // Points at the first entry, Gemini, through the id generated for it just above.
    ui->setProperty ("defaultProviderId", providers.getReference (0)["id"]);

    auto* logging = new juce::DynamicObject();
    logging->setProperty ("level", "INFO");

    auto* document = new juce::DynamicObject();
    document->setProperty ("llmProviders", providers);
    document->setProperty ("ui", juce::var (ui));
    document->setProperty ("logging", juce::var (logging));
    document->setProperty ("version", "0.1.0");
    document->setProperty ("showTestControls", false);

    // Assigned only once the document is complete. The level is published afterwards because it is
    // read from the new root.
    root = juce::var (document);
    publishLoggingLevelLocked();
}

void SettingsManager::load()
{
    const auto file = getConfigFile();
    juce::MemoryBlock bytes;
    const auto status = platform::readWholeFile (file, bytes);
    bool saveAfterLoad = false;

    {
        const juce::ScopedLock sl (lock);
        // Cleared at each load, so a later successful read lifts the block that an earlier failed
        // one put on saving.
        keepFileUntouched = false;

        if (status == platform::ReadStatus::missing || status == platform::ReadStatus::notAFile)
        {
            createDefaultConfig();
            saveAfterLoad = true;
        }
        else if (status == platform::ReadStatus::failed)
        {
            createDefaultConfig();
            keepFileUntouched = true;
            PluginLogger::getInstance().info ("SettingsManager::load - cannot read config file, using defaults and leaving it untouched: "
                                              + file.getFullPathName());
        }
        else
        {
            juce::var parsed;
            const auto text = juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
            const auto result = OutsideJson::parse (text, parsed);

            // Valid JSON is not enough: a bare number or a list at the top level is treated like a
            // broken file, since the accessors need an object.
            if (result.wasOk() && parsed.getDynamicObject() != nullptr && ! parsed.isArray())
            {
                root = parsed;
                publishLoggingLevelLocked();
            }
            else
            {
                createDefaultConfig();
                const auto aside = moveAsideCorruptFile (file);
                if (aside == juce::File())
                {
                    // The original is still in place, so saving is blocked to keep defaults from
                    // overwriting it.
                    keepFileUntouched = true;
                    PluginLogger::getInstance().info ("SettingsManager::load - invalid config file could not be kept aside, leaving it untouched: "
                                                      + file.getFullPathName());
                }
                else
                {
                    saveAfterLoad = true;
                    PluginLogger::getInstance().info ("SettingsManager::load - invalid config file kept as " + aside.getFullPathName());
                }
            }
        }

        // Older documents first: the legacy key object becomes entries, keys leave the file for
        // the credential store, then the built-in service entry is ensured.
        saveAfterLoad = migrateLegacyDocumentLocked() || saveAfterLoad;
        // The step stands left of || on purpose. With the operands swapped, an earlier true would
        // skip the call, and the step would not run.
        saveAfterLoad = moveKeysToCredentialStoreLocked() || saveAfterLoad;
        saveAfterLoad = ensureBuiltInServiceProviderLocked() || saveAfterLoad;
    }

    // Runs after the lock is released, because save takes fileMutex, which is not to be held
    // together with the lock.
    if (saveAfterLoad)
        save();
}

bool SettingsManager::save()
{
    const auto file = getConfigFile();
    juce::String text;
    juce::uint64 sequence = 0;

    {
        const juce::ScopedLock sl (lock);
        if (keepFileUntouched)
        {
            PluginLogger::getInstance().info ("SettingsManager::save - FAILED to write config file: " + file.getFullPathName()
                                              + " (it could not be read at load and is left untouched)");
            return false;
        }
        text = withCrLf (juce::JSON::toString (root, false, 15));
        // Numbered under the same lock as the text was made, so a higher number never stands for
        // an older document.
        sequence = ++lastSerialisedSave;
    }

    // If saves 4 and 5 overlap and 5 is written first, save 4 finds 4 < 5 and returns true without
    // writing, as its changes are already in the newer text.
    std::lock_guard<std::mutex> guard (fileMutex);
    if (sequence < lastWrittenSave)
        return true;   // a newer document has been written already

    juce::String error;
    bool written = false;
    // Up to five attempts with 100 ms between them, so a failing save sleeps 400 ms in all. Other
    // saves wait on fileMutex meanwhile, but readers do not.
    for (int attempt = 0; attempt < 5 && ! written; ++attempt)
    {
        if (attempt > 0)
            juce::Thread::sleep (100);
        written = platform::replaceFileAtomically (file, text.toRawUTF8(), text.getNumBytesAsUTF8(), &error);
    }

    if (written)
    {
        // Set only on success: if save 5 fails, a waiting save 4 may still write its text.
        lastWrittenSave = sequence;
        return true;
    }

    PluginLogger::getInstance().info ("SettingsManager::save - FAILED to write config file: " + file.getFullPathName()
                                      + " (" + error + ")");
    reportWriteFailure (WriteFailure::settings);
    return false;
}

// One bit for each kind: settings gives 1, history gives 2, both give 3. Repeated failures of one
// kind merge into a single notice.
void SettingsManager::reportWriteFailure (WriteFailure what)
{
    pendingWriteFailures.fetch_or (1 << (int) what);
}

juce::String SettingsManager::takeWriteFailureNotice()
{
    // Reads and clears in one atomic step, so a failure reported at the same moment is either in
    // this notice or kept for the next.
    const auto failures = pendingWriteFailures.exchange (0);
    if (failures == 0)
        return {};

    juce::StringArray lines;
    if ((failures & (1 << (int) WriteFailure::settings)) != 0)
        lines.add ("Your settings could not be saved to " + getConfigFile().getFullPathName()
                   + ". The previous settings file is kept.");
    if ((failures & (1 << (int) WriteFailure::history)) != 0)
        lines.add ("The input could not be added to the MIDI input history in "
                   + platform::getProductFolder().getChildFile ("Cache").getChildFile ("history").getFullPathName()
                   + ". The earlier inputs are kept.");
    lines.add ("The disk may be full or the folder not writable. Melvanta goes on working.");
    return lines.joinIntoString ("\n\n");
}

juce::var SettingsManager::getDocumentCopy()
{
    const juce::ScopedLock sl (lock);
    return root.clone();
}

// Has to follow every replacement of root, since the logger uses its published copy and does not
// look into the document.
void SettingsManager::publishLoggingLevelLocked()
{
    PluginLogger::publishLoggingLevel (getLoggingLevel());
}
