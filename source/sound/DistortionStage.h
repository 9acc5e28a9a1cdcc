/*
 * Shapes samples one at a time through one of five distortion curves, then blends with the dry
 * signal and applies a level. Setters write targets; processSample moves the smoothed values
 * towards them, notices a changed style and fades from the old curve to the new one, calling shape
 * for the curve work. Overdrive and bit crusher keep state between samples, so shape must run once
 * per sample and in order. prepare sets the steps for the sample rate and ends in reset. Until the
 * first sample after a reset, setters and style changes take effect at once instead of gliding.
 */
#pragma once

#include "EngineMath.h"

#include <cstdint>

namespace qel_chords
{
// The synth waveshaper: five styles, smoothed drive, mix and level, and a 5 ms
// crossfade when the style changes.
struct DistortionStage
{
    // The values index styleNames, so both must keep the same order.
    enum Style : uint8_t
    {
        softClip = 0,
        hardClip = 1,
        overdrive = 2,
        foldback = 3,
        bitCrusher = 4
    };

    float sampleRate = 48000.0f;
    float heldSample = 0.0f;
    uint32_t noiseState = 0x2545F491u;
    int32_t holdCounter = 0;
    int32_t holdLength = 8;
    float overdrivePrevious = 0.0f;
    float dcInput = 0.0f, dcOutput = 0.0f;
    float toneState = 0.0f;
    float toneCoef = 1.0f;
    // Drive for which toneCoef was worked out. The -1 lies outside the 0..5 drive range, so the
    // next overdrive sample has to recompute it.
    float toneDrive = -1.0f;
    // Matches 3 ms at 48 kHz, and the crossfade step below matches 5 ms, until prepare sets the
    // real rate.
    float smoothingCoef = 1.0f / 144.0f;
    float driveSmoothed = 2.0f, mixSmoothed = 1.0f, levelSmoothed = 1.0f;
    bool primed = false;
    uint8_t currentStyle = hardClip, previousStyle = hardClip;
    float crossfade = 0.0f;
    float crossfadeStep = 1.0f / 240.0f;
    // The requested style. processSample compares it with currentStyle and starts the crossfade
    // itself, so writing this field is enough.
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

// Definitions here so the voice loop can inline its per-sample stages.
namespace distortion_detail
{
constexpr float twoPi = 6.28318530717958647692f;

inline float overdriveCurve (float u) noexcept
{
    const float t02 = 0.19737532f; // tanh(0.2)
    // The 0.2 shift bends the two half-waves differently, which adds even harmonics. Subtracting
    // t02 keeps 0 at 0, and the division sets the limits to -1 and about 0.67.
    return (fastTanh (u + 0.2f) - t02) / (1.0f + t02);
}
} // namespace distortion_detail

inline void DistortionStage::prepare (float rate) noexcept
{
    sampleRate = maxf (finiteOr (rate, 1.0f), 1.0f);
    smoothingCoef = 1.0f - std::exp (-1.0f / (0.003f * sampleRate));
    crossfadeStep = 1.0f / (0.005f * sampleRate);
    // Also clears toneDrive, so the tone coefficient is worked out again for the new rate.
    reset();
}

inline void DistortionStage::reset() noexcept
{
    heldSample = 0.0f;
    noiseState = 0x2545F491u;
    holdCounter = 0;
    overdrivePrevious = dcInput = dcOutput = toneState = 0.0f;
    toneDrive = -1.0f;
    driveSmoothed = driveTarget;
    mixSmoothed = mixTarget;
    levelSmoothed = levelTarget;
    primed = false;
    currentStyle = style;
    crossfade = 0.0f;
}

inline void DistortionStage::setDrive (float d) noexcept
{
    driveTarget = clampf (finiteOr (d, 0.0f), 0.0f, 5.0f);
    // Before the first sample there is nothing to glide from, so the value applies directly.
    if (! primed)
        driveSmoothed = driveTarget;
}

inline void DistortionStage::setMix (float m) noexcept
{
    mixTarget = clampf (finiteOr (m, 0.0f), 0.0f, 1.0f);
    if (! primed)
        mixSmoothed = mixTarget;
}

inline void DistortionStage::setLevel (float l) noexcept
{
    levelTarget = clampf (finiteOr (l, 0.0f), 0.0f, 2.0f);
    if (! primed)
        levelSmoothed = levelTarget;
}

inline float DistortionStage::shape (uint8_t s, float x) noexcept
{
    const float d = driveSmoothed;
    switch (s)
    {
        case softClip:
            return fastTanh (x * (1.0f + 4.0f * d));
        case hardClip:
            return clampf (x * (1.0f + 4.0f * d), -1.0f, 1.0f);
        case overdrive:
        {
            // The gain grows with the square of the drive: 7.4 at 2 and 41 at 5.
            const float v = x * (1.0f + 1.6f * d * d);
            if (std::fabs (d - toneDrive) > 0.01f)
            {
                toneDrive = d;
                // More drive gives a darker tone: 9200 Hz at drive 2, 5000 Hz at 5, held below
                // half the sample rate.
                const float fc = minf (0.45f * sampleRate, 12000.0f - 1400.0f * d);
                toneCoef = 1.0f - std::exp (-distortion_detail::twoPi * fc / sampleRate);
            }
            // The midpoint to the previous sample also goes through the curve, and the two results
            // are averaged, which softens harsh high harmonics.
            const float m = 0.5f * (v + overdrivePrevious);
            overdrivePrevious = v;
            const float sum = 0.5f * (distortion_detail::overdriveCurve (m) + distortion_detail::overdriveCurve (v));
            // Removes the constant offset that the lopsided curve creates; the corner is near 20
            // Hz at 48 kHz.
            const float h = sum - dcInput + 0.9974f * dcOutput;
            dcInput = sum;
            dcOutput = h;
            toneState += toneCoef * (h - toneState);
            return toneState;
        }
        case foldback:
        {
            float v = x * (1.0f + 4.0f * d);
            // Reflects the value at +1 and -1 until it fits. An x of 0.5 at drive 2 gives 4.5,
            // then -2.5, then 0.5, all in one pass. The pass limit bounds the cost for huge
            // inputs, and the clamp catches the rest.
            for (int pass = 0; pass < 12 && (v > 1.0f || v < -1.0f); ++pass)
            {
                if (v > 1.0f)
                    v = 2.0f - v;
                if (v < -1.0f)
                    v = -2.0f - v;
            }
            return clampf (v, -1.0f, 1.0f);
        }
        case bitCrusher:
        {
            const float v = x * (1.0f + 4.0f * d);
            // Drive 2 leaves 13 bits, a step of 1/2048; drive 5 leaves 9.
            const int bits = (int) clampf ((float) (16 - (int) (1.5f * d)), 2.0f, 16.0f);
            const float step = 2.0f / (float) (1 << (bits - 1));
            const float q = std::round (v / step);
            // Comes round to 0 on every eighth call with the default length, and the value taken
            // then is repeated in between. A length of 0 or less counts as 1.
            holdCounter = (holdCounter + 1) % (holdLength > 0 ? holdLength : 1);
            if (holdCounter == 0)
            {
                noiseState = noiseState * 1664525u + 1013904223u;
                // The upper 24 bits fit a float exactly and give noise of up to half a step either
                // way.
                heldSample = q * step + ((float) (noiseState >> 8) / 16777216.0f - 0.5f) * step;
            }
            return heldSample;
        }
        default:
            return x * (1.0f + 4.0f * d);
    }
}

inline float DistortionStage::processSample (float input) noexcept
{
    // A non-finite input counts as silence.
    const float x = std::isfinite (input) ? input : 0.0f;

    const bool wasPrimed = primed;
    primed = true;
    if (driveSmoothed != driveTarget || mixSmoothed != mixTarget || levelSmoothed != levelTarget)
    {
        driveSmoothed += (driveTarget - driveSmoothed) * smoothingCoef;
        mixSmoothed += (mixTarget - mixSmoothed) * smoothingCoef;
        levelSmoothed += (levelTarget - levelSmoothed) * smoothingCoef;
    }

    if (wasPrimed && style != currentStyle)
    {
        // The old style always differs from the new one, so during a fade each stateful curve is
        // still stepped only once per sample.
        previousStyle = currentStyle;
        currentStyle = style;
        crossfade = 1.0f;
        if (style == overdrive)
        {
            // Seeds the history with the present driven sample, so the first midpoint is not
            // pulled towards a stale value.
            overdrivePrevious = x * (1.0f + 1.6f * driveSmoothed * driveSmoothed);
            toneState = dcInput = dcOutput = 0.0f;
        }
    }
    else if (! wasPrimed)
        currentStyle = style;

    float y;
    if (driveSmoothed <= 0.0f || mixSmoothed <= 0.0f)
    {
        // With no drive or no mix only the level applies, and an unfinished style fade is dropped.
        crossfade = 0.0f;
        y = x * levelSmoothed;
    }
    else
    {
        // Brings the effect in over drives from 0 to 0.05, as the curves are not straight even at
        // tiny drive: 0.02 gives a weight of 0.4.
        const float w = minf (20.0f * driveSmoothed, 1.0f);
        // Hard clip inline: the voice's per-sample path, where a call costs more than the clip.
        float e = currentStyle == hardClip ? clampf (x * (1.0f + 4.0f * driveSmoothed), -1.0f, 1.0f) : shape (currentStyle, x);
        if (crossfade > 0.0f)
        {
            const float p = shape (previousStyle, x);
            // Read before it is lowered, so the first sample of a fade is wholly the old style.
            const float c = crossfade;
            crossfade = maxf (crossfade - crossfadeStep, 0.0f);
            e += (p - e) * c;
        }
        y = (x + (e - x) * (mixSmoothed * w)) * levelSmoothed;
    }

    // Bad filter or hold state would keep coming back, so all of it is reset and this one sample
    // is silent. The targets survive.
    if (! std::isfinite (y))
    {
        reset();
        return 0.0f;
    }
    return y;
}
} // namespace qel_chords
