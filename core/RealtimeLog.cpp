/*
 * Carries log lines from threads that must not wait to PluginLogger, which writes them to the
 * file. post() formats a line into a slot of a fixed, static queue without taking a lock; drain()
 * takes the lines out in the order their slots were claimed. While at least one Writer exists, a
 * shared background thread calls drain() about every 20 ms. A line that finds the queue full is
 * dropped and counted, and the next drain() logs how many were lost.
 */
#include "core/RealtimeLog.h"

#include "core/PluginLogger.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <thread>

namespace realtimelog
{
    namespace
    {
        // A bounded multi-producer queue: each slot carries a sequence number that says whose turn it
        // is, so producers claim slots with one compare-exchange and never wait for each other.
        struct Slot
        {
            // For a position pos that maps to this slot, the value pos means free to claim, pos +
            // 1 filled and waiting for the reader, and pos + queueCapacity free for the next lap.
            // With a capacity of 8, slot 3 would go 3, 4, 11, 12.
            std::atomic<size_t> sequence { 0 };
            Level level = Level::info;
            char text[maxLineBytes] {};
        };

        struct Queue
        {
            Queue()
            {
                for (size_t i = 0; i < slots.size(); ++i)
                    slots[i].sequence.store (i, std::memory_order_relaxed);
            }

            std::array<Slot, (size_t) queueCapacity> slots;
            std::atomic<size_t> enqueuePos { 0 };
            std::atomic<size_t> dequeuePos { 0 };
            std::atomic<juce::int64> dropped { 0 };
            juce::int64 droppedReported = 0;   // writer side, under drainMutex
        };

        // Built before main (static storage), so the first post never constructs anything.
        Queue queue;
        // Admits one reader at a time, which is why dequeuePos can be moved on with a plain load
        // and store.
        std::mutex drainMutex;

        Slot* claimSlot() noexcept
        {
            auto pos = queue.enqueuePos.load (std::memory_order_relaxed);

            for (;;)
            {
                auto& slot = queue.slots[pos % (size_t) queueCapacity];
                const auto sequence = slot.sequence.load (std::memory_order_acquire);
                // Zero means free for pos, negative that the previous lap's line is still unread,
                // positive that another producer already took pos. With a capacity of 8 and pos
                // 11, slot 3 gives 0 at sequence 11, -7 at 4 and 1 at 12.
                const auto difference = (std::ptrdiff_t) sequence - (std::ptrdiff_t) pos;

                if (difference == 0)
                {
                    // A failed exchange loads the current position into pos, so the loop retries
                    // with that.
                    if (queue.enqueuePos.compare_exchange_weak (pos, pos + 1, std::memory_order_relaxed))
                        return &slot;
                }
                else if (difference < 0)
                {
                    return nullptr;   // full
                }
                else
                {
                    pos = queue.enqueuePos.load (std::memory_order_relaxed);
                }
            }
        }

        // The writer thread, shared by every Writer.
        struct WriterThread
        {
            std::mutex mutex;
            std::condition_variable wake;
            std::thread thread;
            int owners = 0;
            bool stopRequested = false;

            // A processor still alive when the process exits (a host that quits without releasing
            // its plug-ins) leaves the thread running; a joinable std::thread would end the host.
            ~WriterThread()
            {
                {
                    const std::lock_guard<std::mutex> lock (mutex);
                    stopRequested = true;
                }
                wake.notify_all();
                if (thread.joinable())
                    thread.join();
            }

            void run()
            {
                std::unique_lock<std::mutex> lock (mutex);

                while (! stopRequested)
                {
                    wake.wait_for (lock, std::chrono::milliseconds (20));
                    // Released while draining, so that the mutex is not held during file writes.
                    lock.unlock();
                    drain();
                    lock.lock();
                }
            }
        };

        WriterThread& writerThread()
        {
            static WriterThread w;
            return w;
        }
    }

    void post (Level level, const char* format, ...) noexcept
    {
        if (level == Level::debug && PluginLogger::isDebugKnownOff())
            return;

        auto* slot = claimSlot();

        if (slot == nullptr)
        {
            queue.dropped.fetch_add (1, std::memory_order_relaxed);
            return;
        }

        // Until the sequence is raised below, drain() stops at this slot, so the text can be
        // written without a lock. vsnprintf cuts a line that is too long for the slot.
        slot->level = level;
        va_list args;
        va_start (args, format);
        std::vsnprintf (slot->text, sizeof (slot->text), format, args);
        va_end (args);

        // Publish: the slot's turn moves on to the reader.
        slot->sequence.store (slot->sequence.load (std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    int drain()
    {
        std::lock_guard<std::mutex> guard (drainMutex);
        int written = 0;

        for (;;)
        {
            const auto pos = queue.dequeuePos.load (std::memory_order_relaxed);
            auto& slot = queue.slots[pos % (size_t) queueCapacity];

            if (slot.sequence.load (std::memory_order_acquire) != pos + 1)
                break;   // empty, or the next line is still being written

            // The text must be copied before the slot's sequence is stored below, because a
            // producer may overwrite the slot from then on.
            const juce::String text (juce::CharPointer_UTF8 (slot.text));
            const auto level = slot.level;
            queue.dequeuePos.store (pos + 1, std::memory_order_relaxed);
            slot.sequence.store (pos + (size_t) queueCapacity, std::memory_order_release);

            if (level == Level::info)
                PluginLogger::getInstance().info (text);
            else
                PluginLogger::getInstance().debug (text);

            ++written;
        }

        const auto dropped = queue.dropped.load (std::memory_order_relaxed);

        // The counter is a running total, so only its growth is reported: 8 after a reported 5
        // logs 3 lines dropped.
        if (dropped != queue.droppedReported)
        {
            PluginLogger::getInstance().info ("Audio-thread log queue full: "
                                              + juce::String (dropped - queue.droppedReported) + " lines dropped");
            queue.droppedReported = dropped;
        }

        return written;
    }

    juce::int64 getDroppedCount() noexcept
    {
        return queue.dropped.load (std::memory_order_relaxed);
    }

    Writer::Writer()
    {
        auto& w = writerThread();
        std::lock_guard<std::mutex> lock (w.mutex);

        if (w.owners++ == 0)
        {
            if (w.thread.joinable())
                w.thread.join();

            w.stopRequested = false;
            w.thread = std::thread ([&w] { w.run(); });
        }
    }

    Writer::~Writer()
    {
        auto& w = writerThread();
        // The thread is moved out under the mutex but joined after its release: run() needs the
        // mutex to return from its wait, so joining with it held would block forever.
        std::thread finished;

        {
            std::lock_guard<std::mutex> lock (w.mutex);

            if (--w.owners == 0)
            {
                w.stopRequested = true;
                finished = std::move (w.thread);
            }
        }

        if (finished.joinable())
        {
            w.wake.notify_all();
            finished.join();
            // Picks up lines posted after the thread's last pass.
            drain();
        }
    }
}
