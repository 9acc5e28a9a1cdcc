/*
 * Drives the distortion one sample at a time and compares the output with values worked out by
 * hand, with reference stages or with internal state such as the tone coefficient and the
 * crossfade. A stage is built by makeStage, which leaves it ready to take its settings at once on
 * the first sample. Any change after that sample is gradual: drive, mix and level glide, and a new
 * style is blended in. Tests of exact values therefore use a new stage for each case, while the
 * smoothing tests process a sample before they change anything.
 */
#include "sound/DistortionStage.h"
#include "sound/SoundMeasure.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <limits>

using namespace qel_chords;
using namespace qel::test;

namespace
{
// The style is set before prepare() so that the stage starts in it; changed later, it would be
// blended in from the previous style and the first outputs would be a mixture.
DistortionStage makeStage (uint8_t style, float drive, float mix = 1.0f, float level = 1.0f, float fs = 48000.0f)
{
    DistortionStage d;
    d.style = style;
    d.prepare (fs);
    d.setDrive (drive);
    d.setMix (mix);
    d.setLevel (level);
    return d;
}
} // namespace

TEST (DistortionStage, TransferValues)
{
    struct Case
    {
        uint8_t style;
        float drive, mix, level, in, out;
    };
    // The pre-gain is 1 + 4 * drive, so drive 1 turns 0.1 into 0.5. Foldback reflects at the
    // limits: 1.5 becomes 2 - 1.5 = 0.5, and 3.5 becomes 3.5 - 4 = -0.5. At drive 0.025 only half
    // of the effect is blended in: 0.5 is clipped from 0.55, and the output is 0.525. Half mix
    // gives 0.1 + (0.5 - 0.1) * 0.5 = 0.3.
    const Case cases[] = {
        { DistortionStage::hardClip, 1.0f, 1.0f, 1.0f, 0.5f, 1.0f },
        { DistortionStage::hardClip, 1.0f, 1.0f, 1.0f, -0.1f, -0.5f },
        { DistortionStage::softClip, 1.0f, 1.0f, 1.0f, 0.1f, std::tanh (0.5f) },
        { DistortionStage::foldback, 0.5f, 1.0f, 1.0f, 0.5f, 0.5f },         // pre-gained 1.5
        { DistortionStage::foldback, 0.5f, 1.0f, 1.0f, 3.5f / 3.0f, -0.5f }, // pre-gained 3.5
        { DistortionStage::hardClip, 0.0f, 1.0f, 0.5f, 0.8f, 0.4f },         // drive 0: bypass x level
        { DistortionStage::softClip, 3.0f, 0.0f, 1.0f, 0.8f, 0.8f },         // mix 0: bypass
        { DistortionStage::hardClip, 0.025f, 1.0f, 1.0f, 0.5f, 0.5f + (std::fmin (0.5f * 1.1f, 1.0f) - 0.5f) * 0.5f },
        { DistortionStage::hardClip, 1.0f, 1.0f, 1.5f, 0.1f, 0.75f },
        { DistortionStage::hardClip, 1.0f, 1.0f, 3.0f, 0.1f, 1.0f }, // level clamps to 2
        { DistortionStage::hardClip, 1.0f, 0.5f, 1.0f, 0.1f, 0.3f },
        { 9, 1.0f, 1.0f, 1.0f, 0.1f, 0.5f }, // unknown style: pre-gain only
    };
    for (const auto& c : cases)
    {
        auto d = makeStage (c.style, c.drive, c.mix, c.level);
        EXPECT_NEAR (d.processSample (c.in), c.out, 1e-5f) << "style " << (int) c.style << " in " << c.in;
    }
}

TEST (DistortionStage, BitCrusherQuantisesAndHoldsEightSamples)
{
    auto d = makeStage (DistortionStage::bitCrusher, 5.0f);
    // This is call 1 since the reset, so index i in the loop below is call i + 2, and the first
    // new value appears at i = 6.
    EXPECT_EQ (d.processSample (0.05f), 0.0f); // first output after reset
    std::vector<float> out;
    for (int i = 0; i < 64; ++i)
        out.push_back (d.processSample (0.05f + 0.001f * (float) i));
    // Changes only on every 8th call (the 8th, 16th, ... since reset).
    for (int i = 0; i < 64; ++i)
        if ((i + 2) % 8 != 0)
        {
            EXPECT_NEAR (out[i], i == 0 ? 0.0f : out[i - 1], 1e-6f) << i;
        }
    // 9 bits: step 2/256; the held value is within half a step of dither from a multiple of it.
    const float step = 2.0f / 256.0f;
    // The input at i = 6 is 0.056, and drive 5 gives a pre-gain of 21, so 1.176 is quantised. That
    // is 150.5 steps, which rounds to 151 steps or about 1.180. The crusher does not clip it to 1.
    const float v = out[6];
    const float pre = (0.05f + 0.006f) * 21.0f;
    EXPECT_NEAR (v, std::round (pre / step) * step, step * 0.5f + 1e-6f);
}

TEST (DistortionStage, OverdriveToneFollowsDrive)
{
    auto d0 = makeStage (DistortionStage::overdrive, 0.001f);
    d0.processSample (0.1f);
    // The tone cutoff falls by 1400 Hz per unit of drive from 12000 Hz: 11998.6 Hz at 0.001 and
    // 5000 Hz at 5. The drive is not 0 here because that would be a bypass.
    EXPECT_NEAR (d0.toneCoef, 1.0f - std::exp (-6.2831853f * (12000.0f - 1.4f) / 48000.0f), 1e-5f);
    auto d5 = makeStage (DistortionStage::overdrive, 5.0f);
    d5.processSample (0.1f);
    EXPECT_NEAR (d5.toneCoef, 1.0f - std::exp (-6.2831853f * 5000.0f / 48000.0f), 1e-5f);
    auto low = makeStage (DistortionStage::overdrive, 0.001f, 1.0f, 1.0f, 22050.0f);
    low.processSample (0.1f);
    // At 22050 Hz the wanted cutoff would lie above Nyquist, so it is held at 0.45 of the sample
    // rate, about 9922 Hz.
    EXPECT_NEAR (low.toneCoef, 1.0f - std::exp (-6.2831853f * 0.45f), 1e-5f);
}

TEST (DistortionStage, OverdriveBlocksDc)
{
    auto d = makeStage (DistortionStage::overdrive, 2.0f);
    float y = 0.0f;
    // One second of constant input; only the last sample counts, after the DC blocker has had time
    // to settle.
    for (int i = 0; i < 48000; ++i)
        y = d.processSample (0.3f);
    EXPECT_LT (std::fabs (y), 1e-3f);
}

TEST (DistortionStage, StyleSwitchesCrossfadeWithoutJump)
{
    for (float fs : { 22050.0f, 48000.0f, 192000.0f })
        for (uint8_t from = 0; from < 5; ++from)
            for (uint8_t to = 0; to < 5; ++to)
            {
                if (from == to)
                    continue;
                const size_t half = (size_t) (fs * 0.05);
                const auto x = sineSignal (220.0, fs, half * 2, 0.4);
                // Stages a and b stay in one style each and show how far each jumps by itself on
                // this sine; only d switches.
                auto a = makeStage (from, 0.6f, 1.0f, 1.0f, fs);
                auto b = makeStage (to, 0.6f, 1.0f, 1.0f, fs);
                auto d = makeStage (from, 0.6f, 1.0f, 1.0f, fs);
                std::vector<float> ya (x.size()), yb (x.size()), y (x.size());
                for (size_t i = 0; i < x.size(); ++i)
                {
                    ya[i] = a.processSample (x[i]);
                    yb[i] = b.processSample (x[i]);
                    if (i == half)
                        d.style = to;
                    y[i] = d.processSample (x[i]);
                }
                // Some styles have steep steps of their own, so the limit is relative to the
                // rougher of the two. The first quarter is skipped to leave out the start-up
                // transient. The window checked below is 10 ms, twice the length of the blend.
                const float steady = std::max (maxJump (ya, half / 2), maxJump (yb, half / 2));
                EXPECT_LE (maxJump (y, half, half + (size_t) (fs * 0.01)), steady * 1.1f + 2e-3f)
                    << "fs " << fs << " " << (int) from << " -> " << (int) to;
            }
}

TEST (DistortionStage, StyleChangeBlendsForFiveMilliseconds)
{
    auto d = makeStage (DistortionStage::softClip, 1.0f);
    d.processSample (0.1f);
    d.style = DistortionStage::overdrive;
    d.processSample (0.1f);
    // The new style becomes current on the very next sample; the old one is kept as previousStyle
    // only to be faded out.
    EXPECT_EQ (d.currentStyle, DistortionStage::overdrive);
    EXPECT_EQ (d.previousStyle, DistortionStage::softClip);
    // Starts at 1 because the sample that noticed the change already used one step of the blend. 5
    // ms at 48 kHz are 240 samples, and the cap of 1000 ends the loop if the blend never finishes.
    int n = 1;
    while (d.crossfade > 0.0f && n < 1000)
    {
        d.processSample (0.1f);
        ++n;
    }
    EXPECT_NEAR (n, 240, 2);
}

TEST (DistortionStage, DriveMixAndLevelAreSmoothed)
{
    auto d = makeStage (DistortionStage::hardClip, 0.0f, 1.0f, 1.0f);
    // Uses up the first sample, on which settings apply at once; without it the new level would
    // not be smoothed. Drive 0 makes the output simply input times level.
    d.processSample (0.0f);
    d.setLevel (2.0f);
    const float first = d.processSample (0.1f);
    // An immediate change would give 0.2. One step of a 3 ms one-pole moves the level by about 0.7
    // %, to roughly 0.1007.
    EXPECT_LT (first, 0.11f); // moves by a 3 ms one-pole, not at once
    for (int i = 0; i < 4800; ++i)
        d.processSample (0.1f);
    EXPECT_NEAR (d.processSample (0.1f), 0.2f, 1e-4f);
}

TEST (DistortionStage, NonFiniteInputGivesFiniteOutput)
{
    for (uint8_t style = 0; style < 5; ++style)
    {
        auto d = makeStage (style, 2.0f);
        d.processSample (0.2f);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        EXPECT_TRUE (std::isfinite (d.processSample (nan))) << (int) style;
        EXPECT_TRUE (std::isfinite (d.processSample (inf))) << (int) style;
        EXPECT_TRUE (std::isfinite (d.processSample (-inf))) << (int) style;
        float sum = 0.0f;
        // A NaN caught in a filter's memory would not have to show on the bad sample itself, but
        // it would spoil the ones that follow, and through them the sum.
        for (int i = 0; i < 100; ++i)
            sum += d.processSample (0.3f);
        EXPECT_TRUE (std::isfinite (sum)) << (int) style;
    }
}

TEST (DistortionStage, ProcessesWithoutAllocating)
{
    // Built before the counter starts, so that only processing is measured.
    auto d = makeStage (DistortionStage::overdrive, 2.0f);
    ScopedAllocationCount count;
    float sum = 0.0f;
    for (int i = 0; i < 48000; ++i)
    {
        // Goes through the five styles twice, so the blends between them are covered too, while
        // the drive below changes on each sample to keep the smoothing busy.
        if (i % 4800 == 0)
            d.style = (uint8_t) ((i / 4800) % 5);
        d.setDrive ((float) (i % 500) / 100.0f);
        sum += d.processSample (std::sin ((float) i * 0.05f));
    }
    EXPECT_EQ (count.allocations(), 0u);
    EXPECT_TRUE (std::isfinite (sum));
}
