#pragma once

#include "sound/ParamSmoother.h"

#include <cstdint>

namespace qel_chords
{
// Tape-style echo: one mono line read by two taps with wow in quadrature, a two-pole low
// pass and tanh saturation that darken with warmth, a 90 Hz high pass and saturation in
// the feedback path, a little noise, and a freeze that holds the loop. Time changes glide
// (150 ms time constant), bending the echoes' pitch. The line lives inside the object.
struct AnalogDelayEffect
{
    static constexpr int lineSize = 96622;

    float line[lineSize] {};
    std::int32_t writeIndex = 0;
    float sampleRate = 48000.0f;
    bool enabled = false;
    float time = 0.28f;
    float feedback = 0.6f;
    float warmth = 0.55f;
    float wobble = 0.35f;
    float mix = 0.4f;
    bool freeze = false;
    ParamSmoother feedbackSm, toneCoefSm, saturationSm, drySm, wetSm, wobbleSm, inputSm, noiseSm;
    float currentDelay = 0.0f;
    float targetDelay = 0.0f;
    float delayCoef = 0.001f;
    float wowPhase = 0.0f, flutterPhase = 0.0f;
    float wowStep = 0.0f, flutterStep = 0.0f;
    float toneLeft1 = 0.0f, toneLeft2 = 0.0f, toneRight1 = 0.0f, toneRight2 = 0.0f;
    float highPassIn = 0.0f, highPassOut = 0.0f;
    float highPassCoef = 0.99f;
    float feedbackSignal = 0.0f;
    std::int32_t noiseState = 0x1234567;
    float ramp = 0.0f;
    float rampStep = 0.0f;
    bool primed = false;
    bool dirty = true;

    void prepare (float newSampleRate) noexcept;
    void reset() noexcept;
    void clear() noexcept;

    void setTime (float seconds) noexcept;
    void setFeedback (float value) noexcept;
    void setWarmth (float value) noexcept;
    void setWobble (float value) noexcept;
    void setMix (float value) noexcept;
    void setFreeze (bool on) noexcept;
    void setEnabled (bool on) noexcept;

    bool isAudible() const noexcept { return enabled || ramp > 0.0f; }

    // In place; right is null for mono.
    void process (float* left, float* right, int numSamples) noexcept;

    void computeTargets() noexcept;

private:
    void jumpSmoothers() noexcept;
    float noise() noexcept;
    // Runs the samples; returns 0, or a non-finite value when one entered the line.
    template <bool Settled>
    float render (float* left, float* right, int numSamples) noexcept;
};
} // namespace qel_chords
