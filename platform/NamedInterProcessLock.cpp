/*
 * Takes two locks in a fixed order: first the mutex shared by the lock objects of one name in this
 * process, then an flock on the lock file against other processes. enter reports success only with
 * both in hand and gives the mutex back if the file part fails; exit releases them in reverse. The
 * registry hands out the shared mutexes under a lock of its own.
 */
#include "platform/NamedInterProcessLock.h"

#include "platform/ProductFolders.h"

#include <chrono>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace platform
{
    struct NamedInterProcessLock::ProcessMutex
    {
        // A plain mutex polled with try_lock for bounded waits: sanitizers follow it, and the
        // waits here are short bookkeeping.
        std::mutex mutex;
    };

    namespace
    {
        std::mutex registryMutex;
        // Weak pointers, so a mutex lives as long as some lock object uses it; the next object of
        // that name then gets a new one.
        std::map<juce::String, std::weak_ptr<NamedInterProcessLock::ProcessMutex>> registry;

        std::shared_ptr<NamedInterProcessLock::ProcessMutex> processMutexFor (const juce::String& key)
        {
            std::lock_guard<std::mutex> guard (registryMutex);
            auto& slot = registry[key];
            if (auto existing = slot.lock())
                return existing;
            auto created = std::make_shared<NamedInterProcessLock::ProcessMutex>();
            slot = created;
            return created;
        }
    }

    NamedInterProcessLock::NamedInterProcessLock (const juce::String& name)
        : NamedInterProcessLock (name, getProductFolder().getChildFile (name + ".lock"))
    {
    }

    NamedInterProcessLock::NamedInterProcessLock (const juce::String& name, const juce::File& file)
        : processMutex (processMutexFor (name)), lockFile (file)
    {
    }

    NamedInterProcessLock::~NamedInterProcessLock()
    {
        if (held)
            exit();
    }

    bool NamedInterProcessLock::enter (int timeoutMs)
    {
        jassert (! held);   // not re-entrant
        using Clock = std::chrono::steady_clock;
        // One deadline covers both waits. A timeout of 0 gives one try at the mutex and one at the
        // file.
        const auto deadline = Clock::now() + std::chrono::milliseconds (juce::jmax (0, timeoutMs));
        const bool unlimited = timeoutMs < 0;

        if (unlimited)
        {
            processMutex->mutex.lock();
        }
        else
        {
            while (! processMutex->mutex.try_lock())
            {
                if (Clock::now() >= deadline)
                    return false;
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        }

        if (fd < 0)
        {
            lockFile.getParentDirectory().createDirectory();
            fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        }

        if (fd >= 0)
        {
            for (;;)
            {
                if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
                {
                    held = true;
                    return true;
                }
                // Only a busy lock or a signal is worth another try; any other error ends the
                // wait, even an unlimited one.
                if (errno != EWOULDBLOCK && errno != EINTR)
                    break;
                if (! unlimited && Clock::now() >= deadline)
                    break;
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        }

        processMutex->mutex.unlock();
        return false;
    }

    // Must run on the thread that called enter, since a std::mutex may only be unlocked by its
    // owner; the same goes for destroying a held lock.
    void NamedInterProcessLock::exit()
    {
        if (! held)
            return;
        ::flock (fd, LOCK_UN);
        held = false;
        processMutex->mutex.unlock();
    }
}
