#pragma once

#include <cstdint>

namespace qel_chords
{
// Audio oscillator of a voice: sine, triangle, saw and square, each bent by one shape
// control, optionally band-limited, with a smoothed shape and a 5 ms wave crossfade.
struct SynthOscillator
{
    enum Wave : uint8_t { sine = 0, triangle = 1, saw = 2, square = 3 };

    float sampleRate = 48000.0f;
    float frequency = 440.0f;
    float phase = 0.0f;
    float increment = 0.0f;
    float shapeTarget = 0.5f;
    float shapeCurrent = 0.5f;
    float shapeUsed = 0.5f;
    uint8_t wave = sine;
    uint8_t previousWave = sine;
    float crossfade = 0.0f;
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
} // namespace qel_chords
