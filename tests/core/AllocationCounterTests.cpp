#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>

namespace
{
    void* volatile keep = nullptr;   // stops the compiler from dropping a malloc/free pair
}

// The block-callback checks rest on this: JUCE's HeapBlock and C code allocate with malloc and
// realloc, which a replaced operator new alone never sees.
TEST (ScopedAllocationCounter, countsOperatorNewAndTheCAllocator)
{
    {
        ScopedAllocationCounter counter;
        auto* object = new int (3);
        keep = object;
        delete object;
        EXPECT_GE (counter.getCount(), 1);
    }

#if ! (defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__))
    const struct
    {
        const char* name;
        void* (*allocate)();
    } cAllocations[] {
        { "malloc", [] { return std::malloc (64); } },
        { "calloc", [] { return std::calloc (8, 8); } },
        { "realloc", [] { return std::realloc (nullptr, 64); } },
        { "aligned_alloc", [] { return std::aligned_alloc (64, 128); } },
        { "HeapBlock", [] {
             juce::HeapBlock<char> block;
             block.realloc (100);
             keep = block.get();
             return (void*) nullptr;
         } },
    };

    for (const auto& allocation : cAllocations)
    {
        SCOPED_TRACE (allocation.name);
        ScopedAllocationCounter counter;
        keep = allocation.allocate();
        std::free (keep);
        EXPECT_EQ (counter.getCount(), 1);
    }
#endif

    ScopedAllocationCounter counter;
    int onTheStack[16] {};
    keep = onTheStack;
    EXPECT_EQ (counter.getCount(), 0);
}
