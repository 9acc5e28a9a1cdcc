/*
 * Renders a reverb's impulse response into two sample buffers and reduces it to curves ready for
 * drawing. analyseReverb drives everything: it sets the reverb, asks reverbRenderLength how many
 * samples to render, takes the envelopes straight from the samples, then calls reverbBandLevels
 * once per waterfall slice and once per brightness step. Each of those calls windows one frame,
 * runs fftInPlace and averages bins between the edges from reverbBandEdges. The window, edge and
 * slice tables are built on first use and then shared read-only, so analyses on different threads
 * can use them together.
 */
#include "ui/ReverbAnalysis.h"

#include "sound/ReverbEffect.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace qel::ui
{

namespace
{
constexpr double pi = 3.14159265358979323846;
// Input here is real, so bins from 1024 up mirror the lower ones and the band sums stop there. The
// same number shifts a frame back so that it is centred on a sample.
constexpr int halfFrame = ReverbAnalysis::frameSize / 2;

// Dividing by frameSize, not frameSize - 1, makes the window periodic: 0 at sample 0 and its peak
// of 1 at sample 1024. C++ guarantees that a function's static is initialised once even if two
// threads arrive together.
const std::array<float, ReverbAnalysis::frameSize>& hannWindow()
{
    static const auto window = [] {
        std::array<float, ReverbAnalysis::frameSize> w {};
        for (int i = 0; i < ReverbAnalysis::frameSize; ++i)
            w[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * pi * i / ReverbAnalysis::frameSize));
        return w;
    }();
    return window;
}

// Rounding to nearest with halves to even, as the default floating-point mode does.
int roundHalfEven (float v)
{
    return (int) std::nearbyint (v);
}

// Averages read from a copy, since values already overwritten would otherwise leak into later
// ones. The window shrinks at the ends instead of padding: with reach 6, element 0 averages
// elements 0 to 6 and divides by 7.
void smoothMovingAverage (std::vector<float>& values, int reach)
{
    const int n = (int) values.size();
    std::vector<float> previous (values);
    for (int k = 0; k < n; ++k)
    {
        const int from = std::max (k - reach, 0), to = std::min (k + reach, n - 1);
        double sum = 0.0;
        for (int i = from; i <= to; ++i)
            sum += previous[(size_t) i];
        values[(size_t) k] = (float) (sum / (to - from + 1));
    }
}
} // namespace

//==============================================================================
void fftInPlace (std::complex<float>* data, int size) noexcept
{
    assert (size > 0 && (size & (size - 1)) == 0);

    // j counts in bit-reversed order alongside i: the inner loop carries from the top bit
    // downwards. For size 8, i = 1, 2, 3 gives j = 4, 2, 6.
    for (int i = 1, j = 0; i < size; ++i)
    {
        int bit = size >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;

        // Each pair turns up twice, as (1, 4) and later (4, 1). Swapping on one of the two keeps
        // the second visit from undoing the first.
        if (i < j)
            std::swap (data[i], data[j]);
    }

    for (int length = 2; length <= size; length <<= 1)
    {
        const int half = length / 2;
        const double angle = -2.0 * pi / length;
        const double stepRe = std::cos (angle), stepIm = std::sin (angle);
        // The twiddle advances in double precision, so 1024 steps add no visible error.
        double wRe = 1.0, wIm = 0.0;

        for (int k = 0; k < half; ++k)
        {
            const float re = (float) wRe, im = (float) wIm;

            for (int start = k; start < size; start += length)
            {
                auto& a = data[start];
                auto& b = data[start + half];
                // Both products are taken before b is overwritten, and b is written before a
                // because it still needs the old a.
                const float tRe = b.real() * re - b.imag() * im;
                const float tIm = b.real() * im + b.imag() * re;
                b = { a.real() - tRe, a.imag() - tIm };
                a = { a.real() + tRe, a.imag() + tIm };
            }

            // wIm below needs the old wRe, so the new real part waits in nextRe.
            const double nextRe = wRe * stepRe - wIm * stepIm;
            wIm = wRe * stepIm + wIm * stepRe;
            wRe = nextRe;
        }
    }
}

// Edges are rounded to whole bins, so narrow low bands can share one: edges 0 to 3 come out as 3,
// 4, 4, 5. The last edge is 853, below the 1024 usable bins.
const std::array<int, ReverbAnalysis::bandCount + 1>& reverbBandEdges()
{
    static const auto edges = [] {
        std::array<int, ReverbAnalysis::bandCount + 1> e {};
        const float lowestBin = 40.0f * (float) ReverbAnalysis::frameSize / (float) ReverbAnalysis::sampleRate;
        for (int j = 0; j <= ReverbAnalysis::bandCount; ++j)
            e[(size_t) j] = std::max (1, roundHalfEven (std::pow (250.0f, (float) j / (float) ReverbAnalysis::bandCount) * lowestBin));
        return e;
    }();
    return edges;
}

// Subtracting 1 from the power puts the first slice exactly at 0, while the steps still grow: the
// second starts at sample 622, the last at 480,000.
const std::array<int, ReverbAnalysis::sliceCount>& reverbSliceStarts()
{
    static const auto starts = [] {
        std::array<int, ReverbAnalysis::sliceCount> s {};
        const int last = ReverbAnalysis::sliceCount - 1;
        for (int j = 0; j <= last; ++j)
            s[(size_t) j] = roundHalfEven ((std::pow (201.0f, (float) j / (float) last) - 1.0f) * 0.1f * (float) ReverbAnalysis::sampleRate);
        return s;
    }();
    return starts;
}

ReverbRenderLength reverbRenderLength (const ReverbAnalysisRequest& request)
{
    // Long enough for the decay to die away (1.5 times its time after the pre-delay), but
    // never less than what is shown.
    const double tail = request.preDelay / 1000.0 + 1.5 * request.decay;
    // The 20 s cap applies to the tail alone; a longer display length is rendered in full. With 20
    // ms pre-delay and 2.5 s decay the tail is 3.77 s, which outlasts a 3.145 s display and is
    // used.
    const double seconds = (double) request.length > tail ? (double) request.length
                                                          : std::min (ReverbAnalysis::longestRender, tail);
    ReverbRenderLength result;
    result.seconds = seconds;
    // The extra frame lets a full FFT frame start at the last rendered second.
    result.samples = ReverbAnalysis::frameSize + (int) (seconds * ReverbAnalysis::sampleRate);
    return result;
}

std::array<float, ReverbAnalysis::bandCount> reverbBandLevels (const float* left, const float* right, int numSamples,
                                                               long long start)
{
    std::array<std::complex<float>, ReverbAnalysis::frameSize> frame {};
    const auto& window = hannWindow();

    for (int i = 0; i < ReverbAnalysis::frameSize; ++i)
    {
        // start may be negative or past the end; such samples stay at the zero the frame was
        // initialised with.
        const long long at = start + i;
        if (at >= 0 && at < numSamples)
            frame[(size_t) i] = { (left[at] + right[at]) * window[(size_t) i], 0.0f };
    }

    fftInPlace (frame.data(), ReverbAnalysis::frameSize);

    const auto& edges = reverbBandEdges();
    std::array<float, ReverbAnalysis::bandCount> levels {};

    for (int k = 0; k < ReverbAnalysis::bandCount; ++k)
    {
        const int lo = edges[(size_t) k];
        // At least one bin per band, or equal edges would divide by zero. Bands 1 and 2 therefore
        // both read bin 4.
        const int hi = std::max (edges[(size_t) k + 1], lo + 1);
        double sum = 0.0;
        for (int bin = lo; bin < hi && bin < halfFrame; ++bin)
            sum += (double) std::norm (frame[(size_t) bin]);
        // Mean power per bin, so wide high bands do not look louder for holding more bins. The
        // small constant keeps the logarithm finite and sets the -140 dB floor.
        levels[(size_t) k] = (float) (10.0 * std::log10 (sum / (hi - lo) + 1e-14));
    }

    return levels;
}

//==============================================================================
ReverbAnalysis analyseReverb (qel_chords::ReverbEffect& reverb, const ReverbAnalysisRequest& request)
{
    constexpr int bins = ReverbAnalysis::binCount;
    constexpr int bands = ReverbAnalysis::bandCount;

    ReverbAnalysis result;
    result.request = request;

    // Size arrives in percent and is passed as a fraction, 60 as 0.6; the other settings go on in
    // the request's units.
    reverb.setSize ((float) (request.size / 100.0));
    reverb.setDecay ((float) request.decay);
    reverb.setPreDelay ((float) request.preDelay);
    reverb.setDamping ((float) request.damping);
    reverb.setLowCut ((float) request.lowCut);

    const int n = reverbRenderLength (request).samples;
    std::vector<float> left ((size_t) n, 0.0f), right ((size_t) n, 0.0f);
    reverb.renderImpulseResponse (left.data(), right.data(), n);

    // Energy envelopes over the shown samples.
    const int shown = std::min ((int) ((double) request.length * ReverbAnalysis::sampleRate), n);
    // Whole samples per bin: 75,480 shown samples give 314, and the 120 left over are not
    // measured. With fewer than 240 samples the width is 1 and the later bins stay empty, at the
    // -160 dB floor.
    const int width = std::max (1, shown / bins);
    result.envelopeLeft.assign ((size_t) bins, 0.0f);
    result.envelopeRight.assign ((size_t) bins, 0.0f);

    float loudest = -1.0e30f;
    for (int i = 0; i < bins; ++i)
    {
        double sumLeft = 0.0, sumRight = 0.0;
        const int end = std::min ((i + 1) * width, shown);
        for (int s = i * width; s < end; ++s)
        {
            sumLeft += (double) left[(size_t) s] * left[(size_t) s];
            sumRight += (double) right[(size_t) s] * right[(size_t) s];
        }
        result.envelopeLeft[(size_t) i] = (float) (10.0 * std::log10 (sumLeft / width + 1e-16));
        result.envelopeRight[(size_t) i] = (float) (10.0 * std::log10 (sumRight / width + 1e-16));
        loudest = std::max ({ loudest, result.envelopeLeft[(size_t) i], result.envelopeRight[(size_t) i] });
    }

    // One reference for both channels, so a level difference between left and right survives the
    // scaling.
    for (int i = 0; i < bins; ++i)
    {
        result.envelopeLeft[(size_t) i] -= loudest;
        result.envelopeRight[(size_t) i] -= loudest;
    }

    // Waterfall: band levels of each slice, smoothed across bands, 0 dB at the loudest.
    std::vector<std::array<float, bands>> raw;
    raw.reserve ((size_t) ReverbAnalysis::sliceCount);
    // The peak is taken over all slices before any smoothing, so the decay from slice to slice is
    // kept and no smoothed value can exceed 0 dB.
    float peak = -1.0e30f;
    for (int start : reverbSliceStarts())
    {
        raw.push_back (reverbBandLevels (left.data(), right.data(), n, start));
        for (float v : raw.back())
            peak = std::max (peak, v);
    }

    result.slices.reserve (raw.size());
    for (const auto& v : raw)
    {
        std::vector<float> slice ((size_t) bands);
        for (int k = 0; k < bands; ++k)
        {
            // Weights 1-2-1. An outer band stands in for its missing neighbour, so band 0 becomes
            // (3 * v0 + v1) / 4.
            const float below = v[(size_t) std::max (k - 1, 0)];
            const float above = v[(size_t) std::min (k + 1, bands - 1)];
            slice[(size_t) k] = (2.0f * v[(size_t) k] + below + above) / 4.0f - peak;
        }
        result.slices.push_back (std::move (slice));
    }

    // Brightness: every fourth bin from a frame centred on the bin's start.
    result.brightness.assign ((size_t) bins, 0.0f);
    // One FFT serves four bins to save time; 240 divides by 4, so the fill below stays inside the
    // vector.
    for (int b = 0; b < bins; b += 4)
    {
        // Widened before multiplying so the product cannot overflow an int. For b = 0 the frame
        // starts at -1024, half of it silence.
        const long long start = (long long) shown * b / bins - halfFrame;
        const auto levels = reverbBandLevels (left.data(), right.data(), n, start);
        double low = 0.0, high = 0.0;
        // Levels go back from dB to power, since decibels cannot be summed. In a silent frame all
        // bands sit at the floor and the share is 18 / 56, about 0.32.
        for (int k = 0; k < bands; ++k)
            (k < ReverbAnalysis::firstBrightBand ? low : high) += std::pow (10.0, levels[(size_t) k] / 10.0);

        const auto share = (float) (high / (high + low + 1e-20));
        for (int i = b; i < b + 4; ++i)
            result.brightness[(size_t) i] = share;
    }

    // Three passes of a 13-bin average approach a bell-shaped filter, which hides the four-bin
    // steps.
    for (int pass = 0; pass < 3; ++pass)
        smoothMovingAverage (result.brightness, 6);

    return result;
}

} // namespace qel::ui
