/*
 * Checks the counter by making known allocations and comparing the difference in count, since both
 * counts only grow and other code in the same process adds to them.
 */
#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace
{
// The compiler may drop a new/delete pair it can see through; escaping the pointer stops it.
template <typename T>
T* escape (T* p)
{
    asm volatile(""
                 :
                 : "g"(p)
                 : "memory");
    return p;
}

struct alignas (64) Aligned
{
    float data[16];
};
} // namespace

TEST (AllocationCounter, CountsEveryFormOfNew)
{
    qel::test::ScopedAllocationCount count;
    delete escape (new int (1));
    delete[] escape (new int[4]);
    delete escape (new (std::nothrow) int (2));
    delete[] escape (new (std::nothrow) int[3]);
    // Aligned asks for 64 bytes, more than plain new usually promises, so these two calls take the
    // align_val_t forms.
    auto aligned = std::make_unique<Aligned>();
    auto alignedArray = std::make_unique<Aligned[]> (2);
    escape (alignedArray.get());
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (aligned.get()) % 64, 0u);
    // Four plain or nothrow forms and two aligned ones.
    EXPECT_EQ (count.allocations(), 6u);
}

TEST (AllocationCounter, ANonAllocatingPathCountsZero)
{
    std::vector<int> reserved;
    reserved.reserve (8);
    qel::test::ScopedAllocationCount count;
    for (int i = 0; i < 8; ++i)
        reserved.push_back (i);
    EXPECT_EQ (count.allocations(), 0u);
}

TEST (AllocationCounter, WatchedThreadsAreCountedFromAnyThread)
{
    const auto before = qel::test::AllocationCounter::watchedAllocations();
    std::thread worker ([] {
        qel::test::ScopedWatchedThread watched;
        delete escape (new int (3));
    });
    worker.join();
    delete escape (new int (4)); // this thread is not watched
    // What the std::thread constructor allocates is charged to this unwatched thread, so only the
    // worker's int adds to the count.
    EXPECT_EQ (qel::test::AllocationCounter::watchedAllocations() - before, 1u);
}
