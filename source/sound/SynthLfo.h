/*
 * Describes an oscillator whose current value is kept in output for other code to read. Settings,
 * modulation offsets and running state sit side by side: advance() moves the state on by a number
 * of samples, and reset() returns it to the start phase and restarts the fade. The offsets stay
 * separate from the base settings, so modulation never overwrites what was set.
 */
#pragma once

#include <cstdint>

namespace qel_chords
{
// One of the two control-rate LFOs ("LFO A", "LFO B"): free-running or tempo-synced,
// with start phase, retrigger, fade-in and three modulation inputs.
struct SynthLfo
{
    enum Wave : uint8_t
    {
        sine = 0,
        triangle = 1,
        saw = 2,
        square = 3,
        sampleAndHold = 4
    };

    float sampleRate = 48000.0f;
    uint8_t wave = sine;
    float rate = 1.0f;
    uint8_t sync = 0;
    uint8_t division = 2;
    float bpm = 120.0f;
    float depth = 1.0f;
    float startPhase = 0.0f;
    uint8_t retrigger = 1;
    float fadeSeconds = 0.0f;
    double phase = 0.0;
    float fadeLevel = 1.0f;
    // Stays 0 until the first reset() or phase wrap draws a value.
    float heldRandom = 0.0f;
    float output = 0.0f;
    float rateMultiplier = 1.0f;
    float depthOffset = 0.0f;
    float phaseOffset = 0.0f;
    // reset() does not restore the seed, so each retrigger continues the random sequence instead
    // of repeating it.
    uint32_t seed = 0x9E3779B9u;

    static constexpr int divisionCount = 16;
    // Beats (quarter notes) per cycle of each tempo division; an index above 15 counts as 1.
    static float beatsForDivision (int index) noexcept;
    // Labels exist for indexes 0 to 12, fewer than beatsForDivision() accepts, so a lookup here
    // needs its own bound.
    static constexpr const char* divisionLabels[13] = { "1/1", "1/2", "1/4", "1/8", "1/16", "1/1 D", "1/2 D",
                                                        "1/4 D", "1/8 D", "1/1 T", "1/2 T", "1/4 T", "1/8 T" };
    // In the order of the Wave values, which serve as indexes.
    static constexpr const char* waveNames[5] = { "Sine", "Triangle", "Sawtooth", "Square", "Sample & Hold" };

    void setSampleRate (float fs) noexcept;
    void setWave (uint8_t w) noexcept { wave = w; }
    void setSync (bool on) noexcept { sync = on ? 1 : 0; }
    void setDivision (uint8_t index) noexcept { division = index; }
    void setRetrigger (bool on) noexcept { retrigger = on ? 1 : 0; }
    void setRate (float hz) noexcept;
    void setBpm (float newBpm) noexcept;
    void setDepth (float d) noexcept;
    void setPhase (float degrees) noexcept;
    void setFade (float seconds) noexcept;
    void setModulation (float rateMod, float depthMod, float phaseMod) noexcept;
    void retriggerIfEnabled() noexcept
    {
        if (retrigger)
            reset();
    }
    void reset() noexcept;
    float effectiveRate() const noexcept;
    void advance (int samples) noexcept;
    void updateOutput() noexcept;

private:
    float nextRandom() noexcept;
};
} // namespace qel_chords
