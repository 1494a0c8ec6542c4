#pragma once

#include <juce_core/juce_core.h>

/** Log lines from the audio thread.

    post formats a line into one slot of a fixed, process-wide queue and returns: it never
    allocates, never takes a lock and never touches a file. A writer thread, running while at least
    one Writer exists, hands the queued lines to PluginLogger in the order they were posted (per
    posting thread; lines of different threads interleave in posting order). DEBUG lines are
    dropped at once while the published logging level is INFO, and checked again when written.

    When the queue is full a line is dropped and counted; the writer then logs how many were lost.
*/
namespace realtimelog
{
    enum class Level
    {
        info,
        debug
    };

    /** printf-style; lines longer than maxLineBytes - 1 are cut. Any thread, lock-free. */
    void post (Level level, const char* format, ...) noexcept
#if defined(__GNUC__)
        __attribute__ ((format (printf, 2, 3)))
#endif
        ;

    /** Writes every queued line now. Any thread except the audio thread. Returns the lines written. */
    int drain();

    /** Lines dropped because the queue was full, since the process started. */
    juce::int64 getDroppedCount() noexcept;

    /** For tests: write what is queued, as the writer thread would. */
    inline int drainForTesting() { return drain(); }

    constexpr int queueCapacity = 1024;
    constexpr int maxLineBytes = 256;

    /** Keeps the writer thread running while it lives; the last one to go drains what is left.
        Owned by each processor; created and destroyed on the message thread. */
    class Writer
    {
    public:
        Writer();
        ~Writer();

    private:
        JUCE_DECLARE_NON_COPYABLE (Writer)
    };
}
