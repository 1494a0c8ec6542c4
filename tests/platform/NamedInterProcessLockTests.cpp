/*
 * Checks that a lock file keeps out both a second lock object in the same process and other
 * processes, and that process ids are judged alive or dead correctly. forkHolder returns to the
 * parent once the child has reported through a pipe that it holds the lock, so the tests do not
 * race with the child's start. The tests collect their children with waitpid.
 */
#include "platform/NamedInterProcessLock.h"
#include "platform/ProcessInfo.h"
#include "tests/support/ScratchFolder.h"

#include <atomic>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
    // Runs `holder` in a forked child that takes the lock, tells the parent through a pipe, then
    // ends as `holder` decides. Returns the child's pid once it holds the lock.
    template <typename Holder>
    pid_t forkHolder (const juce::File& lockFile, Holder holder)
    {
        int fds[2];
        if (::pipe (fds) != 0)
            return -1;
        const auto pid = ::fork();
        if (pid == 0)
        {
            ::close (fds[0]);
            platform::NamedInterProcessLock lock ("test", lockFile);
            if (! lock.enter (2000))
                ::_exit (2);
            char ok = 1;
            (void) ::write (fds[1], &ok, 1);
            // The child leaves through _exit, which runs neither the lock's destructor nor the
            // test runner's exit handlers. The lock is thus let go by the end of the process
            // itself.
            holder();
            ::_exit (0);
        }
        ::close (fds[1]);
        // Stays 0 if the child ends without the lock: its end of the pipe closes, the read returns
        // with nothing and the caller gets -1. This works because the parent has closed its own
        // write end first.
        char got = 0;
        (void) ::read (fds[0], &got, 1);
        ::close (fds[0]);
        return got == 1 ? pid : -1;
    }
}

TEST (NamedInterProcessLock, twoInstancesInOneProcessExcludeEachOther)
{
    ScratchFolder scratch;
    platform::NamedInterProcessLock first ("registry", scratch / "registry.lock");
    platform::NamedInterProcessLock second ("registry", scratch / "registry.lock");

    ASSERT_TRUE (first.enter (100));
    EXPECT_FALSE (second.enter (50));

    std::atomic<bool> acquired { false };
    std::thread waiter ([&] { acquired = second.enter (2000); });
    // Gives the waiter time to start and block. It has to get in after first.exit(), within its
    // 2000 ms.
    juce::Thread::sleep (50);
    EXPECT_FALSE (acquired.load());
    first.exit();
    waiter.join();
    EXPECT_TRUE (acquired.load());
    second.exit();
}

TEST (NamedInterProcessLock, anotherProcessHoldsItUntilItExitsOrDies)
{
    ScratchFolder scratch;
    const auto lockFile = scratch / "registry.lock";
    platform::NamedInterProcessLock lock ("test", lockFile);

    // A holder that lets go by exiting normally.
    auto pid = forkHolder (lockFile, [] { ::usleep (300 * 1000); });
    ASSERT_GT (pid, 0);
    // The child sleeps for 300 ms with the lock, so a wait of 50 ms runs out and one of 5000 ms
    // outlasts it.
    EXPECT_FALSE (lock.enter (50));
    EXPECT_TRUE (lock.enter (5000));
    lock.exit();
    ::waitpid (pid, nullptr, 0);

    // A holder that crashes while holding it never blocks anybody.
    pid = forkHolder (lockFile, [] { ::kill (::getpid(), SIGKILL); });
    ASSERT_GT (pid, 0);
    ::waitpid (pid, nullptr, 0);
    EXPECT_TRUE (lock.enter (1000));
    lock.exit();
}

TEST (ProcessInfo, livenessOfOwnDeadAndInvalidProcesses)
{
    EXPECT_EQ (platform::getCurrentProcessId(), (int) ::getpid());
    EXPECT_TRUE (platform::isProcessAlive (platform::getCurrentProcessId()));
    EXPECT_TRUE (platform::isProcessAlive (1));
    // In POSIX calls such as kill, 0 and negative numbers stand for process groups, so as ids of
    // one process they count as not alive.
    EXPECT_FALSE (platform::isProcessAlive (0));
    EXPECT_FALSE (platform::isProcessAlive (-5));

    const auto child = ::fork();
    if (child == 0)
        ::_exit (0);
    ::waitpid (child, nullptr, 0);
    // The child has to be collected before this check, since an ended child keeps its id as a
    // zombie until waitpid.
    EXPECT_FALSE (platform::isProcessAlive ((int) child));
}
