/*
 * Runs a low-frequency oscillator in steps of many samples: advance() moves the phase and fade,
 * and updateOutput() turns them into the value left in output. Depth and modulation setters
 * refresh output at once, while rate, tempo, start phase and fade settings show up at a later
 * advance() or reset().
 */
#include "SynthLfo.h"

#include "EngineMath.h"

namespace qel_chords
{
float SynthLfo::beatsForDivision (int index) noexcept
{
    static constexpr float beats[divisionCount] = { 4.0f, 2.0f, 1.0f, 0.5f, 0.25f, 6.0f, 3.0f, 1.5f,
                                                    0.75f, 8.0f / 3.0f, 4.0f / 3.0f, 2.0f / 3.0f, 1.0f / 3.0f, 16.0f, 8.0f, 0.125f };
    // Any index outside the table, negative ones included, counts as one beat.
    return (index >= 0 && index < divisionCount) ? beats[index] : 1.0f;
}

void SynthLfo::setSampleRate (float fs) noexcept
{
    if (std::isfinite (fs) && fs > 0.0f)
        sampleRate = fs;
}

void SynthLfo::setRate (float hz) noexcept { rate = clampf (finiteOr (hz, 0.01f), 0.01f, 50.0f); }

void SynthLfo::setBpm (float newBpm) noexcept
{
    const float b = finiteOr (newBpm, 0.0f);
    // Zero or negative tempo means 120, while small positive values are clamped: -5 gives 120, 10
    // gives 20.
    bpm = clampf (b <= 0.0f ? 120.0f : b, 20.0f, 400.0f);
}

void SynthLfo::setDepth (float d) noexcept
{
    depth = clampf (finiteOr (d, 0.0f), -1.0f, 1.0f);
    updateOutput();
}

void SynthLfo::setPhase (float degrees) noexcept
{
    float p = std::fmod (finiteOr (degrees, 0.0f), 360.0f);
    // fmod keeps the sign of its input, so -90 becomes 270 and is stored as 0.75. The running
    // phase is untouched until reset().
    if (p < 0.0f)
        p += 360.0f;
    startPhase = p / 360.0f;
}

void SynthLfo::setFade (float seconds) noexcept
{
    fadeSeconds = maxf (finiteOr (seconds, 0.0f), 0.0f);
    if (fadeSeconds == 0.0f)
        fadeLevel = 1.0f;
}

void SynthLfo::setModulation (float rateMod, float depthMod, float phaseMod) noexcept
{
    // Exponential, so equal steps give equal ratios: 1 makes the rate 4 times faster, -1 makes it
    // 4 times slower, and the limits are 16 times either way.
    rateMultiplier = std::pow (4.0f, clampf (finiteOr (rateMod, 0.0f), -2.0f, 2.0f));
    depthOffset = finiteOr (depthMod, 0.0f);
    // A modulation of 1 shifts the wave by half a cycle.
    phaseOffset = finiteOr (phaseMod, 0.0f) * 180.0f / 360.0f;
    updateOutput();
}

float SynthLfo::nextRandom() noexcept
{
    seed = seed * 1664525u + 1013904223u;
    // The top 24 bits fit a float exactly and map to -1 up to just below 1. Unsigned overflow in
    // the seed step is intended wraparound.
    return (float) (seed >> 8) / 8388608.0f - 1.0f;
}

void SynthLfo::reset() noexcept
{
    phase = startPhase;
    fadeLevel = fadeSeconds > 0.0f ? 0.0f : 1.0f;
    heldRandom = nextRandom();
    updateOutput();
}

float SynthLfo::effectiveRate() const noexcept
{
    // Division 2 is one beat, so 120 BPM gives 120 / 60 = 2 Hz. Rate modulation is not included;
    // advance() applies it.
    return sync ? bpm / (60.0f * beatsForDivision (division)) : rate;
}

void SynthLfo::advance (int samples) noexcept
{
    if (samples <= 0)
        return;
    const double dt = (double) samples / (double) sampleRate;
    const double r = mind ((double) effectiveRate() * (double) rateMultiplier, 200.0);
    phase += r * dt;
    if (phase >= 1.0)
    {
        // floor() copes with a step spanning several cycles, but the random value is redrawn just
        // once per call.
        phase -= std::floor (phase);
        heldRandom = nextRandom();
    }
    if (fadeLevel < 1.0f)
        fadeLevel = (float) mind ((double) fadeLevel + dt / maxd ((double) fadeSeconds, 0.0001), 1.0);
    updateOutput();
}

void SynthLfo::updateOutput() noexcept
{
    double shifted = phase + (double) phaseOffset;
    // Subtracting the floor also wraps negative phase offsets into one cycle.
    const float p = (float) (shifted - std::floor (shifted));
    const float d = depthOffset == 0.0f ? depth : clampf (depth + depthOffset, -1.0f, 1.0f);
    float w;
    switch (wave)
    {
        case sine: w = std::sin (6.28318530717958647692f * p); break;
        // Triangle and saw both start at 0 and rise, in line with the sine; the saw jumps from 1
        // to -1 at half cycle.
        case triangle: w = p < 0.25f ? 4.0f * p : (p < 0.75f ? 2.0f - 4.0f * p : 4.0f * p - 4.0f); break;
        case saw: w = p < 0.5f ? 2.0f * p : 2.0f * p - 2.0f; break;
        case square: w = p < 0.5f ? 1.0f : -1.0f; break;
        // Phase modulation does not affect this wave, because the held value changes when the
        // unshifted phase wraps.
        case sampleAndHold: w = heldRandom; break;
        default: w = 0.0f; break;
    }
    output = w * d * fadeLevel;
}
} // namespace qel_chords
