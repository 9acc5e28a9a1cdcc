#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

// Cheap replacements for library calls made every sample by the effect units. Their error
// (below 1e-6) is far under anything audible, and they cost a fraction of sinf/tanhf.
namespace qel_chords
{
// sin (2 pi x) for a phase x in cycles; any finite x.
inline float fxSinCycles (float x) noexcept
{
    int whole = (int) x;
    if (x < (float) whole)
        --whole;
    float p = x - (float) whole; // 0..1
    if (p >= 0.5f)
        p -= 1.0f; // -0.5..0.5
    if (p > 0.25f)
        p = 0.5f - p;
    else if (p < -0.25f)
        p = -0.5f - p; // -0.25..0.25: sin is odd and symmetric about a quarter cycle
    const float t = p * 6.28318530718f;
    const float t2 = t * t;
    // Taylor series to t^11 on |t| <= pi/2: error below 6e-8.
    return t * (1.0f + t2 * (-1.6666667e-1f + t2 * (8.3333333e-3f + t2 * (-1.9841270e-4f + t2 * (2.7557319e-6f + t2 * -2.5052108e-8f)))));
}

inline float fxCosCycles (float x) noexcept
{
    return fxSinCycles (x + 0.25f);
}

// tanh through one exponential; exact to about 1e-7 in absolute terms.
inline float fxTanh (float x) noexcept
{
    if (x > 9.0f)
        return 1.0f;
    if (x < -9.0f)
        return -1.0f;
    const float e = std::exp (2.0f * x);
    return (e - 1.0f) / (e + 1.0f);
}
} // namespace qel_chords

namespace qel_chords
{
// Samples between restarts of an FxQuadrature from the stored phase (a power of two).
constexpr int fxQuadratureSpan = 64;

// Sine and cosine of a phase that moves by a fixed step each sample, by rotation. Users
// restart it from their stored phase every fxQuadratureSpan samples, so rounding cannot
// build up and the result does not depend on the block size.
struct FxQuadrature
{
    float sine = 0.0f, cosine = 1.0f;
    float stepSine = 0.0f, stepCosine = 1.0f;

    void start (float phaseCycles, float stepCycles) noexcept
    {
        sine = fxSinCycles (phaseCycles);
        cosine = fxCosCycles (phaseCycles);
        stepSine = fxSinCycles (stepCycles);
        stepCosine = fxCosCycles (stepCycles);
    }

    void advance() noexcept
    {
        const float s = sine * stepCosine + cosine * stepSine;
        const float c = cosine * stepCosine - sine * stepSine;
        // Pull the radius back to 1, or rounding grows it over a long block.
        const float k = 1.5f - 0.5f * (s * s + c * c);
        sine = s * k;
        cosine = c * k;
    }
};
// Whether a block holds nothing but +0 on both sides: input that a resting unit may pass by.
inline bool fxIsSilentBlock (const float* left, const float* right, int numSamples) noexcept
{
    std::uint32_t bits = 0;
    for (int i = 0; i < numSamples; ++i)
        bits |= std::bit_cast<std::uint32_t> (left[i]);
    if (right != nullptr)
        for (int i = 0; i < numSamples; ++i)
            bits |= std::bit_cast<std::uint32_t> (right[i]);
    return bits == 0;
}

// How long a unit has written nothing but +0 into its lines, counted in whole blocks: once
// that covers the longest line every line holds silence, and a silent input would only
// write more of it.
struct FxQuietLines
{
    std::uint32_t writtenBits = 0; // every value written this block, or-ed
    std::int32_t quietSamples = 0;

    void note (float v) noexcept { writtenBits |= std::bit_cast<std::uint32_t> (v); }
    void endBlock (int numSamples, int horizon) noexcept
    {
        quietSamples = writtenBits == 0 ? std::min (quietSamples + numSamples, horizon) : 0;
        writtenBits = 0;
    }
    void cleared (int horizon) noexcept
    {
        quietSamples = horizon;
        writtenBits = 0;
    }
    bool silent (int horizon) const noexcept { return quietSamples >= horizon; }
};

// A resting unit's circular write index after numSamples more samples.
inline std::int32_t fxAdvanceIndex (std::int32_t index, int numSamples, int length) noexcept
{
    return (std::int32_t) (((std::int64_t) index + numSamples) % length);
}
} // namespace qel_chords
