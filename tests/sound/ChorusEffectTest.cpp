/*
 * Checks the chorus by sending impulses, a sine or silence through it in place and reading where
 * and how loudly the echoes come back. Most tests set the parameters first and call reset()
 * afterwards, so the first sample already runs at the new values and does not glide towards them.
 * With depth 0 the taps stand still and can be checked to the sample; with depth they move with
 * the LFO, which is tested both through its phase and through the travel of the echo.
 */
#include "FxTestHelpers.h"
#include "sound/ChorusEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qel_chords;
using namespace qel_chords::fxtest;

namespace
{
// Depth 0 takes the LFO out of the delay times, which leaves each voice as a plain fixed echo.
std::unique_ptr<ChorusEffect> fixedTaps (float rate, int voices, float width)
{
    auto c = makeUnit<ChorusEffect> (rate);
    c->setDepth (0.0f);
    c->setVoices (voices);
    c->setWidth (width);
    c->setMix (1.0f); // wet only
    c->reset();
    return c;
}

// The taps sit at 11, 15.5, 20 and 24.5 ms.
int tapSample (int voice, float rate)
{
    // At 48 kHz the taps fall on whole samples: 528, 744, 960 and 1176. An impulse therefore comes
    // back as one full pulse and is not spread over two samples by interpolation.
    return (int) std::lround ((0.011 + 0.0045 * voice) * rate);
}
} // namespace

TEST (ChorusEffect, EachVoiceTapsTheLineAtItsOwnDelayWithEqualPower)
{
    const float rate = 48000.0f;
    for (const int voices : { 2, 3, 4 })
    {
        auto c = fixedTaps (rate, voices, 0.0f);
        const int n = 2000;
        auto left = impulse (n), right = impulse (n);
        c->process (left.data(), right.data(), n);
        // With 4 voices each gain is 0.5, and 4 * 0.25 gives a summed power of 1.
        const float gain = 1.0f / std::sqrt ((float) voices);
        float energy = 0.0f;
        // Runs over all four positions whatever the voice count, so the unused taps are shown to
        // be silent.
        for (int v = 0; v < 4; ++v)
        {
            const int at = tapSample (v, rate);
            const float expected = v < voices ? gain : 0.0f;
            EXPECT_NEAR (left[(std::size_t) at], expected, 1e-5f) << voices << " voices, tap " << v;
            EXPECT_NEAR (right[(std::size_t) at], expected, 1e-5f) << voices << " voices, tap " << v;
            energy += left[(std::size_t) at] * left[(std::size_t) at];
        }
        EXPECT_NEAR (energy, 1.0f, 1e-4f) << "equal power";
        // Nothing but the taps.
        double other = 0.0;
        for (int i = 0; i < n; ++i)
        {
            bool isTap = false;
            for (int v = 0; v < voices; ++v)
                isTap = isTap || i == tapSample (v, rate);
            if (! isTap)
                other += std::fabs (left[(std::size_t) i]);
        }
        EXPECT_LT (other, 1e-5);
    }
}

TEST (ChorusEffect, WidthPansTheOuterVoicesHardToEachSide)
{
    const float rate = 48000.0f;
    auto c = fixedTaps (rate, 2, 1.0f);
    auto left = impulse (2000), right = impulse (2000);
    c->process (left.data(), right.data(), 2000);
    // A hard-panned voice reaches its side at 1.0, while the same two voices at width 0 give 0.707
    // on both sides.
    EXPECT_NEAR (left[(std::size_t) tapSample (0, rate)], 1.0f, 1e-5f);
    EXPECT_NEAR (right[(std::size_t) tapSample (0, rate)], 0.0f, 1e-5f);
    EXPECT_NEAR (left[(std::size_t) tapSample (1, rate)], 0.0f, 1e-5f);
    EXPECT_NEAR (right[(std::size_t) tapSample (1, rate)], 1.0f, 1e-5f);
}

TEST (ChorusEffect, VoiceCountIsHeldBetweenTwoAndFour)
{
    ChorusEffect c;
    c.setVoices (1);
    EXPECT_EQ (c.voices, 2);
    c.setVoices (6);
    EXPECT_EQ (c.voices, 4);
    c.setDepth (0.02f);
    EXPECT_EQ (c.depth, 0.005f);
    c.setRate (std::numeric_limits<float>::infinity());
    EXPECT_EQ (c.rate, 0.8f);
}

TEST (ChorusEffect, LfoRunsAtTheRateAndSpacesTheVoicesEvenly)
{
    const float rate = 48000.0f;
    auto c = makeUnit<ChorusEffect> (rate);
    c->setRate (0.8f);
    c->setVoices (3);
    c->reset();
    // The LFO rate is held in cycles per sample: 0.8 / 48000 = 1 / 60000. The 15000 samples below
    // are thus a quarter cycle, which puts the phase at 0.25.
    EXPECT_NEAR (c->rateSm.target, 1.0f / 60000.0f, 1e-10f);
    EXPECT_NEAR (c->voicePhase[1].target, 1.0f / 3.0f, 1e-6f);
    EXPECT_NEAR (c->voicePhase[2].target, 2.0f / 3.0f, 1e-6f);
    std::vector<float> buf (15000, 0.0f);
    processBlocks (*c, buf, nullptr);
    EXPECT_NEAR (c->lfoPhase, 0.25f, 1e-3f);
}

TEST (ChorusEffect, ModulatedTapsSweepOverTheDepth)
{
    // Pulses every 250 ms through one 0.25 Hz LFO cycle: the first voice's echo sweeps the depth.
    const float rate = 48000.0f;
    auto c = makeUnit<ChorusEffect> (rate);
    c->setRate (0.25f);
    c->setDepth (0.004f);
    c->setVoices (2);
    // Full width keeps the second voice out of the left channel, so the peak search there can only
    // find the first voice.
    c->setWidth (1.0f);
    c->setMix (1.0f);
    c->reset();
    const int n = 4 * 48000;
    std::vector<float> left ((std::size_t) n, 0.0f);
    auto right = left;
    int lo = 1 << 30, hi = 0;
    for (int k = 0; k < 16; ++k)
        left[(std::size_t) (k * 12000)] = right[(std::size_t) (k * 12000)] = 1.0f;
    processBlocks (*c, left, &right);
    for (int k = 1; k < 15; ++k)
    {
        const int echo = argMaxAbs (left, k * 12000 + 10, k * 12000 + 1500) - k * 12000;
        lo = std::min (lo, echo);
        hi = std::max (hi, echo);
    }
    EXPECT_GE (lo, tapSample (0, rate) - 1);
    // The depth of 0.004 s is 192 samples, so the echo travels from 528 to 720, with one sample
    // allowed for rounding.
    EXPECT_LE (hi, tapSample (0, rate) + 192 + 1);
    // The pulses sample the sweep only at intervals of 1/16 cycle and may miss its extremes, so
    // less than the full 192 is asked for.
    EXPECT_GT (hi - lo, 150);
}

TEST (ChorusEffect, NonFiniteInputCountsAsSilence)
{
    const float rate = 48000.0f;
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() })
    {
        auto c = makeUnit<ChorusEffect> (rate);
        auto left = sine (4800, 300.0, rate), right = left;
        // The two sides are hit at different times, so each channel's input is tested by itself.
        // The bound of 2 below also rejects an infinity that was merely clamped to some large
        // number.
        left[100] = bad;
        right[2000] = bad;
        c->process (left.data(), right.data(), 4800);
        EXPECT_TRUE (allFinite (left) && allFinite (right));
        EXPECT_LT (maxAbs (left), 2.0f);
    }
}
