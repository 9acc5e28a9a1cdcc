#pragma once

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
} // namespace qel_chords
