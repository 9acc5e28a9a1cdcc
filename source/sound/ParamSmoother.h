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

    float next() noexcept
    {
        if (output == target && stage1 == target)
            return output;
        stage1 += (target - stage1) * coefficient;
        output += (stage1 - output) * coefficient;
        const float tolerance = 0.000001f * (1.0f + std::fabs (target));
        if (std::fabs (target - stage1) < tolerance && std::fabs (target - output) < tolerance)
            stage1 = output = target;
        return output;
    }
};
} // namespace qel_chords
