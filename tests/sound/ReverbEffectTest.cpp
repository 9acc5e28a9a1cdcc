/*
 * Checks the reverb by rendering impulse responses and measuring decay time, onset, gains and
 * tails, and by reading its fields, targets and delay lines directly. The helpers broadbandPlate
 * and renderIr set up a unit and capture both output channels, and the decay tests feed these to a
 * T30 measurement. Other tests push signals through process, in place, to compare the audible
 * output with the impulse response or with silence. Several tests reuse one unit for successive
 * renders, which relies on a render leaving no tail behind, a rule that has its own test here.
 */
#include "FxTestHelpers.h"
#include "sound/ReverbEffect.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qel_chords;
using namespace qel_chords::fxtest;

namespace
{
std::unique_ptr<ReverbEffect> broadbandPlate (float rate, float decay)
{
    // Damping and low cut are pushed outwards so that filter losses hardly shorten the tail and
    // the measured time reflects the decay setting.
    auto reverb = makeUnit<ReverbEffect> (rate);
    reverb->setDamping (20000.0f);
    reverb->setLowCut (20.0f);
    reverb->setDecay (decay);
    return reverb;
}

struct ImpulseResponse
{
    std::vector<float> left, right;
};

ImpulseResponse renderIr (ReverbEffect& reverb, int n)
{
    ImpulseResponse ir { std::vector<float> ((std::size_t) n), std::vector<float> ((std::size_t) n) };
    reverb.renderImpulseResponse (ir.left.data(), ir.right.data(), n);
    return ir;
}
} // namespace

struct DecayCase
{
    float rate;
    float decay;
};

class ReverbDecayTime : public ::testing::TestWithParam<DecayCase>
{
};

TEST_P (ReverbDecayTime, MeasuredRt60MatchesTheDecaySetting)
{
    const auto [rate, decay] = GetParam();
    auto reverb = broadbandPlate (rate, decay);
    // The tail falls by 60 dB per decay time, so two decay times plus half a second leave ample
    // range below the part being measured. A decay of 2.5 s at 48 kHz renders 5.5 s, or 264000
    // samples.
    const auto ir = renderIr (*reverb, (int) ((2.0f * decay + 0.5f) * rate));
    ASSERT_TRUE (allFinite (ir.left) && allFinite (ir.right));
    const double rt60 = rt60ByT30 (ir.left, ir.right, rate);
    // The tolerance is relative: a setting of 2.5 s accepts 2.125 to 2.875 s.
    EXPECT_NEAR (rt60, decay, 0.15 * decay) << "rate " << rate;
}

INSTANTIATE_TEST_SUITE_P (Decays, ReverbDecayTime,
                          ::testing::Values (DecayCase { 48000.0f, 1.0f }, DecayCase { 48000.0f, 2.5f }, DecayCase { 48000.0f, 10.0f },
                                             DecayCase { 22050.0f, 2.5f }, DecayCase { 24000.0f, 2.5f }, DecayCase { 44100.0f, 2.5f }, DecayCase { 96000.0f, 2.5f },
                                             DecayCase { 192000.0f, 2.5f }),
                          [] (const ::testing::TestParamInfo<DecayCase>& info) {
                              // GoogleTest wants unique parameter names made of letters, digits
                              // and underscores, so the numbers go through numberName. The rate
                              // has to be in the name because 2.5 s is tested at several rates.
                              return "decay_" + qel::test::numberName (info.param.decay) + "_s_at_"
                                     + qel::test::numberName (info.param.rate) + "_Hz";
                          });

TEST (ReverbEffect, DecayModulationScalesTheDecayTimeWithinItsLimits)
{
    struct Case
    {
        // The expected time is decay times 4^exponent, held to 0.3 to 20 s: 1 x 4 = 4 fits, 8 x 4
        // = 32 stops at 20, and 2.5 / 16 = 0.16 rises to 0.3.
        float decay, exponent, expected;
    };
    for (const Case c : { Case { 1.0f, 1.0f, 4.0f }, Case { 8.0f, 1.0f, 20.0f }, Case { 2.5f, -2.0f, 0.3f } })
    {
        auto reverb = broadbandPlate (48000.0f, c.decay);
        reverb->setSize (0.0f); // short tank passes keep a 0.3 s decay measurable
        reverb->setModulation (0.0f, c.exponent);
        const auto ir = renderIr (*reverb, (int) ((2.0f * c.expected + 0.5f) * 48000.0f));
        EXPECT_NEAR (rt60ByT30 (ir.left, ir.right, 48000.0), c.expected, 0.15 * c.expected) << c.decay << " x 4^" << c.exponent;
    }
}

TEST (ReverbEffect, MixLawSetsDryAndWetGains)
{
    // Output sample 0 is the dry impulse (the plate has not answered yet); later samples are
    // the plate scaled by the wet gain, compared against the impulse response (times 0.6).
    struct Case
    {
        // Up to a mix of 0.5 the dry gain stays at 1 while the wet gain climbs to 0.6; above it
        // the wet gain holds and the dry gain falls to 0. At 0.75 that gives 0.5 dry and 0.6 wet.
        float mix, dry, wet;
    };
    for (const Case c : { Case { 0.0f, 1.0f, 0.0f }, Case { 0.25f, 1.0f, 0.3f }, Case { 0.5f, 1.0f, 0.6f }, Case { 0.75f, 0.5f, 0.6f },
                          Case { 1.0f, 0.0f, 0.6f } })
    {
        auto reverb = makeUnit<ReverbEffect> (48000.0f);
        reverb->setMix (c.mix);
        const int n = 24000;
        const auto ir = renderIr (*reverb, n);
        auto left = impulse (n), right = impulse (n);
        processBlocks (*reverb, left, &right);

        EXPECT_NEAR (left[0], c.dry, 1e-6f) << "mix " << c.mix;
        EXPECT_NEAR (right[0], c.dry, 1e-6f) << "mix " << c.mix;
        const int peak = argMaxAbs (ir.left, 1);
        // The impulse response already carries the full wet gain of 0.6, so dividing by it leaves
        // the ratio: a mix of 0.25 expects 0.3 / 0.6, half the response.
        const double expected = ir.left[(std::size_t) peak] * c.wet / 0.6;
        EXPECT_NEAR (left[(std::size_t) peak], expected, 1e-5 + 1e-4 * std::fabs (expected)) << "mix " << c.mix;
        EXPECT_NEAR (rms (left, 1), rms (ir.left, 1) * c.wet / 0.6, 1e-4) << "mix " << c.mix;
    }
}

TEST (ReverbEffect, PreDelayMovesTheOnsetByItsLengthAndIsCapped)
{
    struct Case
    {
        float rate, preDelayMs;
        int expectedShift;
    };
    // 250 ms at 192 kHz asks for 48000 samples and gets the cap, 24002, read back in full.
    for (const Case c : { Case { 48000.0f, 100.0f, 4800 }, Case { 44100.0f, 20.0f, 882 }, Case { 192000.0f, 250.0f, 24002 } })
    {
        auto reverb = makeUnit<ReverbEffect> (c.rate);
        reverb->setPreDelay (0.0f);
        // The render must outlast the largest shift, 24002 samples, plus the plate's own onset.
        const int n = 40000;
        const auto base = renderIr (*reverb, n);
        reverb->setPreDelay (c.preDelayMs);
        const auto delayed = renderIr (*reverb, n);
        // Subtracting the onset without pre-delay cancels the time the plate itself takes to
        // answer, leaving the pre-delay alone: 20 ms at 44.1 kHz is 882 samples.
        const int onset0 = firstAbove (base.left, 1e-9f);
        const int onset1 = firstAbove (delayed.left, 1e-9f);
        ASSERT_GE (onset0, 0);
        EXPECT_EQ (onset1 - onset0, c.expectedShift) << "rate " << c.rate;
    }
}

// At 192 kHz and the largest size the modulated all-passes sweep from their length up to 32
// samples (at the reference rate) beyond it; their lines must reach that far, or the top of
// the sweep flattens.
TEST (ReverbEffect, ModulatedAllpassLinesHoldTheWholeSweepAtTheLargestScale)
{
    auto reverb = makeUnit<ReverbEffect> (192000.0f);
    reverb->setSize (1.0f);
    // Brings the targets up to date with the new size without processing any audio.
    reverb->computeTargets();
    const float scale = reverb->targets[ReverbEffect::timeScaleIndex];
    EXPECT_NEAR (scale, 4.838547f, 1e-5f) << "the largest time scale";
    struct Line
    {
        int index;
        float length; // at the reference rate
    };
    for (const Line line : { Line { 4, 672.0f }, Line { 8, 908.0f } })
    {
        const float reach = (line.length + 2.0f * 16.0f) * scale - 1.0f; // all-pass reads one sample early
        EXPECT_GE ((float) (reverb->lines[line.index].length - 3), reach) << "line " << line.index;
    }
    EXPECT_GE (reverb->lines[ReverbEffect::preDelayLine].length - 3, 24002);
}

TEST (ReverbEffect, RenderingAnImpulseResponseLeavesTheUnitAsAResetDoes)
{
    // A render has to work on a switched-off unit too, and must then put back both the switch and
    // its ramp instead of leaving the unit on.
    for (const bool enabled : { false, true })
    {
        auto reverb = makeUnit<ReverbEffect> (48000.0f, enabled);
        // Leave a tail in the plate first.
        auto warm = sine (4800, 300.0, 48000.0);
        reverb->process (warm.data(), nullptr, (int) warm.size());

        const auto first = renderIr (*reverb, 9600);
        const auto second = renderIr (*reverb, 9600);
        // Exact equality is intended: state carried over from the first render into the left
        // output would change the second.
        EXPECT_EQ (first.left, second.left);
        EXPECT_EQ (reverb->enabled, enabled);
        EXPECT_EQ (reverb->ramp, enabled ? 1.0f : 0.0f);

        // No tail survives the render.
        std::vector<float> silence (4800, 0.0f);
        reverb->process (silence.data(), nullptr, (int) silence.size());
        EXPECT_EQ (maxAbs (silence), 0.0f);
    }
}

TEST (ReverbEffect, NonFiniteSettingsAreIgnoredAndValuesClamped)
{
    // The unit is never prepared; the setters are judged by the fields they store. The non-finite
    // calls come first, so the values expected after them are the defaults.
    ReverbEffect r;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    r.setDecay (nan);
    r.setMix (std::numeric_limits<float>::infinity());
    r.setDamping (nan);
    EXPECT_EQ (r.decay, 2.5f);
    EXPECT_EQ (r.mix, 0.25f);
    EXPECT_EQ (r.dampingHz, 7000.0f);

    // Each value lies outside its range, some below and some above, and must land on the nearer
    // limit.
    r.setDecay (0.1f);
    r.setSize (3.0f);
    r.setPreDelay (900.0f);
    r.setDamping (10.0f);
    r.setLowCut (5000.0f);
    EXPECT_EQ (r.decay, 0.3f);
    EXPECT_EQ (r.size, 1.0f);
    EXPECT_EQ (r.preDelayMs, 250.0f);
    EXPECT_EQ (r.dampingHz, 1000.0f);
    EXPECT_EQ (r.lowCutHz, 1000.0f);

    // Zero is the neutral value for the decay exponent, since 4^0 = 1 leaves the decay time
    // unscaled.
    r.setModulation (nan, nan);
    EXPECT_EQ (r.mixModulation, 0.0f);
    EXPECT_EQ (r.decayModulation, 0.0f);
}

TEST (ReverbEffect, DefaultPlateAt48kHasItsNominalTankGain)
{
    ReverbEffect r;
    // No setter or computeTargets call follows, so prepare alone must fill the targets from the
    // default settings.
    r.prepare (48000.0f);
    EXPECT_NEAR (r.targets[ReverbEffect::timeScaleIndex], 1.6129f, 1e-3f);
    EXPECT_NEAR (r.targets[ReverbEffect::decayGainIndex], 0.606f, 1e-3f);
}

TEST (ReverbEffect, SwitchedOffPlateClearsSoItsOldTailNeverReturns)
{
    auto reverb = makeUnit<ReverbEffect> (48000.0f);
    // At full mix the dry gain is 0, so what comes out after switching on again can only be the
    // plate.
    reverb->setMix (1.0f);
    auto loud = sine (9600, 500.0, 48000.0);
    reverb->process (loud.data(), nullptr, (int) loud.size());

    reverb->setEnabled (false);
    std::vector<float> silence (4800, 0.0f); // 100 ms: the 30 ms ramp ends inside it
    reverb->process (silence.data(), nullptr, (int) silence.size());
    EXPECT_FALSE (reverb->isAudible());

    reverb->setEnabled (true);
    std::vector<float> after (48000, 0.0f);
    processBlocks (*reverb, after, nullptr);
    EXPECT_EQ (maxAbs (after), 0.0f);
}

TEST (ReverbEffect, MonoProcessingSumsBothTankOutputs)
{
    auto stereo = makeUnit<ReverbEffect> (48000.0f);
    auto mono = makeUnit<ReverbEffect> (48000.0f);
    const int n = 20000;
    auto l = impulse (n), r = impulse (n), m = impulse (n);
    stereo->process (l.data(), r.data(), n);
    mono->process (m.data(), nullptr, n);
    // The stride of 97 spreads 207 checks over the render. Sample 0 covers the dry path, where two
    // equal channels must average to the same value and not double.
    for (int i = 0; i < n; i += 97)
        ASSERT_NEAR (m[(std::size_t) i], 0.5f * (l[(std::size_t) i] + r[(std::size_t) i]), 1e-6f) << i;
}
