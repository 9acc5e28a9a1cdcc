#pragma once

#include <cstdint>

namespace qel_chords
{
// The synth filter: a trapezoidal state-variable core in double precision, low, band or
// high pass, in four styles (one or two stages, saturation, gain compensation), with
// smoothed cutoff and resonance and a 5 ms crossfade when the type or style changes.
struct FilterStage
{
    enum Type : uint8_t { lowPass = 0, bandPass = 1, highPass = 2 };
    enum Style : uint8_t { ladder = 0, dualStage = 1, precision = 2, smooth = 3 };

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
    bool primed = false;
    uint8_t type = lowPass;
    uint8_t style = dualStage;
    uint8_t currentType = lowPass, currentStyle = dualStage;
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
} // namespace qel_chords
