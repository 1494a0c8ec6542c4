/*
 * Counts the heap allocations a thread makes while a ScopedAllocationCounter is alive on it. The
 * replaced allocation functions pass through count(), which adds to a thread-local total only
 * while the thread-local flag is set. The scope object sets that flag, remembers the total at its
 * start and reports the difference. Without a sanitizer the C allocator does the counting; with
 * one, operator new does it instead.
 */
#include "tests/support/AllocationCounter.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers own malloc and free; there only operator new is counted.
#define MELVANTA_COUNT_MALLOC 0
#else
#define MELVANTA_COUNT_MALLOC 1
#endif

namespace
{
    // Plain thread-locals of the executable itself: reading them never allocates.
    thread_local bool counting = false;
    // This total is never reset; each scope subtracts its own starting value.
    thread_local long allocations = 0;

    inline void count() noexcept
    {
        if (counting)
            ++allocations;
    }

    // Counting here as well as in malloc would make one operator new count twice. A zero size
    // becomes 1 because malloc (0) may return null, which would look like a failure.
    void* allocate (std::size_t size)
    {
#if ! MELVANTA_COUNT_MALLOC
        count();
#endif
        if (void* p = std::malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }
}

#if MELVANTA_COUNT_MALLOC
// The C allocator, interposed for the whole test program, so that allocations made with malloc,
// calloc or realloc (JUCE's HeapBlock, C libraries) are counted too, not only operator new.
extern "C"
{
    // These are glibc's own entry points; calling malloc from the replacement below would recurse.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);

    void* malloc (std::size_t size)
    {
        count();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t n, std::size_t size)
    {
        count();
        return __libc_calloc (n, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        count();
        return __libc_realloc (p, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        count();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        count();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** out, std::size_t alignment, std::size_t size)
    {
        // The alignment must be a multiple of the pointer size and a power of two: with 8-byte
        // pointers, 24 passes the first test but 24 & 23 is 16, so it is rejected, uncounted.
        if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
            return 22;   // EINVAL
        count();
        void* p = __libc_memalign (alignment, size);
        if (p == nullptr)
            return 12;   // ENOMEM
        *out = p;
        return 0;
    }
}
#endif

ScopedAllocationCounter::ScopedAllocationCounter() : previous (counting), start (allocations)
{
    counting = true;
}
// Restoring the earlier flag instead of clearing it lets scopes nest: an outer one goes on
// counting and includes the inner one's allocations.
ScopedAllocationCounter::~ScopedAllocationCounter() { counting = previous; }
long ScopedAllocationCounter::getCount() const noexcept { return allocations - start; }

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
