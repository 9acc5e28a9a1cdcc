#pragma once

#include "sound/FxMath.h"

#include <cstdint>

namespace qel_chords
{
// Stereo plate reverb: low cut, pre-delay, four input diffusers and a figure-eight tank
// of two halves. Delay lengths are the classic plate figures at 29761 Hz, scaled to the
// sample rate and the size control. All memory lives inside the object.
struct ReverbEffect
{
    struct Line
    {
        std::int32_t offset = 0;
        std::int32_t length = 1;
        std::int32_t writePos = 0;
    };

    // Indices into targets / smoothed.
    enum Target
    {
        dryGainIndex,
        wetGainIndex,
        decayGainIndex,
        timeScaleIndex,
        preDelayIndex,
        dampCoefIndex,
        lowCutCoefIndex,
        targetCount
    };

    static constexpr int bufferSize = 133969;
    static constexpr int lineCount = 13;
    static constexpr int preDelayLine = 12;

    ReverbEffect() noexcept;

    float buffer[bufferSize] {};
    Line lines[lineCount] {};

    float sampleRate = 48000.0f;
    bool enabled = false;
    float mix = 0.25f;
    float decay = 2.5f;
    float size = 0.6f;
    float preDelayMs = 20.0f;
    float dampingHz = 7000.0f;
    float lowCutHz = 120.0f;
    float mixModulation = 0.0f;
    float decayModulation = 0.0f;
    float targets[targetCount] { 1.0f, 0.5f, 0.7f, 1.0f, 0.0f, 0.5f, 0.99f };
    float smoothed[targetCount] { 1.0f, 0.5f, 0.7f, 1.0f, 0.0f, 0.5f, 0.99f };
    float ramp = 0.0f;
    float rampStep = 0.0f;
    float coef5ms = 0.01f;
    float coef120ms = 0.001f;
    bool primed = false;
    bool dirty = true;
    float lowCutIn = 0.0f, lowCutOut = 0.0f;
    float dampLeft = 0.0f, dampRight = 0.0f;
    float tankLeft = 0.0f, tankRight = 0.0f;
    float lfoPhase = 0.0f;
    float lfoStep = 0.0f;
    FxQuietLines quiet;
    std::int32_t longestLine = 1;
    bool resting = false; // the last block passed by: silent input, silent tank

    void prepare (float newSampleRate) noexcept;
    void reset() noexcept;
    void clear() noexcept;

    void setMix (float value) noexcept;
    void setDecay (float seconds) noexcept;
    void setSize (float value) noexcept;
    void setPreDelay (float ms) noexcept;
    void setDamping (float hz) noexcept;
    void setLowCut (float hz) noexcept;
    void setEnabled (bool on) noexcept { enabled = on; }
    // Engine modulation of the mix (offset) and of the decay (exponent of 4).
    void setModulation (float mixOffset, float decayExponent) noexcept;

    bool isAudible() const noexcept { return enabled || ramp > 0.0f; }
    bool isResting() const noexcept { return resting; }

    // In place; right is null for mono.
    void process (float* left, float* right, int numSamples) noexcept;

    // The plate's answer to a unit impulse with the current settings (times 0.6), for the
    // reverb card's pictures. Leaves the unit as a reset leaves it.
    void renderImpulseResponse (float* left, float* right, int numSamples) noexcept;

    void computeTargets() noexcept;
    void tank (float x, float& outLeft, float& outRight) noexcept;

private:
    struct ReadPosition
    {
        std::int32_t whole = 0;
        float fraction = 0.0f;
    };

    // Read positions that depend only on the time scale, kept between size changes.
    enum FixedRead
    {
        diffuser0,
        diffuser1,
        diffuser2,
        diffuser3,
        leftDelay1,
        leftAllpass,
        leftDelay2,
        rightDelay1,
        rightAllpass,
        rightDelay2,
        firstLeftTap,
        firstRightTap = firstLeftTap + 7,
        fixedReadCount = firstRightTap + 7
    };

    ReadPosition fixed[fixedReadCount] {};
    float fixedScale = -1.0f;
    ReadPosition preDelayRead {};
    float fixedPreDelay = -1.0f;
    FxQuadrature lfo;

    void layoutLines() noexcept;
    void placeFixedReads (float timeScale) noexcept;
    void smoothValues() noexcept;
    void startLfo() noexcept;
    ReadPosition position (int line, float delay) const noexcept;
    float read (int line, ReadPosition at) const noexcept;
    void write (int line, float value) noexcept;
    float allpass (int line, float x, ReadPosition at, float gain) noexcept;
};
} // namespace qel_chords
