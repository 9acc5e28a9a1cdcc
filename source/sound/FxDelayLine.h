#pragma once

#include "sound/ParamSmoother.h"

#include <cmath>
#include <cstdint>

// Small per-sample helpers shared by the effect units.
namespace qel_chords
{
// Keeps denormals out of feedback paths.
inline float fxFlush (float v) noexcept
{
    return std::fabs (v) < 1.0e-20f ? 0.0f : v;
}

// Clamp that also maps NaN to the low bound, so an index derived from it is always valid.
inline float fxClampIndex (float v, float lo, float hi) noexcept
{
    if (! (v > lo))
        return lo;
    return v < hi ? v : hi;
}

// Clamps a finite value; a non-finite one keeps `previous`.
inline float fxClampOrKeep (float v, float lo, float hi, float previous) noexcept
{
    if (! std::isfinite (v))
        return previous;
    return v < lo ? lo : (v > hi ? hi : v);
}

// Nearest integer of a float slot; non-finite counts as `fallback`.
inline int fxRoundSlot (float v, int fallback) noexcept
{
    if (! std::isfinite (v))
        return fallback;
    if (v > 1.0e6f)
        return 1000000;
    if (v < -1.0e6f)
        return -1000000;
    return (int) std::lround (v);
}

// 4-point Hermite read of a circular line. Called before the current sample is written,
// so delay 1 is the newest sample. `delay` is clamped to minDelay..maxDelay; the line
// must be longer than maxDelay + 2.
inline float fxHermiteRead (const float* line, int length, int writeIndex, float delay, float minDelay, float maxDelay) noexcept
{
    const float d = fxClampIndex (delay, minDelay, maxDelay);
    const int i = (int) d;
    const float f = d - (float) i;
    // Oldest of the four points first; they are contiguous unless they straddle the end.
    int j = writeIndex - i - 2;
    if (j < 0)
        j += length;
    float y2, y1, y0, yNew;
    if (j + 3 < length)
    {
        y2 = line[j];
        y1 = line[j + 1];
        y0 = line[j + 2];
        yNew = line[j + 3];
    }
    else
    {
        auto at = [line, length] (int index) noexcept { return line[index >= length ? index - length : index]; };
        y2 = line[j];
        y1 = at (j + 1);
        y0 = at (j + 2);
        yNew = at (j + 3);
    }
    const float c1 = 0.5f * (y1 - yNew);
    const float c2 = yNew - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const float c3 = 0.5f * (y2 - yNew) + 1.5f * (y0 - y1);
    return ((c3 * f + c2) * f + c1) * f + y0;
}

// Writes sample i of a unit's output: the dry input x, y moves from unity to its mix gain
// and the wet signal comes in as the on/off ramp rises. Mono takes the mean of both sides.
inline void fxWriteOutput (float* left, float* right, int i, float x, float y, float wetLeft, float wetRight, float dryGain,
                           float wetGain, float ramp) noexcept
{
    const float g = 1.0f + (dryGain - 1.0f) * ramp;
    const float e = wetGain * ramp;
    if (right != nullptr)
    {
        left[i] = x * g + wetLeft * e;
        right[i] = y * g + wetRight * e;
    }
    else
    {
        left[i] = x * g + 0.5f * (wetLeft + wetRight) * e;
    }
}

// Moves an on/off ramp one step toward its goal without overshooting.
inline float fxStepRamp (float ramp, bool on, float step) noexcept
{
    if (on)
        return ramp + step < 1.0f ? ramp + step : 1.0f;
    return ramp - step > 0.0f ? ramp - step : 0.0f;
}

// One step of a one-pole glide. Near a large value the step can fall below the float
// spacing and the glide would stall short of its target; it then creeps on by one spacing.
inline float fxGlide (float value, float target, float step) noexcept
{
    const float next = value + step;
    if (next != value || value == target)
        return next;
    return std::nextafter (value, target);
}

// A settled smoother returns its output unchanged from next() until its target moves.
inline bool fxIsSettled (const ParamSmoother& s) noexcept
{
    return s.output == s.target && s.stage1 == s.target;
}

// A usable sample rate: non-finite or not above zero becomes 48 kHz.
inline float fxSafeRate (float rate) noexcept
{
    return (std::isfinite (rate) && rate > 0.0f) ? rate : 48000.0f;
}
} // namespace qel_chords
