/*
 * Exercises the HcRng functions: the built-in xorshift32 sequence, caller-supplied callbacks,
 * bounded draws, null arguments and heap use. A generator combines a callback, a user pointer and
 * a state word. hc_rng_init sets up the built-in source, while tests that inject a source fill the
 * struct by hand, and hc_rng_below draws through the same callback.
 */
#include "core/hc/HcRandom.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<std::uint32_t> draw (HcRng& rng, int n)
{
    std::vector<std::uint32_t> values;
    for (int i = 0; i < n; ++i)
        values.push_back (hc_rng_next (&rng));
    return values;
}

TEST (HcRng, XorshiftFromStateOneGivesTheKnownFirstValue)
{
    HcRng rng;
    hc_rng_init (&rng, 1);
    // The user pointer refers to the struct itself, so a plain copy of an initialised HcRng would
    // still point at the original.
    EXPECT_EQ (rng.user, &rng);
    // With shifts of 13, 17 and 5, the state 1 becomes 8193, stays 8193, then becomes 8193 ^
    // 262176 = 270369.
    EXPECT_EQ (hc_rng_next (&rng), 270369u);
    EXPECT_EQ (rng.state, 270369u);
}

TEST (HcRng, SeedZeroMeansTheDefaultSeedAndSeedsReproduce)
{
    HcRng a, b, c;
    hc_rng_init (&a, 0);
    hc_rng_init (&b, 0x9E3779B9u);
    EXPECT_EQ (a.state, 0x9E3779B9u);
    EXPECT_EQ (draw (a, 50), draw (b, 50));

    hc_rng_init (&a, 12345);
    hc_rng_init (&c, 12345);
    const auto first = draw (a, 100);
    EXPECT_EQ (first, draw (c, 100));
    for (auto v : first)
        EXPECT_NE (v, 0u); // xorshift never reaches 0 from a non-zero state
}

TEST (HcRng, NullGeneratorsAndCallbacksYieldZero)
{
    EXPECT_EQ (hc_rng_next (nullptr), 0u);
    EXPECT_EQ (hc_rng_below (nullptr, 9), 0);
    EXPECT_EQ (hc_rng_xorshift32 (nullptr), 0u);
    HcRng empty { nullptr, nullptr, 5 };
    EXPECT_EQ (hc_rng_next (&empty), 0u);
    hc_rng_init (nullptr, 3); // accepted
}

struct Counting
{
    int calls = 0;
    std::uint32_t value = 0;
    static std::uint32_t next (void* user)
    {
        auto* self = static_cast<Counting*> (user);
        ++self->calls;
        return self->value;
    }
};

TEST (HcRng, InjectedCallbackGetsItsUserPointer)
{
    Counting counter;
    counter.value = 23;
    HcRng rng { Counting::next, &counter, 0 };
    EXPECT_EQ (hc_rng_next (&rng), 23u);
    EXPECT_EQ (hc_rng_below (&rng, 9), 23 % 9);
    EXPECT_EQ (counter.calls, 2);
    EXPECT_EQ (hc_rng_below (&rng, 0), 0); // never draws for an empty range
    EXPECT_EQ (counter.calls, 2);
    // 0xFFFFFFFF is a multiple of 255, so the result is 0; taken as a signed -1, the remainder
    // would be -1.
    counter.value = 0xFFFFFFFFu;
    EXPECT_EQ (hc_rng_below (&rng, 255), 0xFFFFFFFFu % 255);
}

TEST (HcRng, BelowStaysInRange)
{
    HcRng rng;
    hc_rng_init (&rng, 99);
    // 900 draws average 100 per value, so an empty slot means a badly skewed range.
    std::vector<int> seen (9, 0);
    for (int i = 0; i < 900; ++i)
    {
        const int v = hc_rng_below (&rng, 9);
        ASSERT_LT (v, 9);
        ++seen[v];
    }
    for (int v : seen)
        EXPECT_GT (v, 0);
}

TEST (HcRngAllocation, DrawingAllocatesNothing)
{
    qel::test::ScopedAllocationCount count;
    HcRng rng;
    hc_rng_init (&rng, 7);
    std::uint32_t sink = 0;
    for (int i = 0; i < 100; ++i)
        sink += hc_rng_next (&rng) + hc_rng_below (&rng, 17);
    EXPECT_EQ (count.allocations(), 0u);
    EXPECT_NE (sink, 0u);
}
} // namespace
