// Behaviour every effect unit of the rack shares: on/off ramps, bad-input recovery, the
// supported sample rates and an allocation-free process.
#include "AllocationCounter.h"
#include "FxTestHelpers.h"
#include "sound/AnalogDelayEffect.h"
#include "sound/ChorusEffect.h"
#include "sound/DigitalDelayEffect.h"
#include "sound/FxMath.h"
#include "sound/ReverbEffect.h"

#include <gtest/gtest.h>

#include <limits>

using namespace qel_chords;
using namespace qel_chords::fxtest;

// Empty fixture that only carries the type: each typed test below runs once per unit in the list,
// so a new unit joins all of them by being added there.
template <typename Unit>
class FxUnit : public ::testing::Test
{
};

using Units = ::testing::Types<ReverbEffect, DigitalDelayEffect, AnalogDelayEffect, ChorusEffect>;
TYPED_TEST_SUITE (FxUnit, Units);

namespace
{
// The chorus has no end-of-block check: it reads bad input as silence instead.
template <typename Unit>
constexpr bool clearsAfterBadBlock = ! std::is_same_v<Unit, ChorusEffect>;
} // namespace

TYPED_TEST (FxUnit, RecoversFiniteOutputAfterNonFiniteInput)
{
    const float rate = 48000.0f;
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() })
    {
        auto unit = makeUnit<TypeParam> (rate);
        // Half a second of signal fills the unit's lines first, so the bad values meet a unit in
        // full use and not an empty one.
        auto warm = sine (24000, 220.0, rate);
        auto warmRight = warm;
        processBlocks (*unit, warm, &warmRight);

        auto left = sine (512, 220.0, rate), right = left;
        // The channels are hit at different samples, so each has to be caught on its own account.
        left[100] = bad;
        right[300] = bad;
        unit->process (left.data(), right.data(), 512);

        if constexpr (clearsAfterBadBlock<TypeParam>)
        {
            // Cleared at the end of the bad block: silence in, (tape noise at most) out.
            std::vector<float> l (512, 0.0f), r (512, 0.0f);
            unit->process (l.data(), r.data(), 512);
            EXPECT_LT (maxAbs (l), 0.01f) << bad;
            EXPECT_LT (maxAbs (r), 0.01f) << bad;
        }
        else
        {
            // The chorus has to deliver finite samples within the bad block itself, since it
            // replaces the input before using it.
            EXPECT_TRUE (allFinite (left) && allFinite (right)) << bad;
        }

        // A second of ordinary signal shows that nothing bad is still circulating. The lower limit
        // on the level catches a unit that stayed finite by falling silent.
        auto later = sine (48000, 220.0, rate), laterRight = later;
        processBlocks (*unit, later, &laterRight);
        EXPECT_TRUE (allFinite (later) && allFinite (laterRight)) << bad;
        EXPECT_LT (maxAbs (later), 4.0f) << bad;
        EXPECT_GT (rms (later), 0.1) << bad;
    }
}

TYPED_TEST (FxUnit, SwitchingOnAndOffRampsWithoutClicks)
{
    const float rate = 48000.0f;
    auto unit = makeUnit<TypeParam> (rate);
    const int second = 48000;
    auto left = sine (4 * second, 220.0, rate), right = left;
    const int switches[] = { second, 2 * second, 3 * second };
    for (int c = 0, s = 0; c < 4 * second; c += 240)
    {
        // The unit starts switched on, so s = 0 turns it off at 1 s, s = 1 on again at 2 s and s =
        // 2 off at 3 s. Testing s < 3 first keeps the index inside the table, and 240 divides
        // 48000, so no switch time is stepped over.
        if (s < 3 && c == switches[s])
            unit->setEnabled (s++ % 2 == 1);
        unit->process (left.data() + c, right.data() + c, 240);
    }
    // Steady stretches, on and off, set the signal's own step size.
    for (const auto* channel : { &left, &right })
    {
        // Both states need measuring because the wet signal can have larger steps than the dry
        // one. The first half second of each stretch is left out, as ramps and filling lines still
        // shape it.
        const float steady = std::max (maxJump (*channel, second / 2, second), maxJump (*channel, second + second / 2, 2 * second));
        for (const int at : switches)
            EXPECT_LE (maxJump (*channel, at - 2400, at + 4800), steady * 1.5f) << "switch at " << at;
    }
    // Off means the dry signal exactly, once the 30 ms ramp is over.
    const auto dry = sine (4 * second, 220.0, rate);
    // 1440 samples are the ramp and 240 one block more. The stretch ends at 2 s, where the unit
    // comes back on.
    for (int i = second + 1440 + 240; i < 2 * second; i += 37)
        ASSERT_EQ (left[(std::size_t) i], dry[(std::size_t) i]) << i;
    EXPECT_FALSE (unit->isAudible());
}

TYPED_TEST (FxUnit, RunsAtEverySampleRateWithoutAllocating)
{
    for (const float rate : { 22050.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f })
    {
        auto unit = makeUnit<TypeParam> (rate);
        const int n = (int) rate;
        auto left = sine (n, 330.0, rate), right = left;
        // The copies are taken after the impulse is set, so the mono run gets the same input and
        // the dry reference matches it too.
        left[0] = right[0] = 1.0f;
        auto mono = left;
        const auto dry = left;
        std::uint64_t allocations = 0;
        {
            qel::test::ScopedAllocationCount count;
            processBlocks (*unit, left, &right, 480);
            processBlocks (*unit, mono, nullptr, 480);
            // Null channels and a length of 0 have to be accepted. They run inside the counted
            // scope, so they may not allocate either.
            unit->process (nullptr, nullptr, 64);
            unit->process (left.data(), right.data(), 0);
            allocations = count.allocations();
        }
        EXPECT_EQ (allocations, 0u) << rate;
        EXPECT_TRUE (allFinite (left) && allFinite (right) && allFinite (mono)) << rate;
        EXPECT_LT (maxAbs (left), 4.0f) << rate;
        // The mean distance from the dry input guards against a unit that passes the other checks
        // by doing nothing.
        double wet = 0.0;
        for (int i = 0; i < n; ++i)
            wet += std::fabs (left[(std::size_t) i] - dry[(std::size_t) i]);
        EXPECT_GT (wet / n, 1e-3) << "the effect is heard at " << rate;
    }
}

TYPED_TEST (FxUnit, OutputDoesNotDependOnTheBlockSize)
{
    const float rate = 48000.0f;
    const int n = 24000;
    std::vector<float> reference;
    // Single samples come first and become the reference for the other two sizes. A fresh unit
    // each time makes the block size the only difference between the runs.
    for (const int block : { 1, 64, 4096 })
    {
        auto unit = makeUnit<TypeParam> (rate);
        auto left = sine (n, 300.0, rate), right = sine (n, 450.0, rate);
        processBlocks (*unit, left, &right, block);
        if (reference.empty())
            reference = left;
        else
            for (int i = 0; i < n; ++i)
                // LFOs rotate between restarts from the stored phase; that agrees with the
                // phase itself to far below hearing.
                ASSERT_NEAR (left[(std::size_t) i], reference[(std::size_t) i], 1e-5f) << "block " << block << " sample " << i;
    }
}

TYPED_TEST (FxUnit, TailsDieToSilenceWithoutSubnormalNumbers)
{
    const float rate = 48000.0f;
    auto unit = makeUnit<TypeParam> (rate);
    // Shortens the tails so that they end well before the last second, which is the part examined.
    // At 0.05 s the digital delay repeats 220 times in the 11 s before it.
    if constexpr (std::is_same_v<TypeParam, ReverbEffect>)
        unit->setDecay (1.0f);
    if constexpr (std::is_same_v<TypeParam, DigitalDelayEffect>)
        unit->setTime (0.05f);
    const int seconds = 12;
    std::vector<float> left ((std::size_t) (seconds * 48000), 0.0f), right = left;
    left[0] = right[0] = 1.0f;
    processBlocks (*unit, left, &right);
    int subnormals = 0;
    // Each comparison adds 0 or 1, so the sum counts affected samples over both channels. Decaying
    // feedback is where subnormals arise, and arithmetic on them can be very slow.
    for (std::size_t i = 0; i < left.size(); ++i)
        subnormals += (std::fpclassify (left[i]) == FP_SUBNORMAL) + (std::fpclassify (right[i]) == FP_SUBNORMAL);
    EXPECT_EQ (subnormals, 0);
    // The tape delay keeps its hiss; the others fall to exact silence.
    if constexpr (! std::is_same_v<TypeParam, AnalogDelayEffect>)
        EXPECT_EQ (maxAbs (left, (seconds - 1) * 48000), 0.0f);
    else
        EXPECT_LT (maxAbs (left, (seconds - 1) * 48000), 0.01f);
}

TYPED_TEST (FxUnit, NonPositiveOrNonFiniteRateMeans48k)
{
    // NaN fails both rate > 0 and rate <= 0, so a check written as the second alone would let it
    // through.
    for (const float rate : { 0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        auto unit = std::make_unique<TypeParam>();
        unit->prepare (rate);
        EXPECT_EQ (unit->sampleRate, 48000.0f);
    }
}

TEST (FxMath, FastSineAndTanhMatchTheLibraryClosely)
{
    double worstSin = 0.0, worstTanh = 0.0;
    for (int i = -40000; i <= 40000; ++i)
    {
        const float phase = (float) (i + 40000) * 0.000025f; // 0..2 cycles, the phases the units use
        // The fast functions take cycles and the library takes radians, hence the factor 2 * pi.
        // Both sides start from the same rounded float phase, so the error measured is that of the
        // approximation and not of the phase.
        worstSin = std::max (worstSin, std::fabs ((double) fxSinCycles (phase) - std::sin (2.0 * pi * (double) phase)));
        worstSin = std::max (worstSin, std::fabs ((double) fxCosCycles (phase) - std::cos (2.0 * pi * (double) phase)));
        // Reaches far into the flat ends of the curve, where tanh is 1 to within float precision,
        // as well as the steep middle.
        const float x = (float) i * 0.00031f; // about -12..12
        worstTanh = std::max (worstTanh, std::fabs ((double) fxTanh (x) - std::tanh ((double) x)));
    }
    EXPECT_LT (worstSin, 1e-6);
    EXPECT_LT (worstTanh, 1e-6);
    EXPECT_TRUE (std::isnan (fxTanh (std::numeric_limits<float>::quiet_NaN()))) << "bad values stay visible to the checks";
}
