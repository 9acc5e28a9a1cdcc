#pragma once

#include <cstdint>

namespace qel_chords
{
// The synth waveshaper: five styles, smoothed drive, mix and level, and a 5 ms
// crossfade when the style changes.
struct DistortionStage
{
    enum Style : uint8_t { softClip = 0, hardClip = 1, overdrive = 2, foldback = 3, bitCrusher = 4 };

    float sampleRate = 48000.0f;
    float heldSample = 0.0f;
    uint32_t noiseState = 0x2545F491u;
    int32_t holdCounter = 0;
    int32_t holdLength = 8;
    float overdrivePrevious = 0.0f;
    float dcInput = 0.0f, dcOutput = 0.0f;
    float toneState = 0.0f;
    float toneCoef = 1.0f;
    float toneDrive = -1.0f;
    float smoothingCoef = 1.0f / 144.0f;
    float driveSmoothed = 2.0f, mixSmoothed = 1.0f, levelSmoothed = 1.0f;
    bool primed = false;
    uint8_t currentStyle = hardClip, previousStyle = hardClip;
    float crossfade = 0.0f;
    float crossfadeStep = 1.0f / 240.0f;
    uint8_t style = hardClip;
    float driveTarget = 2.0f, mixTarget = 1.0f, levelTarget = 1.0f;

    static constexpr const char* styleNames[5] = { "Soft Clip", "Hard Clip", "Overdrive", "Foldback", "BitCrusher" };

    void prepare (float rate) noexcept;
    void reset() noexcept;
    void setDrive (float d) noexcept;
    void setMix (float m) noexcept;
    void setLevel (float l) noexcept;
    float processSample (float x) noexcept;
    void processBlock (float* samples, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            samples[i] = processSample (samples[i]);
    }

private:
    float shape (uint8_t s, float x) noexcept;
};
} // namespace qel_chords
