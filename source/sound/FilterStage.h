/*
 * Keeps the filter's settings and signal state together in plain fields, so setters and processing
 * have to run on one thread or be serialised by the owner. The type and style fields are assigned
 * directly, and processSample notices a change by comparing them with currentType and
 * currentStyle. Its helper select can render either the current or the outgoing pair from the same
 * stage outputs, which lets a crossfade run on one set of integrators. A reset begins a new
 * signal: until the next processSample, the setters jump instead of gliding.
 */
#pragma once

#include "EngineMath.h"

#include <cstdint>

namespace qel_chords
{
// The synth filter: a trapezoidal state-variable core in double precision, low, band or
// high pass, in four styles (one or two stages, saturation, gain compensation), with
// smoothed cutoff and resonance and a 5 ms crossfade when the type or style changes.
struct FilterStage
{
    enum Type : uint8_t
    {
        lowPass = 0,
        bandPass = 1,
        highPass = 2
    };
    enum Style : uint8_t
    {
        ladder = 0,
        dualStage = 1,
        precision = 2,
        smooth = 3
    };

    float sampleRate = 48000.0f;
    double outLow = 0.0, outBand = 0.0, outHigh = 0.0;
    double stage1State1 = 0.0, stage1State2 = 0.0;
    double stage2State1 = 0.0, stage2State2 = 0.0;
    float cutoffTarget = 2000.0f;
    float cutoffSmoothed = 2000.0f;
    float cutoffCoef = 1.0f;
    float resonanceCoef = 1.0f;
    float smoothingMs = 0.0f;
    float resonanceTarget = 5.0f;
    float resonanceSmoothed = 5.0f;
    // False until the first sample after a reset; while it is false, setCutoff and setResonance
    // move the smoothed values along with the targets, so a new signal doesn't sweep in from an
    // old setting.
    bool primed = false;
    uint8_t type = lowPass;
    uint8_t style = dualStage;
    uint8_t currentType = lowPass, currentStyle = dualStage;
    // Read only while crossfade is above zero, to render the outgoing sound.
    uint8_t previousType = lowPass, previousStyle = dualStage;
    float crossfade = 0.0f;
    float crossfadeStep = 1.0f / 240.0f;
    float gCutoff = -1.0f; // cutoff that the tan term below belongs to
    double kCache = 0.0;
    float kResonance = -1.0f;
    // tan term kept as an undivided ratio gNum / gDen, and the core's coefficients derived
    // from it and k with a single division.
    double gNum = 0.0, gDen = 1.0;
    double a1Cache = 1.0, a2Cache = 0.0, a3Cache = 0.0;
    float inverseSampleRate = 1.0f / 48000.0f;

    static constexpr const char* styleNames[4] = { "Ladder", "Dual Stage", "Precision", "Smooth" };

    static bool isTwoStage (uint8_t s) noexcept { return s == ladder || s == precision; }
    // Output gain of a style at a resonance (Q).
    static float styleGain (uint8_t s, float resonance) noexcept;
    // Band-pass saturation of a style.
    static double saturate (uint8_t s, double v) noexcept;

    void prepare (float rate) noexcept;
    void setSmoothingTime (float ms) noexcept;
    void reset() noexcept;
    void setCutoff (float hz) noexcept;
    void setResonance (float q) noexcept;
    // Ends both glides at once. The coefficients follow on the next processSample, whose
    // comparison with gCutoff and kResonance picks up the jump.
    void snapSmoothing() noexcept
    {
        cutoffSmoothed = cutoffTarget;
        resonanceSmoothed = resonanceTarget;
    }
    float processSample (float x) noexcept;
    void processBlock (float* samples, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            samples[i] = processSample (samples[i]);
    }
    // Analogue magnitude of the configured response (targets), for drawing the curve.
    float magnitudeAt (float hz) const noexcept;

private:
    double select (uint8_t t, uint8_t s, double lo1, double bp1, double hp1, double x) const noexcept;
};

// Definitions here so the voice loop can inline its per-sample stages.
namespace filter_detail
{
constexpr double pi = 3.14159265358979323846;

struct SvfOut
{
    double low, band, high;
};

inline SvfOut svfStep (double a1, double a2, double a3, double k, double x, double& s1, double& s2) noexcept
{
    const double d = x - s2;
    const double band = a1 * s1 + a2 * d;
    const double low = s2 + a2 * s1 + a3 * d;
    s1 = 2.0 * band - s1;
    s2 = 2.0 * low - s2;
    return { low, band, x - k * band - low };
}
} // namespace filter_detail

// The boost grows with resonance: at 5, precision gives 2.5 and smooth gives sqrt(1.75), about
// 1.32. Ladder and dualStage stay at 1.
inline float FilterStage::styleGain (uint8_t s, float resonance) noexcept
{
    switch (s)
    {
        case precision: return 1.0f + 0.3f * resonance;
        case smooth: return std::sqrt (1.0f + 0.15f * resonance);
        default: return 1.0f;
    }
}

inline double FilterStage::saturate (uint8_t s, double v) noexcept
{
    switch (s)
    {
        case ladder: return fastTanh (v);
        case dualStage: return 0.85 * fastTanh (1.5 * v);
        case precision: return v < -1.2 ? -1.2 : (v > 1.2 ? 1.2 : v);
        case smooth:
        {
            const double a = std::fabs (v);
            return a <= 1.0 ? v : std::copysign (1.0 + fastTanh (a - 1.0), v);
        }
        default: return v;
    }
}

inline void FilterStage::prepare (float rate) noexcept
{
    // finiteOr has to come first, because maxf returns its first argument when that is NaN.
    sampleRate = maxf (finiteOr (rate, 1.0f), 1.0f);
    crossfadeStep = 1.0f / (0.005f * sampleRate);
    inverseSampleRate = 1.0f / sampleRate;
    setSmoothingTime (smoothingMs);
    reset();
}

inline void FilterStage::setSmoothingTime (float ms) noexcept
{
    smoothingMs = maxf (finiteOr (ms, 0.0f), 0.0f);
    resonanceCoef = 1.0f - std::exp (-1.0f / (0.0015f * sampleRate));
    // At or below 1.5 ms the cutoff shares the resonance's fixed 1.5 ms glide, so a setting of
    // zero still smooths. At 48000 Hz that is 72 samples and a coefficient near 0.0138; 10 ms
    // gives 480 samples and about 0.0021.
    cutoffCoef = smoothingMs > 1.5f ? 1.0f - std::exp (-1.0f / (smoothingMs * 0.001f * sampleRate)) : resonanceCoef;
}

inline void FilterStage::reset() noexcept
{
    outLow = outBand = outHigh = 0.0;
    stage1State1 = stage1State2 = stage2State1 = stage2State2 = 0.0;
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

inline void FilterStage::setCutoff (float hz) noexcept
{
    float low = 20.0f, high = 0.45f * sampleRate;
    if (type == bandPass)
        low = 40.0f, high = 0.40f * sampleRate;
    else if (type == highPass)
        low = 60.0f, high = 0.35f * sampleRate;
    // The inner maxf keeps the range valid at very low rates, where high could fall below low. At
    // 48000 Hz the band pass accepts 40 to 19200 Hz and the high pass 60 to 16800 Hz.
    cutoffTarget = clampf (finiteOr (hz, low), low, maxf (high, low));
    if (! primed)
        cutoffSmoothed = cutoffTarget;
}

inline void FilterStage::setResonance (float q) noexcept
{
    resonanceTarget = clampf (finiteOr (q, 0.1f), 0.1f, 30.0f);
    if (! primed)
        resonanceSmoothed = resonanceTarget;
}

// The two-stage path reads the members filled by the second stage, the one-stage path the
// arguments from the first, so both halves of a crossfade can be taken from one sample's work. A
// type outside the three passes x through, with the style gain still applied.
inline double FilterStage::select (uint8_t t, uint8_t s, double lo1, double bp1, double hp1, double x) const noexcept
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

inline float FilterStage::processSample (float input) noexcept
{
    const bool wasPrimed = primed;
    primed = true;

    cutoffSmoothed += (cutoffTarget - cutoffSmoothed) * cutoffCoef;
    bool coefficientsMoved = false;
    // The threshold is relative, 0.01 Hz at 1000 Hz, so a settled glide stops costing a tangent
    // and a division per sample.
    if (std::fabs (cutoffSmoothed - gCutoff) > cutoffSmoothed * 1e-5f)
    {
        gCutoff = cutoffSmoothed;
        fastTanRatio (filter_detail::pi * mind ((double) (cutoffSmoothed * inverseSampleRate), 0.49), gNum, gDen);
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
        // A cutoff at a quarter of the sample rate has g = 1; with k = 0.2 all three coefficients
        // come to 1 / 2.2, about 0.455.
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
    else if ((type ^ currentType) | (style ^ currentStyle)) // one test for both bytes
    {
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
    const filter_detail::SvfOut first = filter_detail::svfStep (a1, a2, a3, k, x, stage1State1, stage1State2);
    // The second stage keeps running for an outgoing two-stage style until its fade ends.
    if (isTwoStage (currentStyle) || (crossfade > 0.0f && isTwoStage (previousStyle)))
    {
        const filter_detail::SvfOut second = filter_detail::svfStep (a1, a2, a3, k, first.low, stage2State1, stage2State2);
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
        // w is 1 on the first sample after a change, so the output starts at the old sound and
        // moves to the new one in a straight line, over 240 samples at 48000 Hz.
        y += (p - y) * w;
    }

    if (! std::isfinite (y))
    {
        reset();
        return 0.0f;
    }
    const double a = std::fabs (y);
    if (a > 0.85)
        y = std::copysign (0.85 + (double) fastTanhNoLibm ((float) (a - 0.85)), y);
    return (float) y;
}

// Works from the targets, so the curve shows where the glide will end. The low pass at its cutoff
// comes out as the resonance itself, 5 for 5, and squaring turns that into 25 for a two-stage
// style.
inline float FilterStage::magnitudeAt (float hz) const noexcept
{
    const double w = 2.0 * filter_detail::pi * hz;
    const double w0 = 2.0 * filter_detail::pi * cutoffTarget;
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
