/*
 * Keeps provider keys in the desktop's Secret Service through libsecret, one item per entry id,
 * and hands out the one store the process shares. getCredentialStore creates the keyring store on
 * first use unless another was installed before; a mutex guards that shared pointer. The in-memory
 * store keeps its secrets in a map under its own mutex and follows the same conventions: an
 * unknown entry reads as an empty string, and removing one succeeds.
 */
#include "platform/CredentialStore.h"

#include <libsecret/secret.h>
#include <mutex>

namespace platform
{
    namespace
    {
        const SecretSchema* providerKeySchema()
        {
            // The schema name and the attribute name are what stored items are found by; changing
            // either leaves keys saved earlier out of reach. The entry with a null name ends the
            // attribute list.
            static const SecretSchema schema = {
                "com.melvanta.ProviderKey",
                SECRET_SCHEMA_NONE,
                {
                    { "entry-id", SECRET_SCHEMA_ATTRIBUTE_STRING },
                    { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
                },
                0,
                nullptr,
                nullptr,
                nullptr,
                nullptr,
                nullptr,
                nullptr,
                nullptr
            };
            return &schema;
        }

        // Takes over the error: the message is copied before g_error_free releases it, so the
        // pointer must not be used afterwards. Null is accepted.
        juce::String takeErrorText (GError* error)
        {
            juce::String text (error != nullptr && error->message != nullptr ? error->message : "unknown error");
            if (error != nullptr)
                g_error_free (error);
            return text;
        }

        // Uses libsecret's synchronous calls, which block the calling thread until the keyring
        // service answers, possibly while the user is asked to unlock it.
        class SecretServiceCredentialStore : public CredentialStore
        {
        public:
            bool store (const juce::String& entryId, const juce::String& secret, juce::String& error) override
            {
                GError* gerror = nullptr;
                // Keyring managers display the label, so it holds the entry id and not the key.
                const auto label = "Melvanta provider key (" + entryId + ")";
                // An item with the same attributes is replaced, so storing again updates the key.
                // The attributes are name and value pairs in a variadic call and must end with
                // nullptr, or reading runs past the arguments.
                const bool ok = secret_password_store_sync (providerKeySchema(), SECRET_COLLECTION_DEFAULT,
                                                            label.toRawUTF8(), secret.toRawUTF8(), nullptr, &gerror,
                                                            "entry-id", entryId.toRawUTF8(), nullptr);
                // The error is set only on failure; this path also frees gerror by way of
                // takeErrorText.
                if (! ok)
                    error = "The system keyring refused to store the key (" + takeErrorText (gerror)
                            + "). Make sure a Secret Service keyring (such as GNOME Keyring or KWallet) is running and unlocked.";
                return ok;
            }

            juce::String lookup (const juce::String& entryId) override
            {
                GError* gerror = nullptr;
                gchar* found = secret_password_lookup_sync (providerKeySchema(), nullptr, &gerror,
                                                            "entry-id", entryId.toRawUTF8(), nullptr);
                // A failed lookup and a missing entry both end in an empty string; the caller
                // can't tell them apart.
                if (gerror != nullptr)
                    g_error_free (gerror);
                if (found == nullptr)
                    return {};
                // The text is copied first, because secret_password_free clears and releases the
                // buffer that libsecret handed over.
                juce::String secret = juce::String::fromUTF8 (found);
                secret_password_free (found);
                return secret;
            }

            bool remove (const juce::String& entryId) override
            {
                GError* gerror = nullptr;
                // The call's own result is also false when no item matched, so gerror alone
                // decides: removing an entry that doesn't exist counts as success.
                secret_password_clear_sync (providerKeySchema(), nullptr, &gerror, "entry-id", entryId.toRawUTF8(), nullptr);
                if (gerror != nullptr)
                {
                    g_error_free (gerror);
                    return false;
                }
                return true;
            }
        };

        // Guards the pointer below, not the calls made on the store it points to.
        std::mutex storeMutex;
        std::shared_ptr<CredentialStore> installed;
    }

    // Creating the store under the lock means that threads calling at the same time get the same
    // one. The returned shared_ptr keeps a store alive for its holder even after another is
    // installed.
    std::shared_ptr<CredentialStore> getCredentialStore()
    {
        std::lock_guard<std::mutex> guard (storeMutex);
        if (installed == nullptr)
            installed = std::make_shared<SecretServiceCredentialStore>();
        return installed;
    }

    // Affects later getCredentialStore calls only. Passing null brings back the keyring store,
    // which the next call creates.
    void setCredentialStoreForTesting (std::shared_ptr<CredentialStore> store)
    {
        std::lock_guard<std::mutex> guard (storeMutex);
        installed = std::move (store);
    }

    bool InMemoryCredentialStore::store (const juce::String& entryId, const juce::String& secret, juce::String& error)
    {
        // A refusal returns before the map is touched, so a key stored earlier under this id stays
        // as it was.
        if (refusing)
        {
            error = "The credential store refused to store the key.";
            return false;
        }
        std::lock_guard<std::mutex> guard (mutex);
        secrets[entryId] = secret;
        return true;
    }

    juce::String InMemoryCredentialStore::lookup (const juce::String& entryId)
    {
        std::lock_guard<std::mutex> guard (mutex);
        // Uses find rather than the index operator, which would add an empty entry and raise
        // getNumSecrets.
        auto found = secrets.find (entryId);
        return found != secrets.end() ? found->second : juce::String();
    }

    bool InMemoryCredentialStore::remove (const juce::String& entryId)
    {
        std::lock_guard<std::mutex> guard (mutex);
        secrets.erase (entryId);
        return true;
    }

    int InMemoryCredentialStore::getNumSecrets() const
    {
        std::lock_guard<std::mutex> guard (mutex);
        return (int) secrets.size();
    }
}
