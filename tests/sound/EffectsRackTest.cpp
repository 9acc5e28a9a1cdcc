/*
 * Drives an FxChain with test signals and checks its output and public state against figures
 * worked out beforehand. Parameter setters only post their values, and the next process call hands
 * them to the units, so a test posts a change between two stretches of processing and examines the
 * samples from that boundary on. An order set before prepare is in force from the first sample,
 * while one set afterwards goes through ramps or a fade. Ids 0 to 3 stand for reverb, digital
 * delay, analog delay and chorus.
 */
#include "AllocationCounter.h"
#include "FxTestHelpers.h"
#include "sound/FxChain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>

using namespace qel_chords;
using namespace qel_chords::fxtest;

namespace
{
void setOrder (FxChain& rack, std::initializer_list<std::uint8_t> ids)
{
    rack.setOrder (ids.begin(), (int) ids.size());
}

// Every unit on but passing its input unchanged (no wet signal), so the rack's own gain
// is all that shapes the output.
void makeTransparent (FxChain& rack)
{
    // The zero that counts is the mix, which sits at a different place in each record: second for
    // the reverb, seventh for the digital delay, sixth for the analog delay and the chorus. The
    // units stay switched on because reordering them must still trigger the rack's fade.
    rack.setReverbParams ({ true, 0.0f, 2.5f, 0.6f, 20.0f, 7000.0f, 120.0f });
    rack.setDigitalDelayParams ({ true, 0.1f, false, 4, 0.0f, 5000.0f, 0.0f, false });
    rack.setAnalogDelayParams ({ true, 0.1f, 0.0f, 0.5f, 0.0f, 0.0f, false });
    rack.setChorusParams ({ true, 0.8f, 0.0025f, 3, 0.8f, 0.0f });
}

// Prepared with the factory order and settings, so whatever a test sets on the returned rack
// arrives as a change to a prepared one: added units ramp in, and a reverb left out of the new
// order rings out.
std::unique_ptr<FxChain> makeRack (float rate = 48000.0f)
{
    auto rack = std::make_unique<FxChain>();
    rack->prepare (rate);
    return rack;
}

// Settings and order applied by prepare, so nothing is still ramping when a test starts.
std::unique_ptr<FxChain> makeTransparentRack (std::initializer_list<std::uint8_t> ids, float rate = 48000.0f)
{
    auto rack = std::make_unique<FxChain>();
    makeTransparent (*rack);
    setOrder (*rack, ids);
    rack->prepare (rate);
    return rack;
}

// Processes samples [from, to) in place, with a shorter last block if needed. A new block starts
// at `from`, so a change posted between two calls takes effect exactly there, whatever the block
// size.
void run (FxChain& rack, std::vector<float>& left, std::vector<float>& right, int from, int to, int block = 256)
{
    for (int c = from; c < to; c += block)
        rack.process (left.data() + c, right.data() + c, std::min (block, to - c));
}
} // namespace

TEST (FxOrder, PackingKeepsEachUnitOnceInItsPlace)
{
    struct Case
    {
        std::vector<std::uint8_t> ids;
        std::uint32_t word;
    };
    // The count sits at the bottom of the word and the ids follow from bit 4, two bits each, first
    // unit lowest. { 2, 2, 5, 0 } loses the repeated 2 and the unknown 5, which leaves 2 and 0: 2
    // + (2 << 4) + (0 << 6) = 0x22. { 3, 2, 1, 0 } gives 4 + (3 << 4) + (2 << 6) + (1 << 8) =
    // 0x1B4.
    for (const Case& c : { Case { { 2, 2, 5, 0 }, 0x22u }, Case { {}, 0u }, Case { { 0 }, 1u }, Case { { 3, 2, 1, 0 }, 0x1B4u },
                           Case { { 0, 1, 2, 3, 0, 1 }, 0xE44u }, Case { { 9, 7, 4 }, 0u } })
    {
        FxChain rack;
        rack.setOrder (c.ids.data(), (int) c.ids.size());
        EXPECT_EQ (rack.order.load(), c.word);
    }
    // A fresh rack holds the word 1, so reading 0 shows that a null list empties the order instead
    // of leaving it alone, even with a count of 3 beside it.
    FxChain rack;
    rack.setOrder (nullptr, 3);
    EXPECT_EQ (rack.order.load(), 0u);

    std::uint8_t ids[4] {};
    EXPECT_EQ (unpackFxOrder (0x1B4u, ids), 4);
    EXPECT_EQ (std::vector<std::uint8_t> (ids, ids + 4), (std::vector<std::uint8_t> { 3, 2, 1, 0 }));
    EXPECT_EQ (unpackFxOrder (0x7u | 0x1B0u, ids), 4) << "a count above 4 reads as 4";
}

TEST (FxChain, FactoryStateHasTheReverbAloneWithItsFactorySound)
{
    FxChain rack;
    EXPECT_EQ (rack.order.load(), 1u);
    EXPECT_EQ (rack.reverb->mix, 0.25f);
    EXPECT_EQ (rack.chorus->voices, 3);
    EXPECT_EQ (rack.digitalDelay->time, 0.375f);
    EXPECT_TRUE (rack.reverb->enabled);
    EXPECT_FALSE (rack.chorus->enabled) << "not in the order";
}

TEST (FxChain, EmptyRackLeavesTheBlockAndTheScopeUntouched)
{
    // As its owner builds it: emptied before the first prepare.
    auto rack = std::make_unique<FxChain>();
    // Emptied after prepare, the reverb would still be ringing out during this block and the
    // output could not be compared with the dry copy.
    setOrder (*rack, {});
    rack->prepare (48000.0f);
    auto left = sine (1024, 440.0, 48000.0), right = left;
    const auto dry = left;
    rack->process (left.data(), right.data(), 1024);
    EXPECT_EQ (left, dry);
    EXPECT_EQ (right, dry);
    // Filled with 1 beforehand, so the returned peak of 0 cannot come from the buffer's old
    // contents.
    std::vector<float> scope (2048, 1.0f);
    EXPECT_EQ (rack->readScope (scope.data(), 2048), 0.0f);
    EXPECT_EQ (rack->scopeWrite.load(), 0);
}

TEST (FxChain, ScopeHoldsTheNewestMonoInput)
{
    auto rack = makeRack();
    auto left = sine (5000, 440.0, 48000.0), right = sine (5000, 660.0, 48000.0, 0.25f);
    // Worked out before the run, because process overwrites both channels and the scope shows what
    // enters the rack, not what the reverb makes of it.
    std::vector<float> mid (5000);
    for (int i = 0; i < 5000; ++i)
        mid[(std::size_t) i] = 0.5f * (left[(std::size_t) i] + right[(std::size_t) i]);
    run (*rack, left, right, 0, 5000, 500);

    // The 9 marks places that must stay unwritten: a request for 5000 is cut to 2048, so index
    // 2048 keeps it. The samples come oldest first, from 5000 - 2048 = 2952 up to the newest at
    // 4999.
    std::vector<float> scope (5000, 9.0f);
    const float peak = rack->readScope (scope.data(), 5000);
    EXPECT_EQ (scope[2048], 9.0f) << "at most 2048 samples";
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (scope[(std::size_t) i], mid[(std::size_t) (5000 - 2048 + i)]) << i;
    EXPECT_EQ (peak, maxAbs (mid, 5000 - 2048, 5000));

    // A shorter request still ends at the newest sample: 5 gives samples 4995 to 4999, not the
    // start of the stored window.
    std::vector<float> few (5);
    rack->readScope (few.data(), 5);
    EXPECT_EQ (few, std::vector<float> (mid.end() - 5, mid.end()));
    EXPECT_EQ (rack->readScope (nullptr, 10), 0.0f);
    EXPECT_EQ (rack->readScope (few.data(), -1), 0.0f);
}

TEST (FxChain, ReorderingAudibleUnitsDipsTheWholeOutputWithARaisedCosine)
{
    const float rate = 48000.0f;
    auto rack = makeTransparentRack ({ 0, 3 }, rate);
    std::vector<float> left (4800, 0.5f), right (4800, 0.5f);
    run (*rack, left, right, 0, 480);
    ASSERT_EQ (left[479], 0.5f);

    setOrder (*rack, { 3, 0 });
    run (*rack, left, right, 480, 4800);

    // Down over 6 ms to silence and up again over 6 ms, the window applied before and after
    // the units: the dry signal follows its square.
    const float step = 1.0f / (0.006f * rate);
    // Model of the fade, advanced once per sample. The step is 1/288, so g needs 288 samples to
    // fall from 1 to 0 and as many to return, and 600 samples cover the whole dip. Halfway down, g
    // = 0.5 gives w = 0.5 and an output of 0.5 * 0.25 = 0.125.
    float g = 1.0f;
    bool down = true;
    int silentAt = -1;
    for (int i = 480; i < 480 + 600; ++i)
    {
        if (down)
        {
            g = std::max (g - step, 0.0f);
        }
        else
        {
            g = std::min (g + step, 1.0f);
        }
        const float w = 0.5f - 0.5f * (float) std::cos (pi * g);
        ASSERT_NEAR (left[(std::size_t) i], 0.5f * w * w, 2e-4f) << i;
        ASSERT_NEAR (right[(std::size_t) i], 0.5f * w * w, 2e-4f) << i;
        // The silent sample still belongs to the way down, and the climb starts with the next one.
        // The clamp above makes g hit 0 exactly, which repeated float subtraction alone need not
        // do.
        if (down && g <= 0.0f)
        {
            down = false;
            silentAt = i;
        }
    }
    // Counted from 0, the 288th step has index 287; the tolerance also takes in a step more or
    // less from rounding.
    EXPECT_NEAR (silentAt - 480, 288, 2);
    EXPECT_EQ (left[2000], 0.5f);
    EXPECT_EQ (rack->active[0], FxChorus);
    EXPECT_EQ (rack->active[1], FxReverb);
}

TEST (FxChain, ReorderingSoundingUnitsDoesNotClick)
{
    const float rate = 48000.0f;
    auto rack = makeRack (rate);
    setOrder (*rack, { 0, 1, 2, 3 });
    const int n = 4 * 48000;
    auto left = sine (n, 220.0, rate), right = sine (n, 330.0, rate);
    const std::uint8_t orders[][4] = { { 3, 2, 1, 0 }, { 1, 0, 3, 2 }, { 2, 3, 0, 1 } };
    // 48000 is a multiple of 480, so each whole second falls on a block start. Orders are posted
    // at 1, 2 and 3 s, one for each entry of the table.
    for (int c = 0, k = 0; c < n; c += 480)
    {
        if (c > 0 && c % 48000 == 0)
            rack->setOrder (orders[k++], 4);
        rack->process (left.data() + c, right.data() + c, 480);
    }
    // The largest step between neighbouring samples in the settled half second before the first
    // reorder. A click would show as a bigger step, so the windows around the changes may exceed
    // this by half at most.
    const float steadyLeft = maxJump (left, 24000, 48000), steadyRight = maxJump (right, 24000, 48000);
    for (int at : { 48000, 96000, 144000 })
    {
        EXPECT_LE (maxJump (left, at - 480, at + 4800), steadyLeft * 1.5f) << at;
        EXPECT_LE (maxJump (right, at - 480, at + 4800), steadyRight * 1.5f) << at;
        EXPECT_LT (std::fabs (left[(std::size_t) at + 288]), 1e-3f) << "silent at the turn of the fade";
    }
}

TEST (FxChain, AppendingOrRemovingUnitsNeverFadesTheRack)
{
    auto rack = makeTransparentRack ({ 0, 1 });
    // With a constant input and transparent units, a change of the rack's gain shows at once, so
    // exact equality can be asked for. Units come and go below, but those that stay keep their
    // sequence, and only a change in that sequence calls for the fade.
    std::vector<float> left (9600, 0.5f), right (9600, 0.5f);
    run (*rack, left, right, 0, 2400);
    setOrder (*rack, { 0, 1, 3 }); // appended
    run (*rack, left, right, 2400, 4800);
    setOrder (*rack, { 1, 3 }); // removed from the front
    run (*rack, left, right, 4800, 7200);
    setOrder (*rack, { 1, 2, 3 }); // inserted between two that keep their relative order
    run (*rack, left, right, 7200, 9600);
    for (int i = 0; i < 9600; ++i)
        ASSERT_EQ (left[(std::size_t) i], 0.5f) << i;
    EXPECT_FALSE (rack->fading);
}

TEST (FxChain, RemovedDelayRingsOutOverItsRampInsteadOfBeingCut)
{
    const float rate = 48000.0f;
    auto rack = makeRack (rate);
    rack->setDigitalDelayParams ({ true, 0.05f, false, 4, 0.8f, 16000.0f, 1.0f, false }); // wet only
    setOrder (*rack, { 1 });
    const int n = 48000;
    auto left = sine (n, 220.0, rate), right = left;
    run (*rack, left, right, 0, 24000);
    // Until here the output is echoes alone, the mix being 1. Afterwards the dry signal has to
    // take over, and a hard cut between the two would jump.
    setOrder (*rack, {});
    run (*rack, left, right, 24000, n);

    const float steady = maxJump (left, 12000, 24000);
    EXPECT_LE (maxJump (left, 24000, 26000), steady * 1.5f) << "no click at the removal";
    // 30 ms later the echoes are gone and only the dry signal remains.
    const auto dry = sine (n, 220.0, rate);
    // 1440 samples are 30 ms at 48 kHz, and 256 allow one block more. Equality is exact from
    // there, so no trace of the delay may remain.
    for (int i = 24000 + 1440 + 256; i < n; i += 11)
        ASSERT_EQ (left[(std::size_t) i], dry[(std::size_t) i]) << i;
    EXPECT_FALSE (rack->digitalDelay->isAudible());
}

TEST (FxChain, SwitchingAUnitOffInTheRackFadesItsWetPartOnly)
{
    const float rate = 48000.0f;
    auto rack = makeRack (rate);
    setOrder (*rack, { 3, 0 });
    const int n = 48000;
    auto left = sine (n, 220.0, rate), right = left;
    run (*rack, left, right, 0, 24000);
    // The chorus keeps its place in the order and only its switch changes, so the ramp is the
    // unit's own work and the rack's gain has to stay out of it.
    rack->setChorusParams ({ false, 0.8f, 0.0025f, 3, 0.8f, 0.5f });
    run (*rack, left, right, 24000, n);
    EXPECT_FALSE (rack->fading) << "a switch is not a reorder";
    EXPECT_LE (maxJump (left, 23000, 26000), maxJump (left, 12000, 23000) * 1.5f);
    EXPECT_FALSE (rack->chorus->isAudible());
}

TEST (FxChain, TempoRetimesASyncedDelayAtTheNextBlock)
{
    const float rate = 48000.0f;
    // The run without sync is the counter-check: its echo stays at 0.2 * 48000 = 9600 samples at
    // both tempos.
    for (const bool sync : { true, false })
    {
        auto rack = makeRack (rate);
        rack->setDigitalDelayParams ({ true, 0.2f, sync, 4, 0.0f, 16000.0f, 0.5f, false });
        setOrder (*rack, { 1 });
        rack->setTempo (120.0f);
        // Let the delay ramp in and the removed reverb ring out first.
        std::vector<float> quiet (9600, 0.0f), quietRight = quiet;
        run (*rack, quiet, quietRight, 0, 9600);
        auto left = impulse (24000), right = impulse (24000);
        run (*rack, left, right, 0, 24000);
        // The search skips the dry impulse at sample 0, and with feedback at 0 there is a single
        // echo to find. A beat at 120 BPM lasts 0.5 s, so three quarters are 0.375 s or 18000
        // samples; at 100 BPM they are 0.45 s or 21600.
        EXPECT_EQ (argMaxAbs (left, 1), sync ? 18000 : 9600) << "3/4 beat at 120 BPM";

        rack->setTempo (100.0f);
        // Silence carries the delay past its change of time, so the second impulse meets only the
        // new one.
        std::vector<float> settle (4800, 0.0f), settleRight = settle;
        run (*rack, settle, settleRight, 0, 4800);
        auto l2 = impulse (24000), r2 = impulse (24000);
        run (*rack, l2, r2, 0, 24000);
        EXPECT_EQ (argMaxAbs (l2, 1), sync ? 21600 : 9600) << "3/4 beat at 100 BPM";
    }
    // Nonsense tempos are ignored.
    FxChain rack;
    // 1 BPM is positive and still refused, so the lower limit lies above it. NaN needs its own
    // case, since comparisons with it are false.
    for (const float bpm : { 0.0f, 1.0f, -5.0f, std::numeric_limits<float>::quiet_NaN() })
        rack.setTempo (bpm);
    EXPECT_EQ (rack.slots[FxChain::tempoSlot].load(), 120.0f);
}

TEST (FxChain, ParameterChangesReachTheUnitsAtTheNextBlock)
{
    auto rack = makeRack();
    setOrder (*rack, { 0, 1, 2, 3 });
    rack->setReverbParams ({ true, 0.5f, 4.0f, 0.3f, 40.0f, 9000.0f, 200.0f });
    rack->setAnalogDelayParams ({ false, 0.5f, 0.7f, 0.1f, 0.2f, 0.3f, true });
    rack->setChorusParams ({ true, 2.0f, 0.004f, 4, 0.5f, 0.6f });
    rack->setDigitalDelayParams ({ true, 0.3f, false, 2, 0.4f, 3000.0f, 0.2f, false });
    EXPECT_EQ (rack->reverb->decay, 2.5f) << "nothing changes before the audio thread runs";

    std::vector<float> l (64, 0.0f), r (64, 0.0f);
    rack->process (l.data(), r.data(), 64);
    EXPECT_EQ (rack->reverb->mix, 0.5f);
    EXPECT_EQ (rack->reverb->decay, 4.0f);
    EXPECT_EQ (rack->reverb->lowCutHz, 200.0f);
    EXPECT_EQ (rack->digitalDelay->time, 0.3f);
    EXPECT_EQ (rack->digitalDelay->toneHz, 3000.0f);
    EXPECT_FALSE (rack->digitalDelay->pingPong);
    // A unit that is switched off still receives its other settings, so it is up to date when it
    // comes back.
    EXPECT_FALSE (rack->analogDelay->enabled);
    EXPECT_TRUE (rack->analogDelay->freeze);
    EXPECT_EQ (rack->analogDelay->wobble, 0.2f);
    EXPECT_EQ (rack->chorus->voices, 4);
    EXPECT_EQ (rack->chorus->depth, 0.004f);
}

TEST (FxChain, NewOrderDuringAFadeIsTakenFromTheCurrentGain)
{
    auto rack = makeTransparentRack ({ 0, 3 });
    std::vector<float> left (4800, 0.5f), right (4800, 0.5f);
    run (*rack, left, right, 0, 480);
    setOrder (*rack, { 3, 0 });
    run (*rack, left, right, 480, 480 + 96, 96); // a third of the way down
    setOrder (*rack, { 0, 3 });                  // back to the running order: no swap left to hide
    run (*rack, left, right, 576, 4800, 96);
    // After 96 of 288 samples g is 2/3, so w = 0.75 and the output is 0.5 * 0.5625 = 0.28. Turning
    // there keeps it above 0.1, while a fade carried to its end would touch 0.
    const float lowest = *std::min_element (left.begin() + 480, left.end());
    EXPECT_GT (lowest, 0.1f) << "the fade turned round before silence";
    EXPECT_EQ (left[4799], 0.5f);
    EXPECT_FALSE (rack->fading);
    EXPECT_EQ (rack->active[0], FxReverb);
}

TEST (FxChain, RendersAtEveryRateWithoutAllocatingAcrossReorders)
{
    for (const float rate : { 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f })
    {
        auto rack = makeRack (rate);
        setOrder (*rack, { 0, 1, 2, 3 });
        const int n = (int) rate;
        auto left = sine (n, 220.0, rate), right = sine (n, 330.0, rate), mono = left;
        std::uint64_t allocations = 0;
        {
            // The buffers exist before counting starts and the total is copied out before the
            // scope closes, so neither they nor the checks below add to it. setOrder is counted
            // along with process and must not allocate either.
            qel::test::ScopedAllocationCount count;
            for (int c = 0, k = 0; c < n; c += 512, ++k)
            {
                if (k % 20 == 10)
                {
                    const std::uint8_t ids[4] = { (std::uint8_t) (k % 4), (std::uint8_t) ((k + 1) % 4), (std::uint8_t) ((k + 3) % 4), 2 };
                    rack->setOrder (ids, 4);
                }
                rack->process (left.data() + c, right.data() + c, std::min (512, n - c));
            }
            // A mono stream through the same rack.
            for (int c = 0; c < n; c += 512)
                rack->process (mono.data() + c, nullptr, std::min (512, n - c));
            allocations = count.allocations();
        }
        EXPECT_EQ (allocations, 0u) << rate;
        EXPECT_TRUE (allFinite (mono)) << rate;
        // Finite output alone would also pass for silence, so a minimum level is asked for as
        // well.
        EXPECT_GT (rms (mono), 0.1) << rate;
        EXPECT_TRUE (allFinite (left) && allFinite (right)) << rate;
        EXPECT_LT (maxAbs (left), 4.0f) << rate;
        EXPECT_GT (rms (left), 0.1) << rate;
    }
}

TEST (FxChain, NonFiniteInputLeavesTheRackFiniteAfterwards)
{
    auto rack = makeRack();
    setOrder (*rack, { 1, 2, 3, 0 });
    auto left = sine (24000, 220.0, 48000.0), right = left;
    run (*rack, left, right, 0, 12000, 512);
    // One bad value per channel, both inside the block from 12000 to 12511, with all four units in
    // the path to carry them onward. That block's own output is not checked, only the two seconds
    // of ordinary signal that follow.
    left[12100] = std::numeric_limits<float>::quiet_NaN();
    right[12200] = std::numeric_limits<float>::infinity();
    run (*rack, left, right, 12000, 12512, 512);
    auto later = sine (96000, 220.0, 48000.0), laterRight = later;
    run (*rack, later, laterRight, 0, 96000, 512);
    EXPECT_TRUE (allFinite (later) && allFinite (laterRight));
    EXPECT_LT (maxAbs (later), 4.0f);
    std::vector<float> scope (2048);
    rack->readScope (scope.data(), 2048);
    EXPECT_TRUE (allFinite (scope));
}

TEST (FxChain, PublishesTheChorusPhase)
{
    auto rack = makeRack();
    rack->setChorusParams ({ true, 1.0f, 0.0025f, 3, 0.8f, 0.5f });
    setOrder (*rack, { 3 });
    std::vector<float> l (12000, 0.0f), r (12000, 0.0f);
    run (*rack, l, r, 0, 12000, 500);
    // At 1 Hz, 12000 samples at 48 kHz are a quarter of a second and so a quarter of a cycle. The
    // input is silent throughout, so the phase has to advance with nothing to hear.
    EXPECT_NEAR (rack->chorusPhase.load(), 0.25f, 2e-3f);
}
