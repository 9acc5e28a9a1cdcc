#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace qel_chords
{
// Small helpers shared by the engine stages (audio thread, no state).
inline float finiteOr (float value, float fallback) noexcept { return std::isfinite (value) ? value : fallback; }

// Plain comparisons: std::fmin and std::fmax are calls into libm here, on per-sample paths.
inline float minf (float a, float b) noexcept { return b < a ? b : a; }
inline float maxf (float a, float b) noexcept { return a < b ? b : a; }
inline double mind (double a, double b) noexcept { return b < a ? b : a; }
inline double maxd (double a, double b) noexcept { return a < b ? b : a; }

inline float clampf (float value, float low, float high) noexcept
{
    return value < low ? low : (value > high ? high : value);
}

inline float smoothstep (float x) noexcept { return x * x * (3.0f - 2.0f * x); }

// One-pole coefficient for a time constant in seconds; 1 (no smoothing) for a constant of a sample or less.
inline float onePoleCoefficient (float seconds, float sampleRate) noexcept
{
    const float a = seconds * sampleRate;
    return a <= 1.0f ? 1.0f : 1.0f - std::exp (-1.0f / a);
}

// tan(x) for 0 <= x < pi/2 as a ratio num / den from a [7/6] Pade approximant (relative
// error below 1e-12), left undivided so a caller can fold the division into its own.
inline void fastTanRatio (double x, double& num, double& den) noexcept
{
    constexpr double quarterPi = 0.78539816339744830962, halfPi = 1.57079632679489661923;
    const bool folded = x > quarterPi; // tan(x) = 1 / tan(pi/2 - x) above pi/4
    const double y = folded ? halfPi - x : x;
    // Estrin's form: the filter recomputes this every sample while its cutoff moves, and
    // the shorter chain of dependent operations is what the sample waits for.
    const double y2 = y * y;
    const double y4 = y2 * y2;
    const double n = y * ((135135.0 - 17325.0 * y2) + y4 * (378.0 - y2));
    const double d = (135135.0 - 62370.0 * y2) + y4 * (3150.0 - 28.0 * y2);
    num = folded ? d : n;
    den = folded ? n : d;
}

inline double fastTan (double x) noexcept
{
    double n, d;
    fastTanRatio (x, n, d);
    return n / d;
}

// 2^x to about float precision (relative error below 2e-7) for the per-sample pitch and
// cutoff modulation, where the library exp2 dominates the cost.
[[gnu::always_inline]] inline float fastExp2 (float x) noexcept
{
    if (! (x > -126.0f))
        return x != x ? x : 0.0f; // NaN stays NaN; very negative underflows to 0
    if (x > 127.0f)
        return HUGE_VALF;
    const float t = x + 0.5f;
    int32_t r = (int32_t) t; // floor without a library call: truncate, then step down for negatives
    if ((float) r > t)
        --r;
    const float f = x - (float) r; // -0.5 .. 0.5
    // The same polynomial in Estrin's form: pairs of terms in parallel, a shorter chain of
    // dependent operations on the per-sample path.
    const float f2 = f * f;
    const float f4 = f2 * f2;
    const float p01 = 1.0f + f * 0.6931471806f;
    const float p23 = 0.2402265070f + f * 0.0555041087f;
    const float p45 = 0.0096181291f + f * 0.0013333558f;
    const float p = (p01 + f2 * p23) + f4 * (p45 + f2 * 0.0001540353f);
    const uint32_t bits = (uint32_t) (r + 127) << 23;
    return p * std::bit_cast<float> (bits);
}

// tanh through one exp (series near 0, where the exp form cancels).
inline double fastTanh (double x) noexcept
{
    const double a = std::fabs (x);
    double y;
    if (a < 0.05)
    {
        const double a2 = a * a;
        y = a * (1.0 + a2 * (-1.0 / 3.0 + a2 * (2.0 / 15.0 - a2 * (17.0 / 315.0))));
    }
    else if (a > 19.0)
        y = 1.0;
    else
    {
        const double e = std::exp (2.0 * a);
        y = (e - 1.0) / (e + 1.0);
    }
    return std::copysign (y, x);
}

namespace detail
{
// tanh from an e^(2a) of the caller's choosing; the small and large ends need no exp.
template <typename ExpOfTwiceA>
inline float tanhWith (float x, ExpOfTwiceA expOfTwiceA) noexcept
{
    const float a = std::fabs (x);
    float y;
    if (a < 0.05f)
    {
        const float a2 = a * a;
        y = a * (1.0f + a2 * (-1.0f / 3.0f + a2 * (2.0f / 15.0f - a2 * (17.0f / 315.0f))));
    }
    else if (a > 9.0f)
        y = 1.0f;
    else
    {
        const float e = expOfTwiceA (a);
        y = (e - 1.0f) / (e + 1.0f);
    }
    return std::copysign (y, x);
}
} // namespace detail

// tanh for the filter's output limiter, with fastExp2 in place of the library exp: the
// limited value is 0.85 + tanh(a), so the approximation's error stays below 1e-6 of it.
inline float fastTanhNoLibm (float x) noexcept
{
    return detail::tanhWith (x, [] (float a) noexcept { return fastExp2 (2.8853900818f * a); });
}

inline float fastTanh (float x) noexcept
{
    return detail::tanhWith (x, [] (float a) noexcept { return std::exp (2.0f * a); });
}
} // namespace qel_chords
