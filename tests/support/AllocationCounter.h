#pragma once

/** Counts the heap allocations made by the current thread while an object of this class lives.
    The test programs replace the global operator new and interpose malloc, calloc, realloc and
    the aligned allocators for it (under the sanitizers, which own the C allocator, only operator
    new is counted). */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    long getCount() const noexcept;

private:
    bool previous;
    long start;
};
