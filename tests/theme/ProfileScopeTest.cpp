/*
 * Checks the timing scopes that measure how long handlers take. A site is registered once under a
 * name and gets an index; a scope object made for that site then adds its elapsed time to the
 * site's record, to a trace buffer, or to neither, depending on the switches. Registry, switches
 * and trace buffer are global, so the fixture resets them around its tests. The tests cover
 * nesting, exceptions, full capacity and several threads.
 */
#include "theme/ProfileScope.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace qel;

namespace
{
struct ProfileScopeTest : ::testing::Test
{
    void SetUp() override
    {
        resetProfileRegistryForTesting();
        setProfilingSwitches (false, false, false);
        // The buffer belongs to the test that installs it, so its pointer must not carry over into
        // the next test.
        setProfileTraceBuffer (nullptr, 0);
    }
    void TearDown() override { SetUp(); }
};

void instrumentedHandler()
{
    QEL_PROFILE_SCOPE ("ProfileScopeTest::instrumentedHandler");
}

// Spins on the steady clock, which is never set back, so at least the requested time has passed on
// return and tests can rely on it as a lower limit.
void busyFor (std::chrono::microseconds d)
{
    const auto end = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < end)
    {
    }
}
} // namespace

// There are four buckets to each doubling, starting at 64 ns. For 1000 ns the doubling starts at
// 512, three above 64, which gives 3 x 4 = 12; a quarter of it is 128 wide and (1000 - 512) / 128
// is 3 in whole numbers, so the bucket is 15. Anything below 64 goes to bucket 0 and very long
// times stay in bucket 95.
TEST (ProfileHistogram, BucketsArePowersOfTwoInQuarters)
{
    struct Case
    {
        std::uint64_t ns;
        int bucket;
    } cases[] = { { 0, 0 }, { 63, 0 }, { 64, 0 }, { 80, 1 }, { 96, 2 }, { 127, 3 }, { 128, 4 }, { 1000, 15 }, { 1000000000, 95 }, { ~std::uint64_t (0), 95 } };
    for (const auto& k : cases)
        EXPECT_EQ (profileHistogramBucket (k.ns), k.bucket) << k.ns;
}

TEST_F (ProfileScopeTest, SwitchedOffRegistersOnceAndRecordsNothing)
{
    const int before = registeredProfileScopeCount();
    instrumentedHandler();
    const int afterFirst = registeredProfileScopeCount();
    instrumentedHandler();
    instrumentedHandler();
    EXPECT_LE (afterFirst, before + 1); // the site registers on its first run in the process
    EXPECT_EQ (registeredProfileScopeCount(), afterFirst);
    for (int i = 0; i < registeredProfileScopeCount(); ++i)
        EXPECT_EQ (profileRecord (i).count.load(), 0u);
    EXPECT_EQ (currentProfileDepth(), 0);

    ProfileSite site;
    registerProfileScope (site, "Fresh::paint");
    EXPECT_STREQ (profileRecord (site.index).name.load(), "Fresh::paint");
}

TEST_F (ProfileScopeTest, NestedScopeAddsToTotalsButNotToTopLevel)
{
    ProfileSite outer, inner;
    registerProfileScope (outer, "Outer::paint");
    registerProfileScope (inner, "Inner::paint");
    // The second switch turns on the statistics and the third the trace; the first is on whenever
    // a test expects either of them.
    setProfilingSwitches (true, true, false);
    {
        ProfileScope a (outer);
        EXPECT_EQ (currentProfileDepth(), 1);
        {
            ProfileScope b (inner);
            EXPECT_EQ (currentProfileDepth(), 2);
            busyFor (std::chrono::microseconds (200));
        }
        // The outer scope works a little after the inner one has closed, so that its total is
        // strictly greater.
        busyFor (std::chrono::microseconds (50));
    }
    EXPECT_EQ (currentProfileDepth(), 0);

    const auto& o = profileRecord (outer.index);
    const auto& i = profileRecord (inner.index);
    EXPECT_EQ (o.count.load(), 1u);
    EXPECT_EQ (i.count.load(), 1u);
    EXPECT_GE (i.total.load(), 200000u);
    // The inner scope opened while another was open, so its time goes to its total but not to its
    // top-level total.
    EXPECT_EQ (i.topLevelTotal.load(), 0u);
    EXPECT_EQ (i.minimum.load(), i.total.load());
    EXPECT_EQ (i.maximum.load(), i.total.load());
    EXPECT_EQ (o.topLevelTotal.load(), o.total.load());
    EXPECT_GT (o.total.load(), i.total.load());
    // The grand total equals the outer time alone; adding the inner time would count the same 200
    // microseconds twice.
    EXPECT_EQ (profileGrandTopLevelTotal(), o.total.load());

    std::uint64_t histogramTotal = 0;
    for (const auto& bucket : i.histogram)
        histogramTotal += bucket.load();
    EXPECT_EQ (histogramTotal, 1u);
    EXPECT_EQ (i.histogram[profileHistogramBucket (i.total.load())].load(), 1u);
}

TEST_F (ProfileScopeTest, ScopeClosesWhenAnExceptionLeavesTheHandler)
{
    ProfileSite site;
    registerProfileScope (site, "Throwing::paint");
    setProfilingSwitches (true, true, false);
    try
    {
        // Unwinding runs the destructor of the scope before the handler is entered, so the depth
        // returns to zero and the interrupted call is still counted.
        ProfileScope scope (site);
        throw std::runtime_error ("x");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_EQ (currentProfileDepth(), 0);
    EXPECT_EQ (profileRecord (site.index).count.load(), 1u);
}

TEST_F (ProfileScopeTest, SitesBeyondTheCapacityNeverRecord)
{
    // One site more than the registry can hold. The fixture has emptied the registry, so indices
    // start at 0 and the last one that fits is the capacity minus 1.
    std::vector<ProfileSite> sites (profileRegistryCapacity + 1);
    for (auto& site : sites)
        registerProfileScope (site, "Many::site");
    EXPECT_EQ (sites[profileRegistryCapacity - 1].index, profileRegistryCapacity - 1);
    EXPECT_EQ (sites[profileRegistryCapacity].index, -1);
    EXPECT_EQ (registeredProfileScopeCount(), profileRegistryCapacity);

    setProfilingSwitches (true, true, true);
    {
        // With index -1 there is no record to write to, so the scope must do nothing at all, even
        // with all switches on.
        ProfileScope scope (sites[profileRegistryCapacity]);
    }
    EXPECT_EQ (currentProfileDepth(), 0);
    EXPECT_EQ (profileTraceEventCount(), 0u);
}

TEST_F (ProfileScopeTest, TraceKeepsTheFirstEventsUpToItsCapacity)
{
    ProfileSite site;
    registerProfileScope (site, "Traced::paint");
    std::vector<ProfileTraceEvent> buffer (3);
    setProfileTraceBuffer (buffer.data(), buffer.size());
    setProfilingSwitches (true, false, true);

    for (int n = 0; n < 5; ++n)
    {
        ProfileScope scope (site);
    }
    // The count goes on after the buffer is full: five events were seen and the first three
    // stored. A reader has to limit the count to the size of the buffer.
    EXPECT_EQ (profileTraceEventCount(), 5u);
    for (const auto& event : buffer)
    {
        EXPECT_STREQ (event.name, "Traced::paint");
        EXPECT_EQ (event.index, site.index);
        EXPECT_GE (event.thread, 1);
    }
    EXPECT_LE (buffer[0].start, buffer[1].start);
    EXPECT_EQ (profileRecord (site.index).count.load(), 0u); // statistics were off
}

TEST_F (ProfileScopeTest, ConcurrentRecordsLoseNoUpdates)
{
    ProfileSite site;
    registerProfileScope (site, "Shared::paint");
    setProfilingSwitches (true, true, false);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&site] {
            for (int n = 0; n < 10000; ++n)
            {
                ProfileScope scope (site);
            }
        });
    // All threads must have finished before the totals are read: 4 x 10000 gives 40000, and a lost
    // update would make it smaller.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (profileRecord (site.index).count.load(), 40000u);
    // The depth has to be kept per thread. With a shared depth, scopes that overlap on different
    // threads would look nested and be missing from the top-level total.
    EXPECT_EQ (profileRecord (site.index).topLevelTotal.load(), profileRecord (site.index).total.load());
}
