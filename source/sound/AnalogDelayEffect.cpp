/*
 * Adds a tape-style echo in place to a mono or stereo block. The parameter setters store a value
 * and raise dirty; process turns the stored values into smoother targets at the start of its next
 * run, then picks one of two compiled forms of the sample loop. In that loop both taps read the
 * mono line before the new sample goes in, and the left tap, filtered and saturated, is fed back
 * into it. prepare has to run first, because the filter, smoothing and phase steps depend on the
 * sample rate. Switching off fades for 30 ms and then empties the line.
 */
#include "sound/AnalogDelayEffect.h"

#include "sound/FxDelayLine.h"
#include "sound/FxMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qel_chords
{
namespace
{
constexpr float twoPi = 6.28318530718f;

// tanh (a s) / s, with 1/s worked out once per sample.
inline float saturate (float a, float s, float inverseS) noexcept
{
    // Dividing by s keeps the gain near 1 for small signals and holds the output within 1/s: 1 at
    // s = 1, about 0.29 at s = 3.5.
    return fxTanh (a * s) * inverseS;
}
} // namespace

void AnalogDelayEffect::prepare (float newSampleRate) noexcept
{
    sampleRate = fxSafeRate (newSampleRate);
    const float coef = ParamSmoother::coefficientFor (0.008f, sampleRate);
    for (ParamSmoother* s : { &feedbackSm, &toneCoefSm, &saturationSm, &drySm, &wetSm, &wobbleSm, &inputSm, &noiseSm })
        s->coefficient = coef;
    // At 48 kHz this covers about 0.00014 of the remaining distance per sample.
    delayCoef = 1.0f - std::exp (-1.0f / (0.15f * sampleRate));
    wowStep = 0.55f / sampleRate;
    flutterStep = 6.3f / sampleRate;
    highPassCoef = std::exp (-twoPi * 90.0f / sampleRate);
    rampStep = 1.0f / (0.03f * sampleRate);
    dirty = true;
    // Comes last: it derives targets from the new rate and wipes a line recorded at the old one.
    reset();
}

void AnalogDelayEffect::jumpSmoothers() noexcept
{
    for (ParamSmoother* s : { &feedbackSm, &toneCoefSm, &saturationSm, &drySm, &wetSm, &wobbleSm, &inputSm, &noiseSm })
        s->snapTo (s->target);
}

void AnalogDelayEffect::reset() noexcept
{
    clear();
    // Targets must be fresh before the smoothers and currentDelay jump to them, or the jump would
    // land on old settings.
    computeTargets();
    jumpSmoothers();
    currentDelay = targetDelay;
    wowPhase = flutterPhase = 0.0f;
    ramp = enabled ? 1.0f : 0.0f;
    primed = true;
}

void AnalogDelayEffect::clear() noexcept
{
    std::memset (line, 0, sizeof (line));
    writeIndex = 0;
    toneLeft1 = toneLeft2 = toneRight1 = toneRight2 = 0.0f;
    feedbackSignal = 0.0f;
    highPassOut = highPassIn = 0.0f;
}

void AnalogDelayEffect::setTime (float seconds) noexcept
{
    time = fxClampOrKeep (seconds, 0.04f, 1.0f, time);
    dirty = true;
}

void AnalogDelayEffect::setFeedback (float value) noexcept
{
    feedback = fxClampOrKeep (value, 0.0f, 1.1f, feedback);
    dirty = true;
}

void AnalogDelayEffect::setWarmth (float value) noexcept
{
    warmth = fxClampOrKeep (value, 0.0f, 1.0f, warmth);
    dirty = true;
}

void AnalogDelayEffect::setWobble (float value) noexcept
{
    wobble = fxClampOrKeep (value, 0.0f, 1.0f, wobble);
    dirty = true;
}

void AnalogDelayEffect::setMix (float value) noexcept
{
    mix = fxClampOrKeep (value, 0.0f, 1.0f, mix);
    dirty = true;
}

void AnalogDelayEffect::setFreeze (bool on) noexcept
{
    freeze = on;
    dirty = true;
}

void AnalogDelayEffect::setEnabled (bool on) noexcept
{
    // Only a start from full silence drops the line. Switched back on during the fade-out, ramp is
    // still above 0, so the tail carries on.
    if (on && ! enabled && ramp <= 0.0f)
    {
        clear();
        // Makes process jump to the present settings, so changes made while silent are not heard
        // as a glide.
        primed = false;
    }
    enabled = on;
}

void AnalogDelayEffect::computeTargets() noexcept
{
    // Freeze closes the input and sets the loop gain to 1. The filters, the saturation and the
    // added noise still act on the loop.
    feedbackSm.target = freeze ? 1.0f : feedback;
    inputSm.target = freeze ? 0.0f : 1.0f;
    const float w = std::clamp (warmth, 0.0f, 1.0f);
    // Falls exponentially with warmth: 7500 Hz at 0, 3000 Hz at 0.5, 1200 Hz at 1.
    const float cutoff = 7500.0f * std::pow (0.16f, w);
    toneCoefSm.target = 1.0f - std::exp (-twoPi * std::min (cutoff, 0.45f * sampleRate) / sampleRate);
    saturationSm.target = 1.0f + 2.5f * warmth;
    noiseSm.target = 0.0002f + 0.0008f * warmth;
    // Dry and wet are both full at mix 0.5, and only one drops on either side: mix 0.4 gives dry
    // 1, wet 0.8.
    drySm.target = std::min (2.0f * (1.0f - mix), 1.0f);
    wetSm.target = std::min (2.0f * mix, 1.0f);
    wobbleSm.target = wobble;
    targetDelay = std::min (time * sampleRate, 96614.0f - 0.0044f * sampleRate);
    dirty = false;
}

float AnalogDelayEffect::noise() noexcept
{
    // The step is done unsigned because signed overflow is undefined in C++. The factor below is
    // 2^-31, which brings the result into -1..1.
    noiseState = (std::int32_t) ((std::uint32_t) noiseState * 1664525u + 1013904223u);
    return (float) noiseState * 4.656612873e-10f;
}

template <bool Settled>
float AnalogDelayEffect::render (float* left, float* right, int numSamples) noexcept
{
    auto value = [] (ParamSmoother& sm) noexcept { return Settled ? sm.output : sm.next(); };
    constexpr float minRead = 2.0f;
    constexpr float maxRead = 96619.0f;
    const float wowDepth = 0.004f * sampleRate;
    const float flutterDepth = 0.0004f * sampleRate;
    // Stays finite unless a non-finite value entered the line this block.
    float written = 0.0f;
    // The phases advance before they are used.
    FxQuadrature wow, flutter;

    for (int i = 0; i < numSamples; ++i)
    {
        // Re-aligned with the stored phases now and then, so the block size never shows.
        if ((i & (fxQuadratureSpan - 1)) == 0)
        {
            // One step ahead of the stored phase, because that phase is advanced further down,
            // before the sine is read.
            wow.start (wowPhase + wowStep, wowStep);
            flutter.start (flutterPhase + flutterStep, flutterStep);
        }
        ramp = fxStepRamp (ramp, enabled, rampStep);
        const float fb = value (feedbackSm);
        const float tone = value (toneCoefSm);
        const float s = value (saturationSm);
        const float dry = value (drySm);
        const float wet = value (wetSm);
        const float wob = value (wobbleSm);
        const float inGain = value (inputSm);
        const float noiseAmount = value (noiseSm);

        currentDelay = fxGlide (currentDelay, targetDelay, (targetDelay - currentDelay) * delayCoef);

        wowPhase += wowStep;
        if (wowPhase >= 1.0f)
            wowPhase -= 1.0f;
        flutterPhase += flutterStep;
        if (flutterPhase >= 1.0f)
            flutterPhase -= 1.0f;
        const float fl = flutter.sine;
        const float ws = wow.sine;
        const float wc = wow.cosine;
        flutter.advance();
        wow.advance();

        // Adding the full swing here means the modulation, which goes down by the same amount at
        // most, never makes the delay shorter than currentDelay.
        const float base = currentDelay + wob * (wowDepth + flutterDepth);
        const float rL = fxHermiteRead (line, lineSize, writeIndex, base + wob * (ws * wowDepth + fl * flutterDepth), minRead, maxRead);
        toneLeft1 = fxFlush (toneLeft1 + (rL - toneLeft1) * tone);
        toneLeft2 = fxFlush (toneLeft2 + (toneLeft1 - toneLeft2) * tone);
        const float rR = fxHermiteRead (line, lineSize, writeIndex, base + wob * (wc * wowDepth + fl * flutterDepth), minRead, maxRead);
        toneRight1 = fxFlush (toneRight1 + (rR - toneRight1) * tone);
        toneRight2 = fxFlush (toneRight2 + (toneRight1 - toneRight2) * tone);

        // Only the left tap feeds back, through a 90 Hz high pass and the saturation.
        highPassOut = fxFlush (highPassCoef * (highPassOut + toneLeft2 - highPassIn));
        // Kept for the next sample's difference, so it must change only after highPassOut has used
        // the old value.
        highPassIn = toneLeft2;
        const float inverseS = 1.0f / s;
        feedbackSignal = saturate (highPassOut, s, inverseS);

        const float outL = saturate (toneLeft2, s, inverseS);
        const float outR = saturate (toneRight2, s, inverseS);

        const float x = left[i];
        const float y = right != nullptr ? right[i] : x;
        // ramp scales the input and the noise but not the feedback, so the loop goes on repeating
        // during a fade-out.
        const float v = 0.5f * (x + y) * inGain * ramp + noise() * noiseAmount * ramp + fb * feedbackSignal;
        line[writeIndex] = v;
        // Adds 0 for a finite v and NaN otherwise, and a NaN stays in the sum, so one test after
        // the block covers each write. It relies on IEEE arithmetic.
        written += v * 0.0f;
        if (++writeIndex >= lineSize)
            writeIndex = 0;

        fxWriteOutput (left, right, i, x, y, outL, outR, dry, wet, ramp);
    }

    return written;
}

void AnalogDelayEffect::process (float* left, float* right, int numSamples) noexcept
{
    if (left == nullptr || numSamples <= 0 || ! isAudible())
        return;
    // The order matters: targets first, then the jump to them, then the settled test, which after
    // a jump can already choose the cheaper loop.
    if (dirty)
        computeTargets();
    if (! primed)
    {
        jumpSmoothers();
        currentDelay = targetDelay;
        primed = true;
    }

    // Settled smoothers hand out constants: skip them for the whole block.
    bool settled = true;
    for (const ParamSmoother* sm : { &feedbackSm, &toneCoefSm, &saturationSm, &drySm, &wetSm, &wobbleSm, &inputSm, &noiseSm })
        settled = settled && fxIsSettled (*sm);
    const float written = settled ? render<true> (left, right, numSamples) : render<false> (left, right, numSamples);

    // A bad input sample is caught now, not one delay time later when it would come out.
    if (! std::isfinite (feedbackSignal + toneLeft2 + toneRight2 + written) || std::fabs (toneLeft2) > 8.0f)
        clear();
    // The fade-out ended in this block. From the next one isAudible is false and process returns
    // at once, so this is the point to drop the tail.
    if (! enabled && ramp <= 0.0f)
        clear();
}
} // namespace qel_chords
