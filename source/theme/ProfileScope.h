#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

// Named timing probes for drawing, layout, timer and mouse handlers. Off unless diagnostics
// switch them on; while off a probe costs one flag test plus a one-time name registration.
//
//     void RingKnob::paint (juce::Graphics& g) { QEL_PROFILE_SCOPE ("RingKnob::paint"); ... }
namespace qel
{
inline constexpr int profileRegistryCapacity = 1024;
inline constexpr int profileHistogramBuckets = 96;

struct ProfileSite
{
    const char* name = nullptr;
    std::int32_t index = -1; // -1: registration failed, never records
};

struct ProfileRecord
{
    std::atomic<const char*> name { nullptr };
    std::atomic<std::uint64_t> count { 0 };
    std::atomic<std::uint64_t> total { 0 };
    std::atomic<std::uint64_t> topLevelTotal { 0 };
    std::atomic<std::uint64_t> minimum { ~std::uint64_t (0) };
    std::atomic<std::uint64_t> maximum { 0 };
    std::atomic<std::uint32_t> histogram[profileHistogramBuckets] {};
};

struct ProfileTraceEvent
{
    std::uint64_t start = 0;
    std::uint64_t duration = 0;
    const char* name = nullptr;
    std::int32_t thread = 0;
    std::int32_t index = 0;
};

namespace profiling
{
// Read without synchronisation (relaxed): flipping them is a diagnostic act, not a protocol.
extern std::atomic<bool> openSwitch;
extern std::atomic<bool> statisticsSwitch;
extern std::atomic<bool> traceSwitch;

inline std::uint64_t nowNanoseconds() noexcept
{
    return (std::uint64_t) std::chrono::duration_cast<std::chrono::nanoseconds> (
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace profiling

void registerProfileScope (ProfileSite& site, const char* name) noexcept;
void enterProfileScope() noexcept;
void recordProfileScope (const ProfileSite& site, std::uint64_t start, std::uint64_t duration) noexcept;

int profileHistogramBucket (std::uint64_t durationNs) noexcept;

// Diagnostics side: switches, trace buffer and read-out.
void setProfilingSwitches (bool open, bool statistics, bool trace) noexcept;
void setProfileTraceBuffer (ProfileTraceEvent* events, std::uint64_t capacity) noexcept;
std::uint64_t profileTraceEventCount() noexcept; // events offered, stored or dropped
int registeredProfileScopeCount() noexcept;
const ProfileRecord& profileRecord (int index) noexcept;
std::uint64_t profileGrandTopLevelTotal() noexcept;
int currentProfileDepth() noexcept;

// Tests only: empties the registry. Site records already filled keep their stale index.
void resetProfileRegistryForTesting() noexcept;

struct ProfileSiteRegistration
{
    ProfileSite site;
    explicit ProfileSiteRegistration (const char* name) noexcept { registerProfileScope (site, name); }
};

class ProfileScope
{
public:
    explicit ProfileScope (const ProfileSite& site) noexcept
    {
        if (profiling::openSwitch.load (std::memory_order_relaxed))
        {
            openSite = &site;
            start = profiling::nowNanoseconds();
            enterProfileScope();
        }
    }

    ~ProfileScope() noexcept
    {
        if (openSite != nullptr)
            recordProfileScope (*openSite, start, profiling::nowNanoseconds() - start);
    }

    ProfileScope (const ProfileScope&) = delete;
    ProfileScope& operator= (const ProfileScope&) = delete;

private:
    const ProfileSite* openSite = nullptr;
    std::uint64_t start = 0;
};
} // namespace qel

#define QEL_PROFILE_CONCAT_INNER(a, b) a##b
#define QEL_PROFILE_CONCAT(a, b) QEL_PROFILE_CONCAT_INNER (a, b)
#define QEL_PROFILE_SCOPE(nameLiteral)                                                                          \
    static const ::qel::ProfileSiteRegistration QEL_PROFILE_CONCAT (qelProfileSite_, __LINE__) { nameLiteral }; \
    const ::qel::ProfileScope QEL_PROFILE_CONCAT (qelProfileScope_, __LINE__) { QEL_PROFILE_CONCAT (qelProfileSite_, __LINE__).site }
