/*
 * Builds test signals and measures buffers, so that tests of effect units can generate an input,
 * run it through a unit in blocks and put a number on the result. The range helpers take a
 * half-open span from one index up to another, and several of them read a negative end as the end
 * of the buffer. They do not check the indices, so the caller must keep the span inside the
 * buffer.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

// Measurements shared by the effect-unit tests.
namespace qel_chords::fxtest
{
constexpr double pi = 3.14159265358979323846;

// The units carry their delay lines inside; keep them off the stack.
template <typename Unit>
std::unique_ptr<Unit> makeUnit (float sampleRate, bool enabled = true)
{
    auto unit = std::make_unique<Unit>();
    unit->prepare (sampleRate);
    unit->setEnabled (enabled);
    unit->reset(); // fully on (or off) at once, no ramp
    return unit;
}

// The start offset keeps the phase running between buffers: a second call with start = 512
// continues a first one of 512 samples without a step.
inline std::vector<float> sine (int n, double hz, double rate, float amplitude = 0.5f, int start = 0)
{
    std::vector<float> v ((std::size_t) n);
    for (int i = 0; i < n; ++i)
        v[(std::size_t) i] = amplitude * (float) std::sin (2.0 * pi * hz * (i + start) / rate);
    return v;
}

inline std::vector<float> impulse (int n, float value = 1.0f)
{
    std::vector<float> v ((std::size_t) n, 0.0f);
    if (n > 0)
        v[0] = value;
    return v;
}

inline double rms (const float* x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) x[i] * x[i];
    return n > 0 ? std::sqrt (sum / n) : 0.0;
}

inline double rms (const std::vector<float>& x, int from = 0, int to = -1)
{
    // An empty span gives 0 instead of a division by zero.
    if (to < 0)
        to = (int) x.size();
    return rms (x.data() + from, to - from);
}

inline float maxAbs (const std::vector<float>& x, int from = 0, int to = -1)
{
    if (to < 0)
        to = (int) x.size();
    float m = 0.0f;
    for (int i = from; i < to; ++i)
        m = std::max (m, std::fabs (x[(std::size_t) i]));
    return m;
}

inline int argMaxAbs (const std::vector<float>& x, int from = 0, int to = -1)
{
    if (to < 0)
        to = (int) x.size();
    int best = from;
    // The strict comparison keeps the earliest of equally high peaks. An empty span returns from
    // itself.
    for (int i = from; i < to; ++i)
        if (std::fabs (x[(std::size_t) i]) > std::fabs (x[(std::size_t) best]))
            best = i;
    return best;
}

// Largest sample-to-sample step: a click shows up as a step far above the signal's own.
inline float maxJump (const std::vector<float>& x, int from = 1, int to = -1)
{
    if (to < 0)
        to = (int) x.size();
    float m = 0.0f;
    // Each step needs a sample before it, so a start of 0 is raised to 1.
    for (int i = std::max (from, 1); i < to; ++i)
        m = std::max (m, std::fabs (x[(std::size_t) i] - x[(std::size_t) i - 1]));
    return m;
}

inline bool allFinite (const std::vector<float>& x)
{
    return std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); });
}

inline double sum (const std::vector<float>& x, int from, int to)
{
    double s = 0.0;
    for (int i = from; i < to; ++i)
        s += x[(std::size_t) i];
    return s;
}

// Reverberation time by T30: Schroeder backward integration of the energy, a straight
// line fitted between -5 and -35 dB, extrapolated to 60 dB.
inline double rt60ByT30 (const std::vector<float>& left, const std::vector<float>& right, double rate)
{
    const std::size_t n = left.size();
    std::vector<double> edc (n);
    double acc = 0.0;
    // The index is tested before it is decremented, which lets an unsigned counter run down to 0.
    // The sums then fall steadily from edc[0], the total energy of both channels.
    for (std::size_t i = n; i-- > 0;)
    {
        acc += (double) left[i] * left[i] + (double) right[i] * right[i];
        edc[i] = acc;
    }
    if (acc <= 0.0)
        return 0.0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int count = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double db = 10.0 * std::log10 (edc[i] / edc[0]);
        if (db > -5.0)
            continue;
        // The curve cannot rise again, so the fit can stop here. A silent tail gives minus
        // infinity and ends the loop as well.
        if (db < -35.0)
            break;
        const double t = (double) i / rate;
        sx += t;
        sy += db;
        sxx += t * t;
        sxy += t * db;
        ++count;
    }
    if (count < 2)
        return 0.0;
    // Least-squares slope in dB per second: a slope of -30 gives a time of 2 seconds.
    const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
    return -60.0 / slope;
}

inline int firstAbove (const std::vector<float>& x, float threshold, int from = 0)
{
    for (int i = from; i < (int) x.size(); ++i)
        if (std::fabs (x[(std::size_t) i]) > threshold)
            return i;
    return -1;
}

// Processes a whole buffer in blocks, as the audio thread would.
template <typename Unit>
void processBlocks (Unit& unit, std::vector<float>& left, std::vector<float>* right, int blockSize = 512)
{
    // The last block takes what is left: 1200 samples run as 512, 512 and 176. The right buffer
    // must be as long as the left, and blockSize must be above 0 for the loop to advance.
    const int n = (int) left.size();
    for (int c = 0; c < n; c += blockSize)
    {
        const int len = std::min (blockSize, n - c);
        unit.process (left.data() + c, right != nullptr ? right->data() + c : nullptr, len);
    }
}
} // namespace qel_chords::fxtest
