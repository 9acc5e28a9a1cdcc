/*
 * Measures rendered audio by plain arithmetic on sample vectors: pitch, level, largest step, the
 * strength of one frequency and a whole spectrum. The functions keep no state, and ranges are
 * half-open sample indices. Where `to` has a default, 0 or a value past the end means the end; the
 * spectral functions use their range as given, so the caller must keep it inside the vector.
 */
#pragma once

// Measurements on rendered audio shared by the sound tests.

#include <algorithm>
#include <cmath>
#include <vector>

namespace qel::test
{
constexpr double kPi = 3.14159265358979323846;

inline const std::vector<float> kSampleRates { 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f };

// Frequency from rising zero crossings between the first and the last one.
inline double zeroCrossingFrequency (const std::vector<float>& x, double sampleRate, size_t skip = 0)
{
    // -1 marks "no crossing yet", which works because a crossing time is at least 0.
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = std::max<size_t> (skip, 1); i < x.size(); ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            // Linear interpolation places the crossing between the samples: -0.25 then 0.75 gives
            // i - 1 + 0.25. The divisor is nonzero because the signs differ.
            const double t = (double) (i - 1) + (double) x[i - 1] / (double) (x[i - 1] - x[i]);
            if (first < 0.0)
                first = t;
            else
                ++crossings;
            last = t;
        }
    }
    // The first crossing only starts the clock, so `crossings` counts whole periods; a lone
    // crossing gives 0.
    return crossings > 0 ? crossings * sampleRate / (last - first) : 0.0;
}

inline double rms (const std::vector<float>& x, size_t from = 0, size_t to = 0)
{
    if (to == 0 || to > x.size())
        to = x.size();
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return to > from ? std::sqrt (sum / (double) (to - from)) : 0.0;
}

inline float maxAbs (const std::vector<float>& x, size_t from = 0, size_t to = 0)
{
    if (to == 0 || to > x.size())
        to = x.size();
    float m = 0.0f;
    for (size_t i = from; i < to; ++i)
        m = std::max (m, std::fabs (x[i]));
    return m;
}

// Largest sample-to-sample step in [from, to).
inline float maxJump (const std::vector<float>& x, size_t from = 1, size_t to = 0)
{
    if (to == 0 || to > x.size())
        to = x.size();
    float m = 0.0f;
    for (size_t i = std::max<size_t> (from, 1); i < to; ++i)
        m = std::max (m, std::fabs (x[i] - x[i - 1]));
    return m;
}

// Amplitude of the component at `hz` over [from, to) by correlation (one DFT bin).
inline double amplitudeAt (const std::vector<float>& x, double hz, double sampleRate, size_t from, size_t to)
{
    double re = 0.0, im = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        const double ph = 2.0 * kPi * hz * (double) i / sampleRate;
        re += x[i] * std::cos (ph);
        im += x[i] * std::sin (ph);
    }
    const double n = (double) (to - from);
    // A sine of amplitude A sums to about A * n / 2 over whole periods, hence the factor 2.
    return 2.0 * std::sqrt (re * re + im * im) / n;
}

// Power spectrum (|X[k]|^2) of a Hann-windowed frame, bins 0..n/2.
inline std::vector<double> powerSpectrum (const std::vector<float>& x, size_t from, size_t n)
{
    std::vector<double> win (n);
    // Dividing by n rather than n - 1 makes the window periodic.
    for (size_t i = 0; i < n; ++i)
        win[i] = x[from + i] * (0.5 - 0.5 * std::cos (2.0 * kPi * (double) i / (double) n));
    std::vector<double> out (n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k)
    {
        double re = 0.0, im = 0.0;
        const double w = 2.0 * kPi * (double) k / (double) n;
        for (size_t i = 0; i < n; ++i)
        {
            re += win[i] * std::cos (w * (double) i);
            im -= win[i] * std::sin (w * (double) i);
        }
        out[k] = re * re + im * im;
    }
    return out;
}

// Takes an amplitude ratio; the floor keeps zero finite, at -240 dB.
inline double toDb (double ratio) { return 20.0 * std::log10 (std::max (ratio, 1e-12)); }

inline std::vector<float> sineSignal (double hz, double sampleRate, size_t n, double amplitude)
{
    std::vector<float> x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = (float) (amplitude * std::sin (2.0 * kPi * hz * (double) i / sampleRate));
    return x;
}
} // namespace qel::test
