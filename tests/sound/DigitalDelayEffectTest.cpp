#include "FxTestHelpers.h"
#include "sound/DigitalDelayEffect.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qel_chords;
using namespace qel_chords::fxtest;

namespace
{
// Bright, fully wet echoes at unit level so each echo is a sharp, measurable pulse.
std::unique_ptr<DigitalDelayEffect> cleanDelay (float rate, float seconds, float feedback, bool pingPong)
{
    auto d = makeUnit<DigitalDelayEffect> (rate);
    d->setTime (seconds);
    d->setFeedback (feedback);
    d->setTone (16000.0f);
    d->setMix (0.5f); // dry 1, wet 1
    d->setPingPong (pingPong);
    d->reset();
    return d;
}
} // namespace

struct EchoCase
{
    float rate, seconds;
    int expectedSample;
};

class DigitalDelayEcho : public ::testing::TestWithParam<EchoCase>
{
};

TEST_P (DigitalDelayEcho, FirstEchoLandsOnTheExpectedSample)
{
    const auto [rate, seconds, expected] = GetParam();
    auto d = cleanDelay (rate, seconds, 0.0f, false);
    const int n = expected + 2000;
    auto left = impulse (n), right = impulse (n);
    processBlocks (*d, left, &right);

    EXPECT_EQ (left[0], 1.0f); // the dry impulse
    EXPECT_LT (maxAbs (left, 1, expected), 1e-6f) << "nothing before the echo";
    EXPECT_EQ (argMaxAbs (left, 1), expected);
    EXPECT_EQ (argMaxAbs (right, 1), expected);
    EXPECT_GT (left[(std::size_t) expected], 0.4f); // the bright tone filter's first step
}

INSTANTIATE_TEST_SUITE_P (Times, DigitalDelayEcho,
                          ::testing::Values (EchoCase { 48000.0f, 0.1f, 4800 }, EchoCase { 22050.0f, 0.02f, 441 },
                                             EchoCase { 44100.0f, 0.25f, 11025 }, EchoCase { 96000.0f, 1.5f, 144000 },
                                             // 2 s at 192 kHz is beyond the line: the longest delay it holds.
                                             EchoCase { 192000.0f, 2.0f, 192004 }),
                          [] (const ::testing::TestParamInfo<EchoCase>& info) {
                              return qel::test::numberName (info.param.seconds) + "_s_at_" + qel::test::numberName (info.param.rate) + "_Hz";
                          });

TEST (DigitalDelayEffect, EachEchoIsTheFeedbackTimesThePrevious)
{
    for (const float fb : { 0.3f, 0.5f, 0.95f })
    {
        const int period = 2400;
        auto d = cleanDelay (48000.0f, 0.05f, fb, false);
        const int n = period * 7;
        auto left = impulse (n), right = impulse (n);
        processBlocks (*d, left, &right);
        double previous = sum (left, period - period / 2, period + period / 2);
        EXPECT_NEAR (previous, 1.0, 1e-3);
        for (int k = 2; k <= 6; ++k)
        {
            const double echo = sum (left, k * period - period / 2, k * period + period / 2);
            EXPECT_NEAR (echo / previous, fb, 2e-3) << "echo " << k << " feedback " << fb;
            EXPECT_EQ (argMaxAbs (left, k * period - period / 2, k * period + period / 2), k * period);
            previous = echo;
        }
    }
}

TEST (DigitalDelayEffect, PingPongAlternatesTheEchoesBetweenSides)
{
    const int period = 4800;
    auto d = cleanDelay (48000.0f, 0.1f, 0.7f, true);
    const int n = period * 7;
    auto left = impulse (n), right = impulse (n); // the same signal on both sides
    processBlocks (*d, left, &right);
    for (int k = 1; k <= 6; ++k)
    {
        const int from = k * period - period / 2, to = k * period + period / 2;
        const auto& loud = (k % 2 == 1) ? left : right;
        const auto& quiet = (k % 2 == 1) ? right : left;
        EXPECT_GT (rms (loud, from, to), 1e-3) << "echo " << k;
        EXPECT_LT (rms (quiet, from, to), 1e-7) << "echo " << k;
        EXPECT_EQ (argMaxAbs (loud, from, to), k * period) << "echo " << k;
    }
}

TEST (DigitalDelayEffect, TempoDivisionsGiveMusicalTimes)
{
    struct Case
    {
        int division;
        float bpm, seconds;
    };
    for (const Case c : { Case { 4, 120.0f, 0.375f }, Case { 0, 120.0f, 0.125f }, Case { 5, 60.0f, 1.0f }, Case { 1, 90.0f, 2.0f / 9.0f },
                          Case { 7, 30.0f, 2.0f }, // 4 s, held at the 2 s limit
                          Case { 0, 0.0f, 0.125f }, Case { 0, 1.0f, 0.125f }, Case { 9, 120.0f, 1.0f }, Case { -3, 120.0f, 0.125f },
                          Case { 0, 3000.0f, 0.02f } })
        EXPECT_NEAR (DigitalDelayEffect::divisionSeconds (c.division, c.bpm), c.seconds, 1e-6f) << c.division << " at " << c.bpm;
}

TEST (DigitalDelayEffect, SettersClampToTheirRanges)
{
    DigitalDelayEffect d;
    d.setFeedback (1.2f);
    d.setTone (100.0f);
    d.setTime (5.0f);
    d.setMix (-1.0f);
    EXPECT_EQ (d.feedback, 0.95f);
    EXPECT_EQ (d.toneHz, 1200.0f);
    EXPECT_EQ (d.time, 2.0f);
    EXPECT_EQ (d.mix, 0.0f);
    d.setTime (std::nanf (""));
    EXPECT_EQ (d.time, 2.0f);
}

TEST (DigitalDelayEffect, TimeChangeCrossfadesWithoutPitchOrClick)
{
    const float rate = 48000.0f;
    auto d = cleanDelay (rate, 0.1f, 0.0f, false);
    d->setMix (1.0f); // wet only
    d->reset();
    const int n = 48000;
    auto left = sine (n, 200.0, rate);
    auto right = left;
    d->process (left.data(), right.data(), 24000);
    d->setTime (0.1013f); // a read jump of 62 samples if it were not faded
    d->process (left.data() + 24000, right.data() + 24000, n - 24000);

    const float steady = maxJump (left, 6000, 24000);
    EXPECT_LT (maxJump (left, 24000, n), steady * 1.2f);
    // After the fade the echo is the input 0.1013 s later, at the same pitch.
    for (int i = 30000; i < 31000; ++i)
        ASSERT_NEAR (left[(std::size_t) i], 0.5f * std::sin (2.0 * pi * 200.0 * (i - 4862.4) / rate), 2e-3f) << i;
}

TEST (DigitalDelayEffect, AChangeDuringAFadeWaitsAndTheLatestWins)
{
    auto d = cleanDelay (48000.0f, 0.1f, 0.0f, false);
    std::vector<float> buf (240, 0.0f);
    d->setTime (0.2f);
    d->process (buf.data(), nullptr, 240); // 5 ms into the first fade
    d->setTime (0.3f);
    d->process (buf.data(), nullptr, 240);
    d->setTime (0.4f); // replaces the queued 0.3 s
    d->process (buf.data(), nullptr, 240);
    EXPECT_EQ (d->targetDelay, 9600.0f);
    EXPECT_EQ (d->pendingDelay, 19200.0f);

    // 30 ms later the first fade ends and the second starts from 0.2 s.
    std::vector<float> more (1440, 0.0f);
    d->process (more.data(), nullptr, 1440);
    EXPECT_EQ (d->currentDelay, 9600.0f);
    EXPECT_EQ (d->targetDelay, 19200.0f);
    EXPECT_LT (d->pendingDelay, 0.0f);

    // Once settled, an impulse echoes at exactly 0.4 s.
    std::vector<float> settle (4800, 0.0f);
    d->process (settle.data(), nullptr, 4800);
    auto left = impulse (20000), right = impulse (20000);
    processBlocks (*d, left, &right);
    EXPECT_EQ (argMaxAbs (left, 1), 19200);
}

TEST (DigitalDelayEffect, EnablingFromSilenceUsesTheNewestTimeAtOnce)
{
    auto d = cleanDelay (48000.0f, 0.1f, 0.0f, false);
    d->setEnabled (false); // the 30 ms ramp ends 1440 samples on
    std::vector<float> buf (960, 0.0f);
    d->process (buf.data(), nullptr, 960);
    d->setTime (0.2f); // a fade starts...
    d->process (buf.data(), nullptr, 240);
    d->setTime (0.3f); // ...and this waits behind it when the unit falls silent
    d->process (buf.data(), nullptr, 240);
    ASSERT_FALSE (d->isAudible());

    d->setEnabled (true);
    auto left = impulse (30000), right = impulse (30000);
    processBlocks (*d, left, &right);
    EXPECT_EQ (argMaxAbs (left, 1), 14400);
    // No stray fade to an older time later on.
    auto later = impulse (30000), laterRight = impulse (30000);
    processBlocks (*d, later, &laterRight);
    EXPECT_EQ (argMaxAbs (later, 1), 14400);
}

TEST (DigitalDelayEffect, RunawayEchoClearsTheLinesAtTheEndOfTheBlock)
{
    auto d = cleanDelay (48000.0f, 0.02f, 0.95f, false);
    std::vector<float> loud (1920, 50.0f), loudRight = loud; // echoes far above 8 by the block's end
    d->process (loud.data(), loudRight.data(), 1920);
    // The lines are empty now: silence in gives silence out.
    std::vector<float> l (4800, 0.0f), r (4800, 0.0f);
    d->process (l.data(), r.data(), 4800);
    EXPECT_EQ (maxAbs (l), 0.0f);
    EXPECT_EQ (maxAbs (r), 0.0f);
}
