#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <utility>

/** Runs work on a thread of its own and returns its result, failing the test when it has not
    finished within the limit. A run that never ends cannot be cancelled, and a std::async future
    would wait for it on destruction, so the program is stopped instead of hanging the suite. */
template <typename Work>
auto runWithinTimeLimit (std::chrono::seconds limit, Work&& work)
{
    auto future = std::async (std::launch::async, std::forward<Work> (work));
    if (future.wait_for (limit) != std::future_status::ready)
    {
        ADD_FAILURE() << "did not finish within " << limit.count() << " s";
        std::fprintf (stderr, "runWithinTimeLimit: work still running after %lld s, stopping\n", (long long) limit.count());
        std::fflush (stderr);
        std::abort();
    }
    return future.get();
}
