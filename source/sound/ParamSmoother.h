#pragma once

#include <cmath>

namespace qel_chords
{
// Two-stage one-pole smoother for values that must not jump (cutoff, resonance, mix,
// drive). Users write `target`; to jump they also set stage1 and output.
struct ParamSmoother
{
    float target = 0.0f;
    float stage1 = 0.0f;
    float output = 0.0f;
    float coefficient = 1.0f;

    // 1 - e^(-1/a) with a = seconds x sample rate; 1 (no smoothing) when a <= 1.
    static float coefficientFor (float seconds, float sampleRate) noexcept
    {
        const float a = seconds * sampleRate;
        return a <= 1.0f ? 1.0f : 1.0f - std::exp (-1.0f / a);
    }

    void setCoefficientForTime (float seconds, float sampleRate) noexcept { coefficient = coefficientFor (seconds, sampleRate); }

    void snapTo (float value) noexcept { target = stage1 = output = value; }

    bool isSettled() const noexcept { return output == target && stage1 == target; }

    float next() noexcept
    {
        if (output == target && stage1 == target)
            return output;
        const float s1 = stage1 + (target - stage1) * coefficient;
        const float out = output + (s1 - output) * coefficient;
        const float tolerance = 0.000001f * (1.0f + std::fabs (target));
        // Near the target a small coefficient's step rounds away in float; a stage that no
        // longer moves has arrived, or the smoother would never settle.
        const bool stalled = s1 == stage1 && out == output;
        if (stalled || (std::fabs (target - s1) < tolerance && std::fabs (target - out) < tolerance))
            stage1 = output = target;
        else if (! std::isfinite (out) || ! std::isfinite (s1))
            snapTo (std::isfinite (target) ? target : 0.0f); // a NaN or infinite target must not stick
        else
        {
            stage1 = s1;
            output = out;
        }
        return output;
    }
};
} // namespace qel_chords
