#pragma once

#include <array>
#include <complex>
#include <vector>

namespace qel_chords
{
struct ReverbEffect;
}

// The reverb card's measurement of the program's own plate: its impulse response rendered
// offline at 24 kHz, turned into two energy envelopes, a brightness curve and a waterfall of
// band levels over time. Pure: any thread may run it with its own ReverbEffect.
namespace qel::ui
{

// The five settings an analysis depends on, in the knobs' units, and the seconds shown.
struct ReverbAnalysisRequest
{
    double size = 60.0;      // percent
    double decay = 2.5;      // seconds
    double preDelay = 20.0;  // milliseconds
    double damping = 7000.0; // Hz
    double lowCut = 120.0;   // Hz
    float length = 3.145f;   // display length, seconds

    // Exact comparisons: an unchanged setting must never cost an analysis.
    bool sameSettings (const ReverbAnalysisRequest& other) const noexcept
    {
        return size == other.size && decay == other.decay && preDelay == other.preDelay && damping == other.damping
               && lowCut == other.lowCut;
    }

    bool operator== (const ReverbAnalysisRequest& other) const noexcept
    {
        return sameSettings (other) && length == other.length;
    }
};

// One measured response. Large enough that it is moved between threads, never copied.
struct ReverbAnalysis
{
    static constexpr int sampleRate = 24000;
    static constexpr int frameSize = 2048;
    static constexpr int bandCount = 56;
    static constexpr int sliceCount = 24;
    static constexpr int binCount = 240;
    static constexpr int firstBrightBand = 38;    // about 1.7 kHz
    static constexpr double longestRender = 20.0; // seconds

    ReverbAnalysis() = default;
    ReverbAnalysis (ReverbAnalysis&&) = default;
    ReverbAnalysis& operator= (ReverbAnalysis&&) = default;
    ReverbAnalysis (const ReverbAnalysis&) = delete;
    ReverbAnalysis& operator= (const ReverbAnalysis&) = delete;

    ReverbAnalysisRequest request; // the settings and length it was made for

    // dB against the loudest bin of either channel, 240 equal bins over the length.
    std::vector<float> envelopeLeft, envelopeRight;
    // Share of band energy above band 38 over time, 0..1, smoothed.
    std::vector<float> brightness;
    // 24 frames spread logarithmically over 0..20 s, 56 bands each, dB against the loudest
    // value of all slices, smoothed across bands.
    std::vector<std::vector<float>> slices;
};

// A radix-2 FFT of `size` (a power of two) values in place: bit-reversed order, then
// butterflies with twiddle angle -2 pi / length.
void fftInPlace (std::complex<float>* data, int size) noexcept;

// FFT bins of the 56 bands' 57 edges, from about 40 Hz to 10 kHz on a log scale.
const std::array<int, ReverbAnalysis::bandCount + 1>& reverbBandEdges();
// First sample of each waterfall slice: 0 .. 480,000 (0 .. 20 s).
const std::array<int, ReverbAnalysis::sliceCount>& reverbSliceStarts();

// How much of the response an analysis renders: T seconds, N = 2048 + trunc (T * 24000) samples.
struct ReverbRenderLength
{
    double seconds = 0.0;
    int samples = 0;
};

ReverbRenderLength reverbRenderLength (const ReverbAnalysisRequest& request);

// The 56 band levels (dB) of the Hann-windowed mono sum of the frame of 2048 samples from
// `start`; samples outside 0..numSamples count as silence (-140 dB).
std::array<float, ReverbAnalysis::bandCount> reverbBandLevels (const float* left, const float* right, int numSamples,
                                                               long long start);

// Sets the reverb to the request's settings (its mix untouched), renders its impulse
// response and measures it.
ReverbAnalysis analyseReverb (qel_chords::ReverbEffect& reverb, const ReverbAnalysisRequest& request);

} // namespace qel::ui
