/*
 * Produces an envelope level one sample at a time as a small state machine. trigger() picks the
 * first stage, next() moves the level through attack, decay and sustain, and release() or an
 * expired hold time takes it down to idle. The setters store bounded values that later next()
 * calls read, so times can change while a note sounds. prepare() has to follow a sample rate
 * change, because the sustain smoothing coefficient depends on the rate.
 */
#include "SynthEnvelope.h"

#include "EngineMath.h"

namespace qel_chords
{
void SynthEnvelope::prepare (float rate) noexcept
{
    // next() divides by this rate, so zero, negative, infinite and NaN rates fall back to 48000.
    sampleRate = (std::isfinite (rate) && rate > 0.0f) ? rate : 48000.0f;
    sustainCoefficient = onePoleCoefficient (0.005f, sampleRate);
}

// The 0.1 ms floor keeps dt / attack finite; at 48 kHz such an attack steps by about 0.208 and
// completes on the fifth sample.
void SynthEnvelope::setAttack (float seconds) noexcept { attack = maxf (finiteOr (seconds, 0.0f), 0.0001f); }
void SynthEnvelope::setDecay (float seconds) noexcept { decay = maxf (finiteOr (seconds, 0.0f), 0.0f); }
void SynthEnvelope::setSustain (float value) noexcept { sustain = clampf (finiteOr (value, 0.0f), 0.0f, 1.0f); }
void SynthEnvelope::setRelease (float seconds) noexcept { releaseTime = maxf (finiteOr (seconds, 0.0f), 0.001f); }
void SynthEnvelope::setHoldTime (float seconds) noexcept { holdTime = maxf (finiteOr (seconds, 0.0f), 0.0f); }

void SynthEnvelope::trigger() noexcept
{
    triggered = 1;
    holdElapsed = releaseElapsed = 0.0f;
    attackProgress = decayProgress = releaseProgress = 0.0f;
    // Start from the current target, so a new decay does not glide in from a sustain value left by
    // the previous note.
    sustainSmoothed = sustain;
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

void SynthEnvelope::release() noexcept
{
    // A repeated release must not restart the curve, and an idle envelope has nothing to release.
    if (stage == idle || stage == releaseStage)
        return;
    stage = releaseStage;
    releaseElapsed = releaseProgress = holdElapsed = 0.0f;
    releaseStartLevel = level;
}

void SynthEnvelope::reset() noexcept
{
    stage = idle;
    holdElapsed = releaseElapsed = fadeElapsed = 0.0f;
    attackProgress = decayProgress = releaseProgress = 0.0f;
    level = 0.0f;
}

float SynthEnvelope::next() noexcept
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
                // The hold time counts from the start of the attack, so the fade does not shorten
                // the note.
                holdElapsed = attackProgress = 0.0f;
                level = 0.0f;
                return output();
            }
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

    // Runs during attack and decay too, so the decay already aims at a changed sustain before it
    // arrives there.
    sustainSmoothed += (sustain - sustainSmoothed) * sustainCoefficient;
    if (holdTime > 0.0f)
    {
        holdElapsed += dt;
        if (holdElapsed >= holdTime)
        {
            release();
            // This sample is already the first of the release.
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
        }
    }

    if (stage == attackStage)
    {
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
        // A decay of zero is allowed by the setter but takes 2 ms here, which avoids a division by
        // zero and a hard drop from 1.
        decayProgress += dt / maxf (decay, 0.002f);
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
        level = sustainSmoothed;
    }
    return output();
}
} // namespace qel_chords
