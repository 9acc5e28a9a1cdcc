#include "sound/ReverbEffect.h"

#include "sound/FxDelayLine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace qel_chords
{
namespace
{
constexpr float referenceRate = 29761.0f;
// Largest time scale the lines hold: 144 kHz / 29761 Hz.
constexpr float maxTimeScale = 4.838547f;

// Lines 0..11 at the reference rate: four input diffusers, then the left and right tank
// halves (modulated all-pass, delay, all-pass, delay).
constexpr int referenceLengths[12] = { 142, 107, 379, 277, 672, 4453, 1800, 3720, 908, 4217, 2656, 3163 };

constexpr int preDelayLength = 24004;

// Room for the largest time scale plus 16 samples of modulation.
constexpr int scaledLength (int reference)
{
    return (int) ((reference + 16) * 4.838547) + 4;
}

constexpr int totalLength()
{
    int total = preDelayLength;
    for (int v : referenceLengths)
        total += scaledLength (v);
    return total;
}
static_assert (totalLength() == ReverbEffect::bufferSize);

struct Tap
{
    int line;
    float delay;
    float sign;
};

constexpr Tap leftTaps[7] = { { 9, 266.0f, 1.0f },  { 9, 2974.0f, 1.0f }, { 10, 1913.0f, -1.0f }, { 11, 1996.0f, 1.0f },
                              { 5, 1990.0f, -1.0f }, { 6, 187.0f, -1.0f }, { 7, 1066.0f, -1.0f } };
constexpr Tap rightTaps[7] = { { 5, 353.0f, 1.0f },  { 5, 3627.0f, 1.0f }, { 6, 1228.0f, -1.0f }, { 7, 2673.0f, 1.0f },
                               { 9, 2111.0f, -1.0f }, { 10, 335.0f, -1.0f }, { 11, 121.0f, -1.0f } };

constexpr float twoPi = 6.28318530718f;

inline float approach (float value, float target, float coef) noexcept
{
    value = fxGlide (value, target, (target - value) * coef);
    return std::fabs (target - value) < 1.0e-6f ? target : value;
}

inline float approachLimited (float value, float target, float coef, float limit) noexcept
{
    value = fxGlide (value, target, std::clamp ((target - value) * coef, -limit, limit));
    return std::fabs (target - value) < 1.0e-6f ? target : value;
}
} // namespace

ReverbEffect::ReverbEffect() noexcept
{
    layoutLines();
}

void ReverbEffect::layoutLines() noexcept
{
    lines[preDelayLine] = { 0, preDelayLength, 0 };
    int offset = preDelayLength;
    for (int i = 0; i < 12; ++i)
    {
        const int length = scaledLength (referenceLengths[i]);
        lines[i] = { offset, length, 0 };
        offset += length;
    }
}

void ReverbEffect::prepare (float newSampleRate) noexcept
{
    sampleRate = fxSafeRate (newSampleRate);
    layoutLines();
    coef5ms = 1.0f - std::exp (-1.0f / (0.005f * sampleRate));
    coef120ms = 1.0f - std::exp (-1.0f / (0.12f * sampleRate));
    rampStep = 1.0f / (0.03f * sampleRate);
    lfoStep = 5.0265484f / sampleRate;
    dirty = true;
    reset();
}

void ReverbEffect::reset() noexcept
{
    clear();
    computeTargets();
    std::copy (std::begin (targets), std::end (targets), std::begin (smoothed));
    ramp = enabled ? 1.0f : 0.0f;
    primed = true;
}

void ReverbEffect::clear() noexcept
{
    std::memset (buffer, 0, sizeof (buffer));
    for (auto& line : lines)
        line.writePos = 0;
    lowCutIn = lowCutOut = 0.0f;
    dampLeft = dampRight = 0.0f;
    tankLeft = tankRight = 0.0f;
    lfoPhase = 0.0f;
}

void ReverbEffect::setMix (float value) noexcept
{
    mix = fxClampOrKeep (value, 0.0f, 1.0f, mix);
    dirty = true;
}

void ReverbEffect::setDecay (float seconds) noexcept
{
    decay = fxClampOrKeep (seconds, 0.3f, 20.0f, decay);
    dirty = true;
}

void ReverbEffect::setSize (float value) noexcept
{
    size = fxClampOrKeep (value, 0.0f, 1.0f, size);
    dirty = true;
}

void ReverbEffect::setPreDelay (float ms) noexcept
{
    preDelayMs = fxClampOrKeep (ms, 0.0f, 250.0f, preDelayMs);
    dirty = true;
}

void ReverbEffect::setDamping (float hz) noexcept
{
    dampingHz = fxClampOrKeep (hz, 1000.0f, 20000.0f, dampingHz);
    dirty = true;
}

void ReverbEffect::setLowCut (float hz) noexcept
{
    lowCutHz = fxClampOrKeep (hz, 20.0f, 1000.0f, lowCutHz);
    dirty = true;
}

void ReverbEffect::setModulation (float mixOffset, float decayExponent) noexcept
{
    if (! std::isfinite (mixOffset))
        mixOffset = 0.0f;
    if (! std::isfinite (decayExponent))
        decayExponent = 0.0f;
    if (mixOffset == mixModulation && decayExponent == decayModulation)
        return;
    mixModulation = mixOffset;
    decayModulation = decayExponent;
    dirty = true;
}

void ReverbEffect::computeTargets() noexcept
{
    const float m = std::clamp (mix + mixModulation, 0.0f, 1.0f);
    targets[dryGainIndex] = std::min (2.0f * (1.0f - m), 1.0f);
    targets[wetGainIndex] = std::min (2.0f * m, 1.0f) * 0.6f;

    const float d = std::clamp (decay * std::pow (4.0f, std::clamp (decayModulation, -2.0f, 2.0f)), 0.3f, 20.0f);
    const float timeScale = std::min ((0.25f + 1.25f * size) * sampleRate / referenceRate, maxTimeScale);
    // One tank half lasts T; two decay passes per half give 60 dB in d seconds.
    const float halfTime = 10794.5f * timeScale / sampleRate;
    targets[decayGainIndex] = std::min (std::pow (10.0f, -1.5f * halfTime / d), 0.99f);
    targets[timeScaleIndex] = timeScale;
    targets[preDelayIndex] = std::min (preDelayMs * 0.001f * sampleRate, 24002.0f);
    targets[dampCoefIndex] = std::exp (-twoPi * std::min (dampingHz, 0.45f * sampleRate) / sampleRate);
    targets[lowCutCoefIndex] = std::exp (-twoPi * lowCutHz / sampleRate);
    dirty = false;
}

float ReverbEffect::read (int index, float delay) const noexcept
{
    const Line& line = lines[index];
    const float d = fxClampIndex (delay, 0.0f, (float) (line.length - 3));
    const int i = (int) d;
    const float f = d - (float) i;
    int a = line.writePos - i - 1;
    if (a < 0)
        a += line.length;
    int b = a - 1;
    if (b < 0)
        b += line.length;
    const float* data = buffer + line.offset;
    return data[a] + (data[b] - data[a]) * f;
}

void ReverbEffect::write (int index, float value) noexcept
{
    Line& line = lines[index];
    buffer[line.offset + line.writePos] = value;
    if (++line.writePos >= line.length)
        line.writePos = 0;
}

float ReverbEffect::allpass (int index, float x, float delay, float gain) noexcept
{
    const float d = read (index, delay - 1.0f);
    const float w = fxFlush (x + gain * d);
    write (index, w);
    return d - gain * w;
}

void ReverbEffect::tank (float x, float& outLeft, float& outRight) noexcept
{
    const float s = smoothed[timeScaleIndex];
    const float decayGain = smoothed[decayGainIndex];
    const float dampCoef = smoothed[dampCoefIndex];

    const float lowCutCoef = smoothed[lowCutCoefIndex];
    lowCutOut = fxFlush (lowCutCoef * (lowCutOut + x - lowCutIn));
    lowCutIn = x;
    write (preDelayLine, lowCutOut);
    float v = read (preDelayLine, smoothed[preDelayIndex]);

    v = allpass (0, v, 142.0f * s, 0.75f);
    v = allpass (1, v, 107.0f * s, 0.75f);
    v = allpass (2, v, 379.0f * s, 0.625f);
    v = allpass (3, v, 277.0f * s, 0.625f);

    lfoPhase += lfoStep;
    if (lfoPhase >= twoPi)
        lfoPhase -= twoPi;
    const float excursion = 16.0f * s;
    const float decayDiffusion2 = std::clamp (decayGain + 0.15f, 0.25f, 0.5f);

    float a = allpass (4, v + tankRight, 672.0f * s + excursion * (1.0f + std::sin (lfoPhase)), -0.7f);
    write (5, a);
    dampLeft = fxFlush ((1.0f - dampCoef) * read (5, 4453.0f * s) + dampCoef * dampLeft);
    float b = allpass (6, dampLeft * decayGain, 1800.0f * s, decayDiffusion2);
    write (7, b);
    const float newLeft = fxFlush (read (7, 3720.0f * s) * decayGain);

    a = allpass (8, v + tankLeft, 908.0f * s + excursion * (1.0f + std::cos (lfoPhase)), -0.7f);
    write (9, a);
    dampRight = fxFlush ((1.0f - dampCoef) * read (9, 4217.0f * s) + dampCoef * dampRight);
    b = allpass (10, dampRight * decayGain, 2656.0f * s, decayDiffusion2);
    write (11, b);
    const float newRight = fxFlush (read (11, 3163.0f * s) * decayGain);

    tankLeft = newLeft;
    tankRight = newRight;

    float yl = 0.0f, yr = 0.0f;
    for (const Tap& t : leftTaps)
        yl += t.sign * read (t.line, t.delay * s);
    for (const Tap& t : rightTaps)
        yr += t.sign * read (t.line, t.delay * s);
    outLeft = yl;
    outRight = yr;
}

void ReverbEffect::process (float* left, float* right, int numSamples) noexcept
{
    if (left == nullptr || numSamples <= 0 || ! isAudible())
        return;
    if (dirty)
        computeTargets();
    if (! primed)
    {
        std::copy (std::begin (targets), std::end (targets), std::begin (smoothed));
        primed = true;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        smoothed[dryGainIndex] = approach (smoothed[dryGainIndex], targets[dryGainIndex], coef5ms);
        smoothed[wetGainIndex] = approach (smoothed[wetGainIndex], targets[wetGainIndex], coef5ms);
        smoothed[decayGainIndex] = approach (smoothed[decayGainIndex], targets[decayGainIndex], coef5ms);
        smoothed[dampCoefIndex] = approach (smoothed[dampCoefIndex], targets[dampCoefIndex], coef5ms);
        smoothed[lowCutCoefIndex] = approach (smoothed[lowCutCoefIndex], targets[lowCutCoefIndex], coef5ms);
        // Size and pre-delay glide slowly so the tank does not warble when they change.
        smoothed[timeScaleIndex] = approachLimited (smoothed[timeScaleIndex], targets[timeScaleIndex], coef120ms, 1.7965416e-5f);
        smoothed[preDelayIndex] = approachLimited (smoothed[preDelayIndex], targets[preDelayIndex], coef120ms, 0.08f);
        ramp = fxStepRamp (ramp, enabled, rampStep);

        const float inL = left[i];
        const float inR = right != nullptr ? right[i] : inL;
        const float x = (right != nullptr ? 0.5f * (inL + inR) : inL) * ramp;
        float yl, yr;
        tank (x, yl, yr);

        const float dry = 1.0f + (smoothed[dryGainIndex] - 1.0f) * ramp;
        const float wet = smoothed[wetGainIndex] * ramp;
        if (right != nullptr)
        {
            left[i] = inL * dry + yl * wet;
            right[i] = inR * dry + yr * wet;
        }
        else
        {
            left[i] = inL * dry + 0.5f * (yl + yr) * wet;
        }
    }

    if (! std::isfinite (lowCutOut + dampLeft + dampRight + tankLeft + tankRight))
        clear();
    if (! enabled && ramp <= 0.0f)
        clear();
}

void ReverbEffect::renderImpulseResponse (float* left, float* right, int numSamples) noexcept
{
    if (left == nullptr || right == nullptr || numSamples <= 0)
        return;
    const bool wasEnabled = enabled;
    enabled = true;
    reset();
    for (int i = 0; i < numSamples; ++i)
    {
        float yl, yr;
        tank (i == 0 ? 1.0f : 0.0f, yl, yr);
        left[i] = 0.6f * yl;
        right[i] = 0.6f * yr;
    }
    enabled = wasEnabled;
    reset();
}
} // namespace qel_chords
