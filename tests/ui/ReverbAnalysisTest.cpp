/*
 * Checks the reverb measurement from the bottom up: first the Fourier transform, then the tables
 * of band edges, slice starts and render lengths, then the band levels, and last the whole result
 * of analyseReverb. The later tests lean on the earlier ones, since they use the tables and
 * reverbBandLevels to work out what analyseReverb should return. A ReverbEffect is prepared at the
 * analysis rate and handed over together with a request, and the levels that come back are
 * relative to the loudest one. Times become sample counts at 24 kHz throughout.
 */
#include "sound/ReverbEffect.h"
#include "ui/ReverbAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <vector>

using namespace qel::ui;

namespace
{

// Prepared at the analysis rate, so the sample counts in these tests stand for the same times
// inside the reverb. The settings are left alone here; they come from the request.
std::unique_ptr<qel_chords::ReverbEffect> makeReverb()
{
    auto reverb = std::make_unique<qel_chords::ReverbEffect>(); // half a megabyte of lines
    reverb->prepare ((float) ReverbAnalysis::sampleRate);
    return reverb;
}

// Decay and length are in seconds, pre-delay in milliseconds, damping and low cut in hertz, size
// in percent. The length comes third, ahead of the settings that have defaults; those defaults
// equal the ones of the card's knobs.
ReverbAnalysisRequest request (double decay, double preDelay, float length, double size = 60.0, double damping = 7000.0,
                               double lowCut = 120.0)
{
    ReverbAnalysisRequest r;
    r.size = size;
    r.decay = decay;
    r.preDelay = preDelay;
    r.damping = damping;
    r.lowCut = lowCut;
    r.length = length;
    return r;
}

// Needs a non-empty vector: on an empty one max_element returns end(), which must not be
// dereferenced.
float maxOf (const std::vector<float>& v)
{
    return *std::max_element (v.begin(), v.end());
}

// Sums in double to keep rounding small. An empty vector would give 0 / 0, so callers pass at
// least one value.
float meanOf (const std::vector<float>& v)
{
    double sum = 0.0;
    for (float x : v)
        sum += x;
    return (float) (sum / (double) v.size());
}

//==============================================================================
TEST (ReverbAnalysisFft, MatchesADirectTransform)
{
    // The fixed seed repeats the same data on each run, so a failure can be reproduced.
    std::mt19937 random (2024);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);

    for (int size : { 1, 2, 8, 64, 2048 })
    {
        std::vector<std::complex<float>> data ((size_t) size);
        for (auto& x : data)
            x = { value (random), value (random) };

        // The reference is summed term by term in double and has to be finished before fftInPlace
        // overwrites data, its only input.
        std::vector<std::complex<double>> expected ((size_t) size);
        double largest = 0.0;
        for (int k = 0; k < size; ++k)
        {
            std::complex<double> sum;
            for (int n = 0; n < size; ++n)
                sum += std::complex<double> (data[(size_t) n]) * std::polar (1.0, -2.0 * M_PI * (double) k * n / size);
            expected[(size_t) k] = sum;
            largest = std::max (largest, std::abs (sum));
        }

        fftInPlace (data.data(), size);

        double worst = 0.0;
        for (int k = 0; k < size; ++k)
            worst = std::max (worst, std::abs (std::complex<double> (data[(size_t) k]) - expected[(size_t) k]));
        // The error is taken relative to the largest bin, so one limit fits all sizes although the
        // bins grow with the number of points.
        EXPECT_LT (worst / largest, 1e-3) << size << " points";
    }
}

// A tone on a bin lands in that bin: catches a transform that is right in size but turned
// the wrong way (positive twiddle angle) or unpermuted.
TEST (ReverbAnalysisFft, ACosineOnBinFiveFillsBinsFiveAndItsMirror)
{
    constexpr int size = 64;
    std::vector<std::complex<float>> data ((size_t) size);
    for (int n = 0; n < size; ++n)
        data[(size_t) n] = { (float) std::cos (2.0 * M_PI * 5.0 * n / size), 0.0f };

    fftInPlace (data.data(), size);

    for (int k = 0; k < size; ++k)
    {
        // A real cosine of amplitude 1 splits evenly between its bin and the mirror bin: 64 / 2 =
        // 32 in bins 5 and 59.
        const float expected = (k == 5 || k == size - 5) ? size / 2.0f : 0.0f;
        EXPECT_NEAR (std::abs (data[(size_t) k]), expected, 1e-3f) << "bin " << k;
    }

    // A complex exponential turning forwards shows on its positive bin only.
    for (int n = 0; n < size; ++n)
        data[(size_t) n] = std::polar (1.0f, (float) (2.0 * M_PI * 3.0 * n / size));
    // The cosine has the same magnitudes whichever way the transform turns. This input tells the
    // sign: all 64 must land in bin 3, and a reversed transform would put them in bin 61.
    fftInPlace (data.data(), size);
    EXPECT_NEAR (std::abs (data[3]), (float) size, 1e-3f);
    EXPECT_NEAR (std::abs (data[size - 3]), 0.0f, 1e-3f);
}

//==============================================================================
TEST (ReverbAnalysisTables, BandEdgesRunFromFortyHertzToTenKilohertz)
{
    // A bin is 24000 / 2048 = 11.72 Hz wide. Each edge lies about 1.104 times above the one before
    // and is rounded to a bin: 40 Hz / 11.72 = 3.41 gives 3, 44.1 Hz gives 3.77 and so 4. Edge 56,
    // at bin 853, is 10 kHz.
    const auto& edges = reverbBandEdges();
    const int first[] = { 3, 4, 4, 5, 5, 6, 6, 7, 8, 8 };
    for (int j = 0; j < 10; ++j)
        EXPECT_EQ (edges[(size_t) j], first[j]) << "edge " << j;

    EXPECT_EQ (edges[54], 701);
    EXPECT_EQ (edges[55], 773);
    EXPECT_EQ (edges[56], 853);
    EXPECT_EQ (edges[(size_t) ReverbAnalysis::firstBrightBand], 145) << "about 1.7 kHz";

    // Equal neighbours are allowed: the lowest bands are narrower than one bin, so rounding
    // repeats edges such as 4, 4.
    for (size_t j = 1; j < edges.size(); ++j)
        EXPECT_GE (edges[j], edges[j - 1]);
}

TEST (ReverbAnalysisTables, SliceStartsSpreadLogarithmicallyOverTwentySeconds)
{
    // The values follow 2400 x (201^(j / 23) - 1), cut to whole samples. Slice 1 is 2400 x 0.2593
    // = 622, and slice 23 is 2400 x 200 = 480000, which is 20 s.
    const auto& starts = reverbSliceStarts();
    const int first[] = { 0, 622, 1406, 2393 };
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ (starts[(size_t) j], first[j]) << "slice " << j;

    EXPECT_EQ (starts[22], 380661);
    EXPECT_EQ (starts[23], 480000);
}

TEST (ReverbAnalysisTables, RenderLengthCoversTheTailOrTheShownSpan)
{
    // The tail is the pre-delay plus 1.5 times the decay, at most 20 s, and the longer of tail and
    // span wins. For the defaults 0.02 + 1.5 x 2.5 = 3.77 s, or 90480 samples, plus 2048 so that a
    // full window still fits after the end.
    const struct
    {
        const char* what;
        ReverbAnalysisRequest r;
        double seconds;
        int samples;
    } cases[] = {
        { "short decay at the shortest span", request (0.3, 0.0, 1.5f), 1.5, 38048 },
        { "longest decay, longest pre-delay", request (20.0, 250.0, 14.0f), 20.0, 482048 },
        { "defaults: the tail is longer than the span", request (2.5, 20.0, 3.145f), 3.77, 92528 },
        { "a span longer than the tail", request (0.3, 0.0, 14.0f), 14.0, 338048 },
    };

    for (const auto& c : cases)
    {
        const auto length = reverbRenderLength (c.r);
        EXPECT_NEAR (length.seconds, c.seconds, 1e-9) << c.what;
        EXPECT_EQ (length.samples, c.samples) << c.what;
    }
}

TEST (ReverbAnalysisBands, SilenceSitsAtTheFloor)
{
    // The starts lie before the buffer, at its beginning, just past its last sample and far beyond
    // it. Whatever a window covers outside the 4096 samples has to count as silence, not be read
    // from memory.
    const std::vector<float> left (4096, 0.0f), right (4096, 0.0f);
    for (long long start : { -5000LL, 0LL, 4096LL, 100000LL })
        for (float level : reverbBandLevels (left.data(), right.data(), 4096, start))
            EXPECT_NEAR (level, -140.0f, 1e-4f) << "start " << start;
}

TEST (ReverbAnalysisBands, AToneShowsInItsBand)
{
    // 1 kHz: bin 85.3 of 2048 at 24 kHz, inside the band whose edges hold it.
    std::vector<float> left (2048), right (2048, 0.0f);
    for (int i = 0; i < 2048; ++i)
        left[(size_t) i] = (float) std::sin (2.0 * M_PI * 1000.0 * i / ReverbAnalysis::sampleRate);

    const auto levels = reverbBandLevels (left.data(), right.data(), 2048, 0);
    const auto& edges = reverbBandEdges();
    // The tone falls between bins 85 and 86, so the band must begin at or below 85 and end at or
    // above 86. Indexing loudest + 1 is valid because there are 57 edges for 56 bands.
    const int loudest = (int) (std::max_element (levels.begin(), levels.end()) - levels.begin());
    EXPECT_LE (edges[(size_t) loudest], 85);
    EXPECT_GE (edges[(size_t) loudest + 1], 86);
    EXPECT_LT (levels[0], levels[(size_t) loudest] - 60.0f) << "40 Hz is far from the tone";
}

//==============================================================================
TEST (ReverbAnalysisResult, ShapesAndRanges)
{
    auto reverb = makeReverb();
    const auto a = analyseReverb (*reverb, request (2.5, 20.0, 3.145f));

    ASSERT_EQ (a.envelopeLeft.size(), 240u);
    ASSERT_EQ (a.envelopeRight.size(), 240u);
    ASSERT_EQ (a.brightness.size(), 240u);
    ASSERT_EQ (a.slices.size(), 24u);
    for (const auto& slice : a.slices)
        ASSERT_EQ (slice.size(), 56u);

    // Both channels share one reference, so only the larger of their two peaks is exactly 0 dB;
    // the other may lie below it.
    EXPECT_EQ (std::max (maxOf (a.envelopeLeft), maxOf (a.envelopeRight)), 0.0f) << "the loudest of the 480 values";
    for (float b : a.brightness)
    {
        EXPECT_GE (b, 0.0f);
        EXPECT_LE (b, 1.0f);
    }

    float loudestBand = -1000.0f;
    for (const auto& slice : a.slices)
        loudestBand = std::max (loudestBand, maxOf (slice));
    EXPECT_LE (loudestBand, 0.0f);
    EXPECT_GT (loudestBand, -3.0f) << "the shift puts the loudest band near 0 dB";

    EXPECT_TRUE (a.request == request (2.5, 20.0, 3.145f));
}

TEST (ReverbAnalysisResult, SlicesAfterTheRenderedResponseSitAtTheFloor)
{
    const auto r = request (0.3, 0.0, 1.5f);
    const int n = reverbRenderLength (r).samples;
    ASSERT_EQ (n, 38048);

    auto reverb = makeReverb();
    const auto a = analyseReverb (*reverb, r);

    // The unshifted loudest band level, from the same response rendered here.
    auto other = makeReverb();
    other->setSize (0.6f);
    other->setDecay (0.3f);
    other->setPreDelay (0.0f);
    other->setDamping (7000.0f);
    other->setLowCut (120.0f);
    std::vector<float> left ((size_t) n), right ((size_t) n);
    other->renderImpulseResponse (left.data(), right.data(), n);
    // m is the amount analyseReverb takes off each band level, which moves the floor as well: if m
    // were -20 dB, silence would show at -140 + 20 = -120 dB.
    float m = -1000.0f;
    for (int start : reverbSliceStarts())
        for (float v : reverbBandLevels (left.data(), right.data(), n, start))
            m = std::max (m, v);

    int silent = 0;
    for (int j = 0; j < ReverbAnalysis::sliceCount; ++j)
    {
        // A slice that starts before sample n still has some of the response in its window, so
        // only those from n on must be silent.
        if (reverbSliceStarts()[(size_t) j] < n)
            continue;

        ++silent;
        for (float v : a.slices[(size_t) j])
            EXPECT_NEAR (v, -140.0f - m, 1e-3f) << "slice " << j;
    }
    EXPECT_EQ (silent, 11) << "slices 13 to 23 start after 1.59 s";
    EXPECT_GT (maxOf (a.slices[0]), -140.0f - m + 60.0f) << "the first slice holds the sound";
}

TEST (ReverbAnalysisResult, TheLongestDecayReachesTheLastSlice)
{
    auto reverb = makeReverb();
    const auto r = request (20.0, 250.0, 14.0f);
    // The last slice starts at 480000, so its 2048-sample window ends exactly where the render
    // does.
    EXPECT_EQ (reverbRenderLength (r).samples, 482048);

    const auto a = analyseReverb (*reverb, r);
    // A 20 s decay has fallen about 60 dB by then: far above silence at -140 minus the peak.
    const auto& last = a.slices.back();
    EXPECT_GT (meanOf (last), -100.0f);
    EXPECT_LT (meanOf (last), meanOf (a.slices[10]) - 20.0f) << "and well below the response at 0.9 s";
}

// The settings reach the plate: each changes the measurement the way a listener hears it.
TEST (ReverbAnalysisResult, SettingsShapeTheMeasurement)
{
    auto reverb = makeReverb();
    // Three seconds over 240 bins makes 12.5 ms a bin. A decay loses about 60 dB over its own
    // length, so at 2 s the 4 s decay is down about 30 dB and the 1 s decay about 120 dB.
    const float length = 3.0f;
    const auto base = analyseReverb (*reverb, request (1.0, 0.0, length));
    const auto longer = analyseReverb (*reverb, request (4.0, 0.0, length));
    const auto dark = analyseReverb (*reverb, request (1.0, 0.0, length, 60.0, 1000.0));
    const auto late = analyseReverb (*reverb, request (1.0, 200.0, length));

    // At 2 s (bin 160) a 4 s decay still rings; a 1 s decay has died far down.
    EXPECT_GT (longer.envelopeLeft[160], base.envelopeLeft[160] + 30.0f);

    // While the tail is well above the noise floor (0.25 to 2 s).
    const auto tailBrightness = [] (const ReverbAnalysis& a) {
        return meanOf (std::vector<float> (a.brightness.begin() + 20, a.brightness.begin() + 160));
    };
    EXPECT_LT (tailBrightness (dark), tailBrightness (base) * 0.5f) << "damping at 1 kHz darkens the tail";

    // Pre-delay 200 ms: nothing in the first 0.15 s (12 bins of 12.5 ms), sound from 0.25 s.
    const auto firstAudible = [] (const ReverbAnalysis& a) {
        // Gives the first bin within 40 dB of the peak, or 240 if there is none, which the upper
        // limits below then reject.
        for (int i = 0; i < 240; ++i)
            if (a.envelopeLeft[(size_t) i] > -40.0f)
                return i;
        return 240;
    };
    EXPECT_LT (firstAudible (base), 4);
    // 200 ms falls on bin 16, so the accepted range of 12 to 20 leaves four bins either side.
    EXPECT_GE (firstAudible (late), 12);
    EXPECT_LE (firstAudible (late), 20);
}

} // namespace
