/*
 * Renders impulses, sines and silence through the delay and measures what comes out: where the
 * echo peaks, how loud it is and how far left and right differ. All tests but the clamping one
 * build a fully wet unit through one helper, so they measure the echo alone. Buffers are processed
 * in place: they hold input before the call and output after it. Some tests also read the unit's
 * fields to check values directly.
 */
#include "FxTestHelpers.h"
#include "sound/AnalogDelayEffect.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qel_chords;
using namespace qel_chords::fxtest;

namespace
{
// The settings go in before reset, so a test starts on them; a setter called after it acts on a
// running unit.
std::unique_ptr<AnalogDelayEffect> tape (float rate, float seconds, float feedback, float wobble, float warmth = 0.0f)
{
    auto d = makeUnit<AnalogDelayEffect> (rate);
    d->setTime (seconds);
    d->setFeedback (feedback);
    d->setWobble (wobble);
    d->setWarmth (warmth);
    d->setMix (1.0f); // wet only
    d->reset();
    return d;
}
} // namespace

TEST (AnalogDelayEffect, EchoArrivesAfterTheDelayTime)
{
    struct Case
    {
        float rate, seconds;
    };
    for (const Case c : { Case { 22050.0f, 0.1f }, Case { 48000.0f, 0.28f }, Case { 96000.0f, 1.0f } })
    {
        auto d = tape (c.rate, c.seconds, 0.0f, 0.0f);
        // Gives 2205, 13440 and 96000 samples for the three cases.
        const int expected = (int) std::lround (c.seconds * c.rate);
        const int n = expected + 4000;
        auto left = impulse (n), right = impulse (n);
        processBlocks (*d, left, &right);
        const int peak = argMaxAbs (left, 1);
        EXPECT_GE (peak, expected) << c.rate;
        EXPECT_LE (peak, expected + 3) << c.rate; // the two-pole low pass lags a little
        EXPECT_LT (maxAbs (left, 1, expected - 2), 0.01f) << "only noise before the echo";
    }
}

TEST (AnalogDelayEffect, LongestDelayIsLimitedAtHighRates)
{
    auto d = tape (192000.0f, 1.0f, 0.0f, 0.0f);
    // One second would be 192000 samples here. The limit leaves 96614 - 844.8 = 95769.2, about
    // half a second, and the impulse below must echo there.
    EXPECT_NEAR (d->targetDelay, 96614.0f - 0.0044f * 192000.0f, 0.01f);
    const int n = 100000;
    auto left = impulse (n), right = impulse (n);
    processBlocks (*d, left, &right);
    EXPECT_NEAR (argMaxAbs (left, 1), 95769, 4);
}

TEST (AnalogDelayEffect, WobbleSpreadsTheTwoTapsApart)
{
    const float rate = 48000.0f;
    for (const float wobble : { 0.0f, 0.8f })
    {
        auto d = tape (rate, 0.1f, 0.4f, wobble);
        auto left = sine (96000, 500.0, rate);
        auto right = left;
        processBlocks (*d, left, &right);
        double diff = 0.0;
        // Skips the first second, so the average covers 48000 samples of steady output.
        for (int i = 48000; i < 96000; ++i)
            diff += std::fabs (left[(std::size_t) i] - right[(std::size_t) i]);
        if (wobble == 0.0f)
            EXPECT_EQ (left, right);
        else
            EXPECT_GT (diff / 48000.0, 0.01);
    }
}

TEST (AnalogDelayEffect, WarmthDarkensTheEcho)
{
    const float rate = 48000.0f;
    double wetRms[2] {};
    int k = 0;
    for (const float warmth : { 0.0f, 1.0f })
    {
        auto d = tape (rate, 0.05f, 0.0f, 0.0f, warmth);
        auto left = sine (24000, 5000.0, rate, 0.1f);
        auto right = left;
        processBlocks (*d, left, &right);
        // The echo arrives after 2400 samples, so the second half holds nothing from before it.
        wetRms[k++] = rms (left, 12000, 24000);
    }
    // 5 kHz passes a 7.5 kHz two-pole nearly whole; a 1.2 kHz two-pole takes most of it.
    EXPECT_GT (wetRms[0], 0.05);
    EXPECT_LT (wetRms[1], 0.1 * wetRms[0]);
}

TEST (AnalogDelayEffect, TimeChangeGlidesWithA150MsTimeConstant)
{
    const float rate = 48000.0f;
    auto d = tape (rate, 0.28f, 0.0f, 0.0f);
    std::vector<float> buf (480, 0.0f);
    d->setTime (0.5f);
    // 15 blocks of 480 are 7200 samples, one time constant, so the delay should have covered 1 -
    // 1/e of its way: from 13440 to about 20115 of 24000.
    for (int i = 0; i < 15; ++i) // 150 ms
        d->process (buf.data(), nullptr, 480);
    const float start = 0.28f * rate, end = 0.5f * rate;
    EXPECT_NEAR ((d->currentDelay - start) / (end - start), 1.0 - std::exp (-1.0), 0.01);

    // Settled, an impulse echoes at the new time.
    for (int i = 0; i < 200; ++i)
        d->process (buf.data(), nullptr, 480);
    // The 200 blocks above last 2 s, over 13 time constants, which leaves less than 0.01 sample of
    // the glide.
    auto left = impulse (26000), right = impulse (26000);
    processBlocks (*d, left, &right);
    EXPECT_NEAR (argMaxAbs (left, 1), 24000, 3);
}

TEST (AnalogDelayEffect, FreezeShutsTheInputAndKeepsTheLoopGoing)
{
    const float rate = 48000.0f;
    // Frozen from the start: a loud input never enters the line.
    {
        auto d = tape (rate, 0.1f, 0.5f, 0.3f);
        d->setFreeze (true);
        d->reset();
        auto left = sine (48000, 300.0, rate, 0.8f);
        auto right = left;
        processBlocks (*d, left, &right);
        EXPECT_LT (maxAbs (left), 0.01f);
    }
    // Frozen after a burst: the echoes keep repeating long after feedback 0 would have stopped them.
    for (const bool freeze : { false, true })
    {
        auto d = tape (rate, 0.1f, 0.0f, 0.0f);
        // 4800 samples are exactly one 0.1 s delay, so the burst fills one whole pass of the loop
        // before the freeze. The last second measured below begins 20 passes later.
        auto burst = sine (4800, 300.0, rate, 0.8f);
        auto burstRight = burst;
        d->process (burst.data(), burstRight.data(), 4800);
        d->setFreeze (freeze);
        std::vector<float> left (3 * 48000, 0.0f), right (3 * 48000, 0.0f);
        processBlocks (*d, left, &right);
        const double lastSecond = rms (left, 2 * 48000, 3 * 48000);
        if (freeze)
            EXPECT_GT (lastSecond, 0.05);
        else
            EXPECT_LT (lastSecond, 0.005);
        EXPECT_TRUE (allFinite (left));
    }
}

TEST (AnalogDelayEffect, SilentInputStillCarriesTapeNoise)
{
    auto d = tape (48000.0f, 0.05f, 0.3f, 0.35f, 1.0f);
    std::vector<float> left (48000, 0.0f), right (48000, 0.0f);
    processBlocks (*d, left, &right);
    const double noise = rms (left, 24000, 48000);
    EXPECT_GT (noise, 1e-5);
    EXPECT_LT (noise, 2e-3);
}

TEST (AnalogDelayEffect, SettersClampToTheirRanges)
{
    AnalogDelayEffect d;
    d.setTime (0.01f);
    d.setFeedback (2.0f);
    d.setWarmth (-1.0f);
    d.setWobble (4.0f);
    EXPECT_EQ (d.time, 0.04f);
    EXPECT_EQ (d.feedback, 1.1f);
    EXPECT_EQ (d.warmth, 0.0f);
    EXPECT_EQ (d.wobble, 1.0f);
    // NaN must not get into the field: it would compare unequal to everything, and the check below
    // would fail.
    d.setFeedback (std::nanf (""));
    EXPECT_EQ (d.feedback, 1.1f);
}

TEST (AnalogDelayEffect, FeedbackAboveOneSaturatesInsteadOfRunningAway)
{
    // A linear loop at 1.1 would grow by 10% a pass; 4 s hold 100 passes of 0.04 s, a gain of over
    // 10000.
    auto d = tape (48000.0f, 0.04f, 1.1f, 0.35f, 0.55f);
    auto left = sine (48000 * 4, 220.0, 48000.0, 0.8f);
    auto right = left;
    processBlocks (*d, left, &right);
    EXPECT_TRUE (allFinite (left));
    EXPECT_LT (maxAbs (left), 2.0f);
}
