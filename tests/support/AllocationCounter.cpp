/*
 * Replaces the global allocation operators so that each request is noted before the memory is
 * taken from malloc or posix_memalign. The note adds to a per-thread count and, on a thread marked
 * as watched, to one atomic count shared by all threads, which a range of caller addresses can
 * narrow. The accessors read and set that state; releasing memory changes no count.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace
{
thread_local std::uint64_t threadCount = 0;
thread_local bool threadWatched = false;
std::atomic<std::uint64_t> watchedCount { 0 };
std::atomic<std::uintptr_t> callersBegin { 0 }, callersEnd { 0 };

// Runs inside operator new, so it must not allocate: that would call it again without end.
void noteAllocation (const void* caller) noexcept
{
    ++threadCount;
    if (! threadWatched)
        return;
    const auto at = reinterpret_cast<std::uintptr_t> (caller);
    const auto end = callersEnd.load (std::memory_order_relaxed);
    // A zero end means no range is set, and any caller counts. Otherwise the range is half open:
    // with 0x1000 and 0x2000, a caller at 0x1fff counts and one at 0x2000 does not.
    if (end == 0 || (at >= callersBegin.load (std::memory_order_relaxed) && at < end))
        watchedCount.fetch_add (1, std::memory_order_relaxed);
}

void* allocate (std::size_t size, const void* caller) noexcept
{
    noteAllocation (caller);
    // malloc (0) may return null, which orThrow would report as out of memory, while new must give
    // a real pointer for size zero.
    return std::malloc (size == 0 ? 1 : size);
}

void* allocateAligned (std::size_t size, std::align_val_t alignment, const void* caller) noexcept
{
    noteAllocation (caller);
    auto align = static_cast<std::size_t> (alignment);
    // posix_memalign takes only multiples of the pointer size, so with 8-byte pointers an
    // alignment of 4 is raised to 8.
    if (align < sizeof (void*))
        align = sizeof (void*);
    void* p = nullptr;
    if (posix_memalign (&p, align, size == 0 ? 1 : size) != 0)
        return nullptr;
    return p;
}

void* orThrow (void* p)
{
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
} // namespace

namespace qel::test
{
std::uint64_t AllocationCounter::threadAllocations() noexcept { return threadCount; }
std::uint64_t AllocationCounter::watchedAllocations() noexcept { return watchedCount.load (std::memory_order_relaxed); }
void AllocationCounter::setThreadWatched (bool watched) noexcept { threadWatched = watched; }
bool AllocationCounter::isThreadWatched() noexcept { return threadWatched; }

void AllocationCounter::setWatchedCallers (const void* begin, const void* end) noexcept
{
    callersEnd.store (0, std::memory_order_relaxed);
    callersBegin.store (reinterpret_cast<std::uintptr_t> (begin), std::memory_order_relaxed);
    callersEnd.store (reinterpret_cast<std::uintptr_t> (end), std::memory_order_relaxed);
}
} // namespace qel::test

// A macro, because the builtin gives the return address of the function it stands in: in a helper
// it would name an operator here instead of the code that asked for memory.
#define QEL_CALLER __builtin_return_address (0)
void* operator new (std::size_t size)
{
    return orThrow (allocate (size, QEL_CALLER));
}
void* operator new[] (std::size_t size) { return orThrow (allocate (size, QEL_CALLER)); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size, QEL_CALLER); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size, QEL_CALLER); }
void* operator new (std::size_t size, std::align_val_t a) { return orThrow (allocateAligned (size, a, QEL_CALLER)); }
void* operator new[] (std::size_t size, std::align_val_t a) { return orThrow (allocateAligned (size, a, QEL_CALLER)); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocateAligned (size, a, QEL_CALLER); }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocateAligned (size, a, QEL_CALLER); }
#undef QEL_CALLER

// free takes memory from both malloc and posix_memalign and ignores null, so one body serves all
// the forms below.
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
