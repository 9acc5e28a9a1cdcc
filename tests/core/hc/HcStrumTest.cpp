/*
 * Checks hc_strum_plan, which turns a chord into notes with velocities and start offsets, and the
 * stable sort hc_sort_by_key. The Strum helper holds the settings, the bass flag and an optional
 * generator; its run method calls the planner, and plan reduces the output to note and offset
 * pairs for comparison. The tests cover note order, spacing, bass handling, jitter, seeded
 * shuffling, extreme values and heap use.
 */
#include "core/hc/HcStrum.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
using Plan = std::vector<std::pair<int, int>>; // note, offset

struct Strum
{
    // The first two values are spread and jitter. A spread of 90 over four notes leaves three gaps
    // of 30.
    HcStrumSettings settings { 90, 0, HC_STRUM_UP, HC_BASS_WITH_CHORD };
    bool separateBass = false;
    HcRng* generator = nullptr;

    // The note count is passed on as eight bits, so the input must not exceed 255 notes.
    // Velocities start at 100 and rise by one per input position, which lets a test trace a
    // reordered event back to its source.
    std::vector<HcStrumNote> run (const std::vector<std::int16_t>& notes) const
    {
        std::vector<std::uint8_t> velocities;
        for (std::size_t i = 0; i < notes.size(); ++i)
            velocities.push_back (static_cast<std::uint8_t> (100 + i));
        // Left uninitialised; only the n entries the planner reports are copied out.
        HcStrumNote out[HC_MAX_STRUM_NOTES];
        const auto n = hc_strum_plan (&settings, notes.data(), velocities.data(),
                                      static_cast<std::uint8_t> (notes.size()), separateBass, generator, out);
        return std::vector<HcStrumNote> (out, out + n);
    }

    Plan plan (const std::vector<std::int16_t>& notes) const
    {
        Plan result;
        for (const auto& e : run (notes))
            result.emplace_back (e.note, e.offset);
        return result;
    }
};

const std::vector<std::int16_t> cMajor { 60, 64, 67, 72 };

TEST (HcStrumPlan, EveryOrderSpreadsTheNotesEvenly)
{
    struct Case
    {
        std::int8_t order;
        Plan expected;
    };
    // Inside-out is not outside-in reversed, which would end in 72, 60. The expected order fits
    // the distances from 66, the midpoint of 60 and 72: 1 for 67, 2 for 64, then 6 for both 60 and
    // 72, with the tie left in input order. An unrecognised order such as -3 also keeps the input
    // order.
    const Case cases[] = {
        { HC_STRUM_UP, { { 60, 0 }, { 64, 30 }, { 67, 60 }, { 72, 90 } } },
        { HC_STRUM_DOWN, { { 72, 0 }, { 67, 30 }, { 64, 60 }, { 60, 90 } } },
        { HC_STRUM_OUTSIDE_IN, { { 60, 0 }, { 72, 30 }, { 64, 60 }, { 67, 90 } } },
        { HC_STRUM_INSIDE_OUT, { { 67, 0 }, { 64, 30 }, { 60, 60 }, { 72, 90 } } },
        { HC_STRUM_RANDOM, { { 60, 0 }, { 64, 30 }, { 67, 60 }, { 72, 90 } } }, // no generator: input order
        { -3, { { 60, 0 }, { 64, 30 }, { 67, 60 }, { 72, 90 } } },
    };
    for (const auto& c : cases)
    {
        Strum strum;
        strum.settings.order = c.order;
        EXPECT_EQ (strum.plan (cMajor), c.expected) << int (c.order);
    }
}

TEST (HcStrumPlan, VelocitiesTravelWithTheirNotes)
{
    Strum strum;
    strum.settings.order = HC_STRUM_DOWN;
    const auto events = strum.run (cMajor);
    ASSERT_EQ (events.size(), 4u);
    EXPECT_EQ (events[0].note, 72);
    EXPECT_EQ (events[0].velocity, 103);
    EXPECT_EQ (events[3].velocity, 100);
}

// With HC_BASS_FIRST the bass takes the first of four evenly spaced slots. With HC_BASS_ON_BEAT it
// sounds at 0 together with the first chord note, and the three chord notes share the whole
// spread: 90 / 2 = 45 per gap. In both modes the strum order rearranges only the notes above the
// bass.
TEST (HcStrumPlan, SeparateBassModes)
{
    const std::vector<std::int16_t> withBass { 48, 60, 64, 67 };
    struct Case
    {
        std::uint8_t bassMode;
        std::int8_t order;
        Plan expected;
    };
    const Case cases[] = {
        { HC_BASS_FIRST, HC_STRUM_UP, { { 48, 0 }, { 60, 30 }, { 64, 60 }, { 67, 90 } } },
        { HC_BASS_ON_BEAT, HC_STRUM_UP, { { 48, 0 }, { 60, 0 }, { 64, 45 }, { 67, 90 } } },
        { HC_BASS_FIRST, HC_STRUM_DOWN, { { 48, 0 }, { 67, 30 }, { 64, 60 }, { 60, 90 } } },
        { HC_BASS_ON_BEAT, HC_STRUM_DOWN, { { 48, 0 }, { 67, 0 }, { 64, 45 }, { 60, 90 } } },
        // Bass mode 0 strums the bass with the rest even when it is flagged.
        { HC_BASS_WITH_CHORD, HC_STRUM_DOWN, { { 67, 0 }, { 64, 30 }, { 60, 60 }, { 48, 90 } } },
    };
    for (const auto& c : cases)
    {
        Strum strum;
        strum.separateBass = true;
        strum.settings.bassMode = c.bassMode;
        strum.settings.order = c.order;
        EXPECT_EQ (strum.plan (withBass), c.expected) << int (c.bassMode) << '/' << int (c.order);
    }

    // Without the flag the first note is an ordinary chord note.
    Strum unflagged;
    unflagged.settings.bassMode = HC_BASS_ON_BEAT;
    unflagged.settings.order = HC_STRUM_DOWN;
    EXPECT_EQ (unflagged.plan (withBass), (Plan { { 67, 0 }, { 64, 30 }, { 60, 60 }, { 48, 90 } }));

    // A lone bass note with one chord note.
    Strum lone;
    lone.separateBass = true;
    lone.settings.bassMode = HC_BASS_ON_BEAT;
    // A single chord note has no gap to share the spread, so it stays at 0; with HC_BASS_FIRST the
    // two notes have one gap, the full 90.
    EXPECT_EQ (lone.plan ({ 40, 52 }), (Plan { { 40, 0 }, { 52, 0 } }));
    lone.settings.bassMode = HC_BASS_FIRST;
    EXPECT_EQ (lone.plan ({ 40, 52 }), (Plan { { 40, 0 }, { 52, 90 } }));
    EXPECT_EQ (lone.plan ({ 40 }), (Plan { { 40, 0 } }));
}

TEST (HcStrumPlan, CountsAndDegenerateInput)
{
    Strum strum;
    EXPECT_EQ (strum.plan ({ 64 }), (Plan { { 64, 0 } }));

    std::vector<std::int16_t> twenty;
    for (int i = 0; i < 20; ++i)
        twenty.push_back (static_cast<std::int16_t> (40 + i));
    const auto events = strum.run (twenty);
    // Of twenty notes the first sixteen are kept, 40 to 55, and the spread is divided among those:
    // 15 gaps of 6 still end at 90.
    ASSERT_EQ (events.size(), 16u);
    EXPECT_EQ (events.front().offset, 0);
    EXPECT_EQ (events.back().offset, 90);
    EXPECT_EQ (events.back().note, 55);

    HcStrumNote out[HC_MAX_STRUM_NOTES];
    const std::int16_t notes[] = { 60 };
    const std::uint8_t velocities[] = { 90 };
    const HcStrumSettings settings { 90, 0, 0, 0 };
    EXPECT_EQ (hc_strum_plan (&settings, notes, velocities, 0, false, nullptr, out), 0);
    EXPECT_EQ (hc_strum_plan (nullptr, notes, velocities, 1, false, nullptr, out), 0);
    EXPECT_EQ (hc_strum_plan (&settings, nullptr, velocities, 1, false, nullptr, out), 0);
    EXPECT_EQ (hc_strum_plan (&settings, notes, nullptr, 1, false, nullptr, out), 0);
    EXPECT_EQ (hc_strum_plan (&settings, notes, velocities, 1, false, nullptr, nullptr), 0);
}

// A jitter of 20 can make neighbours cross: nominal times 30 and 60 could become 50 and 40. The
// plan must still come out in rising order, start at 0 and stay within the spread. The rounds
// share one generator, so they continue its sequence.
TEST (HcStrumPlan, JitterStaysWithinTheStrumAndSpreadZeroStaysAtZero)
{
    HcRng rng;
    hc_rng_init (&rng, 4242);
    Strum strum;
    strum.generator = &rng;
    strum.settings.jitter = 20;
    for (int round = 0; round < 50; ++round)
    {
        const auto events = strum.run (cMajor);
        ASSERT_EQ (events.size(), 4u);
        EXPECT_EQ (events[0].offset, 0);
        for (std::size_t i = 0; i < events.size(); ++i)
        {
            EXPECT_GE (events[i].offset, 0);
            EXPECT_LE (events[i].offset, 90);
            if (i > 0)
            {
                EXPECT_LE (events[i - 1].offset, events[i].offset);
            }
        }
    }

    // The spread is also the upper limit for jittered times, so a spread of 0 leaves no room for
    // movement.
    strum.settings.spread = 0;
    strum.settings.jitter = 50;
    for (const auto& e : strum.run (cMajor))
        EXPECT_EQ (e.offset, 0);
}

TEST (HcStrumPlan, JitterAbove127DoesNotWrapTheDrawRange)
{
    // 2 * 200 + 1 in eight bits would be 145, shifting every note late on average; with the
    // jitter held at 127 a draw of 0 moves a note 127 ms early.
    struct Zero
    {
        static std::uint32_t next (void*) { return 0; }
    };
    // A constant draw of 0 selects the earliest shift each time. The callback ignores its user
    // pointer, so null will do.
    HcRng rng { Zero::next, nullptr, 0 };
    Strum strum;
    strum.generator = &rng;
    strum.settings.spread = 1000;
    strum.settings.order = HC_STRUM_UP;
    strum.settings.jitter = 200;
    const auto events = strum.plan (cMajor);
    // Times 0, 333, 666, 1000 each moved by -127.
    EXPECT_EQ (events, (Plan { { 60, 0 }, { 64, 206 }, { 67, 539 }, { 72, 873 } }));
}

TEST (HcStrumPlan, RandomOrderIsAPermutationReproducedBySeed)
{
    const std::vector<std::int16_t> notes { 50, 55, 60, 64, 67, 71, 74 };
    // Two generators with the same seed are needed, because planning advances the state and a
    // shared one would give the second plan different draws.
    HcRng a, b;
    hc_rng_init (&a, 77);
    hc_rng_init (&b, 77);
    Strum sa, sb;
    sa.settings.order = sb.settings.order = HC_STRUM_RANDOM;
    sa.generator = &a;
    sb.generator = &b;
    // A fair shuffle of seven notes can leave them in place, once in 5040 on average, so a changed
    // order is required only once over all the rounds.
    bool anyShuffled = false;
    for (int round = 0; round < 20; ++round)
    {
        const auto pa = sa.plan (notes);
        EXPECT_EQ (pa, sb.plan (notes));
        std::vector<int> sorted;
        for (const auto& e : pa)
            sorted.push_back (e.first);
        // Copied before the sort, to keep the planned order for the comparison below.
        std::vector<int> order = sorted;
        std::sort (sorted.begin(), sorted.end());
        EXPECT_EQ (sorted, std::vector<int> (notes.begin(), notes.end()));
        anyShuffled |= order != sorted;
    }
    EXPECT_TRUE (anyShuffled);
}

TEST (HcStrumPlan, HugeSpreadKeepsOffsetsPositive)
{
    Strum strum;
    strum.settings.spread = 60000; // beyond what 16-bit offsets hold
    const auto events = strum.run (cMajor);
    ASSERT_EQ (events.size(), 4u);
    // The last note is due at 60000, which would wrap to -5536 in a signed 16-bit offset; it is
    // held at 32767 instead.
    EXPECT_EQ (events.back().offset, 32767);
    for (const auto& e : events)
        EXPECT_GE (e.offset, 0);
}

// Both arrays are reordered in place. Key 1 belongs to values 1 and 4 and key 3 to values 0, 2 and
// 5, and each group keeps its input order. A null array is accepted.
TEST (HcSortByKey, IsStable)
{
    int values[] = { 0, 1, 2, 3, 4, 5 };
    int keys[] = { 3, 1, 3, 0, 1, 3 };
    hc_sort_by_key (values, keys, 6);
    EXPECT_EQ (std::vector<int> (values, values + 6), (std::vector<int> { 3, 1, 4, 0, 2, 5 }));
    EXPECT_EQ (std::vector<int> (keys, keys + 6), (std::vector<int> { 0, 1, 1, 3, 3, 3 }));
    hc_sort_by_key (nullptr, keys, 6);
}

TEST (HcStrumAllocation, PlanningAllocatesNothing)
{
    HcRng rng;
    hc_rng_init (&rng, 3);
    const std::int16_t notes[] = { 48, 60, 64, 67, 72 };
    const std::uint8_t velocities[] = { 90, 91, 92, 93, 94 };
    HcStrumNote out[HC_MAX_STRUM_NOTES];
    qel::test::ScopedAllocationCount count;
    int sink = 0;
    // Five orders times three bass modes give 15 plans, with jitter on and one generator running
    // through them, so the drawing code is covered by the count too.
    for (std::int8_t order = 0; order <= 4; ++order)
        for (std::uint8_t bass = 0; bass <= 2; ++bass)
        {
            const HcStrumSettings settings { 120, 15, order, bass };
            sink += hc_strum_plan (&settings, notes, velocities, 5, true, &rng, out);
        }
    EXPECT_EQ (count.allocations(), 0u);
    EXPECT_GT (sink, 0);
}
} // namespace
