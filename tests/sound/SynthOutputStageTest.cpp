/*
 * Drives the stages that follow the oscillators: the filter and distortion inserts, the soft clip,
 * the master gain ramp and the quality switch. An insert order is a permutation in which 0 is the
 * filter, 1 the distortion and 2 the summing of the voices, so a stage placed before 2 runs inside
 * each voice and one placed after it runs once on the mix. Order changes are faded, and that fade
 * lives in the engine and advances with each processed block. The tests therefore feed blocks of
 * chosen lengths and read the engine's state between them.
 */
#include "sound/SoundMeasure.h"
#include "sound/SynthEngine.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

using namespace qel_chords;
using namespace qel::test;

namespace
{
std::unique_ptr<SynthEngine> makeEngine (float fs)
{
    auto e = std::make_unique<SynthEngine>();
    e->setSampleRate (fs);
    e->resetVoicesAndModulation();
    // A 2 ms attack and full sustain keep a held note at constant level, so level changes in a
    // test come from the stage being tested.
    e->setAmpEnvelope (0.002f, 0.0f, 1.0f, 0.1f);
    for (auto& v : e->voices)
        v.setOscillator (0, SynthOscillator::saw, 2, 1.0f, 0.5f);
    return e;
}

// Voices, insert stage, soft clip and gain over one mono buffer, in blocks.
std::vector<float> renderChain (SynthEngine& e, size_t n, size_t block = 256)
{
    std::vector<float> out (n, 0.0f);
    for (size_t i = 0; i < n; i += block)
    {
        // The last block may be shorter: 8820 samples make 34 blocks of 256 and one of 116.
        const int len = (int) std::min (block, n - i);
        float* p = out.data() + i;
        // The null right channel selects mono. The soft clip has to follow the inserts, which can
        // raise the level, and the gain comes last so that it scales an already limited signal.
        // The engine keeps its state, so a second call continues the same sound.
        e.renderVoices (p, nullptr, len);
        e.processInsertStage (p, nullptr, len);
        SynthEngine::softClip (p, len);
        e.applyMasterGain (p, nullptr, len, 1.0f);
    }
    return out;
}

// Fills o with the three stage numbers. The result is in o, and the return value is 0 whatever the
// input.
uint8_t order (int a, int b, int c, uint8_t (&o)[3])
{
    o[0] = (uint8_t) a;
    o[1] = (uint8_t) b;
    o[2] = (uint8_t) c;
    return 0;
}
} // namespace

TEST (SoftClip, KneeAndCeiling)
{
    // Up to the knee at 0.8 samples pass bit for bit, hence the exact comparison. Above it the
    // curve bends towards 1.
    EXPECT_EQ (SynthEngine::softClipSample (0.8f), 0.8f);
    EXPECT_EQ (SynthEngine::softClipSample (0.3f), 0.3f);
    EXPECT_NEAR (SynthEngine::softClipSample (-2.0f), -0.999998f, 1e-6f);
    EXPECT_EQ (SynthEngine::softClipSample (100.0f), 1.0f);
    EXPECT_EQ (SynthEngine::softClipSample (-100.0f), -1.0f);
    // Infinity lands on the ceiling and NaN becomes silence, so neither can travel on to the
    // output.
    EXPECT_EQ (SynthEngine::softClipSample (std::numeric_limits<float>::infinity()), 1.0f);
    EXPECT_EQ (SynthEngine::softClipSample (std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST (SoftClip, NeverExceedsOneOverLargeRandomInput)
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> wide (-1000.0f, 1000.0f), near (0.79f, 3.0f);
    std::vector<float> x (200000);
    // Odd samples span the wide range. Even ones alternate in sign and stay between 0.79 and 3 in
    // size, which crowds them around the knee where the curve changes. The fixed seed repeats the
    // same input on each run.
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (i & 1) ? wide (rng) : ((i & 2) ? near (rng) : -near (rng));
    SynthEngine::softClip (x.data(), (int) x.size());
    for (float v : x)
        ASSERT_LE (std::fabs (v), 1.0f);
    // Monotonic: a larger input never gives a smaller output.
    float previous = 0.0f;
    for (float in = 0.0f; in < 20.0f; in += 0.001f)
    {
        const float out = SynthEngine::softClipSample (in);
        // Equality is allowed because the curve goes flat once float precision reaches 1.
        ASSERT_GE (out, previous);
        previous = out;
    }
}

TEST (MasterGain, RampLengthInSamples)
{
    for (float fs : kSampleRates)
    {
        auto e = makeEngine (fs);
        std::vector<float> ones (4096, 1.0f);
        // The first gain an engine receives applies without a ramp, which gives the ramp below a
        // known start at 0.
        e->applyMasterGain (ones.data(), nullptr, 16, 0.0f); // first call: at once
        EXPECT_EQ (ones[0], 0.0f);
        std::fill (ones.begin(), ones.end(), 1.0f);
        const int ramp = (int) std::lround (0.005 * fs);
        // With ones as input the output is the gain curve itself. At 48 kHz the ramp takes 240
        // samples, and 20 more show that it has arrived.
        std::vector<float> buf ((size_t) ramp + 20, 1.0f);
        e->applyMasterGain (buf.data(), nullptr, (int) buf.size(), 1.0f);
        // If the gain never reaches exactly 1, first stays at -1 and the length check below fails.
        int first = -1;
        for (size_t i = 0; i < buf.size(); ++i)
            if (buf[i] == 1.0f)
            {
                first = (int) i;
                break;
            }
        EXPECT_NEAR (first + 1, ramp, 1) << fs; // reaches 1 after 5 ms
        EXPECT_GT (buf[(size_t) ramp / 2], 0.45f);
        EXPECT_LT (buf[(size_t) ramp / 2], 0.55f);
        // A straight ramp climbs 1 / 240 per sample at 48 kHz, so a larger step means the gain
        // jumped.
        EXPECT_LE (maxJump (buf), 1.0f / (0.005f * fs) * 1.01f);
    }
}

TEST (InsertStage, DefaultOrderLeavesTheBlockUntouched)
{
    auto e = makeEngine (48000.0f);
    std::vector<float> x = sineSignal (300.0, 48000.0, 512, 0.5);
    const auto copy = x;
    e->processInsertStage (x.data(), nullptr, 512);
    // In the default order both stages run in the voices, so the block must come back bit for bit
    // and the insert stage must not even be primed.
    EXPECT_EQ (x, copy);
    EXPECT_FALSE (e->insert.primed);
}

TEST (InsertStage, OrderFlagsFollowThePermutation)
{
    struct Case
    {
        uint8_t o[3];
        bool filterInVoice, distInVoice, voiceFilterFirst, filterPost, distortionPost, insertFilterFirst;
    };
    // Each flag follows from positions. In { 1, 2, 0 } the distortion precedes the sum and stays
    // in the voices, while the filter follows it and moves to the mix. Both filter-first flags ask
    // just whether 0 stands before 1, wherever the sum is.
    const Case cases[] = {
        { { 1, 0, 2 }, true, true, false, false, false, false },
        { { 0, 1, 2 }, true, true, true, false, false, true },
        { { 2, 0, 1 }, false, false, true, true, true, true },
        { { 1, 2, 0 }, false, true, false, true, false, false },
        { { 0, 2, 1 }, true, false, true, false, true, true },
    };
    for (const auto& c : cases)
    {
        auto e = makeEngine (48000.0f);
        e->setInsertOrder (c.o);
        const SynthVoice& v = e->voices[5];
        EXPECT_EQ (v.filterInVoice != 0, c.filterInVoice);
        EXPECT_EQ (v.distInVoice != 0, c.distInVoice);
        EXPECT_EQ (v.filterFirst != 0, c.voiceFilterFirst);
        EXPECT_EQ (e->subVoice.filterFirst != 0, c.voiceFilterFirst);
        EXPECT_EQ (e->insert.filterPost, c.filterPost);
        EXPECT_EQ (e->insert.distortionPost, c.distortionPost);
        EXPECT_EQ (e->insert.filterFirst, c.insertFilterFirst);
    }
    // A repeated stage is no permutation. The engine must refuse it and keep the order it had,
    // here the default 1, 0, 2.
    uint8_t bad[3] = { 1, 1, 2 };
    EXPECT_FALSE (SynthEngine::isValidInsertOrder (bad));
    auto e = makeEngine (48000.0f);
    e->setInsertOrder (bad);
    EXPECT_EQ (e->insertOrder.slots[0], 1);
    EXPECT_EQ (e->insertOrder.slots[1], 0);
    uint8_t good[3];
    order (2, 0, 1, good);
    EXPECT_TRUE (SynthEngine::isValidInsertOrder (good));
    // The filter-first switch swaps the two stages in place.
    e->setFilterFirst (true);
    EXPECT_EQ (e->insertOrder.slots[0], 0);
    EXPECT_EQ (e->insertOrder.slots[1], 1);
    EXPECT_EQ (e->insertOrder.slots[2], 2);
}

TEST (InsertStage, MovingTheFilterBehindTheSumFadesInOverFiveMilliseconds)
{
    for (float fs : { 22050.0f, 48000.0f, 192000.0f })
    {
        auto e = makeEngine (fs);
        uint8_t post[3];
        order (1, 2, 0, post); // distortion in the voices, filter after the sum
        e->setInsertOrder (post);
        const int fiveMs = (int) std::lround (0.005 * fs);
        std::vector<float> x (64, 0.1f);
        e->processInsertStage (x.data(), nullptr, 64);
        // filterBypass rises from 0 to 1 as the filter takes over. After 64 samples at 48 kHz it
        // stands at 64 / 240 = 0.27, and at 192 kHz at 64 / 960 = 0.07.
        EXPECT_NEAR (e->insert.filterBypass, 64.0f / (0.005f * fs), 1e-4f);
        std::vector<float> y ((size_t) fiveMs, 0.1f);
        e->processInsertStage (y.data(), nullptr, fiveMs);
        EXPECT_EQ (e->insert.filterBypass, 1.0f);
        uint8_t back[3];
        order (1, 0, 2, back);
        e->setInsertOrder (back);
        // Going back runs the same fade downwards, so half of 5 ms leaves it near 0.5.
        e->processInsertStage (y.data(), nullptr, fiveMs / 2);
        EXPECT_NEAR (e->insert.filterBypass, 0.5f, 0.01f);
        e->processInsertStage (y.data(), nullptr, fiveMs);
        EXPECT_EQ (e->insert.filterBypass, 0.0f);
        // The stage lets go of its primed state in a block that begins with the fade already at 0,
        // so one more short block is needed.
        e->processInsertStage (y.data(), nullptr, 16);
        EXPECT_FALSE (e->insert.primed);
    }
}

TEST (InsertStage, OrderChangesOnASoundingChordDoNotJump)
{
    const uint8_t orders[][3] = { { 1, 0, 2 }, { 2, 0, 1 }, { 0, 2, 1 }, { 2, 1, 0 }, { 0, 1, 2 }, { 1, 0, 2 } };
    for (float fs : { 44100.0f, 96000.0f })
    {
        auto e = makeEngine (fs);
        for (auto& v : e->voices)
            v.setOscillator (0, SynthOscillator::sine, 2, 1.0f, 0.5f); // smooth, so any step is the switch's
        e->setFilter (0, 1, 1200.0f, 2.0f, 1.0f, 0x1F);
        e->setDistortion (0, 0.5f, 1.0f, 1.0f, 0x0F | 0x10 | 0x20);
        const float notes[3] = { 110.0f, 138.6f, 164.8f }, vel[3] = { 0.8f, 0.8f, 0.8f };
        e->playChordNow (notes, vel, 3, 2, false, true);
        auto steady = renderChain (*e, (size_t) (fs * 0.2f));
        // The second half is measured to leave out the onset of the chord.
        float worstSteady = maxJump (steady, steady.size() / 2);
        float worstSwitch = 0.0f;
        float last = steady.back();
        for (const auto& o : orders)
        {
            e->setInsertOrder (o);
            auto x = renderChain (*e, (size_t) (fs * 0.05f));
            // The first term is the step from the old order's last sample to the new order's
            // first. The second covers 12 ms, which holds the 5 ms fade and some settling after
            // it.
            const float jump = std::max (std::fabs (x[0] - last), maxJump (x, 1, (size_t) (fs * 0.012f)));
            worstSwitch = std::max (worstSwitch, jump);
            // Each order can have its own steepest slope, so the reference also takes in the sound
            // from 30 ms on, after the switch has settled.
            worstSteady = std::max (worstSteady, maxJump (x, (size_t) (fs * 0.03f)));
            last = x.back();
        }
        EXPECT_LE (worstSwitch, worstSteady * 1.5f + 1e-3f) << fs;
    }
}

TEST (InsertStage, MonoThenStereoCopiesTheLeftStateToTheRight)
{
    auto e = makeEngine (48000.0f);
    uint8_t post[3];
    order (2, 0, 1, post);
    e->setInsertOrder (post);
    auto x = sineSignal (200.0, 48000.0, 256, 0.4);
    e->processInsertStage (x.data(), nullptr, 256);
    // The second half of a 512-sample sine continues the 256 samples already processed, so the
    // input has no break where stereo begins.
    auto l = sineSignal (200.0, 48000.0, 512, 0.4);
    l.erase (l.begin(), l.begin() + 256);
    auto r = l;
    e->processInsertStage (l.data(), r.data(), 256);
    // Equal inputs give equal outputs only if the right channel starts from the left's filter
    // memory. A right channel starting from zero would differ at first.
    EXPECT_EQ (l, r);
    EXPECT_TRUE (e->insert.stereo);
}

TEST (InsertStage, CutoffModulationRaisesThreeOctavesAndStaysInRange)
{
    struct Case
    {
        float cutoff, mod, resonance, resMod, expectedCutoff, expectedResonance;
    };
    // The cutoff is multiplied by 2 to the power of 3 * mod. 500 Hz with mod 1 gives 500 * 8 =
    // 4000. 5000 Hz with mod 2 would be 320000 and is held at 20000, and 100 Hz with mod -3 would
    // be 0.2 and is held at 20. Resonance is held between 0.5 and 12.
    const Case cases[] = { { 500.0f, 1.0f, 2.0f, 0.0f, 4000.0f, 2.0f },
                           { 5000.0f, 2.0f, 2.0f, 5.0f, 20000.0f, 12.0f },
                           { 100.0f, -3.0f, 2.0f, -1.0f, 20.0f, 0.5f } };
    for (const auto& c : cases)
    {
        auto e = makeEngine (96000.0f);
        uint8_t post[3];
        order (2, 0, 1, post);
        e->setInsertOrder (post);
        e->setFilter (0, 1, c.cutoff, c.resonance, 1.0f, 0x1F);
        e->resetInsertStage();
        // The insert stage reads its modulation from these monitors, so writing them directly
        // stands in for a running modulation source.
        e->destinationMonitor[modCutoff].store (c.mod);
        e->destinationMonitor[modResonance].store (c.resMod);
        std::vector<float> x (64, 0.0f);
        e->processInsertStage (x.data(), nullptr, 64);
        EXPECT_NEAR (e->insert.filters[0].cutoffTarget, c.expectedCutoff, c.expectedCutoff * 1e-4f);
        EXPECT_NEAR (e->insert.filters[0].resonanceTarget, c.expectedResonance, 1e-4f);
    }
}

TEST (Quality, SetsEveryVoicesAntiAliasFlag)
{
    auto e = makeEngine (48000.0f);
    EXPECT_EQ (e->quality, 2);
    EXPECT_TRUE (e->voices[31].oscillators[1].antiAlias);
    // Quality 0 turns anti-aliasing off, while 1 and 2 turn it on. The sub voice has oscillators
    // of its own and must follow as well.
    e->applyQuality (0);
    for (const auto& v : e->voices)
    {
        EXPECT_FALSE (v.oscillators[0].antiAlias);
        EXPECT_FALSE (v.oscillators[1].antiAlias);
    }
    EXPECT_FALSE (e->subVoice.oscillators[0].antiAlias);
    e->applyQuality (1);
    EXPECT_TRUE (e->voices[0].oscillators[0].antiAlias);
    EXPECT_TRUE (e->subVoice.oscillators[1].antiAlias);
}

TEST (Quality, ZeroLetsTheVoicesAliasAndTwoBandLimitsThem)
{
    // A 2900 Hz saw: its 13th harmonic (37.7 kHz) folds to 10.3 kHz, which is no harmonic.
    double folded[2] {};
    for (int i = 0; i < 2; ++i)
    {
        auto e = makeEngine (48000.0f);
        // An active filter could weaken the 10.3 kHz component that is measured here.
        e->setFilterEnabled (false);
        e->setDistortion (0, 0.0f, 0.0f, 1.0f, SynthEngine::distEnabledBit);
        e->applyQuality (i == 0 ? 0 : 2);
        e->startNote (2900.0f, 1.0f, 0.0f, -1, 0.0f);
        std::vector<float> x (9600, 0.0f);
        e->renderVoices (x.data(), nullptr, (int) x.size());
        // Dividing by the fundamental cancels the note's level. The window of 7200 samples is 0.15
        // s, which holds 1545 whole cycles of 10300 Hz and 435 of 2900 Hz, so neither leaks into
        // the other.
        folded[i] = amplitudeAt (x, 10300.0, 48000.0, 2400, 9600) / amplitudeAt (x, 2900.0, 48000.0, 2400, 9600);
    }
    EXPECT_GT (folded[0], 0.03); // the 13th harmonic is at 1/13 of the fundamental
    EXPECT_LT (folded[1], folded[0] / 4.0);
}

TEST (InsertStage, ProcessingDoesNotAllocate)
{
    auto e = makeEngine (48000.0f);
    uint8_t post[3];
    // This order puts both stages after the sum, where the insert stage has to process them.
    order (2, 1, 0, post);
    e->setInsertOrder (post);
    std::vector<float> l (256, 0.2f), r (256, -0.2f);
    ScopedAllocationCount count;
    for (int b = 0; b < 100; ++b)
    {
        e->destinationMonitor[modCutoff].store ((float) (b % 10) * 0.05f);
        // The right channel joins at block 51, the cutoff changes with each block and the gain
        // target alternates. The switch to stereo, the coefficient updates and the gain ramps thus
        // all fall within the count.
        e->processInsertStage (l.data(), b > 50 ? r.data() : nullptr, 256);
        SynthEngine::softClip (l.data(), 256);
        e->applyMasterGain (l.data(), r.data(), 256, (b % 2) ? 0.5f : 1.0f);
    }
    EXPECT_EQ (count.allocations(), 0u);
}
