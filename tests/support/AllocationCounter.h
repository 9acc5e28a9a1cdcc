#pragma once

#include <cstdint>

// Counts every global operator new (all forms) so a test can assert that a code path,
// such as an audio-thread render or an hc_ call, allocates nothing.
namespace qel::test
{
struct AllocationCounter
{
    // Allocations made on the calling thread since it started.
    static std::uint64_t threadAllocations() noexcept;
    // Allocations made on any thread while it was marked as watched.
    static std::uint64_t watchedAllocations() noexcept;
    // Marks or unmarks the calling thread (an audio callback marks itself).
    static void setThreadWatched (bool watched) noexcept;
    static bool isThreadWatched() noexcept;
    // From then on a watched allocation counts only when the code that asked for it lies in
    // [begin, end): a host counting what one loaded module allocates, not its own share.
    // Both null counts every caller again.
    static void setWatchedCallers (const void* begin, const void* end) noexcept;
};

// Counts the calling thread's allocations during its lifetime.
class ScopedAllocationCount
{
public:
    ScopedAllocationCount() noexcept : start (AllocationCounter::threadAllocations()) {}
    std::uint64_t allocations() const noexcept { return AllocationCounter::threadAllocations() - start; }

private:
    std::uint64_t start;
};

// Marks the calling thread as watched for its lifetime.
class ScopedWatchedThread
{
public:
    ScopedWatchedThread() noexcept : previous (AllocationCounter::isThreadWatched()) { AllocationCounter::setThreadWatched (true); }
    ~ScopedWatchedThread() { AllocationCounter::setThreadWatched (previous); }

private:
    bool previous;
};
} // namespace qel::test
