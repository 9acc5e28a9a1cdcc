#pragma once

#include "sound/FxMath.h"
#include "sound/ParamSmoother.h"

#include <cstdint>

namespace qel_chords
{
// Clean stereo delay of up to 2 s with feedback through a one-pole tone filter, wet/dry
// mix and ping-pong. A time change crossfades between read positions over 30 ms, so
// echoes never change pitch. Both lines live inside the object.
struct DigitalDelayEffect
{
    static constexpr int lineSize = 192008;
    static constexpr float maxDelaySamples = 192004.0f;

    float lineLeft[lineSize] {};
    std::int32_t writeLeft = 0;
    float lineRight[lineSize] {};
    std::int32_t writeRight = 0;
    float sampleRate = 48000.0f;
    bool enabled = false;
    float time = 0.375f;
    float feedback = 0.5f;
    float toneHz = 5000.0f;
    float mix = 0.35f;
    bool pingPong = true;
    ParamSmoother feedbackSm, toneCoefSm, drySm, wetSm, pingPongSm;
    float currentDelay = 0.0f;
    float targetDelay = 0.0f;
    float pendingDelay = -1.0f;
    float delayFade = 1.0f;
    float delayFadeStep = 0.0f;
    float toneLeft = 0.0f, toneRight = 0.0f;
    FxQuietLines quiet;
    bool resting = false; // the last block passed by: silent input, silent lines
    float ramp = 0.0f;
    float rampStep = 0.0f;
    bool primed = false;
    bool dirty = true;

    void prepare (float newSampleRate) noexcept;
    void reset() noexcept;
    void clear() noexcept;

    void setTime (float seconds) noexcept;
    void setFeedback (float value) noexcept;
    void setTone (float hz) noexcept;
    void setMix (float value) noexcept;
    void setPingPong (bool on) noexcept;
    void setEnabled (bool on) noexcept;

    // Seconds of a tempo division (0..7: 1/4, 1/3, 1/2, 2/3, 3/4, 1, 1.5, 2 beats).
    static float divisionSeconds (int division, float bpm) noexcept;

    bool isAudible() const noexcept { return enabled || ramp > 0.0f; }
    bool isResting() const noexcept { return resting; }

    // In place; right is null for mono.
    void process (float* left, float* right, int numSamples) noexcept;

    void computeTargets() noexcept;
};
} // namespace qel_chords
