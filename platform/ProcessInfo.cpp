/*
 * Looks up process ids through the kernel; signal 0 tests for existence without delivering
 * anything.
 */
#include "platform/ProcessInfo.h"

#include <cerrno>
#include <signal.h>
#include <unistd.h>

namespace platform
{
    int getCurrentProcessId() noexcept
    {
        return (int) ::getpid();
    }

    bool isProcessAlive (int processId) noexcept
    {
        // kill reads 0 and negative ids as groups of processes, not as one.
        if (processId <= 0)
            return false;
        return ::kill ((pid_t) processId, 0) == 0 || errno == EPERM;
    }
}
