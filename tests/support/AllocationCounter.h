#pragma once

/** Counts the heap allocations made by the current thread while an object of this class lives.
    The test programs replace the global operator new for it. */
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
