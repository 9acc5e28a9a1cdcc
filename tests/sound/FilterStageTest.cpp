/*
 * Drives a filter stage with sines and bad input and checks its gain, clamping, soft limiting,
 * smoothing and switching. The response tests build a fresh stage, measure its settled gain at one
 * frequency and compare in decibels, either with the stage's own drawn curve or with closed-form
 * responses worked out here from tangent-warped frequencies. The other tests mostly read the
 * stage's public state, such as its targets, crossfade and filter states. Type and style are
 * written as plain fields, and their order relative to the setters affects the result.
 */
#include "sound/FilterStage.h"
#include "sound/SoundMeasure.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <complex>
#include <limits>

using namespace qel_chords;
using namespace qel::test;

namespace
{
constexpr double kLevel = 0.01; // -40 dBFS

// Type and sample rate go in before the cutoff because setCutoff clamps by both. The stage has
// processed nothing yet, so the setters take effect at once and no glide from an earlier cutoff
// disturbs a measurement.
FilterStage makeFilter (float fs, uint8_t type, uint8_t style, float cutoff, float q)
{
    FilterStage f;
    f.type = type;
    f.style = style;
    f.prepare (fs);
    f.setCutoff (cutoff);
    f.setResonance (q);
    return f;
}

// Steady-state gain of the filter for a sine at hz.
double measuredGain (FilterStage& f, double hz, double fs)
{
    // The first quarter second lets the start-up transient die away and the second is measured: at
    // 48000 Hz, samples 0 to 11999 are skipped and 12000 to 23999 are read. The samples are
    // filtered in place, and dividing by the input level turns an amplitude into a gain.
    const size_t settle = (size_t) (fs * 0.25), measure = (size_t) (fs * 0.25);
    auto x = sineSignal (hz, fs, settle + measure, kLevel);
    for (auto& v : x)
        v = f.processSample (v);
    return amplitudeAt (x, hz, fs, settle, settle + measure) / kLevel;
}

// Maps a frequency of the sampled filter to the one where the analogue curve has the same
// response. At a rate of 22050 Hz, 3000 Hz becomes about 3197 Hz; at 192000 Hz it hardly moves.
double prewarped (double hz, double fs) { return fs / kPi * std::tan (kPi * hz / fs); }

// Exact responses of the trapezoidal core: the analogue prototype at tan-warped frequencies.
std::complex<double> denominator (double f, double fc, double q, double fs)
{
    // Both tangents lack the same factor, which cancels in the ratios below. At f = fc the real
    // part is zero and the magnitude is w0 * w0 / q, so the low, band and high responses are all
    // equal to q there.
    const double w = std::tan (kPi * f / fs), w0 = std::tan (kPi * fc / fs);
    return { w0 * w0 - w * w, w * w0 / q };
}
double lowPassExact (double f, double fc, double q, double fs)
{
    const double w0 = std::tan (kPi * fc / fs);
    return w0 * w0 / std::abs (denominator (f, fc, q, fs));
}
double bandOutputExact (double f, double fc, double q, double fs) // the core's band output (peak = Q)
{
    const double w = std::tan (kPi * f / fs), w0 = std::tan (kPi * fc / fs);
    return w * w0 / std::abs (denominator (f, fc, q, fs));
}
double highPassExact (double f, double fc, double q, double fs)
{
    const double w = std::tan (kPi * f / fs);
    return w * w / std::abs (denominator (f, fc, q, fs));
}
} // namespace

TEST (FilterStage, LowPassMatchesDrawnCurveInEveryStyle)
{
    for (float fs : { 22050.0f, 48000.0f, 96000.0f, 192000.0f })
        for (uint8_t style = 0; style < 4; ++style)
            for (double hz : { 100.0, 500.0, 1000.0, 1500.0, 3000.0 })
            {
                auto f = makeFilter (fs, FilterStage::lowPass, style, 1000.0f, 1.5f);
                // The measured output includes the style's own level and the curve does not, so
                // that level is divided out before the two are compared.
                const double gain = measuredGain (f, hz, fs) / FilterStage::styleGain (style, 1.5f);
                const double curve = f.magnitudeAt ((float) prewarped (hz, fs));
                EXPECT_NEAR (toDb (gain), toDb (curve), 1.0) << "fs " << fs << " style " << (int) style << " hz " << hz;
            }
}

TEST (FilterStage, OneStageHighPassMatchesDrawnCurve)
{
    // Only the one-stage styles fit here. The high pass of ladder and precision also runs through
    // a low pass, and the next test covers that product.
    for (float fs : { 22050.0f, 48000.0f, 192000.0f })
        for (uint8_t style : { FilterStage::dualStage, FilterStage::smooth })
            for (double hz : { 200.0, 700.0, 1000.0, 2000.0, 6000.0 })
            {
                auto f = makeFilter (fs, FilterStage::highPass, style, 1000.0f, 1.5f);
                const double gain = measuredGain (f, hz, fs) / FilterStage::styleGain (style, 1.5f);
                EXPECT_NEAR (toDb (gain), toDb (f.magnitudeAt ((float) prewarped (hz, fs))), 1.0)
                    << "fs " << fs << " style " << (int) style << " hz " << hz;
            }
}

TEST (FilterStage, BandPassAndTwoStageResponsesMatchWorkedValues)
{
    const double fc = 1000.0, q = 2.0;
    for (float fs : { 22050.0f, 48000.0f, 96000.0f })
        for (double hz : { 300.0, 800.0, 1000.0, 1300.0, 4000.0 })
        {
            // Small-signal gain of each style's band-pass saturation: 1, 1.275, 1, 1.
            const double satSlope[4] = { 1.0, 1.275, 1.0, 1.0 };
            for (uint8_t style = 0; style < 4; ++style)
            {
                auto f = makeFilter (fs, FilterStage::bandPass, style, (float) fc, (float) q);
                // With q = 2, the expected gain at the cutoff is 2 for one stage and 2 * 2 = 4 for
                // two, before the saturation slope and style gain are applied.
                double expected = bandOutputExact (hz, fc, q, fs);
                if (FilterStage::isTwoStage (style)) // the second stage band-passes the first stage's low pass
                    expected *= lowPassExact (hz, fc, q, fs);
                // The slope of 1.275 is about 2.1 dB, far beyond the 0.3 dB tolerance, so a
                // saturation with a different small-signal gain fails here.
                expected *= satSlope[style] * FilterStage::styleGain (style, (float) q);
                EXPECT_NEAR (toDb (measuredGain (f, hz, fs)), toDb (expected), 0.3)
                    << "band pass fs " << fs << " style " << (int) style << " hz " << hz;
            }
            for (uint8_t style : { FilterStage::ladder, FilterStage::precision })
            {
                auto f = makeFilter (fs, FilterStage::highPass, style, (float) fc, (float) q);
                const double expected = highPassExact (hz, fc, q, fs) * lowPassExact (hz, fc, q, fs) * FilterStage::styleGain (style, (float) q);
                EXPECT_NEAR (toDb (measuredGain (f, hz, fs)), toDb (expected), 0.3)
                    << "high pass fs " << fs << " style " << (int) style << " hz " << hz;
            }
        }
}

TEST (FilterStage, CutoffAndResonanceClampByType)
{
    struct Case
    {
        uint8_t type;
        float in, expected;
    };
    // Both limits depend on the type. At 48000 Hz the upper ones are 0.45, 0.40 and 0.35 of the
    // sample rate for types 0, 1 and 2: 21600, 19200 and 16800 Hz. A NaN cutoff must end at the
    // lower limit instead of reaching the coefficients.
    const Case cases[] = { { 2, 10.0f, 60.0f }, { 0, 30000.0f, 21600.0f }, { 0, 5.0f, 20.0f }, { 1, 10.0f, 40.0f }, { 1, 30000.0f, 19200.0f }, { 2, 30000.0f, 16800.0f }, { 0, std::nanf (""), 20.0f } };
    for (const auto& c : cases)
    {
        FilterStage f;
        f.type = c.type;
        f.prepare (48000.0f);
        f.setCutoff (c.in);
        EXPECT_FLOAT_EQ (f.cutoffTarget, c.expected) << (int) c.type << " " << c.in;
    }
    FilterStage f;
    f.prepare (48000.0f);
    f.setCutoff (30000.0f);
    // Clamping happens inside setCutoff alone, so a later type change keeps a cutoff that the new
    // type would have refused. Code that changes the type has to set the cutoff again if it wants
    // the new limits.
    f.type = FilterStage::highPass;
    EXPECT_FLOAT_EQ (f.cutoffTarget, 21600.0f); // not re-clamped
    f.setResonance (0.05f);
    EXPECT_FLOAT_EQ (f.resonanceTarget, 0.1f);
    f.setResonance (50.0f);
    EXPECT_FLOAT_EQ (f.resonanceTarget, 30.0f);
}

TEST (FilterStage, MagnitudeAtCutoffIsQOrQSquared)
{
    auto one = makeFilter (48000.0f, 0, FilterStage::dualStage, 1234.0f, 3.0f);
    auto two = makeFilter (48000.0f, 0, FilterStage::ladder, 1234.0f, 3.0f);
    // Each stage has a gain of Q at the cutoff, so Q = 3 gives 3 for one stage and 3 * 3 = 9 for
    // two.
    EXPECT_NEAR (one.magnitudeAt (1234.0f), 3.0f, 1e-3f);
    EXPECT_NEAR (two.magnitudeAt (1234.0f), 9.0f, 1e-2f);
    // Writing the field goes round the 0.1 floor of setResonance and shows the curve's own, lower
    // floor.
    one.resonanceTarget = 0.0f; // as low as 0.01 is honoured
    EXPECT_NEAR (one.magnitudeAt (1234.0f), 0.01f, 1e-4f);
    // An unknown type has a drawn magnitude of zero, although processSample passes the input
    // through for such a type, as the limiter test uses.
    one.type = 7;
    EXPECT_EQ (one.magnitudeAt (1000.0f), 0.0f);
}

TEST (FilterStage, NonFiniteInputYieldsZeroAndClearsState)
{
    auto f = makeFilter (48000.0f, 0, 1, 1000.0f, 2.0f);
    // A hundred constant samples charge the states first, so finding zeros afterwards proves that
    // the bad sample cleared them.
    for (int i = 0; i < 100; ++i)
        f.processSample (0.5f);
    EXPECT_EQ (f.processSample (std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ (f.stage1State1, 0.0);
    EXPECT_EQ (f.stage1State2, 0.0);
    EXPECT_FALSE (f.primed);
    const float after = f.processSample (0.5f);
    EXPECT_TRUE (std::isfinite (after));
    EXPECT_EQ (f.processSample (std::numeric_limits<float>::infinity()), 0.0f);
}

TEST (FilterStage, LargeOutputIsSoftLimited)
{
    FilterStage f;
    f.type = 9; // passes the input through
    f.prepare (48000.0f);
    // Up to 0.85 a sample is unchanged; beyond it the excess goes through tanh. For 2.0 the excess
    // is 1.15, and 0.85 + 0.818 gives about 1.668, with the same shape for negative samples.
    EXPECT_NEAR (f.processSample (2.0f), 0.85f + std::tanh (1.15f), 1e-5f);
    EXPECT_NEAR (f.processSample (-2.0f), -(0.85f + std::tanh (1.15f)), 1e-5f);
    EXPECT_FLOAT_EQ (f.processSample (0.5f), 0.5f);
}

TEST (FilterStage, SwitchToTwoStageSeedsSecondStageAndCrossfades)
{
    auto f = makeFilter (48000.0f, 0, FilterStage::dualStage, 800.0f, 1.0f);
    auto x = sineSignal (300.0, 48000.0, 4800, 0.3);
    for (int i = 0; i < 2400; ++i)
        f.processSample (x[i]);
    const double s1 = f.stage1State1, s2 = f.stage1State2;
    f.style = FilterStage::ladder;
    // The test writes only the style field, so the switch itself happens inside this call. The
    // crossfade has just started from the top and must still be above 0.98.
    f.processSample (x[2400]);
    EXPECT_EQ (f.currentStyle, FilterStage::ladder);
    EXPECT_GT (f.crossfade, 0.98f);
    EXPECT_NE (f.stage2State1, 0.0);
    (void) s1;
    (void) s2;
    // 240 more samples are 5 ms at 48000 Hz, by which time the fade must have reached exactly
    // zero.
    for (int i = 0; i < 240; ++i)
        f.processSample (x[2401 + i]);
    EXPECT_EQ (f.crossfade, 0.0f);
}

TEST (FilterStage, TypeAndStyleSwitchesDoNotClick)
{
    struct Switch
    {
        uint8_t fromType, fromStyle, toType, toStyle;
    };
    const Switch switches[] = { { 0, 1, 2, 1 }, { 0, 1, 0, 0 }, { 0, 0, 1, 3 }, { 2, 2, 0, 1 }, { 1, 1, 1, 2 } };
    for (float fs : { 22050.0f, 48000.0f, 192000.0f })
        for (const auto& s : switches)
        {
            const size_t half = (size_t) (fs * 0.1);
            const auto x = sineSignal (900.0, fs, half * 2, 0.2);
            // Two reference filters stay in the old and the new setting throughout. Their largest
            // settled steps show how steep the signal may be without a switch.
            auto before = makeFilter (fs, s.fromType, s.fromStyle, 1000.0f, 1.0f);
            auto after = makeFilter (fs, s.toType, s.toStyle, 1000.0f, 1.0f);
            auto f = makeFilter (fs, s.fromType, s.fromStyle, 1000.0f, 1.0f);
            std::vector<float> a (x.size()), b (x.size()), y (x.size());
            for (size_t i = 0; i < x.size(); ++i)
            {
                a[i] = before.processSample (x[i]);
                b[i] = after.processSample (x[i]);
                if (i == half)
                {
                    f.type = s.toType;
                    f.style = s.toStyle;
                }
                y[i] = f.processSample (x[i]);
            }
            const float steady = std::max (maxJump (a, half / 2), maxJump (b, half / 2));
            // The window opens just before the switch and covers 10 ms after it, at 48000 Hz
            // samples 4799 up to 5280. The output may step 10 percent more than the steeper
            // reference; a click would exceed that.
            EXPECT_LE (maxJump (y, half - 1, half + (size_t) (fs * 0.01)), steady * 1.1f + 1e-4f)
                << "fs " << fs << " " << (int) s.fromType << "/" << (int) s.fromStyle << " -> " << (int) s.toType << "/" << (int) s.toStyle;
        }
}

TEST (FilterStage, MovingCutoffIsSmoothedAndUnprimedSettersJump)
{
    FilterStage f;
    f.prepare (48000.0f);
    f.setCutoff (500.0f);
    EXPECT_EQ (f.cutoffSmoothed, 500.0f);
    // This first sample primes the stage. Before it a new cutoff is taken over directly, after it
    // the smoothed value moves towards the target sample by sample.
    f.processSample (0.0f);
    f.setCutoff (5000.0f);
    f.processSample (0.0f);
    EXPECT_GT (f.cutoffSmoothed, 500.0f);
    EXPECT_LT (f.cutoffSmoothed, 1500.0f);
    f.snapSmoothing();
    EXPECT_EQ (f.cutoffSmoothed, 5000.0f);
    // The cutoff has its own coefficient: a time of 100 brings it below the resonance's, which
    // means slower movement.
    f.setSmoothingTime (100.0f);
    EXPECT_LT (f.cutoffCoef, f.resonanceCoef);
}

TEST (FilterStage, ProcessesWithoutAllocating)
{
    auto f = makeFilter (48000.0f, 0, 0, 1000.0f, 2.0f);
    ScopedAllocationCount count;
    float sum = 0.0f;
    for (int i = 0; i < 48000; ++i)
    {
        // The cutoff sweeps from 200 to 5195 Hz and jumps back every 1000 samples, so the count
        // also covers the work of a moving cutoff. The filter was built before counting began.
        f.setCutoff (200.0f + (float) (i % 1000) * 5.0f);
        sum += f.processSample ((i % 100) < 50 ? 0.3f : -0.3f);
    }
    EXPECT_EQ (count.allocations(), 0u);
    EXPECT_TRUE (std::isfinite (sum));
}
