/*
 * Renders single oscillators offline and checks their pitch, aliasing, wave formulas, pulse width,
 * wave crossfade and shape handling. One helper builds a ready oscillator and another pulls
 * samples from it one at a time, so the oscillator's phase, fade and smoothed shape carry on from
 * one render to the next. Several tests depend on that: they render a few samples first, because
 * an oscillator that has not yet produced output takes a new wave or shape at once instead of
 * fading to it. The spectral helper turns a power spectrum into the share of energy lying away
 * from the harmonics.
 */
#include "sound/SoundMeasure.h"
#include "sound/SynthOscillator.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace qel_chords;
using namespace qel::test;

namespace
{
std::vector<float> render (SynthOscillator& osc, size_t n)
{
    std::vector<float> out (n);
    for (auto& v : out)
        v = osc.next();
    return out;
}

SynthOscillator makeOsc (float fs, uint8_t wave, float hz, float shape = 0.5f, bool antiAlias = true)
{
    // The sample rate goes in before the frequency, since the phase increment is their ratio. No
    // sample is drawn here, so the oscillator returned still counts as unstarted.
    SynthOscillator osc;
    osc.prepare (fs);
    osc.setWave (wave);
    osc.setShape (shape);
    osc.setAntiAlias (antiAlias);
    osc.setFrequency (hz);
    return osc;
}

// Energy in bins that are not near a harmonic of f0, relative to the total.
double inharmonicRatio (const std::vector<double>& spectrum, double f0, double fs, size_t n)
{
    double total = 0.0, stray = 0.0;
    // Bin 0 is skipped so that a DC offset counts neither as signal nor as stray energy. The
    // spectrum needs some energy above it, because the result is divided by the total.
    for (size_t k = 1; k < spectrum.size(); ++k)
    {
        const double f = (double) k * fs / (double) n;
        const double h = f / f0;
        // Distance in Hz to the nearest multiple of f0. With f0 at 3520, a bin at 23360 Hz has h =
        // 6.64, rounds to 7 and lies about 1280 Hz away.
        const double distance = std::fabs (h - std::round (h)) * f0;
        total += spectrum[k];
        // Four bins of slack absorb the width of a spectral peak. At 48 kHz and 4096 points that
        // is about 47 Hz, far less than the gap between harmonics.
        if (distance > 4.0 * fs / (double) n)
            stray += spectrum[k];
    }
    return stray / total;
}
} // namespace

TEST (SynthOscillator, EveryWaveSoundsAtItsFrequencyAtEverySampleRate)
{
    for (float fs : kSampleRates)
        for (uint8_t wave : { 0, 1, 2, 3 })
            for (float hz : { 55.0f, 440.0f, 3000.0f })
                for (float shape : { 0.2f, 0.5f, 0.8f })
                {
                    auto osc = makeOsc (fs, wave, hz, shape);
                    // Half a second holds about 27 cycles even at 55 Hz, enough to count crossings
                    // to within 0.2 percent.
                    auto x = render (osc, (size_t) (fs * 0.5f));
                    if (wave == SynthOscillator::square)
                    {
                        // The pulse carries a DC offset; measure around its mean.
                        double mean = 0.0;
                        for (float v : x)
                            mean += v;
                        mean /= (double) x.size();
                        for (auto& v : x)
                            v -= (float) mean;
                    }
                    EXPECT_NEAR (zeroCrossingFrequency (x, fs), hz, hz * 0.002)
                        << "fs " << fs << " wave " << (int) wave << " hz " << hz << " shape " << shape;
                }
}

TEST (SynthOscillator, IncrementIsHeldBelowNyquist)
{
    // 30000 / 48000 would be 0.625 cycles per sample, so the increment is held at 0.49.
    auto osc = makeOsc (48000.0f, 0, 30000.0f);
    EXPECT_FLOAT_EQ (osc.increment, 0.49f);
    // A NaN frequency has to stop the oscillator, as a NaN increment would spoil the phase for
    // good.
    osc.setFrequency (std::nanf (""));
    EXPECT_EQ (osc.increment, 0.0f);
    SynthOscillator unprepared;
    unprepared.prepare (0.0f);
    EXPECT_EQ (unprepared.increment, 0.0f);
}

TEST (SynthOscillator, AntiAliasingRemovesFoldedEnergy)
{
    const float fs = 48000.0f;
    const size_t n = 4096;
    for (uint8_t wave : { 1, 2, 3 })
    {
        // The 7th harmonic, 24640 Hz, lies above Nyquist and folds to 23360 Hz, which is no
        // multiple of 3520. Folded energy can therefore be told from real harmonics.
        const double hz = 3520.0;
        auto on = makeOsc (fs, wave, (float) hz, 0.5f, true);
        auto off = makeOsc (fs, wave, (float) hz, 0.5f, false);
        // The extra 1024 samples let the spectrum start after the onset.
        const auto xOn = render (on, n + 1024);
        const auto xOff = render (off, n + 1024);
        const double aliasOn = inharmonicRatio (powerSpectrum (xOn, 1024, n), hz, fs, n);
        const double aliasOff = inharmonicRatio (powerSpectrum (xOff, 1024, n), hz, fs, n);
        EXPECT_LT (aliasOn, aliasOff * 0.5) << "wave " << (int) wave;
    }
}

TEST (SynthOscillator, ShapeBendsAndWaveDefinitions)
{
    for (float p : { 0.05f, 0.2f, 0.33f, 0.7f, 0.9f })
    {
        const float x = std::sin (6.28318530718f * p);
        EXPECT_NEAR (SynthOscillator::waveformSample (0, p, 0.5f), x, 1e-6f);
        // At full shape the sine is driven by 9 into tanh, then divided by tanh(9) so that its
        // peak stays at 1.
        EXPECT_NEAR (SynthOscillator::waveformSample (0, p, 1.0f), std::tanh (9.0f * x) / std::tanh (9.0f), 1e-5f);
        EXPECT_NEAR (SynthOscillator::waveformSample (2, p, 0.5f), 2.0f * p - 1.0f, 1e-6f);
        // Saw at shape 1 is the symmetric triangle at 1.22 (the same gain as the triangle wave).
        EXPECT_NEAR (SynthOscillator::evaluate (2, p, 1.0f, 0.0f), 1.22f * SynthOscillator::waveformSample (1, p, 0.5f), 1e-5f);
        // For p = 0.2 the triangle is 4 * 0.2 - 1 = -0.2, and for p = 0.7 it is 3 - 2.8 = 0.2. The
        // gain of 1.22 makes these -0.244 and 0.244.
        EXPECT_NEAR (SynthOscillator::evaluate (1, p, 0.5f, 0.0f), 1.22f * (p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p), 1e-5f);
    }
    // A phase past one cycle wraps, and a wave number outside the four known ones gives silence.
    EXPECT_FLOAT_EQ (SynthOscillator::waveformSample (0, 1.25f, 0.3f), SynthOscillator::waveformSample (0, 0.25f, 0.3f));
    EXPECT_EQ (SynthOscillator::waveformSample (7, 0.25f, 0.3f), 0.0f);
    EXPECT_EQ (SynthOscillator::evaluate (9, 0.25f, 0.3f, 0.0f), 0.0f);
}

TEST (SynthOscillator, SquarePulseWidthFollowsShape)
{
    for (float shape : { 0.0f, 0.5f, 1.0f })
    {
        // 100 Hz at 48 kHz is 480 samples a cycle, so 4800 samples are ten whole cycles and the
        // share of high samples equals the pulse width. Anti-aliasing is off to keep the edges
        // hard and the top flat.
        auto osc = makeOsc (48000.0f, 3, 100.0f, shape, false);
        const auto x = render (osc, 4800);
        int high = 0;
        for (float v : x)
            high += v > 0.0f;
        EXPECT_NEAR (high / 4800.0, 0.1 + 0.8 * shape, 0.002) << shape;
        // The high level drops as the pulse widens: shape 0 gives width 0.1 and level 0.636, shape
        // 1 gives width 0.9 and level 0.071.
        const float highValue = (1.0f - (0.1f + 0.8f * shape)) * 0.707f;
        EXPECT_NEAR (*std::max_element (x.begin(), x.end()), highValue, 1e-5f);
    }
}

TEST (SynthOscillator, WaveChangeCrossfadesInFiveMillisecondsWithoutClick)
{
    for (float fs : kSampleRates)
    {
        auto osc = makeOsc (fs, 0, 220.0f);
        auto x = render (osc, (size_t) (fs * 0.02f));
        const float steadyJump = maxJump (x);
        osc.setWave (SynthOscillator::triangle);
        EXPECT_EQ (osc.crossfade, 1.0f);
        const auto y = render (osc, (size_t) (fs * 0.02f));
        // Joining both renders brings the step across the switch itself into the measurement,
        // which begins at the last sample of the old wave.
        std::vector<float> joined (x);
        joined.insert (joined.end(), y.begin(), y.end());
        EXPECT_LT (maxJump (joined, x.size() - 1), steadyJump * 1.6f + 1e-3f) << fs;
        EXPECT_EQ (osc.crossfade, 0.0f);
    }
    // The fade lasts 5 ms: still running just before, finished at 5 ms.
    auto osc = makeOsc (48000.0f, 0, 220.0f);
    render (osc, 10);
    osc.setWave (2);
    // 5 ms is 240 samples here, so after 239 a sliver of the fade is left. The three further
    // samples allow for rounding in the countdown.
    render (osc, 239);
    EXPECT_GT (osc.crossfade, 0.0f);
    render (osc, 3);
    EXPECT_EQ (osc.crossfade, 0.0f);
}

TEST (SynthOscillator, SecondChangeInFirstHalfOfFadeKeepsTheOriginalWave)
{
    auto osc = makeOsc (48000.0f, SynthOscillator::sine, 220.0f);
    render (osc, 10);
    osc.setWave (SynthOscillator::saw);
    render (osc, 100); // ~2 ms: crossfade still above 0.5
    osc.setWave (SynthOscillator::square);
    // At 1 - 100 / 240 = 0.58 the sine is still the louder part, so it stays the source and the
    // fade restarts. After 200 more samples the fade is at 0.17 and the square becomes the source.
    EXPECT_EQ (osc.previousWave, SynthOscillator::sine);
    EXPECT_EQ (osc.crossfade, 1.0f);
    render (osc, 200); // past the half
    osc.setWave (SynthOscillator::triangle);
    EXPECT_EQ (osc.previousWave, SynthOscillator::square);
}

TEST (SynthOscillator, UnstartedOscillatorSwitchesAtOnceAndJumpsShape)
{
    auto osc = makeOsc (48000.0f, 0, 220.0f);
    osc.setWave (2);
    osc.setShape (0.9f);
    EXPECT_EQ (osc.crossfade, 0.0f);
    EXPECT_EQ (osc.shapeCurrent, 0.9f);
    osc.next();
    // Once a sample has been drawn, a new shape is just a target: the current value stays until
    // rendering moves it or resetPhase jumps to it.
    osc.setShape (0.1f);
    EXPECT_EQ (osc.shapeCurrent, 0.9f);
    osc.resetPhase();
    EXPECT_EQ (osc.phase, 0.0f);
    EXPECT_EQ (osc.shapeCurrent, 0.1f);
}

TEST (SynthOscillator, ShapeModulationIsClamped)
{
    // 0.9 plus a modulation of 0.5 would be 1.4. Held at 1, it must match an oscillator set to 1
    // sample for sample.
    auto a = makeOsc (48000.0f, 0, 220.0f, 0.9f);
    auto b = makeOsc (48000.0f, 0, 220.0f, 1.0f);
    for (int i = 0; i < 100; ++i)
        EXPECT_FLOAT_EQ (a.next (0.5f), b.next());
}

TEST (SynthOscillator, RendersWithoutAllocating)
{
    auto osc = makeOsc (48000.0f, 2, 440.0f, 0.7f);
    ScopedAllocationCount count;
    float sum = 0.0f;
    for (int i = 0; i < 48000; ++i)
    {
        // Changing the wave inside the counted stretch puts the crossfade under the allocation
        // check too.
        if (i == 1000)
            osc.setWave (3);
        sum += osc.next (0.1f);
    }
    EXPECT_EQ (count.allocations(), 0u);
    EXPECT_TRUE (std::isfinite (sum));
}
