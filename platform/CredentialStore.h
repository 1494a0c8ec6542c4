#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

/** The platform's credential store: keeps one secret per provider entry id, outside every file
    the system writes.

    Here that is the Secret Service over D-Bus (libsecret). Where none runs, storing is refused
    with a message the caller can show; nothing ever falls back to a clear-text file. Tests can
    install an in-memory store.

    Calls may block on D-Bus for a moment: message thread or background threads only, never the
    audio thread. Secrets never reach the log.
*/
namespace platform
{
    class CredentialStore
    {
    public:
        virtual ~CredentialStore() = default;

        /** Stores (or replaces) the secret of an entry. On failure, `error` says why in words a
            user can read; the secret itself is never part of it. */
        virtual bool store (const juce::String& entryId, const juce::String& secret, juce::String& error) = 0;

        /** The entry's secret, or an empty text when there is none or the store cannot be reached. */
        virtual juce::String lookup (const juce::String& entryId) = 0;

        /** Deletes the entry's secret; true when none is left afterwards. */
        virtual bool remove (const juce::String& entryId) = 0;
    };

    /** The store the system uses: the Secret Service unless a test installed another. */
    std::shared_ptr<CredentialStore> getCredentialStore();

    /** Replaces the store for this process; nullptr restores the Secret Service. */
    void setCredentialStoreForTesting (std::shared_ptr<CredentialStore> store);

    /** A store that lives in memory only; `refuseWrites` makes every store call fail. For tests. */
    class InMemoryCredentialStore : public CredentialStore
    {
    public:
        explicit InMemoryCredentialStore (bool refuseWrites = false) : refusing (refuseWrites) {}

        bool store (const juce::String& entryId, const juce::String& secret, juce::String& error) override;
        juce::String lookup (const juce::String& entryId) override;
        bool remove (const juce::String& entryId) override;

        void setRefusing (bool shouldRefuse) { refusing = shouldRefuse; }
        int getNumSecrets() const;

    private:
        mutable std::mutex mutex;
        std::map<juce::String, juce::String> secrets;
        std::atomic<bool> refusing;
    };
}
