/*
 * Holds one ramp between two frequencies, advanced sample by sample. Time, mode and sample rate
 * are read only when start() works out the length, so changing them leaves a running ramp as it
 * is, while switching the glide off ends it at once on its target. A new pitch has to go through
 * start(), which returns the value to begin from.
 */
#pragma once

#include "EngineMath.h"

#include <cstdint>

namespace qel_chords
{
// Portamento of one voice: a linear ramp in Hz over a fixed time, or a time per octave.
struct GlideState
{
    float sampleRate = 48000.0f;
    float timeMs = 150.0f;
    uint8_t proportional = 0;
    uint8_t enabled = 0;
    uint8_t gliding = 0;
    float from = 440.0f;
    float target = 440.0f;
    float current = 440.0f;
    int32_t counter = 0;
    int32_t length = 0;

    void prepare (float rate) noexcept;
    void setEnabled (bool on) noexcept;
    void setTime (float ms) noexcept;
    void setProportional (bool on) noexcept { proportional = on ? 1 : 0; }
    int32_t lengthFor (float fromHz, float toHz) const noexcept;
    float start (float fromHz, float toHz) noexcept;
    float next() noexcept;
    void stop() noexcept;
};

// Definitions here so the voice loop can inline its per-sample stages.
inline void GlideState::prepare (float rate) noexcept { sampleRate = (std::isfinite (rate) && rate > 0.0f) ? rate : 48000.0f; }

inline void GlideState::setEnabled (bool on) noexcept
{
    enabled = on ? 1 : 0;
    if (! on && gliding)
        stop();
}

inline void GlideState::setTime (float ms) noexcept { timeMs = clampf (finiteOr (ms, 0.0f), 0.0f, 10000.0f); }

inline int32_t GlideState::lengthFor (float fromHz, float toHz) const noexcept
{
    // At 48 kHz, 250 ms gives 12000 samples. In proportional mode 220 to 880 Hz is two octaves and
    // takes 24000, and the way down takes as long because of the fabs. A frequency of zero or less
    // has no usable logarithm, so the plain time stands.
    double samples = (double) timeMs / 1000.0 * (double) sampleRate;
    if (proportional && fromHz > 0.0f && toHz > 0.0f)
        samples *= std::fabs (std::log2 ((double) toHz / (double) fromHz));
    return (int32_t) samples;
}

inline float GlideState::start (float fromHz, float toHz) noexcept
{
    target = toHz;
    current = fromHz;
    if (enabled && timeMs > 0.0f && std::fabs (toHz - fromHz) > 0.01f)
    {
        from = fromHz;
        counter = 0;
        length = lengthFor (fromHz, toHz);
        gliding = length > 0 ? 1 : 0;
        // A glide shorter than one sample truncates to length 0, so it becomes a jump.
        if (length <= 0)
            current = toHz;
    }
    else
    {
        current = toHz;
        gliding = 0;
    }
    return current;
}

inline float GlideState::next() noexcept
{
    if (! gliding)
        return target;
    ++counter;
    if (counter < length)
        current = from + (target - from) * ((float) counter / (float) length);
    else
    {
        current = target;
        gliding = 0;
    }
    return current;
}

inline void GlideState::stop() noexcept
{
    current = target;
    gliding = 0;
    counter = 0;
}
} // namespace qel_chords
