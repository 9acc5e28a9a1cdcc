/*
 * Turns one input sample into one filtered sample, with the signal's past held in two integrators
 * per stage. The setters only store clamped targets; processSample glides toward them, rebuilds
 * the coefficients when the glide has moved far enough, runs one or two stages, selects a response
 * and limits it. A new sample rate has to go through prepare before setCutoff, because the cutoff
 * range is worked out from the rate at the moment of the call. The type has to be set before
 * setCutoff for the same reason.
 */
#include "FilterStage.h"

#include "EngineMath.h"

namespace qel_chords
{
namespace
{
constexpr double pi = 3.14159265358979323846;

struct SvfOut
{
    double low, band, high;
};

// Both outputs are computed from the old states before s1 and s2 are overwritten, and the high
// output is what remains of x, so low + k * band + high equals x. With a1 = a2 = a3 = 1/3, k = 1,
// zero states and x = 1, each output is 1/3 and both states become 2/3.
inline SvfOut svfStep (double a1, double a2, double a3, double k, double x, double& s1, double& s2) noexcept
{
    const double d = x - s2;
    const double band = a1 * s1 + a2 * d;
    const double low = s2 + a2 * s1 + a3 * d;
    s1 = 2.0 * band - s1;
    s2 = 2.0 * low - s2;
    return { low, band, x - k * band - low };
}
} // namespace

float FilterStage::styleGain (uint8_t s, float resonance) noexcept
{
    switch (s)
    {
        case precision: return 1.0f + 0.3f * resonance;
        case smooth: return std::sqrt (1.0f + 0.15f * resonance);
        default: return 1.0f;
    }
}

double FilterStage::saturate (uint8_t s, double v) noexcept
{
    switch (s)
    {
        case ladder: return fastTanh (v);
        case dualStage: return 0.85 * fastTanh (1.5 * v);
        case precision: return v < -1.2 ? -1.2 : (v > 1.2 ? 1.2 : v);
        case smooth:
        {
            const double a = std::fabs (v);
            // The curve joins at 1 without a kink, since tanh starts with slope 1, and stays
            // within 2: v = 2 gives 1 + tanh(1), about 1.76.
            return a <= 1.0 ? v : std::copysign (1.0 + fastTanh (a - 1.0), v);
        }
        default: return v;
    }
}

void FilterStage::prepare (float rate) noexcept
{
    sampleRate = maxf (finiteOr (rate, 1.0f), 1.0f);
    crossfadeStep = 1.0f / (0.005f * sampleRate);
    inverseSampleRate = 1.0f / sampleRate;
    setSmoothingTime (smoothingMs);
    reset();
}

void FilterStage::setSmoothingTime (float ms) noexcept
{
    smoothingMs = maxf (finiteOr (ms, 0.0f), 0.0f);
    resonanceCoef = 1.0f - std::exp (-1.0f / (0.0015f * sampleRate));
    cutoffCoef = smoothingMs > 1.5f ? 1.0f - std::exp (-1.0f / (smoothingMs * 0.001f * sampleRate)) : resonanceCoef;
}

void FilterStage::reset() noexcept
{
    outLow = outBand = outHigh = 0.0;
    stage1State1 = stage1State2 = stage2State1 = stage2State2 = 0.0;
    // No real cutoff or resonance is negative, so -1 here and in kResonance forces the next sample
    // to rebuild the coefficients.
    gCutoff = -1.0f;
    gNum = 0.0;
    gDen = 1.0;
    kCache = 0.0;
    kResonance = -1.0f;
    primed = false;
    currentType = type;
    currentStyle = style;
    crossfade = 0.0f;
}

void FilterStage::setCutoff (float hz) noexcept
{
    float low = 20.0f, high = 0.45f * sampleRate;
    if (type == bandPass)
        low = 40.0f, high = 0.40f * sampleRate;
    else if (type == highPass)
        low = 60.0f, high = 0.35f * sampleRate;
    cutoffTarget = clampf (finiteOr (hz, low), low, maxf (high, low));
    if (! primed)
        cutoffSmoothed = cutoffTarget;
}

void FilterStage::setResonance (float q) noexcept
{
    resonanceTarget = clampf (finiteOr (q, 0.1f), 0.1f, 30.0f);
    if (! primed)
        resonanceSmoothed = resonanceTarget;
}

double FilterStage::select (uint8_t t, uint8_t s, double lo1, double bp1, double hp1, double x) const noexcept
{
    const bool two = isTwoStage (s);
    double y;
    switch (t)
    {
        case lowPass: y = two ? outLow : lo1; break;
        case bandPass: y = saturate (s, two ? outBand : bp1); break;
        case highPass: y = two ? outHigh : hp1; break;
        default: y = x; break;
    }
    return y * (double) styleGain (s, resonanceSmoothed);
}

float FilterStage::processSample (float input) noexcept
{
    const bool wasPrimed = primed;
    primed = true;

    cutoffSmoothed += (cutoffTarget - cutoffSmoothed) * cutoffCoef;
    bool coefficientsMoved = false;
    if (std::fabs (cutoffSmoothed - gCutoff) > cutoffSmoothed * 1e-5f)
    {
        gCutoff = cutoffSmoothed;
        // Capping the ratio at 0.49 keeps the tangent's argument below pi/2 even when the rate was
        // lowered after the cutoff was set.
        fastTanRatio (pi * mind ((double) (cutoffSmoothed * inverseSampleRate), 0.49), gNum, gDen);
        coefficientsMoved = true;
    }
    resonanceSmoothed += (resonanceTarget - resonanceSmoothed) * resonanceCoef;
    if (std::fabs (resonanceSmoothed - kResonance) > 0.01f)
    {
        kResonance = resonanceSmoothed;
        kCache = 1.0 / maxd ((double) resonanceSmoothed, 0.001);
        coefficientsMoved = true;
    }
    const double k = kCache;
    if (coefficientsMoved)
    {
        // With g = n / d: a1 = 1 / (1 + g (g + k)) = d^2 / (d^2 + n^2 + k n d), a2 = g a1, a3 = g a2,
        // so one division serves the tan term and the core.
        const double n = gNum, d = gDen;
        const double inv = 1.0 / (d * d + n * n + k * n * d);
        a1Cache = d * d * inv;
        a2Cache = n * d * inv;
        a3Cache = n * n * inv;
    }
    const double a1 = a1Cache, a2 = a2Cache, a3 = a3Cache;

    if (! wasPrimed)
    {
        currentType = type;
        currentStyle = style;
    }
    else if (type != currentType || style != currentStyle)
    {
        // The second stage has not been running under a one-stage style, so its states are stale;
        // copying the first stage's gives it a start near the current signal. During a fade it may
        // still be in use, and overwriting it would cause a jump.
        if (isTwoStage (style) && ! isTwoStage (currentStyle) && crossfade <= 0.0f)
        {
            stage2State1 = stage1State1;
            stage2State2 = stage1State2;
        }
        previousType = currentType;
        previousStyle = currentStyle;
        currentType = type;
        currentStyle = style;
        crossfade = 1.0f;
    }

    const double x = input;
    const SvfOut first = svfStep (a1, a2, a3, k, x, stage1State1, stage1State2);
    if (isTwoStage (currentStyle) || (crossfade > 0.0f && isTwoStage (previousStyle)))
    {
        const SvfOut second = svfStep (a1, a2, a3, k, first.low, stage2State1, stage2State2);
        outLow = second.low;
        outBand = second.band;
        outHigh = second.high;
    }
    else
    {
        outLow = first.low;
        outBand = first.band;
        outHigh = first.high;
    }

    double y = select (currentType, currentStyle, first.low, first.band, first.high, x);
    if (crossfade > 0.0f)
    {
        const double p = select (previousType, previousStyle, first.low, first.band, first.high, x);
        const double w = crossfade;
        crossfade = maxf (crossfade - crossfadeStep, 0.0f);
        y += (p - y) * w;
    }

    // A NaN or infinity in the integrators would feed back into the samples that follow, so the
    // state is cleared and this sample becomes silence.
    if (! std::isfinite (y))
    {
        reset();
        return 0.0f;
    }
    const double a = std::fabs (y);
    // Levels up to 0.85 pass unchanged; above that the excess is bent by tanh, so the output stays
    // within 1.85. For example, y = 1.85 leaves as about 1.61.
    if (a > 0.85)
        y = std::copysign (0.85 + (double) fastTanh ((float) (a - 0.85)), y);
    return (float) y;
}

float FilterStage::magnitudeAt (float hz) const noexcept
{
    const double w = 2.0 * pi * hz;
    const double w0 = 2.0 * pi * cutoffTarget;
    const double q = maxd ((double) resonanceTarget, 0.01);
    const double a = w * w0 / q;
    const double den = (w0 * w0 - w * w) * (w0 * w0 - w * w) + a * a;
    if (den < 1e-12)
        return 0.0f;
    double num = 0.0;
    switch (type)
    {
        case lowPass: num = w0 * w0 * w0 * w0; break;
        case bandPass: num = a * a; break;
        case highPass: num = w * w * w * w; break;
        default: num = 0.0; break;
    }
    double r = std::sqrt (num / den);
    if (isTwoStage (style))
        r *= r;
    return (float) r;
}
} // namespace qel_chords
