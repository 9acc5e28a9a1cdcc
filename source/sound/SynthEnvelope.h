/*
 * Holds the envelope's settings and running state together with the per-sample code that turns
 * them into a level. A caller sets the rate and times, calls trigger() at note start and then
 * next() for each sample, or advance() to skip several. Every stage writes the same level field,
 * and both trigger() and release() start from it, so a note can be interrupted at any point
 * without a jump. Inversion is applied on the way out in output(), so the stage logic works on the
 * plain level.
 */
#pragma once

#include "EngineMath.h"

#include <cstdint>

namespace qel_chords
{
// ADSR with smoothstep curves, a 10 ms fade to silence before a retrigger, an optional
// hold time after which it releases itself, and an invert switch.
struct SynthEnvelope
{
    // next() handles idle, retriggerFade and releaseStage in its switch and returns there; the
    // other three share the sustain smoothing and hold clock below it.
    enum Stage : int32_t
    {
        idle = 0,
        retriggerFade = 1,
        attackStage = 2,
        decayStage = 3,
        sustainStage = 4,
        releaseStage = 5
    };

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
    // Follows sustain gradually, so moving the sustain control during a note does not step the
    // level.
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
    // An inverted envelope rests at 1 when idle, since level is 0 there.
    float output() const noexcept { return invert ? 1.0f - level : level; }

    float next() noexcept;
    void advance (int samples) noexcept
    {
        for (int i = 0; i < samples && stage != idle; ++i)
        {
            // trigger() copies sustain into sustainSmoothed, so these exact comparisons succeed
            // once an unchanged sustain is reached. A hold time rules out the shortcut because its
            // clock must keep running until it releases the note.
            if (stage == sustainStage && sustainSmoothed == sustain && holdTime <= 0.0f && level == sustain)
                return; // settled: further samples change nothing
            next();
        }
    }
};

// Definitions here so the voice loop can inline its per-sample stages.
inline void SynthEnvelope::prepare (float rate) noexcept
{
    sampleRate = (std::isfinite (rate) && rate > 0.0f) ? rate : 48000.0f;
    sustainCoefficient = onePoleCoefficient (0.005f, sampleRate);
}

// Attack and release have nonzero floors because next() divides by them directly; decay may be
// stored as 0 because its floor is applied at the division.
inline void SynthEnvelope::setAttack (float seconds) noexcept { attack = maxf (finiteOr (seconds, 0.0f), 0.0001f); }
inline void SynthEnvelope::setDecay (float seconds) noexcept { decay = maxf (finiteOr (seconds, 0.0f), 0.0f); }
inline void SynthEnvelope::setSustain (float value) noexcept { sustain = clampf (finiteOr (value, 0.0f), 0.0f, 1.0f); }
inline void SynthEnvelope::setRelease (float seconds) noexcept { releaseTime = maxf (finiteOr (seconds, 0.0f), 0.001f); }
inline void SynthEnvelope::setHoldTime (float seconds) noexcept { holdTime = maxf (finiteOr (seconds, 0.0f), 0.0f); }

inline void SynthEnvelope::trigger() noexcept
{
    triggered = 1;
    holdElapsed = releaseElapsed = 0.0f;
    attackProgress = decayProgress = releaseProgress = 0.0f;
    sustainSmoothed = sustain;
    // A level that is still audible is faded out first, since the attack curve starts at 0 and
    // would otherwise cut it off. Triggering again during a fade starts a full fade from the level
    // reached so far.
    if (level > 0.0001f)
    {
        stage = retriggerFade;
        fadeElapsed = 0.0f;
        fadeStartLevel = level;
    }
    else
    {
        stage = attackStage;
        level = 0.0f;
    }
}

inline void SynthEnvelope::release() noexcept
{
    if (stage == idle || stage == releaseStage)
        return;
    stage = releaseStage;
    releaseElapsed = releaseProgress = holdElapsed = 0.0f;
    // The release scales down from here, so a note let go during its attack at 0.3 falls from 0.3
    // rather than from 1 or from sustain.
    releaseStartLevel = level;
}

inline void SynthEnvelope::reset() noexcept
{
    stage = idle;
    holdElapsed = releaseElapsed = fadeElapsed = 0.0f;
    attackProgress = decayProgress = releaseProgress = 0.0f;
    level = 0.0f;
}

inline float SynthEnvelope::next() noexcept
{
    const float dt = 1.0f / sampleRate;
    switch (stage)
    {
        case idle:
            return output();

        case retriggerFade:
            fadeElapsed += dt;
            if (fadeElapsed >= retriggerFadeSeconds)
            {
                stage = attackStage;
                holdElapsed = attackProgress = 0.0f;
                level = 0.0f;
                return output();
            }
            // A linear ramp: starting at 0.6, the level is 0.3 after 5 ms and the attack takes
            // over after 10 ms, which is about 480 samples at 48 kHz.
            level = fadeStartLevel * (1.0f - fadeElapsed / retriggerFadeSeconds);
            return output();

        case releaseStage:
            releaseElapsed += dt;
            releaseProgress += dt / releaseTime;
            if (releaseProgress >= 1.0f)
            {
                stage = idle;
                level = 0.0f;
                return output();
            }
            level = clampf (releaseStartLevel * (1.0f - smoothstep (releaseProgress)), 0.0f, 1.0f);
            return output();

        default:
            break;
    }

    sustainSmoothed += (sustain - sustainSmoothed) * sustainCoefficient;
    if (holdTime > 0.0f)
    {
        holdElapsed += dt;
        if (holdElapsed >= holdTime)
        {
            // release() clears the release clocks and captures the level, so it has to come before
            // the step added below. Without that step the level would stand still for one sample.
            release();
            // This sample is already the first of the release.
            releaseElapsed += dt;
            releaseProgress += dt / releaseTime;
            // One step can finish the release only when a sample lasts as long as the release, for
            // example at 1000 Hz or below with the 1 ms minimum.
            if (releaseProgress >= 1.0f)
            {
                stage = idle;
                level = 0.0f;
                return output();
            }
            level = clampf (releaseStartLevel * (1.0f - smoothstep (releaseProgress)), 0.0f, 1.0f);
            return output();
        }
    }

    if (stage == attackStage)
    {
        // Progress is a fraction of the stage, not a time, so changing the attack midway alters
        // the speed without moving the level. The default 0.008 s at 48 kHz adds 1/384 per sample.
        attackProgress += dt / attack;
        if (attackProgress < 1.0f)
            level = smoothstep (attackProgress);
        else
        {
            stage = decayStage;
            decayProgress = 0.0f;
            level = 1.0f;
        }
    }
    else if (stage == decayStage)
    {
        decayProgress += dt / maxf (decay, 0.002f);
        // Interpolates from 1 to the smoothed sustain: with sustain at 0.4 and the curve half way,
        // the level is 1 - 0.5 * 0.6 = 0.7.
        if (decayProgress < 1.0f)
            level = 1.0f - smoothstep (decayProgress) * (1.0f - sustainSmoothed);
        else
        {
            stage = sustainStage;
            level = sustainSmoothed;
        }
    }
    else
    {
        // Sustain has no end of its own; release() or the hold time above has to leave it.
        level = sustainSmoothed;
    }
    return output();
}
} // namespace qel_chords
