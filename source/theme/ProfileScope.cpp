/*
 * Collects timings from profile scopes into a fixed table of atomic records and, if asked, into a
 * trace array supplied by the caller. A site registers once for an index; each open scope then
 * calls enterProfileScope and, on closing, recordProfileScope, which must pair up on the same
 * thread because nesting depth is thread-local. Counters are updated with relaxed atomics, so a
 * reader may see one field of a record ahead of another.
 */
#include "theme/ProfileScope.h"

#include <bit>

namespace qel
{
namespace profiling
{
std::atomic<bool> openSwitch { false };
std::atomic<bool> statisticsSwitch { false };
std::atomic<bool> traceSwitch { false };
} // namespace profiling

namespace
{
ProfileRecord registry[profileRegistryCapacity];
std::atomic<std::int32_t> registeredCount { 0 };
std::atomic<std::uint64_t> grandTopLevelTotal { 0 };
std::atomic<ProfileTraceEvent*> traceBuffer { nullptr };
std::atomic<std::uint64_t> traceCapacity { 0 };
std::atomic<std::uint64_t> nextTraceIndex { 0 };
std::atomic<std::int32_t> nextThreadNumber { 1 };

thread_local std::int32_t threadDepth = 0;
thread_local std::int32_t threadNumber = 0;
thread_local bool threadNumbered = false;

// A failed exchange reloads current, so the loop ends once the value is stored or another thread
// has stored one at least as low.
void lowerTo (std::atomic<std::uint64_t>& target, std::uint64_t value) noexcept
{
    auto current = target.load (std::memory_order_relaxed);
    while (value < current && ! target.compare_exchange_weak (current, value, std::memory_order_relaxed))
    {
    }
}

void raiseTo (std::atomic<std::uint64_t>& target, std::uint64_t value) noexcept
{
    auto current = target.load (std::memory_order_relaxed);
    while (value > current && ! target.compare_exchange_weak (current, value, std::memory_order_relaxed))
    {
    }
}
} // namespace

void registerProfileScope (ProfileSite& site, const char* name) noexcept
{
    site.name = name;
    // The index stays -1 when the table is full, which makes recordProfileScope skip this site.
    site.index = -1;
    const auto fetched = registeredCount.fetch_add (1);
    if (fetched >= profileRegistryCapacity)
    {
        registeredCount.store (profileRegistryCapacity);
        return;
    }
    site.index = fetched;
    // The count rises before the name is stored, so a reader walking the table can meet a null
    // name.
    registry[fetched].name.store (name);
}

void enterProfileScope() noexcept { ++threadDepth; }

// Four buckets per doubling: t is the top bit and m the two bits below it. 80 ns has t = 6 and m =
// 1, bucket 1; 1000 ns has t = 9 and m = 3, bucket 15. Long durations share the last bucket.
int profileHistogramBucket (std::uint64_t d) noexcept
{
    if (d < 64)
        return 0;
    const int t = 63 - std::countl_zero (d);
    const int m = (int) ((d >> (t - 2)) & 3u);
    const int bucket = 4 * (t - 6) + m;
    return bucket < 0 ? 0 : (bucket > profileHistogramBuckets - 1 ? profileHistogramBuckets - 1 : bucket);
}

void recordProfileScope (const ProfileSite& site, std::uint64_t start, std::uint64_t duration) noexcept
{
    // Done before the index test so that unregistered sites also balance their enterProfileScope.
    // An inner scope goes from 2 to 1, the outer from 1 to 0 and counts as top level; a reset
    // while scopes are open would go below 0 and is clamped.
    int depth = --threadDepth;
    if (depth <= 0)
        threadDepth = depth = 0;
    const bool topLevel = depth <= 0;

    if (site.index < 0)
        return;

    auto& record = registry[site.index];

    if (profiling::statisticsSwitch.load (std::memory_order_relaxed))
    {
        if (topLevel)
        {
            // Nested scopes are left out, as their time is already inside the outer one.
            grandTopLevelTotal.fetch_add (duration, std::memory_order_relaxed);
            record.topLevelTotal.fetch_add (duration, std::memory_order_relaxed);
        }
        record.count.fetch_add (1, std::memory_order_relaxed);
        record.total.fetch_add (duration, std::memory_order_relaxed);
        lowerTo (record.minimum, duration);
        raiseTo (record.maximum, duration);
        record.histogram[profileHistogramBucket (duration)].fetch_add (1, std::memory_order_relaxed);
    }

    if (profiling::traceSwitch.load (std::memory_order_relaxed))
    {
        if (! threadNumbered)
        {
            threadNumber = nextThreadNumber.fetch_add (1);
            threadNumbered = true;
        }
        // The index advances even when the buffer is absent or full, so the event count can exceed
        // the capacity.
        const auto slot = nextTraceIndex.fetch_add (1);
        auto* buffer = traceBuffer.load();
        if (buffer != nullptr && slot < traceCapacity.load())
            buffer[slot] = { start, duration, site.name, threadNumber, site.index };
    }
}

// The first switch decides whether a scope is timed at all; the other two have no effect on scopes
// opened while it is off.
void setProfilingSwitches (bool open, bool statistics, bool trace) noexcept
{
    profiling::openSwitch.store (open);
    profiling::statisticsSwitch.store (statistics);
    profiling::traceSwitch.store (trace);
}

// The array stays the caller's and must outlive the recording into it. Null sets the capacity to
// 0, and each call restarts the event index.
void setProfileTraceBuffer (ProfileTraceEvent* events, std::uint64_t capacity) noexcept
{
    traceBuffer.store (events);
    traceCapacity.store (events != nullptr ? capacity : 0);
    nextTraceIndex.store (0);
}

std::uint64_t profileTraceEventCount() noexcept { return nextTraceIndex.load(); }

int registeredProfileScopeCount() noexcept { return registeredCount.load(); }

// The index is not checked: it must be from 0 to profileRegistryCapacity - 1.
const ProfileRecord& profileRecord (int index) noexcept { return registry[index]; }

std::uint64_t profileGrandTopLevelTotal() noexcept { return grandTopLevelTotal.load(); }

int currentProfileDepth() noexcept { return threadDepth; }

void resetProfileRegistryForTesting() noexcept
{
    for (auto& record : registry)
    {
        record.name.store (nullptr);
        record.count.store (0);
        record.total.store (0);
        record.topLevelTotal.store (0);
        // All bits set, so the first recorded duration becomes the minimum.
        record.minimum.store (~std::uint64_t (0));
        record.maximum.store (0);
        for (auto& bucket : record.histogram)
            bucket.store (0);
    }
    registeredCount.store (0);
    grandTopLevelTotal.store (0);
    threadDepth = 0;
}
} // namespace qel
