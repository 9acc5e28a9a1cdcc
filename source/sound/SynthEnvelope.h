#pragma once

#include <cstdint>

namespace qel_chords
{
// ADSR with smoothstep curves, a 10 ms fade to silence before a retrigger, an optional
// hold time after which it releases itself, and an invert switch.
struct SynthEnvelope
{
    enum Stage : int32_t { idle = 0, retriggerFade = 1, attackStage = 2, decayStage = 3, sustainStage = 4, releaseStage = 5 };

    float sampleRate = 48000.0f;
    float attack = 0.008f;
    float decay = 0.0f;
    float sustain = 1.0f;
    float releaseTime = 0.25f; // seconds (named apart from release())
    float holdTime = 0.0f;
    int32_t stage = idle;
    float holdElapsed = 0.0f;
    float releaseElapsed = 0.0f;
    float attackProgress = 0.0f;
    float decayProgress = 0.0f;
    float releaseProgress = 0.0f;
    float sustainSmoothed = 1.0f;
    float sustainCoefficient = 1.0f;
    float releaseStartLevel = 1.0f;
    float fadeElapsed = 0.0f;
    float fadeStartLevel = 0.0f;
    float level = 0.0f;
    uint8_t invert = 0;
    uint8_t triggered = 0;

    static constexpr float retriggerFadeSeconds = 0.01f;

    void prepare (float rate) noexcept;
    void setAttack (float seconds) noexcept;
    void setDecay (float seconds) noexcept;
    void setSustain (float value) noexcept;
    void setRelease (float seconds) noexcept;
    void setHoldTime (float seconds) noexcept;
    void setTimes (float a, float d, float s, float r) noexcept
    {
        setAttack (a);
        setDecay (d);
        setSustain (s);
        setRelease (r);
    }

    void trigger() noexcept;
    void release() noexcept;
    void reset() noexcept;

    bool isActive() const noexcept { return stage != idle; }
    bool isReleasing() const noexcept { return stage == releaseStage; }
    float output() const noexcept { return invert ? 1.0f - level : level; }

    float next() noexcept;
    void advance (int samples) noexcept
    {
        for (int i = 0; i < samples && stage != idle; ++i)
            next();
    }
};
} // namespace qel_chords
