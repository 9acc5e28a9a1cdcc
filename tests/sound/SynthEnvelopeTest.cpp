/*
 * Checks the engine's per-sample building blocks: envelope, pitch glide, parameter smoother and
 * fast maths. The timing tests count calls to next() and compare the count with seconds times
 * sample rate, allowing a few samples plus a small share of the length for rounding. Timed
 * envelope tests call prepare first, then set the times, then trigger. Loops that wait for a stage
 * or for settling also carry a sample limit, so a state that never arrives fails an expectation
 * instead of hanging the run.
 */
#include "sound/EngineMath.h"
#include "sound/GlideState.h"
#include "sound/ParamSmoother.h"
#include "sound/SoundMeasure.h"
#include "sound/SynthEnvelope.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qel_chords;
using qel::test::kSampleRates;

namespace
{
// Sample index (1-based count of next() calls) at which the envelope first reaches `level`.
int samplesUntil (SynthEnvelope& env, float level, int limit)
{
    for (int i = 1; i <= limit; ++i)
    {
        env.next();
        // Level alone is not enough: the attack curve flattens towards its end and can round to
        // 1.0f a few samples before the stage changes.
        if (env.level >= level && env.stage != SynthEnvelope::attackStage)
            return i;
    }
    return -1;
}
} // namespace

TEST (SynthEnvelope, AttackReachesFullLevelAtItsTimeAtEverySampleRate)
{
    for (float fs : kSampleRates)
        for (float attack : { 0.005f, 0.1f, 0.5f })
        {
            SynthEnvelope env;
            env.prepare (fs);
            env.setAttack (attack);
            env.trigger();
            const int n = samplesUntil (env, 1.0f, (int) (fs * 2));
            // For 0.1 s at 48 kHz this expects 4800 samples, give or take 6.8. A return of -1 from
            // the helper falls outside the range and fails too.
            EXPECT_NEAR (n, attack * fs, 2.0 + attack * fs * 1e-3) << "fs " << fs << " attack " << attack;
            EXPECT_EQ (env.stage, SynthEnvelope::decayStage);
        }
}

TEST (SynthEnvelope, AttackFollowsSmoothstep)
{
    SynthEnvelope env;
    env.prepare (48000.0f);
    env.setAttack (0.1f);
    env.trigger();
    float v = 0.0f;
    // 2400 of the attack's 4800 samples put t at 0.5. The next 1200 bring it to 0.75, where t * t
    // * (3 - 2t) = 0.5625 * 1.5 = 0.84375.
    for (int i = 0; i < 2400; ++i)
        v = env.next();
    EXPECT_NEAR (v, 0.5f, 1e-3f); // S(0.5) = 0.5
    for (int i = 0; i < 1200; ++i)
        v = env.next();
    EXPECT_NEAR (v, 0.84375f, 1e-3f); // S(0.75)
}

TEST (SynthEnvelope, DecayAndReleaseTimes)
{
    for (float fs : kSampleRates)
    {
        SynthEnvelope env;
        env.prepare (fs);
        // The arguments are attack, decay, sustain level and release. The attack is the shortest
        // the setter accepts, so nearly all of the first count is decay.
        env.setTimes (0.0001f, 0.2f, 0.25f, 0.3f);
        env.trigger();
        int i = 0;
        while (env.stage != SynthEnvelope::sustainStage && i < (int) fs)
        {
            env.next();
            ++i;
        }
        EXPECT_NEAR (i, (0.0001 + 0.2) * fs, 3.0 + 0.2 * fs * 1e-3) << fs; // float accumulation
        EXPECT_NEAR (env.level, 0.25f, 1e-4f);
        env.release();
        int r = 0;
        while (env.isActive() && r < (int) fs)
        {
            env.next();
            ++r;
        }
        // The release takes its full 0.3 s although it starts from 0.25, so the setting is a
        // duration and not a slope measured from full level.
        EXPECT_NEAR (r, 0.3 * fs, 2.0 + 0.3 * fs * 1e-3) << fs;
        EXPECT_EQ (env.level, 0.0f);
    }
}

TEST (SynthEnvelope, RetriggerFadesLinearlyOverTenMillisecondsThenAttacksFromZero)
{
    SynthEnvelope env;
    env.prepare (48000.0f);
    env.setTimes (0.01f, 0.0f, 0.5f, 0.2f);
    env.trigger();
    // 100 ms is well past the 10 ms attack and the short decay, so the envelope rests at its
    // sustain level before the second trigger.
    for (int i = 0; i < 4800; ++i)
        env.next();
    ASSERT_NEAR (env.level, 0.5f, 1e-4f);
    env.trigger();
    EXPECT_EQ (env.stage, SynthEnvelope::retriggerFade);
    float previous = 0.5f;
    // Ten milliseconds are 480 samples here, and the fade falls in a straight line from the level
    // it started at: sample 240 should be near 0.25. The last sample is left out because rounding
    // may move the stage change slightly.
    for (int i = 1; i < 480; ++i)
    {
        const float v = env.next();
        EXPECT_NEAR (v, 0.5f * (1.0f - i / 480.0f), 2e-3f) << i;
        EXPECT_LE (v, previous);
        previous = v;
    }
    // Allows up to ten more samples for the stage to change. The attack must then start from
    // exactly zero.
    int guard = 0;
    while (env.stage == SynthEnvelope::retriggerFade && guard++ < 10)
        env.next();
    EXPECT_EQ (env.stage, SynthEnvelope::attackStage);
    EXPECT_EQ (env.level, 0.0f);
}

TEST (SynthEnvelope, RetriggerFromNearSilenceAttacksAtOnce)
{
    SynthEnvelope env;
    env.prepare (48000.0f);
    // The level is set by hand to something too quiet to click. The trigger then skips the fade,
    // which would only delay the note by 10 ms, and resets the level to zero.
    env.level = 0.0001f;
    env.trigger();
    EXPECT_EQ (env.stage, SynthEnvelope::attackStage);
    EXPECT_EQ (env.level, 0.0f);
}

TEST (SynthEnvelope, SettersClampTimes)
{
    SynthEnvelope env;
    env.setAttack (0.0f);
    env.setDecay (-1.0f);
    env.setSustain (2.0f);
    env.setRelease (0.0f);
    // NaN compares false with everything, so a plain min/max clamp can let it through. The setters
    // must turn it into a usable value, here zero for both hold and sustain.
    env.setHoldTime (std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (env.attack, 0.0001f);
    EXPECT_FLOAT_EQ (env.decay, 0.0f);
    EXPECT_FLOAT_EQ (env.sustain, 1.0f);
    EXPECT_FLOAT_EQ (env.releaseTime, 0.001f);
    EXPECT_FLOAT_EQ (env.holdTime, 0.0f);
    env.setSustain (std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (env.sustain, 0.0f);
}

TEST (SynthEnvelope, ShortDecayRunsInTwoMilliseconds)
{
    SynthEnvelope env;
    env.prepare (48000.0f);
    env.setTimes (0.0001f, 0.0f, 0.0f, 0.1f);
    env.trigger();
    int i = 0;
    while (env.stage != SynthEnvelope::sustainStage && i < 1000)
    {
        env.next();
        ++i;
    }
    // The 0.0001 s attack takes 4.8 samples, rounded up to 5. A decay of zero still runs for 2 ms,
    // or 96 samples, so the level does not jump from full to sustain.
    EXPECT_NEAR (i, 5 + 96, 2);
}

TEST (SynthEnvelope, SustainChangeMovesWithFiveMillisecondOnePole)
{
    SynthEnvelope env;
    env.prepare (48000.0f);
    env.setTimes (0.0001f, 0.0f, 1.0f, 0.1f);
    env.trigger();
    for (int i = 0; i < 1000; ++i)
        env.next();
    ASSERT_EQ (env.stage, SynthEnvelope::sustainStage);
    env.setSustain (0.0f);
    // With a time constant of 240 samples the first step covers about 0.4 % of the way, giving
    // roughly 0.996.
    const float first = env.next();
    EXPECT_GT (first, 0.99f);
    // With the call above this makes 240 samples, one time constant, after which 1/e or about
    // 0.368 of the distance remains.
    for (int i = 1; i < 240; ++i)
        env.next();
    EXPECT_NEAR (env.level, std::exp (-1.0f), 0.01f); // one time constant
}

TEST (SynthEnvelope, HoldReleasesAfterHoldTimeFromTheReachedLevel)
{
    SynthEnvelope env;
    env.prepare (48000.0f);
    env.setTimes (2.0f, 0.0f, 1.0f, 0.1f);
    env.setHoldTime (0.8f);
    env.trigger();
    int i = 0;
    // The hold time runs from the trigger and cuts the 2 s attack short at 0.8 s. That is t = 0.4
    // on the attack curve, so the release starts from 0.16 * 2.2 = 0.352.
    while (! env.isReleasing() && i < 96000)
    {
        env.next();
        ++i;
    }
    EXPECT_NEAR (i, 0.8 * 48000, 2 + 0.8 * 48000 * 1e-3);
    const float expectedStart = 0.4f * 0.4f * (3.0f - 2.0f * 0.4f);
    EXPECT_NEAR (env.releaseStartLevel, expectedStart, 1e-3f);
    EXPECT_LT (env.level, env.releaseStartLevel); // the hold sample is already released
}

TEST (SynthEnvelope, InvertedIdleEnvelopeOutputsOne)
{
    SynthEnvelope env;
    env.invert = 1;
    // At rest an inverted envelope gives 1, not 0, so callers cannot treat an idle envelope as
    // having no effect.
    EXPECT_EQ (env.next(), 1.0f);
}

TEST (SynthEnvelope, ReleaseOfIdleEnvelopeDoesNothing)
{
    SynthEnvelope env;
    env.release();
    EXPECT_EQ (env.stage, SynthEnvelope::idle);
}

TEST (GlideState, LinearRampLengthsAndMidpoints)
{
    struct Case
    {
        float fs, ms;
        bool proportional;
        float from, to;
        int length;
    };
    // The length is milliseconds times sample rate, and proportional glides multiply it by the
    // distance in octaves: 220 to 880 Hz is two octaves, so 4800 becomes 9600. The 2205 case has
    // an odd length and glides downwards.
    const Case cases[] = {
        { 48000.0f, 100.0f, false, 220.0f, 440.0f, 4800 },
        { 48000.0f, 100.0f, true, 220.0f, 880.0f, 9600 },
        { 22050.0f, 100.0f, false, 440.0f, 220.0f, 2205 },
        { 192000.0f, 50.0f, true, 440.0f, 880.0f, 9600 },
    };
    for (const auto& c : cases)
    {
        GlideState g;
        g.prepare (c.fs);
        g.setEnabled (true);
        g.setTime (c.ms);
        g.setProportional (c.proportional);
        // start() returns the pitch to use now: the old one when a glide begins, the new one when
        // it jumps.
        EXPECT_EQ (g.start (c.from, c.to), c.from);
        EXPECT_EQ (g.length, c.length);
        float v = c.from;
        for (int i = 0; i < c.length / 2; ++i)
            v = g.next();
        // The ramp is linear in hertz, so halfway from 220 to 440 is 330 and not the musical
        // middle near 311.
        EXPECT_NEAR (v, c.from + (c.to - c.from) * (float) (c.length / 2) / (float) c.length, 0.01f);
        int n = c.length / 2;
        // The call that clears gliding is also the one that lands exactly on the target, so the
        // total count equals the length.
        while (g.gliding)
        {
            v = g.next();
            ++n;
        }
        EXPECT_EQ (n, c.length);
        EXPECT_EQ (v, c.to);
    }
}

TEST (GlideState, TinyStepOrDisabledJumps)
{
    GlideState g;
    g.setEnabled (true);
    g.setTime (100.0f);
    // A step of 0.005 Hz is inaudible, so no glide starts and the target is returned straight
    // away.
    EXPECT_EQ (g.start (440.0f, 440.005f), 440.005f);
    EXPECT_FALSE (g.gliding);
    g.setEnabled (false);
    EXPECT_EQ (g.start (220.0f, 440.0f), 440.0f);
}

TEST (GlideState, TurningOffMidGlideArrivesAtOnce)
{
    GlideState g;
    g.setEnabled (true);
    g.setTime (100.0f);
    g.start (220.0f, 440.0f);
    g.next();
    // Switching off must also move current to the target. Otherwise the pitch would stay stuck
    // between the two notes.
    g.setEnabled (false);
    EXPECT_FALSE (g.gliding);
    EXPECT_EQ (g.current, 440.0f);
    EXPECT_EQ (g.next(), 440.0f);
}

TEST (ParamSmoother, SettlesExactlyOnTargetAndThenStops)
{
    ParamSmoother s;
    s.snapTo (0.0f);
    s.setCoefficientForTime (0.008f, 48000.0f);
    s.target = 1.0f;
    int n = 0;
    // A one-pole filter only creeps towards its target, so the smoother has to snap onto it for
    // isSettled to become true and the output to equal it exactly.
    while (! s.isSettled() && n < 48000)
    {
        s.next();
        ++n;
    }
    EXPECT_EQ (s.output, 1.0f);
    EXPECT_GT (n, 384); // two 8 ms stages take well over 8 ms
    EXPECT_LT (n, 48000);
    EXPECT_EQ (s.next(), 1.0f);
}

TEST (ParamSmoother, SettlesNearLargeTargetsAtHighSampleRates)
{
    for (float fs : kSampleRates)
        for (float target : { 1.0f, 10.965784f, 14.2f, -3.0f })
        {
            ParamSmoother s;
            s.snapTo (target * 0.5f + 0.1f);
            s.setCoefficientForTime (0.008f, fs);
            s.target = target;
            int n = 0;
            while (! s.isSettled() && n < (int) fs * 2)
            {
                s.next();
                ++n;
            }
            EXPECT_TRUE (s.isSettled()) << fs << " " << target;
            EXPECT_LT (n, (int) (fs * 0.5f)) << fs << " " << target;
        }
}

TEST (ParamSmoother, NeverJumpsAndIsMonotonic)
{
    ParamSmoother s;
    s.snapTo (100.0f);
    s.setCoefficientForTime (0.008f, 44100.0f);
    s.target = 200.0f;
    float prev = 100.0f, maxStep = 0.0f;
    for (int i = 0; i < 4000; ++i)
    {
        const float v = s.next();
        EXPECT_GE (v, prev);
        maxStep = std::max (maxStep, v - prev);
        prev = v;
    }
    // No single sample may cover more than 1 % of the change, here 1.0 on a move from 100 to 200.
    EXPECT_LT (maxStep, 100.0f * 0.01f);
}

TEST (ParamSmoother, NonFiniteTargetDoesNotStick)
{
    ParamSmoother s;
    s.snapTo (1.0f);
    s.coefficient = 0.1f;
    // The smoother feeds its own output back, so one NaN taken into its state would stay for good.
    // The later finite target proves that the state survived.
    s.target = std::numeric_limits<float>::quiet_NaN();
    const float v = s.next();
    EXPECT_TRUE (std::isfinite (v));
    s.target = 2.0f;
    for (int i = 0; i < 2000; ++i)
        s.next();
    EXPECT_EQ (s.output, 2.0f);
}

TEST (SynthEnvelope, RunsWithoutAllocating)
{
    SynthEnvelope env;
    GlideState g;
    env.prepare (48000.0f);
    g.setEnabled (true);
    qel::test::ScopedAllocationCount count;
    // Triggering, starting the glide, releasing and skipping ahead with advance() are all counted,
    // as each of them can happen during a render.
    env.trigger();
    g.start (100.0f, 200.0f);
    float sum = 0.0f;
    for (int i = 0; i < 10000; ++i)
        sum += env.next() + g.next();
    env.release();
    env.advance (20000);
    EXPECT_EQ (count.allocations(), 0u);
    EXPECT_GT (sum, 0.0f);
}

TEST (EngineMath, FastHelpersMatchTheLibrary)
{
    // Dividing by the library value makes this a relative error, so the same limit suits tiny and
    // huge results.
    for (float x = -30.0f; x <= 30.0f; x += 0.0137f)
        ASSERT_NEAR (qel_chords::fastExp2 (x) / std::exp2 (x), 1.0f, 3e-7f) << x;
    // 2^-200 is far below the smallest float and must become zero, while NaN passes through and is
    // not turned into a number.
    EXPECT_EQ (qel_chords::fastExp2 (-200.0f), 0.0f);
    EXPECT_TRUE (std::isnan (qel_chords::fastExp2 (std::nanf (""))));
    EXPECT_EQ (qel_chords::fastTan (0.0), 0.0);
    // The loop begins above zero, where the ratio would be 0/0, and stops shortly before pi/2,
    // where the tangent has its pole.
    for (double x = 0.001; x < 1.5393; x += 0.001)
        ASSERT_NEAR (qel_chords::fastTan (x) / std::tan (x), 1.0, 1e-11) << x;
    for (float x = -12.0f; x <= 12.0f; x += 0.0071f)
    {
        ASSERT_NEAR (qel_chords::fastTanh (x), std::tanh (x), 2e-6f * std::fmax (1.0f, std::fabs (std::tanh (x)))) << x;
        // The double overload is held to a much tighter limit than the float one.
        ASSERT_NEAR (qel_chords::fastTanh ((double) x), std::tanh ((double) x), 1e-12) << x;
    }
}
