#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** A lock that excludes every holder of the same name on this machine: other threads, other
    plug-in instances in this process and other processes.

    It is a process-wide mutex per name plus an flock on a lock file (in the product folder unless
    the caller names another). JUCE's InterProcessLock is an fcntl lock, which belongs to the whole
    process and so would let two instances in one host through. Both parts vanish with the process:
    a holder that crashed never blocks anybody.

    Not re-entrant. Waits are bounded by the caller's timeout. Never use it on the audio thread.
*/
namespace platform
{
    class NamedInterProcessLock
    {
    public:
        /** Lock file "<name>.lock" in the product folder. */
        explicit NamedInterProcessLock (const juce::String& name);
        NamedInterProcessLock (const juce::String& name, const juce::File& lockFile);
        ~NamedInterProcessLock();

        /** Waits at most timeoutMs (negative: without limit). True when this object now holds it. */
        bool enter (int timeoutMs);
        void exit();
        bool isHeld() const noexcept { return held; }

        struct ProcessMutex;   // one per name and process, shared by every lock object of that name

    private:
        std::shared_ptr<ProcessMutex> processMutex;
        juce::File lockFile;
        int fd = -1;
        bool held = false;

        JUCE_DECLARE_NON_COPYABLE (NamedInterProcessLock)
    };
}
