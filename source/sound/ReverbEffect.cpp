/*
 * Stereo reverb built from 13 circular delay lines that share one flat buffer. Setters store
 * clamped values and mark them dirty; process then turns them into per-sample targets, glides the
 * smoothed copies towards these and runs tank for each sample. The tank sends the mono input
 * through a low cut, the pre-delay and the diffusers into two halves that feed each other, and
 * sums taps from both for left and right. prepare sets the rate-dependent coefficients and resets,
 * so it belongs before the first process call. Switching on or off moves a ramp, and the lines are
 * cleared once the ramp has run out.
 */
#include "sound/ReverbEffect.h"

#include "sound/FxDelayLine.h"
#include "sound/FxMath.h"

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

// A read clamps its delay to the line's length - 3, so each line is 3 samples longer than
// the furthest it is read back.
constexpr int readRoom = 3;

// The pre-delay reads at most 24002 samples back (250 ms at 96 kHz; higher rates are capped).
constexpr float maxPreDelay = 24002.0f;
constexpr int preDelayLength = (int) maxPreDelay + readRoom;

// The modulation excursion at the reference rate: the two modulated all-passes (lines 4 and
// 8) sweep up to twice this above their length.
constexpr float excursionAtReference = 16.0f;
constexpr bool isModulated (int line) { return line == 4 || line == 8; }

// Room for the largest time scale: 16 samples beyond the reference length, or the whole sweep
// for the modulated all-passes, plus the read room and one sample for the truncated fraction.
constexpr int scaledLength (int line)
{
    const float room = isModulated (line) ? 2.0f * excursionAtReference : excursionAtReference;
    return (int) ((referenceLengths[line] + room) * 4.838547) + readRoom + 1;
}

constexpr int totalLength()
{
    int total = preDelayLength;
    for (int line = 0; line < 12; ++line)
        total += scaledLength (line);
    return total;
}
// The lines fill the buffer exactly. Changing a reference length, the room, the largest scale or
// the pre-delay means updating bufferSize in the header too.
static_assert (totalLength() == ReverbEffect::bufferSize);

// One output tap: the line it reads, its delay at the reference rate and its sign in the sum.
struct Tap
{
    int line;
    float delay;
    float sign;
};

constexpr Tap leftTaps[7] = { { 9, 266.0f, 1.0f }, { 9, 2974.0f, 1.0f }, { 10, 1913.0f, -1.0f }, { 11, 1996.0f, 1.0f }, { 5, 1990.0f, -1.0f }, { 6, 187.0f, -1.0f }, { 7, 1066.0f, -1.0f } };
constexpr Tap rightTaps[7] = { { 5, 353.0f, 1.0f }, { 5, 3627.0f, 1.0f }, { 6, 1228.0f, -1.0f }, { 7, 2673.0f, 1.0f }, { 9, 2111.0f, -1.0f }, { 10, 335.0f, -1.0f }, { 11, 121.0f, -1.0f } };

constexpr float twoPi = 6.28318530718f;
constexpr float inverseTwoPi = 0.159154943092f;

// Moves a value by a fraction of its remaining distance. Landing exactly on the target matters,
// because process compares smoothed and targets for equality to decide that smoothing can stop.
inline float approach (float value, float target, float coef) noexcept
{
    value = fxGlide (value, target, (target - value) * coef);
    return std::fabs (target - value) < 1.0e-6f ? target : value;
}

// As approach, but the step is held within plus or minus limit, so a large change becomes a steady
// slide and only its end is exponential.
inline float approachLimited (float value, float target, float coef, float limit) noexcept
{
    value = fxGlide (value, target, std::clamp ((target - value) * coef, -limit, limit));
    return std::fabs (target - value) < 1.0e-6f ? target : value;
}
} // namespace

ReverbEffect::ReverbEffect() noexcept
{
    // Without this the lines would keep their default length of 1, too short for the clamp in
    // position.
    layoutLines();
}

void ReverbEffect::layoutLines() noexcept
{
    lines[preDelayLine] = { 0, preDelayLength, 0 };
    int offset = preDelayLength;
    longestLine = preDelayLength;
    for (int i = 0; i < 12; ++i)
    {
        const int length = scaledLength (i);
        lines[i] = { offset, length, 0 };
        offset += length;
        longestLine = std::max (longestLine, length);
    }
}

void ReverbEffect::prepare (float newSampleRate) noexcept
{
    sampleRate = fxSafeRate (newSampleRate);
    layoutLines();
    coef5ms = 1.0f - std::exp (-1.0f / (0.005f * sampleRate));
    coef120ms = 1.0f - std::exp (-1.0f / (0.12f * sampleRate));
    rampStep = 1.0f / (0.03f * sampleRate);
    // In radians per sample: 5.0265484 is 0.8 x 2 pi, so the sweep runs at 0.8 Hz whatever the
    // sample rate.
    lfoStep = 5.0265484f / sampleRate;
    dirty = true;
    reset();
}

// Empties the tank and puts all smoothed values and the ramp at their end points, so the next
// block starts without a glide or fade. computeTargets has to come before the copy.
void ReverbEffect::reset() noexcept
{
    clear();
    computeTargets();
    std::copy (std::begin (targets), std::end (targets), std::begin (smoothed));
    ramp = enabled ? 1.0f : 0.0f;
    primed = true;
}

// Drops the sound but leaves settings, smoothed values and the ramp alone, so process can call it
// in mid-stream.
void ReverbEffect::clear() noexcept
{
    std::memset (buffer, 0, sizeof (buffer));
    for (auto& line : lines)
        line.writePos = 0;
    lowCutIn = lowCutOut = 0.0f;
    dampLeft = dampRight = 0.0f;
    tankLeft = tankRight = 0.0f;
    lfoPhase = 0.0f;
    quiet.cleared (longestLine);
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
    // Replaced before the comparison below: a NaN never equals itself, so it would force a
    // recomputation on each call and spoil the targets.
    if (! std::isfinite (mixOffset))
        mixOffset = 0.0f;
    if (! std::isfinite (decayExponent))
        decayExponent = 0.0f;
    // Lets a caller repeat the same modulation without paying for the pow and exp calls in
    // computeTargets.
    if (mixOffset == mixModulation && decayExponent == decayModulation)
        return;
    mixModulation = mixOffset;
    decayModulation = decayExponent;
    dirty = true;
}

void ReverbEffect::computeTargets() noexcept
{
    const float m = std::clamp (mix + mixModulation, 0.0f, 1.0f);
    // Dry stays full up to the middle and wet is full from there on. A mix of 0.25 gives dry 1 and
    // wet 0.5 x 0.6 = 0.3; 0.5 gives 1 and 0.6; 1 gives 0 and 0.6.
    targets[dryGainIndex] = std::min (2.0f * (1.0f - m), 1.0f);
    targets[wetGainIndex] = std::min (2.0f * m, 1.0f) * 0.6f;

    // The exponent scales the decay by 4 to its power: 0.5 turns 2.5 s into 5 s, -1 turns it into
    // 0.625 s. The result is clamped to the setter's range again.
    const float d = std::clamp (decay * std::pow (4.0f, std::clamp (decayModulation, -2.0f, 2.0f)), 0.3f, 20.0f);
    // Size 0.6 gives a factor of 1, the reference lengths in real time; 0 gives a quarter and 1
    // gives 1.5. At 96 kHz size 1 just reaches the cap; at higher rates the cap limits the largest
    // sizes, so reads stay inside the lines.
    const float timeScale = std::min ((0.25f + 1.25f * size) * sampleRate / referenceRate, maxTimeScale);
    // One tank half lasts T; two decay passes per half give 60 dB in d seconds.
    const float halfTime = 10794.5f * timeScale / sampleRate;
    // 10794.5 is the mean length of the two halves (10645 and 10944). At size 0.6 a half lasts
    // 0.363 s, so a decay of 2.5 s gives 10^(-1.5 x 0.363 / 2.5) = 0.606. The cap of 0.99 keeps
    // the loop losing energy at each pass.
    targets[decayGainIndex] = std::min (std::pow (10.0f, -1.5f * halfTime / d), 0.99f);
    targets[timeScaleIndex] = timeScale;
    targets[preDelayIndex] = std::min (preDelayMs * 0.001f * sampleRate, maxPreDelay);
    // One-pole coefficient: 7000 Hz at 48 kHz gives e^-0.916 = 0.40. The cutoff is held below half
    // the sample rate, so 20000 Hz at 32 kHz becomes 14400 Hz.
    targets[dampCoefIndex] = std::exp (-twoPi * std::min (dampingHz, 0.45f * sampleRate) / sampleRate);
    targets[lowCutCoefIndex] = std::exp (-twoPi * lowCutHz / sampleRate);
    dirty = false;
}

// Splits a delay into whole samples and a fraction. The upper clamp keeps both samples that read
// interpolates within the line, so one wrap is enough there.
ReverbEffect::ReadPosition ReverbEffect::position (int index, float delay) const noexcept
{
    const float d = fxClampIndex (delay, 0.0f, (float) (lines[index].length - 3));
    const int i = (int) d;
    return { i, d - (float) i };
}

float ReverbEffect::read (int index, ReadPosition at) const noexcept
{
    const Line& line = lines[index];
    // writePos is the next slot to fill, so delay 0 means the sample written last. A read after
    // the write of the same sample thus gets the full delay, while a read before it must ask for
    // one sample less.
    int a = line.writePos - at.whole - 1;
    if (a < 0)
        a += line.length;
    int b = a - 1;
    if (b < 0)
        b += line.length;
    const float* data = buffer + line.offset;
    return data[a] + (data[b] - data[a]) * at.fraction;
}

// Apart from clear, the buffer is changed only here, so quiet hears of each stored value; process
// relies on that to detect a silent tank.
void ReverbEffect::write (int index, float value) noexcept
{
    Line& line = lines[index];
    buffer[line.offset + line.writePos] = value;
    quiet.note (value);
    if (++line.writePos >= line.length)
        line.writePos = 0;
}

// Passes all frequencies at equal level but smears them in time. With gain 0.75 and an empty line,
// an impulse of 1 comes out as -0.75 at once and as 1 - 0.75 x 0.75 = 0.4375 when it returns from
// the line. Reading must precede writing, as w needs the delayed value.
float ReverbEffect::allpass (int index, float x, ReadPosition at, float gain) noexcept
{
    const float d = read (index, at);
    const float w = fxFlush (x + gain * d);
    write (index, w);
    return d - gain * w;
}

// The literals repeat referenceLengths and must match them. Positions depend on the scale alone,
// as the line lengths are constant, so they stay valid across a reset.
void ReverbEffect::placeFixedReads (float s) noexcept
{
    // All-pass reads are one sample shorter: they read before writing.
    fixed[diffuser0] = position (0, 142.0f * s - 1.0f);
    fixed[diffuser1] = position (1, 107.0f * s - 1.0f);
    fixed[diffuser2] = position (2, 379.0f * s - 1.0f);
    fixed[diffuser3] = position (3, 277.0f * s - 1.0f);
    fixed[leftDelay1] = position (5, 4453.0f * s);
    fixed[leftAllpass] = position (6, 1800.0f * s - 1.0f);
    fixed[leftDelay2] = position (7, 3720.0f * s);
    fixed[rightDelay1] = position (9, 4217.0f * s);
    fixed[rightAllpass] = position (10, 2656.0f * s - 1.0f);
    fixed[rightDelay2] = position (11, 3163.0f * s);
    for (int t = 0; t < 7; ++t)
    {
        fixed[firstLeftTap + t] = position (leftTaps[t].line, leftTaps[t].delay * s);
        fixed[firstRightTap + t] = position (rightTaps[t].line, rightTaps[t].delay * s);
    }
    fixedScale = s;
}

void ReverbEffect::tank (float x, float& outLeft, float& outRight) noexcept
{
    const float s = smoothed[timeScaleIndex];
    // The size glides rarely; between glides every fixed read position stays put.
    if (s != fixedScale)
        placeFixedReads (s);
    const float decayGain = smoothed[decayGainIndex];
    const float dampCoef = smoothed[dampCoefIndex];

    const float lowCutCoef = smoothed[lowCutCoefIndex];
    // One-pole high-pass: it follows changes of the input, and a constant input dies away.
    // lowCutIn must still hold the previous input here.
    lowCutOut = fxFlush (lowCutCoef * (lowCutOut + x - lowCutIn));
    lowCutIn = x;
    write (preDelayLine, lowCutOut);
    if (smoothed[preDelayIndex] != fixedPreDelay)
    {
        fixedPreDelay = smoothed[preDelayIndex];
        preDelayRead = position (preDelayLine, fixedPreDelay);
    }
    float v = read (preDelayLine, preDelayRead);

    v = allpass (0, v, fixed[diffuser0], 0.75f);
    v = allpass (1, v, fixed[diffuser1], 0.75f);
    v = allpass (2, v, fixed[diffuser2], 0.625f);
    v = allpass (3, v, fixed[diffuser3], 0.625f);

    lfoPhase += lfoStep;
    if (lfoPhase >= twoPi)
        lfoPhase -= twoPi;
    const float excursion = excursionAtReference * s;
    // The second all-pass of each half diffuses more as the decay grows: a gain of 0.2 gives 0.35,
    // and from 0.35 upwards it stays at 0.5.
    const float decayDiffusion2 = std::clamp (decayGain + 0.15f, 0.25f, 0.5f);
    const float lfoSine = lfo.sine, lfoCosine = lfo.cosine;
    lfo.advance();

    // The sweep adds 0 to 32 samples times the scale, never less than the base length. The right
    // half uses the cosine, a quarter cycle apart, so the two halves do not move together.
    float a = allpass (4, v + tankRight, position (4, 672.0f * s + excursion * (1.0f + lfoSine) - 1.0f), -0.7f);
    write (5, a);
    dampLeft = fxFlush ((1.0f - dampCoef) * read (5, fixed[leftDelay1]) + dampCoef * dampLeft);
    float b = allpass (6, dampLeft * decayGain, fixed[leftAllpass], decayDiffusion2);
    write (7, b);
    const float newLeft = fxFlush (read (7, fixed[leftDelay2]) * decayGain);

    a = allpass (8, v + tankLeft, position (8, 908.0f * s + excursion * (1.0f + lfoCosine) - 1.0f), -0.7f);
    write (9, a);
    dampRight = fxFlush ((1.0f - dampCoef) * read (9, fixed[rightDelay1]) + dampCoef * dampRight);
    b = allpass (10, dampRight * decayGain, fixed[rightAllpass], decayDiffusion2);
    write (11, b);
    const float newRight = fxFlush (read (11, fixed[rightDelay2]) * decayGain);

    // Stored only now, so both halves were fed with the other's output from the previous sample.
    // Setting tankLeft earlier would let the right half hear the left one a sample too soon.
    tankLeft = newLeft;
    tankRight = newRight;

    float yl = 0.0f, yr = 0.0f;
    for (int t = 0; t < 7; ++t)
    {
        yl += leftTaps[t].sign * read (leftTaps[t].line, fixed[firstLeftTap + t]);
        yr += rightTaps[t].sign * read (rightTaps[t].line, fixed[firstRightTap + t]);
    }
    outLeft = yl;
    outRight = yr;
}

void ReverbEffect::startLfo() noexcept
{
    // The tank advances the phase before using it.
    lfo.start ((lfoPhase + lfoStep) * inverseTwoPi, lfoStep * inverseTwoPi);
}

void ReverbEffect::smoothValues() noexcept
{
    smoothed[dryGainIndex] = approach (smoothed[dryGainIndex], targets[dryGainIndex], coef5ms);
    smoothed[wetGainIndex] = approach (smoothed[wetGainIndex], targets[wetGainIndex], coef5ms);
    smoothed[decayGainIndex] = approach (smoothed[decayGainIndex], targets[decayGainIndex], coef5ms);
    smoothed[dampCoefIndex] = approach (smoothed[dampCoefIndex], targets[dampCoefIndex], coef5ms);
    smoothed[lowCutCoefIndex] = approach (smoothed[lowCutCoefIndex], targets[lowCutCoefIndex], coef5ms);
    // Size and pre-delay glide slowly so the tank does not warble when they change.
    smoothed[timeScaleIndex] = approachLimited (smoothed[timeScaleIndex], targets[timeScaleIndex], coef120ms, 1.7965416e-5f);
    smoothed[preDelayIndex] = approachLimited (smoothed[preDelayIndex], targets[preDelayIndex], coef120ms, 0.08f);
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

    // Once every value has reached its target the per-sample smoothing is a no-op.
    const bool settled = std::equal (std::begin (smoothed), std::end (smoothed), std::begin (targets));
    // Silence into a silent tank gives silence out: only the write positions and the
    // modulation phase move on, as they would have.
    resting = settled && enabled && ramp >= 1.0f && quiet.silent (longestLine) && lowCutIn == 0.0f && lowCutOut == 0.0f
              && dampLeft == 0.0f && dampRight == 0.0f && tankLeft == 0.0f && tankRight == 0.0f
              && fxIsSilentBlock (left, right, numSamples);
    if (resting)
    {
        for (auto& line : lines)
            line.writePos = fxAdvanceIndex (line.writePos, numSamples, line.length);
        // Added step by step rather than multiplied out, so the phase rounds just as it does in
        // tank and matches a block that was really processed.
        for (int i = 0; i < numSamples; ++i)
        {
            lfoPhase += lfoStep;
            if (lfoPhase >= twoPi)
                lfoPhase -= twoPi;
        }
        return;
    }
    for (int i = 0; i < numSamples; ++i)
    {
        // Re-aligned with the stored phase now and then, so the block size never shows.
        if ((i & (fxQuadratureSpan - 1)) == 0)
            startLfo();
        if (! settled)
            smoothValues();
        ramp = fxStepRamp (ramp, enabled, rampStep);

        const float inL = left[i];
        const float inR = right != nullptr ? right[i] : inL;
        // Opposite signals in the two channels cancel here and leave the tank unfed. The ramp
        // fades the tank's input as well as being passed to the output stage.
        const float x = (right != nullptr ? 0.5f * (inL + inR) : inL) * ramp;
        float yl, yr;
        tank (x, yl, yr);

        fxWriteOutput (left, right, i, inL, inR, yl, yr, smoothed[dryGainIndex], smoothed[wetGainIndex], ramp);
    }
    quiet.endBlock (numSamples, longestLine);

    // One NaN or infinity in any of these makes the sum non-finite. Left in the feedback loop it
    // would circulate without end.
    if (! std::isfinite (lowCutOut + dampLeft + dampRight + tankLeft + tankRight))
        clear();
    // Prevents an old tail from sounding when the reverb is switched on again. It happens once per
    // switch-off, since isAudible then ends later calls early.
    if (! enabled && ramp <= 0.0f)
        clear();
}

// Runs the tank on the object's own lines and state, so it cuts off any sounding tail and must not
// overlap with process. The reset makes the smoothed values current, and no smoothing, ramp or dry
// signal takes part.
void ReverbEffect::renderImpulseResponse (float* left, float* right, int numSamples) noexcept
{
    if (left == nullptr || right == nullptr || numSamples <= 0)
        return;
    const bool wasEnabled = enabled;
    enabled = true;
    reset();
    for (int i = 0; i < numSamples; ++i)
    {
        if ((i & (fxQuadratureSpan - 1)) == 0)
            startLfo();
        float yl, yr;
        tank (i == 0 ? 1.0f : 0.0f, yl, yr);
        left[i] = 0.6f * yl;
        right[i] = 0.6f * yr;
    }
    enabled = wasEnabled;
    reset();
}
} // namespace qel_chords
