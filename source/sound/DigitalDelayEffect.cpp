/*
 * Repeats a stereo signal from two long delay lines, with each repeat passing a low pass before it
 * is heard and fed back. Setters store values, and process turns them into targets once per block,
 * where a new time starts a crossfade between two read positions instead of moving one. Ping-pong
 * is a smoothed blend between feeding each line from itself and feeding it from the other. When
 * the input, the lines and all moving state are at rest, a block is skipped apart from its write
 * positions. prepare has to run before use, as the fade steps are 0 until then.
 */
#include "sound/DigitalDelayEffect.h"

#include "sound/FxDelayLine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qel_chords
{
namespace
{
constexpr float divisionBeats[8] = { 0.25f, 1.0f / 3.0f, 0.5f, 2.0f / 3.0f, 0.75f, 1.0f, 1.5f, 2.0f };
constexpr float twoPi = 6.28318530718f;
constexpr float pi = 3.14159265359f;

inline void jump (ParamSmoother& s) noexcept
{
    s.snapTo (s.target);
}
} // namespace

void DigitalDelayEffect::prepare (float newSampleRate) noexcept
{
    sampleRate = fxSafeRate (newSampleRate);
    const float coef = ParamSmoother::coefficientFor (0.008f, sampleRate);
    for (ParamSmoother* s : { &feedbackSm, &toneCoefSm, &drySm, &wetSm, &pingPongSm })
        s->coefficient = coef;
    // Both take 30 ms, 1440 samples at 48 kHz: one fades the effect on and off, the other runs the
    // time crossfade.
    rampStep = delayFadeStep = 1.0f / (0.03f * sampleRate);
    dirty = true;
    reset();
}

void DigitalDelayEffect::reset() noexcept
{
    clear();
    computeTargets();
    for (ParamSmoother* s : { &feedbackSm, &toneCoefSm, &drySm, &wetSm, &pingPongSm })
        jump (*s);
    // Has to follow computeTargets, which may just have started or queued a crossfade. These lines
    // cancel it, so playback begins at the stored time.
    currentDelay = targetDelay = std::min (time * sampleRate, maxDelaySamples);
    pendingDelay = -1.0f;
    delayFade = 1.0f;
    ramp = enabled ? 1.0f : 0.0f;
    primed = true;
}

void DigitalDelayEffect::clear() noexcept
{
    std::memset (lineLeft, 0, sizeof (lineLeft));
    std::memset (lineRight, 0, sizeof (lineRight));
    writeLeft = writeRight = 0;
    toneLeft = toneRight = 0.0f;
    // Tells the tracker that the lines are silent again, so the resting test can pass without
    // waiting for old samples to run out.
    quiet.cleared (lineSize);
}

void DigitalDelayEffect::setTime (float seconds) noexcept
{
    time = fxClampOrKeep (seconds, 0.02f, 2.0f, time);
    dirty = true;
}

void DigitalDelayEffect::setFeedback (float value) noexcept
{
    // Stays below 1, so each trip round the loop comes back quieter.
    feedback = fxClampOrKeep (value, 0.0f, 0.95f, feedback);
    dirty = true;
}

void DigitalDelayEffect::setTone (float hz) noexcept
{
    toneHz = fxClampOrKeep (hz, 1200.0f, 16000.0f, toneHz);
    dirty = true;
}

void DigitalDelayEffect::setMix (float value) noexcept
{
    mix = fxClampOrKeep (value, 0.0f, 1.0f, mix);
    dirty = true;
}

void DigitalDelayEffect::setPingPong (bool on) noexcept
{
    pingPong = on;
    dirty = true;
}

void DigitalDelayEffect::setEnabled (bool on) noexcept
{
    // Switched on from silence: start from empty lines, never an old tail.
    if (on && ! enabled && ramp <= 0.0f)
    {
        clear();
        // Has process jump to the current settings rather than glide from those in use before the
        // silence.
        primed = false;
    }
    enabled = on;
}

float DigitalDelayEffect::divisionSeconds (int division, float bpm) noexcept
{
    const float beats = divisionBeats[std::clamp (division, 0, 7)];
    // NaN, infinity and tempos of 1 or less count as 120 bpm, which also rules out a division by
    // zero.
    const float tempo = (std::isfinite (bpm) && bpm > 1.0f) ? bpm : 120.0f;
    // Division 4 at 120 bpm gives 0.75 * 60 / 120 = 0.375 s; division 7 at 40 bpm would be 3 s and
    // is held to 2.
    return std::clamp (beats * 60.0f / tempo, 0.02f, 2.0f);
}

void DigitalDelayEffect::computeTargets() noexcept
{
    feedbackSm.target = feedback;
    // One-pole coefficient for the cutoff: 5000 Hz at 48 kHz gives about 0.48. The cutoff is kept
    // below half the sample rate.
    toneCoefSm.target = 1.0f - std::exp (-twoPi * std::min (toneHz, 0.45f * sampleRate) / sampleRate);
    drySm.target = std::min (2.0f * (1.0f - mix), 1.0f);
    wetSm.target = std::min (2.0f * mix, 1.0f);
    pingPongSm.target = pingPong ? 1.0f : 0.0f;
    dirty = false;

    const float d = std::min (time * sampleRate, maxDelaySamples);
    if (d == targetDelay)
        return;
    if (delayFade >= 1.0f)
    {
        // The read position in use becomes the one to fade from, so the crossfade starts exactly
        // where playback is.
        currentDelay = targetDelay;
        targetDelay = d;
        delayFade = 0.0f;
        pendingDelay = -1.0f;
    }
    else
    {
        // One crossfade at a time; the newest change waits for it.
        pendingDelay = d;
    }
}

void DigitalDelayEffect::process (float* left, float* right, int numSamples) noexcept
{
    if (left == nullptr || numSamples <= 0 || ! isAudible())
        return;
    if (dirty)
        computeTargets();
    if (! primed)
    {
        // Runs after computeTargets, so the smoothers land on settings changed during the silence.
        for (ParamSmoother* s : { &feedbackSm, &toneCoefSm, &drySm, &wetSm, &pingPongSm })
            jump (*s);
        // A fade frozen while the unit was silent would otherwise leave a stale queued time.
        if (pendingDelay >= 0.0f)
            targetDelay = pendingDelay;
        pendingDelay = -1.0f;
        currentDelay = targetDelay;
        delayFade = 1.0f;
        primed = true;
    }

    // Silence into silent lines gives silence out: only the write positions move on.
    resting = enabled && ramp >= 1.0f && delayFade >= 1.0f && pendingDelay < 0.0f && toneLeft == 0.0f && toneRight == 0.0f
              && quiet.silent (lineSize) && feedbackSm.isSettled() && toneCoefSm.isSettled() && drySm.isSettled() && wetSm.isSettled()
              && pingPongSm.isSettled() && fxIsSilentBlock (left, right, numSamples);
    // This path steps no smoother, fade or filter, which is why all of them must have finished.
    // The buffers are left as they came.
    if (resting)
    {
        // Moved on as if zeros had been written, so both positions stay in step with time.
        writeLeft = fxAdvanceIndex (writeLeft, numSamples, lineSize);
        writeRight = fxAdvanceIndex (writeRight, numSamples, lineSize);
        return;
    }

    constexpr float minRead = 2.0f;
    constexpr float maxRead = 192005.0f;
    // Stays finite unless a non-finite value entered a line this block.
    float written = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        ramp = fxStepRamp (ramp, enabled, rampStep);
        const float fb = feedbackSm.next();
        const float toneCoef = toneCoefSm.next();
        const float dry = drySm.next();
        const float wet = wetSm.next();
        const float pp = pingPongSm.next();

        float rL, rR;
        if (delayFade < 1.0f)
        {
            delayFade = std::min (delayFade + delayFadeStep, 1.0f);
            // Raised-cosine weight: 0.15 a quarter of the way, 0.5 at the middle, 1 at the end.
            // The two weights always add to 1, so equal readings pass unchanged.
            const float w = 0.5f - 0.5f * std::cos (pi * delayFade);
            rL = fxHermiteRead (lineLeft, lineSize, writeLeft, targetDelay, minRead, maxRead) * w
                 + fxHermiteRead (lineLeft, lineSize, writeLeft, currentDelay, minRead, maxRead) * (1.0f - w);
            rR = fxHermiteRead (lineRight, lineSize, writeRight, targetDelay, minRead, maxRead) * w
                 + fxHermiteRead (lineRight, lineSize, writeRight, currentDelay, minRead, maxRead) * (1.0f - w);
            if (delayFade >= 1.0f && pendingDelay >= 0.0f)
            {
                // The queued fade starts on the next sample from the position just reached, whose
                // weight is 1 now and close to 1 then, so there is no jump.
                currentDelay = targetDelay;
                targetDelay = pendingDelay;
                pendingDelay = -1.0f;
                delayFade = 0.0f;
            }
        }
        else
        {
            rL = fxHermiteRead (lineLeft, lineSize, writeLeft, targetDelay, minRead, maxRead);
            rR = fxHermiteRead (lineRight, lineSize, writeRight, targetDelay, minRead, maxRead);
        }

        // The filtered value is both the output and the feedback, so each repeat is darker than
        // the one before.
        toneLeft = fxFlush (toneLeft + (rL - toneLeft) * toneCoef);
        toneRight = fxFlush (toneRight + (rR - toneRight) * toneCoef);

        const float x = left[i];
        const float y = right != nullptr ? right[i] : x;
        // h and pp add to 1, so blending between straight and crossed feedback does not raise the
        // loop gain.
        const float h = 1.0f - pp;
        // With ping-pong the mono sum enters the left line and every repeat crosses over.
        const float vl = (h * x + pp * 0.5f * (x + y)) * ramp + fb * (h * toneLeft + pp * toneRight);
        // With full ping-pong no input enters here. A click is heard left at full level, then
        // right at fb, then left at fb squared.
        const float vr = h * y * ramp + fb * (h * toneRight + pp * toneLeft);
        lineLeft[writeLeft] = vl;
        lineRight[writeRight] = vr;
        // One tracker serves both lines, so both writes are noted and the resting test speaks for
        // the pair.
        quiet.note (vl);
        quiet.note (vr);
        // A finite sum adds 0; infinity or NaN turns the total into NaN, which the test after the
        // loop sees.
        written += (vl + vr) * 0.0f;
        if (++writeLeft >= lineSize)
            writeLeft = 0;
        if (++writeRight >= lineSize)
            writeRight = 0;

        fxWriteOutput (left, right, i, x, y, toneLeft, toneRight, dry, wet, ramp);
    }
    quiet.endBlock (numSamples, lineSize);

    // A bad input sample is caught now, not one delay time later when it would come out.
    if (! std::isfinite (toneLeft + toneRight + written) || std::fabs (toneLeft) > 8.0f || std::fabs (toneRight) > 8.0f)
        clear();
    // Once the fade-out is done, process returns early from the next block on, so the tail is
    // dropped now.
    if (! enabled && ramp <= 0.0f)
        clear();
}
} // namespace qel_chords
