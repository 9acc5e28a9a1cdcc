/*
 * Thickens a signal by mixing it with two to four copies read from one short delay line at slowly
 * swinging distances. process brings the targets up to date, jumps the smoothers after a silent
 * start, and then either rests or runs the sample loop. While a smoother still moves, each
 * sounding voice works out its own sine; once all have settled, one rotating pair serves them all.
 * Nothing is fed back, so a sound is gone once the line has passed it. prepare must come first,
 * since rates, depths and base delays are turned into samples with the sample rate.
 */
#include "sound/ChorusEffect.h"

#include "sound/FxDelayLine.h"
#include "sound/FxMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qel_chords
{
namespace
{
constexpr float quarterPi = 0.785398163397f;
constexpr float sqrt2 = 1.41421356237f;
} // namespace

void ChorusEffect::prepare (float newSampleRate) noexcept
{
    sampleRate = fxSafeRate (newSampleRate);
    const float c8 = ParamSmoother::coefficientFor (0.008f, sampleRate);
    rateSm.coefficient = drySm.coefficient = wetSm.coefficient = c8;
    // Depth and voice phase move the read position, so a fast change would be heard as a pitch
    // bend; both are smoothed more slowly than the 8 ms used for the levels.
    depthSm.coefficient = ParamSmoother::coefficientFor (0.05f, sampleRate);
    for (int i = 0; i < maxVoices; ++i)
    {
        voiceGain[i].coefficient = ParamSmoother::coefficientFor (0.04f, sampleRate);
        voicePhase[i].coefficient = ParamSmoother::coefficientFor (0.3f, sampleRate);
        voiceLeft[i].coefficient = voiceRight[i].coefficient = c8;
    }
    rampStep = 1.0f / (0.03f * sampleRate);
    dirty = true;
    reset();
}

void ChorusEffect::jumpSmoothers() noexcept
{
    for (ParamSmoother* s : { &rateSm, &depthSm, &drySm, &wetSm })
        s->snapTo (s->target);
    for (int i = 0; i < maxVoices; ++i)
    {
        voiceGain[i].snapTo (voiceGain[i].target);
        voicePhase[i].snapTo (voicePhase[i].target);
        voiceLeft[i].snapTo (voiceLeft[i].target);
        voiceRight[i].snapTo (voiceRight[i].target);
    }
}

void ChorusEffect::clearLine() noexcept
{
    std::memset (line, 0, sizeof (line));
    writeIndex = 0;
    // The tracker has to learn of the wipe, because process asks it, not the line, whether the
    // line is silent.
    quiet.cleared (lineSize);
}

void ChorusEffect::reset() noexcept
{
    clearLine();
    computeTargets();
    jumpSmoothers();
    lfoPhase = 0.0f;
    ramp = enabled ? 1.0f : 0.0f;
    primed = true;
}

void ChorusEffect::setRate (float hz) noexcept
{
    rate = fxClampOrKeep (hz, 0.05f, 5.0f, rate);
    dirty = true;
}

void ChorusEffect::setDepth (float seconds) noexcept
{
    depth = fxClampOrKeep (seconds, 0.0f, 0.005f, depth);
    dirty = true;
}

void ChorusEffect::setVoices (int count) noexcept
{
    voices = std::clamp (count, 2, maxVoices);
    dirty = true;
}

void ChorusEffect::setWidth (float value) noexcept
{
    width = fxClampOrKeep (value, 0.0f, 1.0f, width);
    dirty = true;
}

void ChorusEffect::setMix (float value) noexcept
{
    mix = fxClampOrKeep (value, 0.0f, 1.0f, mix);
    dirty = true;
}

void ChorusEffect::setEnabled (bool on) noexcept
{
    // Re-enabling in the middle of a fade-out keeps the line and the smoothers as they are; only a
    // start from silence wipes and jumps.
    if (on && ! enabled && ramp <= 0.0f)
    {
        clearLine();
        primed = false;
    }
    enabled = on;
}

void ChorusEffect::computeTargets() noexcept
{
    // Cycles per sample, and below it the swing in samples: at 48 kHz, 0.8 Hz gives about
    // 0.0000167 and 2.5 ms gives 120.
    rateSm.target = rate / sampleRate;
    depthSm.target = depth * sampleRate;
    drySm.target = std::min (2.0f * (1.0f - mix), 1.0f);
    wetSm.target = std::min (2.0f * mix, 1.0f);

    // Voices at different phases add roughly by power, so the sum stays about as loud at each
    // count: 0.71 for two, 0.58 for three, 0.5 for four.
    const float g = 1.0f / std::sqrt ((float) voices);
    for (int i = 0; i < maxVoices; ++i)
    {
        if (i < voices)
        {
            voiceGain[i].target = g;
            // Spreads the voices evenly over one LFO cycle: three voices sit at 0, 1/3 and 2/3.
            voicePhase[i].target = (float) i / (float) voices;
            // Runs from -width for the first voice to +width for the last. Three voices at width
            // 0.8 give -0.8, 0 and 0.8.
            const float spread = voices < 2 ? 0.0f : (2.0f * (float) i / (float) (voices - 1) - 1.0f) * std::clamp (width, 0.0f, 1.0f);
            // Maps -1..1 to 0..90 degrees. With the sqrt2 factor a centred voice gets 1 on both
            // sides, and a fully left one gets 1.41 and 0, so left and right power always add to
            // 2.
            const float angle = (spread + 1.0f) * quarterPi;
            voiceLeft[i].target = sqrt2 * std::cos (angle);
            voiceRight[i].target = sqrt2 * std::sin (angle);
        }
        else
        {
            // Phase and pan keep their targets so a removed voice fades where it was.
            voiceGain[i].target = 0.0f;
        }
    }
    dirty = false;
}

bool ChorusEffect::smoothersSettled() const noexcept
{
    for (const ParamSmoother* s : { &rateSm, &depthSm, &drySm, &wetSm })
        if (! fxIsSettled (*s))
            return false;
    // Unused voices count too: the settled loop reads output without advancing it, so a voice
    // still fading out would stop at its present gain.
    for (int i = 0; i < maxVoices; ++i)
        if (! fxIsSettled (voiceGain[i]) || ! fxIsSettled (voicePhase[i]) || ! fxIsSettled (voiceLeft[i]) || ! fxIsSettled (voiceRight[i]))
            return false;
    return true;
}

void ChorusEffect::process (float* left, float* right, int numSamples) noexcept
{
    if (left == nullptr || numSamples <= 0 || ! isAudible())
        return;
    // Must come before the jump and the settled test, which both look at the targets.
    if (dirty)
        computeTargets();
    if (! primed)
    {
        jumpSmoothers();
        primed = true;
    }

    // Settled smoothers hand out constants: skip them for the whole block.
    const bool settled = smoothersSettled();
    // Silence into a silent line gives silence out: only the write position and the
    // LFO move on.
    resting = settled && enabled && ramp >= 1.0f && quiet.silent (lineSize) && fxIsSilentBlock (left, right, numSamples);
    if (resting)
    {
        writeIndex = fxAdvanceIndex (writeIndex, numSamples, lineSize);
        // Stepped one sample at a time, as render does it, so the phase rounds the same way
        // whether or not the block was skipped.
        for (int n = 0; n < numSamples; ++n)
        {
            lfoPhase += rateSm.output;
            if (lfoPhase >= 1.0f)
                lfoPhase -= 1.0f;
        }
        return;
    }
    if (settled)
        render<true> (left, right, numSamples);
    else
        render<false> (left, right, numSamples);
    // Closes the tracker's count for a block whose samples were noted in render; a resting block
    // writes nothing and returns before this.
    quiet.endBlock (numSamples, lineSize);

    if (! enabled && ramp <= 0.0f)
        clearLine();
}

template <bool Settled>
void ChorusEffect::render (float* left, float* right, int numSamples) noexcept
{
    float base[maxVoices];
    // 11, 15.5, 20 and 24.5 ms. With the largest depth of 5 ms the longest read is 29.5 ms, or
    // 2832 samples at 96 kHz, which is inside maxRead.
    for (int i = 0; i < maxVoices; ++i)
        base[i] = (0.011f + 0.0045f * (float) i) * sampleRate;

    constexpr float minRead = 2.0f;
    constexpr float maxRead = 3221.0f;
    auto value = [] (ParamSmoother& s) noexcept { return Settled ? s.output : s.next(); };

    // With the rate and the voice phases fixed, sin (lfo + phase) comes from one rotating
    // pair and each voice's constant offset.
    FxQuadrature lfo;
    // These hold each voice's part of sin (a + b) = sin a cos b + cos a sin b, so the settled loop
    // needs no sine call per voice.
    float offsetSine[maxVoices] {}, offsetCosine[maxVoices] {};
    if constexpr (Settled)
    {
        for (int i = 0; i < maxVoices; ++i)
        {
            offsetSine[i] = fxSinCycles (voicePhase[i].output);
            offsetCosine[i] = fxCosCycles (voicePhase[i].output);
        }
    }

    for (int n = 0; n < numSamples; ++n)
    {
        // Re-aligned with the stored phase now and then, so the block size never shows.
        if constexpr (Settled)
            if ((n & (fxQuadratureSpan - 1)) == 0)
                lfo.start (lfoPhase + rateSm.output, rateSm.output);
        ramp = fxStepRamp (ramp, enabled, rampStep);
        lfoPhase += value (rateSm);
        if (lfoPhase >= 1.0f)
            lfoPhase -= 1.0f;
        const float dep = value (depthSm);
        const float dry = value (drySm);
        const float wet = value (wetSm);

        float sumL = 0.0f, sumR = 0.0f;
        for (int i = 0; i < maxVoices; ++i)
        {
            // Every smoother advances every sample, sounding or not.
            const float gi = value (voiceGain[i]);
            const float ph = value (voicePhase[i]);
            const float l = value (voiceLeft[i]);
            const float r = value (voiceRight[i]);
            // Skips the line read for a voice with no gain. A removed voice keeps sounding here
            // until its smoothed gain gets to 0.
            if (gi > 0.0f)
            {
                // Swings between 0 and 1, so depth only lengthens the delay and a voice never
                // reads nearer than its base.
                float m;
                if constexpr (Settled)
                    m = 0.5f + 0.5f * (lfo.sine * offsetCosine[i] + lfo.cosine * offsetSine[i]);
                else
                    m = 0.5f + 0.5f * fxSinCycles (lfoPhase + ph);
                // Reads happen before this sample is stored, so writeIndex still points at the
                // slot about to be overwritten.
                const float tap = fxHermiteRead (line, lineSize, writeIndex, base[i] + dep * m, minRead, maxRead) * gi;
                sumL += tap * l;
                sumR += tap * r;
            }
        }
        if constexpr (Settled)
            lfo.advance();

        // No end-of-block check here: a bad input sample simply counts as silence.
        float x = left[n];
        if (! std::isfinite (x))
            x = 0.0f;
        // Mono uses the left sample twice, which makes the half sum below equal to x.
        float y = x;
        if (right != nullptr)
        {
            y = right[n];
            if (! std::isfinite (y))
                y = 0.0f;
        }
        // The ramp fades what enters the line, so turning the effect on does not put a hard edge
        // into it.
        line[writeIndex] = 0.5f * (x + y) * ramp;
        quiet.note (line[writeIndex]);
        if (++writeIndex >= lineSize)
            writeIndex = 0;

        fxWriteOutput (left, right, n, x, y, sumL, sumR, dry, wet, ramp);
    }
}
} // namespace qel_chords
