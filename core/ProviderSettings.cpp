// Language-model provider entries in the settings document, and their keys in the credential
// store. A key is never written to config.json by the system and never reaches the log. A key that
// an older file still holds stays where it is until the credential store has confirmed it.
#include "core/PluginLogger.h"
#include "core/SettingsManager.h"
#include "platform/CredentialStore.h"

namespace
{
    // Member names in the settings document. Methods that work on the provider list go through
    // these, so a changed spelling here would stop older files from being read.
    const juce::Identifier providersKey ("llmProviders");
    const juce::Identifier legacyKeysKey ("apiKeys");
    const juce::Identifier uiKey ("ui");
    const juce::Identifier defaultProviderKey ("defaultProviderId");

    void info (const juce::String& message) { PluginLogger::getInstance().info (message); }
    void debug (const juce::String& message) { PluginLogger::getInstance().debug (message); }

    // No key is set, so addProvider lists this entry without calling the credential store.
    // ensureBuiltInServiceProviderLocked looks for the fixed id before adding another.
    LLMProviderEntry makeBuiltInEntry()
    {
        LLMProviderEntry entry;
        entry.id = SettingsManager::builtInProviderId;
        entry.name = "Melvanta AI";
        entry.type = "openai-compatible";
        entry.endpoint = SettingsManager::defaultBuiltInServiceEndpoint;
        entry.model = "melvanta-default";
        entry.enabled = true;
        return entry;
    }

    // The member of the legacy key object that belongs to each entry of the defaults document.
    juce::String legacyMemberFor (const juce::String& entryName)
    {
        // The match is exact and case-sensitive, and the names must stay equal to those in the
        // defaults table of migrateLegacyApiKeys. Any other name, even "gemini", gives an empty
        // string, which callers take as having no legacy key.
        if (entryName == "Gemini")
            return "gemini";
        if (entryName == "OpenAI")
            return "openai";
        if (entryName == "Llama (Groq)")
            return "llama";
        return {};
    }

    juce::var entryToVar (const LLMProviderEntry& entry)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("id", entry.id);
        object->setProperty ("name", entry.name);
        object->setProperty ("type", entry.type);
        object->setProperty ("endpoint", entry.endpoint);
        object->setProperty ("model", entry.model);
        object->setProperty ("apiKey", juce::String());   // the key lives in the credential store
        object->setProperty ("enabled", entry.enabled);
        return juce::var (object);
    }

    // Stores a key; an empty key deletes the stored one. The error never holds the key.
    bool storeKey (const juce::String& entryId, const juce::String& key, juce::String& error)
    {
        auto store = platform::getCredentialStore();
        if (key.isEmpty())
            return store->remove (entryId);
        return store->store (entryId, key, error);
    }
}

//==============================================================================
LLMProviderEntry SettingsManager::readProviderEntry (const juce::var& element)
{
    // The element must be a JSON object, because getDynamicObject() is dereferenced unchecked
    // below; the calling methods test for that first. Missing text members read as empty strings,
    // and a missing enabled counts as off.
    LLMProviderEntry entry;
    entry.id = element["id"].toString();
    entry.name = element["name"].toString();
    entry.type = element["type"].toString();
    entry.endpoint = element["endpoint"].toString();
    entry.model = element["model"].toString();
    entry.enabled = element.getDynamicObject()->hasProperty ("enabled") && (bool) element["enabled"];

    // Three places are tried and the first non-empty key wins: the credential store under the
    // entry's id, the entry's own apiKey field, then the legacy object. A stored key therefore
    // takes precedence over one left in the file.
    entry.apiKey = platform::getCredentialStore()->lookup (entry.id);

    // A key the credential store has not taken yet is still read where the old file keeps it.
    if (entry.apiKey.isEmpty())
        entry.apiKey = element["apiKey"].toString();
    if (entry.apiKey.isEmpty())
        if (auto member = legacyMemberFor (entry.name); member.isNotEmpty())
            entry.apiKey = getLegacyApiKey (member);
    return entry;
}

// Returns copies with the keys filled in, so editing them does not change the document. A missing
// or malformed list gives an empty array, and elements that are not objects are skipped.
juce::Array<LLMProviderEntry> SettingsManager::parseProvidersFromConfig()
{
    const juce::ScopedLock sl (lock);
    juce::Array<LLMProviderEntry> entries;
    info ("SettingsManager::parseProvidersFromConfig - Starting parse");

    auto* object = root.getDynamicObject();
    if (object == nullptr)
        info ("SettingsManager::parseProvidersFromConfig - configData is not an object");
    else if (! object->hasProperty (providersKey))
        info ("SettingsManager::parseProvidersFromConfig - llmProviders property not found");
    else if (auto* list = object->getProperty (providersKey).getArray(); list == nullptr)
        info ("SettingsManager::parseProvidersFromConfig - llmProviders is not an array");
    else
    {
        info ("SettingsManager::parseProvidersFromConfig - Found array with " + juce::String (list->size()) + " providers");
        for (auto& element : *list)
        {
            if (element.getDynamicObject() == nullptr)
                continue;
            auto entry = readProviderEntry (element);
            debug ("SettingsManager::parseProvidersFromConfig - Parsed provider: " + entry.name + " (ID: " + entry.id + ")");
            entries.add (entry);
        }
    }

    info ("SettingsManager::parseProvidersFromConfig - Returning " + juce::String (entries.size()) + " providers");
    return entries;
}

juce::Array<LLMProviderEntry> SettingsManager::getProviders()
{
    bool migrated = false;
    {
        const juce::ScopedLock sl (lock);
        migrated = migrateLegacyDocumentLocked();
    }
    // Migration changes only the document in memory, so it is saved here, after the inner scope
    // has released the lock.
    if (migrated)
        save();
    return parseProvidersFromConfig();
}

// The first entry with the id wins. With no match the result is a default-constructed entry, which
// ensureBuiltInServiceProviderLocked recognises by its empty id.
LLMProviderEntry SettingsManager::getProviderById (const juce::String& id)
{
    const juce::ScopedLock sl (lock);
    if (auto* list = root[providersKey].getArray())
        for (auto& element : *list)
            if (element.getDynamicObject() != nullptr && element["id"].toString() == id)
                return readProviderEntry (element);
    return {};
}

// Appends without checking for an entry with the same id, and changes only the document in memory;
// saving is up to the caller. If the credential store refuses the key the result is false, but the
// entry stays in the list.
bool SettingsManager::addProvider (const LLMProviderEntry& entry, juce::String& error)
{
    {
        const juce::ScopedLock sl (lock);
        auto* object = root.getDynamicObject();
        if (object == nullptr)
            return true;
        if (! object->hasProperty (providersKey))
            object->setProperty (providersKey, juce::Array<juce::var>());
        auto* list = object->getProperty (providersKey).getArray();
        if (list == nullptr)
            return true;
        list->add (entryToVar (entry));
    }
    // An empty key leaves the credential store untouched here, whereas updateProvider takes an
    // empty key as an order to delete the stored one.
    return entry.apiKey.isEmpty() || storeKey (entry.id, entry.apiKey, error);
}

// Rewrites the first entry with this id in place; entry.id is not read. The other fields are
// updated even when the key is refused and the result is false. The caller has to save.
bool SettingsManager::updateProvider (const juce::String& id, const LLMProviderEntry& entry, juce::String& error)
{
    {
        const juce::ScopedLock sl (lock);
        auto* list = root[providersKey].getArray();
        if (list == nullptr)
            return true;

        auto* match = [&]() -> juce::DynamicObject* {
            for (auto& element : *list)
                if (auto* o = element.getDynamicObject(); o != nullptr && element["id"].toString() == id)
                    return o;
            return nullptr;
        }();
        if (match == nullptr)
            return true;

        // The credential store is asked first because its answer decides whether the apiKey field
        // may be blanked: after a refusal that field may hold the only copy of the old key.
        const bool stored = storeKey (id, entry.apiKey, error);
        match->setProperty ("name", entry.name);
        match->setProperty ("type", entry.type);
        match->setProperty ("endpoint", entry.endpoint);
        match->setProperty ("model", entry.model);
        if (stored)
            match->setProperty ("apiKey", juce::String());   // a refused key stays where the file had it
        match->setProperty ("enabled", entry.enabled);
        return stored;
    }
}

// Rebuilds the list without the entries that have this id, duplicates included, and asks the
// credential store to remove their key. A default provider id that names the removed entry is left
// alone; ensureBuiltInServiceProviderLocked replaces such a default. The caller has to save.
void SettingsManager::removeProvider (const juce::String& id)
{
    const juce::ScopedLock sl (lock);
    info ("SettingsManager::removeProvider called with ID: " + id);

    auto* object = root.getDynamicObject();
    if (object == nullptr)
        return info ("SettingsManager::removeProvider - configData is not an object");
    if (! object->hasProperty (providersKey))
        return info ("SettingsManager::removeProvider - llmProviders property not found");
    auto* list = object->getProperty (providersKey).getArray();
    if (list == nullptr)
        return info ("SettingsManager::removeProvider - llmProviders is not an array");

    info ("SettingsManager::removeProvider - Old array size: " + juce::String (list->size()));
    // Survivors are collected in a second array, so the list is not changed while it is being
    // walked. Elements that are not objects are not carried over.
    juce::Array<juce::var> kept;
    bool removed = false;
    for (auto& element : *list)
    {
        if (element.getDynamicObject() == nullptr)
            continue;
        const auto elementId = element["id"].toString();
        debug ("SettingsManager::removeProvider - Checking provider ID: " + elementId);
        if (elementId != id)
        {
            kept.add (element);
            continue;
        }
        info ("SettingsManager::removeProvider - Found provider to remove: " + elementId);
        platform::getCredentialStore()->remove (elementId);
        removed = true;
    }

    info ("SettingsManager::removeProvider - New array size: " + juce::String (kept.size()));
    info ("SettingsManager::removeProvider - Provider found and removed: " + juce::String (removed ? "YES" : "NO"));
    object->setProperty (providersKey, kept);
    info ("SettingsManager::removeProvider - Array updated in configData");
}

juce::String SettingsManager::getDefaultProviderId()
{
    const juce::ScopedLock sl (lock);
    if (auto* ui = root[uiKey].getDynamicObject())
        if (ui->hasProperty (defaultProviderKey))
            return ui->getProperty (defaultProviderKey).toString();
    return {};
}

// Changes only the document in memory and does not check that a provider with this id exists.
void SettingsManager::setDefaultProviderId (const juce::String& id)
{
    const juce::ScopedLock sl (lock);
    auto* object = root.getDynamicObject();
    if (object == nullptr)
        return;
    if (! object->hasProperty (uiKey))
        object->setProperty (uiKey, juce::var (new juce::DynamicObject()));
    if (auto* ui = object->getProperty (uiKey).getDynamicObject())
        ui->setProperty (defaultProviderKey, id);
}

juce::String SettingsManager::getLegacyApiKey (const juce::String& memberName)
{
    const juce::ScopedLock sl (lock);
    if (auto* legacy = root[legacyKeysKey].getDynamicObject())
        if (legacy->hasProperty (memberName))
            return legacy->getProperty (memberName).toString();
    return {};
}

//==============================================================================
void SettingsManager::migrateLegacyApiKeys()
{
    // Replaces the whole provider list with three defaults, so it must run only on a document that
    // has no list yet; migrateLegacyDocumentLocked checks that before calling.
    const juce::ScopedLock sl (lock);
    auto* object = root.getDynamicObject();
    if (object == nullptr)
        return;

    struct Default
    {
        const char* name;
        const char* type;
        const char* endpoint;
        const char* model;
        const char* member;
    };
    const Default defaults[] = {
        { "Gemini", "gemini", defaultGeminiEndpoint, "gemini-2.5-flash-lite", "gemini" },
        { "OpenAI", "openai-compatible", defaultOpenAIEndpoint, "gpt-4", "openai" },
        { "Llama (Groq)", "openai-compatible", defaultGroqEndpoint, "llama-3.3-70b-versatile", "llama" },
    };

    juce::Array<juce::var> entries;
    for (auto& d : defaults)
    {
        LLMProviderEntry entry;
        entry.id = juce::Uuid().toString();
        entry.name = d.name;
        entry.type = d.type;
        entry.endpoint = d.endpoint;
        entry.model = d.model;
        entry.enabled = true;
        entries.add (entryToVar (entry));
    }
    // The list must be in the document before the keys are moved, because
    // moveKeysToCredentialStoreLocked reads the entries from root and finds each legacy member by
    // the entry's name.
    object->setProperty (providersKey, entries);

    // The first entry, Gemini, becomes the default if a ui object exists. Without one, no default
    // is recorded here.
    if (auto* ui = root[uiKey].getDynamicObject())
        ui->setProperty (defaultProviderKey, entries.getReference (0)["id"]);

    // The old keys move to the credential store; a key it refuses stays in the legacy object,
    // the one place the user's file already had it.
    moveKeysToCredentialStoreLocked();
}

// Acts only on a document that has apiKeys but no llmProviders. The migration adds llmProviders,
// so a second call returns false. The caller must hold the lock, and save when the result is true.
bool SettingsManager::migrateLegacyDocumentLocked()
{
    auto* object = root.getDynamicObject();
    if (object == nullptr || object->hasProperty (providersKey) || ! object->hasProperty (legacyKeysKey))
        return false;
    migrateLegacyApiKeys();
    return true;
}

// Takes a key out of the document only after the credential store has accepted it, so a refused
// key is still there for a later call to try. The caller holds the lock; true means the document
// changed and needs saving.
bool SettingsManager::moveKeysToCredentialStoreLocked()
{
    bool changed = false;
    auto* list = root[providersKey].getArray();
    if (list == nullptr)
        return false;

    auto* legacy = root[legacyKeysKey].getDynamicObject();
    for (auto& element : *list)
    {
        auto* entry = element.getDynamicObject();
        if (entry == nullptr)
            continue;
        const auto id = entry->getProperty ("id").toString();

        // Keys in the entries' own fields, as older files wrote them.
        if (auto key = entry->getProperty ("apiKey").toString(); key.isNotEmpty())
        {
            juce::String error;
            if (storeKey (id, key, error))
            {
                entry->setProperty ("apiKey", juce::String());
                changed = true;
            }
            else
            {
                info ("SettingsManager - the credential store did not take the key of provider " + id
                      + "; it stays where the settings file has it");
            }
        }

        // Keys still waiting in the legacy object.
        const auto member = legacyMemberFor (entry->getProperty ("name").toString());
        if (legacy != nullptr && member.isNotEmpty() && legacy->hasProperty (member))
        {
            const auto key = legacy->getProperty (member).toString();
            juce::String error;
            // An empty legacy key must not reach storeKey, which would delete whatever is stored
            // under this id. The test in front of it lets the empty member simply be dropped.
            if (key.isEmpty() || storeKey (id, key, error))
            {
                legacy->removeProperty (member);
                changed = true;
            }
            else
            {
                info ("SettingsManager - the credential store did not take the old " + member
                      + " key; it stays where the settings file has it");
            }
        }
    }

    // One remaining key keeps the legacy object: if gemini and llama were moved but openai was
    // refused, the object stays with openai. Members with other names do not count and go with the
    // object.
    const bool legacyKeysLeft = legacy != nullptr
                                && (legacy->hasProperty ("gemini") || legacy->hasProperty ("openai") || legacy->hasProperty ("llama"));
    if (legacy != nullptr && ! legacyKeysLeft)
    {
        // This may free the object that legacy points to, so the pointer must not be used from
        // here on.
        root.getDynamicObject()->removeProperty (legacyKeysKey);
        changed = true;
    }
    return changed;
}

void SettingsManager::ensureBuiltInServiceProvider()
{
    bool changed = false;
    {
        const juce::ScopedLock sl (lock);
        changed = ensureBuiltInServiceProviderLocked();
    }
    if (changed)
        save();
}

// The caller must hold the lock and save on true, as ensureBuiltInServiceProvider does. The
// methods called here take the lock again, which juce::CriticalSection allows on the same thread.
bool SettingsManager::ensureBuiltInServiceProviderLocked()
{
    bool changed = false;
    if (getProviderById (builtInProviderId).id.isEmpty())
    {
        juce::String unused;
        addProvider (makeBuiltInEntry(), unused);
        info ("Added built-in Melvanta AI provider");
        changed = true;
    }

    const auto defaultId = getDefaultProviderId();
    if (defaultId != builtInProviderId)
    {
        // A default other than the built-in one survives only if its entry exists and has a key in
        // one of the places readProviderEntry looks. A default whose entry was removed is
        // replaced, and so is one with no key; whether the entry is enabled plays no part.
        const auto current = getProviderById (defaultId);
        if (current.id.isEmpty() || current.apiKey.isEmpty())
        {
            setDefaultProviderId (builtInProviderId);
            info ("Default AI provider set to Melvanta AI (previous default has no own key)");
            changed = true;
        }
    }
    return changed;
}
