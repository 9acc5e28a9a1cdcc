/*
 * Pins down how the ring behaves when it is full, when its indices wrap and when two threads use
 * it at once. Most tests push numbered commands, drain them into a recorder and compare the
 * numbers, so a lost, repeated or reordered command shows up as a wrong value. A release-all is
 * the exception to dropping: when no slot is free it waits beside the ring, and later commands are
 * refused until it can go in. The last test runs one producer against one consumer and balances
 * accepted and dropped posts.
 */
#include "sound/SynthCommandRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace qel_chords;

namespace
{
// One slot stays unused, so a full ring holds one command fewer than its capacity.
constexpr uint32_t kUsable = SynthCommandRing::capacity - 1;

// The number serves as a serial number. A float holds whole numbers exactly up to 16777216, well
// above the largest one used here, 399999.
SynthCommand numbered (float n)
{
    SynthCommand c (opGlideTime);
    c.payload.real.value = n;
    return c;
}

// Both vectors grow on each call, release-alls included, so the same index in each refers to the
// same command.
struct Applied
{
    std::vector<uint8_t> opcodes;
    std::vector<float> values;
    void operator() (const SynthCommand& c)
    {
        opcodes.push_back (c.opcode);
        values.push_back (c.payload.real.value);
    }
};
} // namespace

TEST (SynthCommandRing, DefaultCommandIsAZeroedReleaseAll)
{
    SynthCommand c;
    EXPECT_EQ (c.opcode, opReleaseAll);
    // Going through the raw bytes covers the whole payload, whichever of its forms a command later
    // uses.
    const auto* bytes = reinterpret_cast<const unsigned char*> (&c.payload);
    for (size_t i = 0; i < sizeof (c.payload); ++i)
        ASSERT_EQ (bytes[i], 0) << i;
    EXPECT_EQ (alignof (SynthCommand), 64u);
    EXPECT_EQ (sizeof (SynthCommand) % 64, 0u);
}

TEST (SynthCommandRing, FullRingAcceptsSizeMinusOneThenDropsAndCountsTheNewest)
{
    auto ring = std::make_unique<SynthCommandRing>();
    for (uint32_t i = 0; i < kUsable; ++i)
        ASSERT_TRUE (ring->push (numbered ((float) i))) << i;
    // The refused command is the newest: the drain below still finds 0 to kUsable - 1 untouched
    // and no -1.
    EXPECT_FALSE (ring->push (numbered (-1.0f)));
    EXPECT_EQ (ring->droppedCommands.load(), 1u);
    EXPECT_EQ (ring->waiting(), kUsable);

    Applied applied;
    ring->drain (applied);
    ASSERT_EQ (applied.values.size(), kUsable);
    for (uint32_t i = 0; i < kUsable; ++i)
        ASSERT_EQ (applied.values[i], (float) i);
    EXPECT_EQ (ring->waiting(), 0u);
    EXPECT_TRUE (ring->push (numbered (0.0f)));
}

TEST (SynthCommandRing, IndicesWrapWithoutLosingACommand)
{
    auto ring = std::make_unique<SynthCommandRing>();
    Applied applied;
    float next = 0.0f;
    // Bursts of 700 take the indices round the ring several times at odd offsets.
    for (int burst = 0; burst < 9; ++burst)
    {
        for (int i = 0; i < 700; ++i)
            ASSERT_TRUE (ring->push (numbered (next++)));
        ring->drain (applied);
    }
    ASSERT_EQ (applied.values.size(), 6300u);
    for (size_t i = 0; i < applied.values.size(); ++i)
        ASSERT_EQ (applied.values[i], (float) i);
    EXPECT_EQ (ring->droppedCommands.load(), 0u);
}

TEST (SynthCommandRing, ReleaseAllMeetingAFullRingIsAppliedAfterEverythingBeforeIt)
{
    auto ring = std::make_unique<SynthCommandRing>();
    for (uint32_t i = 0; i < kUsable; ++i)
        ring->push (numbered ((float) i));
    EXPECT_TRUE (ring->push (SynthCommand (opReleaseAll)));
    EXPECT_TRUE (ring->push (SynthCommand (opReleaseAll))); // merged with the waiting one
    EXPECT_FALSE (ring->push (numbered (5000.0f)));         // may not overtake the release
    EXPECT_EQ (ring->droppedCommands.load(), 1u);

    Applied applied;
    ring->drain (applied);
    // Two release-alls were accepted but one is applied, hence kUsable numbered commands plus one.
    ASSERT_EQ (applied.opcodes.size(), kUsable + 1);
    EXPECT_EQ (applied.opcodes.back(), opReleaseAll);
    EXPECT_EQ (applied.values[kUsable - 1], (float) (kUsable - 1));

    // Nothing stays behind, and the ring works normally afterwards.
    Applied after;
    ring->drain (after);
    EXPECT_TRUE (after.opcodes.empty());
    ring->push (numbered (1.0f));
    ring->drain (after);
    ASSERT_EQ (after.opcodes.size(), 1u);
}

TEST (SynthCommandRing, WaitingReleaseAllGoesIntoTheRingBeforeTheNextCommand)
{
    auto ring = std::make_unique<SynthCommandRing>();
    for (uint32_t i = 0; i < kUsable; ++i)
        ring->push (numbered ((float) i));
    ring->push (SynthCommand (opReleaseAll));

    // The consumer frees exactly one slot without reaching the release's position.
    Applied applied;
    int taken = 0;
    {
        // Does by hand what a drain does for a single command: read the slot, then advance the
        // index with the mask so that it wraps to 0.
        uint32_t r = ring->readIndex.load();
        applied (ring->slots[r]);
        ring->readIndex.store ((r + 1) & SynthCommandRing::indexMask);
        ++taken;
    }
    // Room for one: the release must take it, so the new command is dropped.
    EXPECT_FALSE (ring->push (numbered (7777.0f)));
    ring->drain (applied);
    ASSERT_EQ (applied.opcodes.size(), kUsable + 1);
    EXPECT_EQ (applied.opcodes.back(), opReleaseAll);
    EXPECT_EQ (taken, 1);
}

// A producer posts numbered commands (with release-alls among them) while a consumer drains;
// every command arrives once, in order, or is counted as dropped, and the final release-all
// always arrives.
TEST (SynthCommandRing, TwoThreadStressKeepsOrderAndCountsDrops)
{
    auto ring = std::make_unique<SynthCommandRing>();
    constexpr int kPosts = 400000; // multiples of 97 and the last post are release-alls
    std::atomic<bool> producerDone { false };
    std::atomic<uint32_t> accepted { 0 };

    std::thread producer ([&] {
        uint32_t ok = 0;
        for (int i = 0; i < kPosts; ++i)
        {
            const bool release = i % 97 == 0 || i == kPosts - 1;
            // Release-alls are left out of the count because a waiting one can absorb the next, so
            // accepted posts and applied commands need not match for them.
            if (ring->push (release ? SynthCommand (opReleaseAll) : numbered ((float) i)))
                ok += release ? 0 : 1;
            if (i % 5000 == 0)
                std::this_thread::yield();
        }
        // Stored before the done flag, so whoever sees the flag also sees the final count.
        accepted = ok;
        producerDone = true;
    });

    std::vector<float> seen;
    seen.reserve (kPosts);
    uint8_t lastOpcode = 255;
    auto apply = [&] (const SynthCommand& c) {
        lastOpcode = c.opcode;
        if (c.opcode != opReleaseAll)
            seen.push_back (c.payload.real.value);
    };
    while (! producerDone.load())
        ring->drain (apply);
    // The producer may post its last commands between the loop's final drain and the setting of
    // the flag; this drain collects them.
    ring->drain (apply);
    producer.join();
    ring->drain (apply);

    // Strictly rising numbers rule out both reordering and duplicates, while gaps left by drops
    // are allowed.
    for (size_t i = 1; i < seen.size(); ++i)
        ASSERT_LT (seen[i - 1], seen[i]) << i;
    EXPECT_EQ (seen.size(), (size_t) accepted.load());
    // 400000 / 97 gives 4123, plus one for post 0, plus one for the last post 399999, which is no
    // multiple of 97: 4125 release-alls and 395875 numbered posts.
    const uint32_t numberedPosts = kPosts - (kPosts / 97 + 1) - 1;
    EXPECT_EQ (seen.size() + ring->droppedCommands.load(), (size_t) numberedPosts);
    EXPECT_EQ (lastOpcode, opReleaseAll);
}
