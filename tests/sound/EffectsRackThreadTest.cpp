/*
 * Runs one thread that keeps processing blocks against another that floods the same FxChain with
 * parameter records, tempos and orders and reads its scope. While they race, only finite output
 * and the absence of allocations on the audio side are checked. The units' plain fields are
 * compared after the audio thread has been joined and one more block has run, since before that
 * another thread may be writing them. Each record can be rebuilt from its number, so the expected
 * values need no storage.
 */
#include "AllocationCounter.h"
#include "sound/FxChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using namespace qel_chords;

namespace
{
// Record k of each unit: every field derived from k, so a half-applied record is visible.
ReverbParams reverbRecord (int k)
{
    return { k % 3 != 0, (k % 100) / 100.0f, 0.5f + (float) (k % 17), (k % 11) / 10.0f, (float) (k % 250), 1000.0f + (float) (k % 19) * 1000.0f,
             20.0f + (float) (k % 9) * 100.0f };
}

DigitalDelayParams delayRecord (int k)
{
    // Sync alternates from record to record, so the delay time keeps switching between the
    // record's own value and one derived from division and tempo.
    return { k % 4 != 0, 0.02f + (k % 50) / 25.0f, k % 2 == 0, k % 8, (k % 95) / 100.0f, 1200.0f + (float) (k % 14) * 1000.0f, (k % 10) / 10.0f,
             k % 5 < 2 };
}

AnalogDelayParams analogRecord (int k)
{
    // Feedback reaches 1.09, so some records ask for repeats that grow, and the output must stay
    // finite all the same.
    return { k % 5 != 0, 0.04f + (k % 24) / 25.0f, (k % 110) / 100.0f, (k % 7) / 7.0f, (k % 13) / 13.0f, (k % 10) / 10.0f, k % 6 == 0 };
}

ChorusParams chorusRecord (int k)
{
    return { k % 2 == 0, 0.05f + (k % 40) / 10.0f, (k % 6) / 1000.0f, 2 + k % 3, (k % 9) / 9.0f, (k % 10) / 10.0f };
}
} // namespace

TEST (FxChainThreads, ParameterSlotsAndOrderCrossThreadsWithoutLocksOrAllocations)
{
    auto rack = std::make_unique<FxChain>();
    rack->prepare (48000.0f);
    const std::uint8_t orders[][4] = { { 0, 1, 2, 3 }, { 3, 2, 1, 0 }, { 1, 3, 0, 2 }, { 2, 0, 3, 1 } };

    constexpr int records = 100000;
    std::atomic<bool> writerDone { false };
    std::atomic<bool> allFinite { true };
    // Starts at 1, so the final check for 0 fails unless the audio thread has stored its count.
    std::atomic<std::uint64_t> audioAllocations { 1 };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&] {
        // Allocated before the thread is watched, so the buffers do not count against process.
        std::vector<float> left (64), right (64);
        qel::test::ScopedWatchedThread watched;
        const std::uint64_t before = qel::test::AllocationCounter::watchedAllocations();
        int n = 0;
        // The minimum of 200 blocks holds even if the writer finishes before this thread gets
        // going.
        while (! writerDone.load() || n < 200)
        {
            for (int i = 0; i < 64; ++i)
                left[(std::size_t) i] = right[(std::size_t) i] = 0.3f * std::sin (0.05f * (float) (n * 64 + i));
            rack->process (left.data(), right.data(), 64);
            for (float v : left)
                if (! std::isfinite (v))
                    allFinite = false;
            ++n;
        }
        audioAllocations = qel::test::AllocationCounter::watchedAllocations() - before;
        blocks = n;
    });

    std::vector<float> scope (2048);
    for (int k = 0; k < records; ++k)
    {
        rack->setReverbParams (reverbRecord (k));
        rack->setDigitalDelayParams (delayRecord (k));
        rack->setAnalogDelayParams (analogRecord (k));
        rack->setChorusParams (chorusRecord (k));
        rack->setTempo (60.0f + (float) (k % 120));
        // Orders change far less often than records, and their length cycles through 1 to 4, so
        // units also leave and join.
        if (k % 97 == 0)
            rack->setOrder (orders[(k / 97) % 4], 1 + (k / 97) % 4);
        if (k % 50 == 0)
        {
            rack->readScope (scope.data(), 2048);
            (void) rack->chorusPhase.load (std::memory_order_relaxed);
        }
    }
    const int last = records - 1;
    // Must precede the join, as the audio loop ends only once it sees this flag.
    writerDone = true;
    audio.join();

    EXPECT_GE (blocks.load(), 200);
    EXPECT_TRUE (allFinite.load());
    EXPECT_EQ (audioAllocations.load(), 0u);

    // After the race, one more block applies the last records whole.
    std::vector<float> l (64, 0.0f), r (64, 0.0f);
    rack->process (l.data(), r.data(), 64);

    const auto rv = reverbRecord (last);
    // Compares the switch, not the unit's enabled flag, which also depends on the order. Record
    // 99999 switches the analog delay on although the last order leaves it out.
    EXPECT_EQ (rack->switchedOn[FxReverb], rv.enabled);
    EXPECT_EQ (rack->reverb->mix, rv.mix);
    EXPECT_EQ (rack->reverb->decay, rv.decay);
    EXPECT_EQ (rack->reverb->size, rv.size);
    EXPECT_EQ (rack->reverb->preDelayMs, rv.preDelay);
    EXPECT_EQ (rack->reverb->dampingHz, rv.damping);
    EXPECT_EQ (rack->reverb->lowCutHz, rv.lowCut);

    const auto dd = delayRecord (last);
    EXPECT_EQ (rack->switchedOn[FxDigitalDelay], dd.enabled);
    EXPECT_EQ (rack->delaySync, dd.sync);
    EXPECT_EQ (rack->delayDivision, dd.division);
    EXPECT_EQ (rack->digitalDelay->feedback, dd.feedback);
    EXPECT_EQ (rack->digitalDelay->toneHz, dd.tone);
    EXPECT_EQ (rack->digitalDelay->mix, dd.mix);
    EXPECT_EQ (rack->digitalDelay->pingPong, dd.pingPong);
    const float tempo = 60.0f + (float) (last % 120);
    // Record 99999 is odd, so sync is off and the time is its own 0.02 + 49 / 25 = 1.98 s.
    EXPECT_EQ (rack->digitalDelay->time, dd.sync ? DigitalDelayEffect::divisionSeconds (dd.division, tempo) : dd.time);

    const auto ad = analogRecord (last);
    EXPECT_EQ (rack->switchedOn[FxAnalogDelay], ad.enabled);
    EXPECT_EQ (rack->analogDelay->time, ad.time);
    EXPECT_EQ (rack->analogDelay->feedback, ad.feedback);
    EXPECT_EQ (rack->analogDelay->warmth, ad.warmth);
    EXPECT_EQ (rack->analogDelay->wobble, ad.wobble);
    EXPECT_EQ (rack->analogDelay->mix, ad.mix);
    EXPECT_EQ (rack->analogDelay->freeze, ad.freeze);

    const auto ch = chorusRecord (last);
    EXPECT_EQ (rack->switchedOn[FxChorus], ch.enabled);
    EXPECT_EQ (rack->chorus->rate, ch.rate);
    EXPECT_EQ (rack->chorus->depth, ch.depth);
    EXPECT_EQ (rack->chorus->voices, ch.voices);
    EXPECT_EQ (rack->chorus->width, ch.width);
    EXPECT_EQ (rack->chorus->mix, ch.mix);

    // The last order was posted at k = 1030 * 97 = 99910. 1030 % 4 = 2 selects { 1, 3, 0, 2 } with
    // a count of 3, so units 1, 3 and 0 are in and 2 is out.
    const int lastOrder = ((records - 1) / 97);
    EXPECT_EQ ((std::uint32_t) rack->appliedOrder, packFxOrder (orders[lastOrder % 4], 1 + lastOrder % 4));
    const std::uint8_t* finalIds = orders[lastOrder % 4];
    const int finalCount = 1 + lastOrder % 4;
    for (int u = 0; u < fxUnitCount; ++u)
        EXPECT_EQ (rack->inOrder[u], std::find (finalIds, finalIds + finalCount, u) != finalIds + finalCount) << u;
}
