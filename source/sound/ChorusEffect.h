#pragma once

#include "sound/FxMath.h"
#include "sound/ParamSmoother.h"

#include <cstdint>

namespace qel_chords
{
// Multi-voice chorus: two to four modulated taps on one short mono line, one shared sine
// LFO with an even phase offset per voice, each voice panned by the width control, equal
// power voice gain. Voice-count changes fade voices (40 ms) and slide phases (300 ms).
struct ChorusEffect
{
    static constexpr int lineSize = 3224;
    static constexpr int maxVoices = 4;

    float line[lineSize] {};
    std::int32_t writeIndex = 0;
    float sampleRate = 48000.0f;
    bool enabled = false;
    float rate = 0.8f;
    float depth = 0.0025f;
    std::int32_t voices = 3;
    float width = 0.8f;
    float mix = 0.5f;
    ParamSmoother rateSm, depthSm, drySm, wetSm;
    ParamSmoother voiceGain[maxVoices], voicePhase[maxVoices], voiceLeft[maxVoices], voiceRight[maxVoices];
    float lfoPhase = 0.0f;
    FxQuietLines quiet;
    bool resting = false; // the last block passed by: silent input, silent line
    float ramp = 0.0f;
    float rampStep = 0.0f;
    bool primed = false;
    bool dirty = true;

    void prepare (float newSampleRate) noexcept;
    void reset() noexcept;

    void setRate (float hz) noexcept;
    void setDepth (float seconds) noexcept;
    void setVoices (int count) noexcept;
    void setWidth (float value) noexcept;
    void setMix (float value) noexcept;
    void setEnabled (bool on) noexcept;

    bool isAudible() const noexcept { return enabled || ramp > 0.0f; }
    bool isResting() const noexcept { return resting; }

    // In place; right is null for mono. A non-finite input sample counts as 0.
    void process (float* left, float* right, int numSamples) noexcept;

    void computeTargets() noexcept;

private:
    void jumpSmoothers() noexcept;
    bool smoothersSettled() const noexcept;
    template <bool Settled>
    void render (float* left, float* right, int numSamples) noexcept;
    void clearLine() noexcept;
};
} // namespace qel_chords
