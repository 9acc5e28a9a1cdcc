/*
 * Generates a voice's waveform from a phase that runs from 0 to 1. Each next() call smooths the
 * shape, evaluates the wave at the current phase, blends in the previous wave while a crossfade
 * runs, and then advances the phase. evaluate() adds corrections around jumps and corners whose
 * width is the phase increment, so the frequency setting also controls the band-limiting.
 * waveformSample() follows the same shape mapping for display but keeps no state.
 */
#pragma once

#include "EngineMath.h"

#include <cstdint>

namespace qel_chords
{
// Audio oscillator of a voice: sine, triangle, saw and square, each bent by one shape
// control, optionally band-limited, with a smoothed shape and a 5 ms wave crossfade.
struct SynthOscillator
{
    enum Wave : uint8_t
    {
        sine = 0,
        triangle = 1,
        saw = 2,
        square = 3
    };

    float sampleRate = 48000.0f;
    float frequency = 440.0f;
    float phase = 0.0f;
    float increment = 0.0f;
    float shapeTarget = 0.5f;
    float shapeCurrent = 0.5f;
    // The shape after smoothing and modulation, as used for the latest sample.
    float shapeUsed = 0.5f;
    uint8_t wave = sine;
    uint8_t previousWave = sine;
    // Weight of previousWave: 1 is entirely the old wave, 0 entirely the current one.
    float crossfade = 0.0f;
    // Set by the first rendered sample; until then wave and shape changes take effect at once, as
    // there is no sound to smooth.
    uint8_t started = 0;
    uint8_t antiAlias = 1;
    float crossfadeStep = 1.0f / 240.0f;
    float shapeCoefficient = 1.0f / 240.0f;
    float inverseSampleRate = 1.0f / 48000.0f; // the voice sets the frequency every sample while pitch moves

    void prepare (float rate) noexcept;
    void setFrequency (float hz) noexcept;
    void setWave (uint8_t newWave) noexcept;
    void setShape (float shape) noexcept;
    void setAntiAlias (bool on) noexcept { antiAlias = on ? 1 : 0; }
    void resetPhase() noexcept;
    // Shape and crossfade land on their targets (a start from silence).
    void settle() noexcept
    {
        shapeCurrent = shapeTarget;
        crossfade = 0.0f;
    }

    float next() noexcept { return render (0.0f, false); }
    float next (float shapeOffset) noexcept { return render (shapeOffset, true); }

    // The bare wave shapes for drawing: no gains, no band-limiting.
    static float waveformSample (int wave, float phase, float shape) noexcept;

    // One wave value at phase p with shape s and increment dt (0 = no band-limiting).
    static float evaluate (uint8_t wave, float p, float s, float dt) noexcept;

private:
    float render (float shapeOffset, bool modulated) noexcept;
    void updateIncrement() noexcept;
};

// Definitions here so the voice loop can inline its per-sample stages.
namespace oscillator_detail
{
constexpr float twoPi = 6.28318530717958647692f;

// Bends a sample while leaving -1, 0 and 1 in place; s = 0.5 changes nothing. Above that, tanh
// pushes values outward: s = 0.75 takes 0.5 to about 0.74. Below it, a power curve pulls them
// towards zero: s = 0.25 takes 0.5 to about 0.34. Blending by k makes both sides meet smoothly at
// the neutral point.
inline float bend (float x, float s) noexcept
{
    if (s > 0.5f)
    {
        const float k = 2.0f * (s - 0.5f);
        const float g = 1.0f + 8.0f * k;
        const float c = std::tanh (g);
        const float y = c <= 0.0f ? x : std::tanh (g * x) / c;
        return x + (y - x) * k;
    }
    if (s < 0.5f)
    {
        const float k = 2.0f * (0.5f - s);
        const float y = std::copysign (std::pow (std::fabs (x), 1.0f + 3.0f * k), x);
        return x + (y - x) * k;
    }
    return x;
}

// Rises from -1 to 1 until phase k, then falls back to -1. The limits of k become plain ramps,
// which also keeps the divisions below away from zero.
inline float skewedTriangle (float p, float k) noexcept
{
    if (k >= 1.0f)
        return 2.0f * p - 1.0f;
    if (k <= 0.0f)
        return 1.0f - 2.0f * p;
    if (p < k)
        return 2.0f * p / k - 1.0f;
    return 1.0f - 2.0f * (p - k) / (1.0f - k);
}

// Correction for a jump at phase 0, nonzero within one increment on either side: -1 just after the
// jump, approaching 1 just before it. The increment limit of 0.49 keeps the two sides from
// overlapping.
inline float polyBlep (float t, float dt) noexcept
{
    if (t < dt)
    {
        const float u = t / dt;
        return 2.0f * u - u * u - 1.0f;
    }
    if (t > 1.0f - dt)
    {
        const float u = (t - 1.0f) / dt;
        return u * u + 2.0f * u + 1.0f;
    }
    return 0.0f;
}

// Counterpart of polyBlep() for a corner, where the slope jumps and not the value. It is a bump of
// height 1/3 at phase 0 that fades to 0 one increment away on both sides.
inline float polyBlamp (float t, float dt) noexcept
{
    if (t < dt)
    {
        const float u = t / dt - 1.0f;
        return -u * u * u / 3.0f;
    }
    if (t > 1.0f - dt)
    {
        const float u = (t - 1.0f) / dt + 1.0f;
        return u * u * u / 3.0f;
    }
    return 0.0f;
}

inline float bandLimitedTriangle (float p, float k, float dt) noexcept
{
    if (dt <= 0.0f)
        return skewedTriangle (p, k);
    const float b = minf (2.0f * dt, 0.5f);
    // Keeps the peak at least two increments from the trough, so the two corrections do not
    // overlap and the slopes stay finite. From dt = 0.25 upwards only k = 0.5 remains.
    const float kk = clampf (k, b, 1.0f - b);
    const float y = skewedTriangle (p, kk);
    // The rising and falling slopes added together, which is how much the slope changes at each
    // corner.
    const float slope = 2.0f / kk + 2.0f / (1.0f - kk);
    float d = p - kk;
    if (d < 0.0f)
        d += 1.0f;
    // Rounds the trough upwards and the peak downwards. With k = 0.5 and dt = 0.01 the slope
    // change is 8, so the trough moves from -1 to about -0.987.
    return y + 0.5f * slope * dt * (polyBlamp (p, dt) - polyBlamp (d, dt));
}
} // namespace oscillator_detail

inline void SynthOscillator::prepare (float rate) noexcept
{
    // An unusable rate becomes 0, which gives an increment of 0 and holds the phase still.
    sampleRate = finiteOr (rate, 0.0f);
    inverseSampleRate = sampleRate > 0.0f ? 1.0f / sampleRate : 0.0f;
    if (sampleRate > 0.0f)
    {
        crossfadeStep = 1.0f / (0.005f * sampleRate);
        shapeCoefficient = onePoleCoefficient (0.005f, sampleRate);
    }
    updateIncrement();
}

inline void SynthOscillator::updateIncrement() noexcept
{
    if (sampleRate <= 0.0f)
    {
        increment = 0.0f;
        return;
    }
    const float inc = frequency * inverseSampleRate;
    // The upper limit keeps the pitch just under half the sample rate: 30 kHz at 48 kHz would be
    // 0.625 and becomes 0.49.
    increment = (inc > 0.0f) ? minf (inc, 0.49f) : 0.0f; // NaN lands on 0
}

inline void SynthOscillator::setFrequency (float hz) noexcept
{
    frequency = hz;
    updateIncrement();
}

inline void SynthOscillator::setWave (uint8_t newWave) noexcept
{
    if (newWave == wave)
        return;
    if (started)
    {
        // If the old wave still dominates an unfinished crossfade, it stays the one to fade from.
        // At 0.8 from sine to saw, a change to square therefore fades from sine, the closer match
        // to what is heard.
        if (crossfade < 0.5f)
            previousWave = wave;
        crossfade = 1.0f;
    }
    wave = newWave;
}

inline void SynthOscillator::setShape (float shape) noexcept
{
    shapeTarget = clampf (finiteOr (shape, 0.0f), 0.0f, 1.0f);
    if (! started)
        shapeCurrent = shapeTarget;
}

inline void SynthOscillator::resetPhase() noexcept
{
    phase = 0.0f;
    started = 0;
    shapeCurrent = shapeTarget;
    crossfade = 0.0f;
}

inline float SynthOscillator::evaluate (uint8_t w, float p, float s, float dt) noexcept
{
    switch (w)
    {
        case sine:
            return oscillator_detail::bend (std::sin (oscillator_detail::twoPi * p), s);
        case triangle:
            // The peak position stays between 0.05 and 0.95, so neither side of the triangle gets
            // too steep.
            return 1.22f * oscillator_detail::bandLimitedTriangle (p, 0.05f + 0.9f * s, dt);
        case saw:
            // The jump is corrected before bending: at phase 0, -1 + 1 gives 0, the middle of the
            // jump.
            if (s <= 0.5f)
                return 0.85f * oscillator_detail::bend (2.0f * p - 1.0f - (dt > 0.0f ? oscillator_detail::polyBlep (p, dt) : 0.0f), s);
            else
            {
                const float amount = clampf (2.0f * (s - 0.5f), 0.0f, 1.0f);
                // The upper half of the shape range slides the peak from the end to the centre. At
                // s = 1 this is the symmetric triangle with gain 0.85 + 0.37 = 1.22, the same as
                // the triangle wave at s = 0.5.
                return oscillator_detail::bandLimitedTriangle (p, 1.0f - 0.5f * amount, dt) * (0.85f + 2.0f * (s - 0.5f) * 0.37f);
            }
        case square:
        {
            const float width = 0.1f + 0.8f * s;
            float p2 = p + width;
            if (p2 >= 1.0f)
                p2 -= 1.0f;
            const float b1 = dt > 0.0f ? oscillator_detail::polyBlep (p, dt) : 0.0f;
            const float b2 = dt > 0.0f ? oscillator_detail::polyBlep (p2, dt) : 0.0f;
            // Subtracting two shifted saws gives a pulse with no DC offset at any width. At s =
            // 0.5 the levels are about -0.354 and 0.354; at s = 1 it is about 0.071 for 90% of the
            // cycle and -0.636 for the rest.
            return ((2.0f * p - 1.0f - b1) - (2.0f * p2 - 1.0f - b2)) * 0.5f * 0.707f;
        }
        default:
            return 0.0f;
    }
}

inline float SynthOscillator::render (float shapeOffset, bool modulated) noexcept
{
    shapeCurrent += (shapeTarget - shapeCurrent) * shapeCoefficient;
    // The offset is added after smoothing, so modulation acts without lag and does not disturb
    // shapeCurrent.
    const float shape = modulated ? clampf (shapeCurrent + finiteOr (shapeOffset, 0.0f), 0.0f, 1.0f) : shapeCurrent;
    shapeUsed = shape;
    started = 1;

    const float dt = (antiAlias && increment > 0.0f) ? increment : 0.0f;
    float out = evaluate (wave, phase, shape, dt);
    if (crossfade > 0.0f)
    {
        // Both waves are read at the same phase, and the weight drops only after use, so the first
        // sample after a wave change is still the old wave.
        out += (evaluate (previousWave, phase, shape, dt) - out) * crossfade;
        crossfade = maxf (crossfade - crossfadeStep, 0.0f);
    }

    phase += increment;
    if (phase >= 1.0f)
        phase -= std::floor (phase);
    return out;
}

inline float SynthOscillator::waveformSample (int w, float ph, float shape) noexcept
{
    // Accepts phases outside one cycle, including negative ones.
    const float p = ph - std::floor (ph);
    const float s = clampf (finiteOr (shape, 0.0f), 0.0f, 1.0f);
    switch (w)
    {
        case sine:
            return oscillator_detail::bend (std::sin (oscillator_detail::twoPi * p), s);
        case triangle:
            return oscillator_detail::skewedTriangle (p, 0.05f + 0.9f * s);
        case saw:
            if (s <= 0.5f)
                return oscillator_detail::bend (2.0f * p - 1.0f, s);
            return oscillator_detail::skewedTriangle (p, 1.0f - 0.5f * clampf (2.0f * (s - 0.5f), 0.0f, 1.0f));
        case square:
            // Uses the pulse width of evaluate(), high at the end of the cycle, but with fixed
            // levels of -1 and 1.
            return p >= 1.0f - (0.1f + 0.8f * s) ? 1.0f : -1.0f;
        default:
            return 0.0f;
    }
}
} // namespace qel_chords
