// Units whose input and lines are silent pass the block by: they must rest only then, and a
// unit woken from rest must sound exactly as one that worked through the silence.
#include "FxTestHelpers.h"
#include "sound/AnalogDelayEffect.h"
#include "sound/ChorusEffect.h"
#include "sound/DigitalDelayEffect.h"
#include "sound/FxChain.h"
#include "sound/ReverbEffect.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qel_chords;
using namespace qel_chords::fxtest;

template <typename Unit>
class FxResting : public ::testing::Test
{
};

using RestingUnits = ::testing::Types<ReverbEffect, DigitalDelayEffect, ChorusEffect>;
TYPED_TEST_SUITE (FxResting, RestingUnits);

namespace
{
constexpr float kRate = 48000.0f;
constexpr int kBlock = 256;

// Short tails, so that the lines fall silent within seconds.
template <typename Unit>
std::unique_ptr<Unit> makeShortTailUnit()
{
    auto unit = makeUnit<Unit> (kRate);
    if constexpr (std::is_same_v<Unit, ReverbEffect>)
        unit->setDecay (0.3f);
    if constexpr (std::is_same_v<Unit, DigitalDelayEffect>)
    {
        unit->setTime (0.05f);
        unit->setFeedback (0.2f);
    }
    return unit;
}

// Renders a 0.25 s chord-like burst in blocks, then `silentBlocks` of silence (each sample
// `zero`: +0 lets the unit rest, -0 keeps it working), then a second burst and its tail.
// Returns both channels one after the other; `rested` counts the blocks passed by.
template <typename Unit>
std::vector<float> renderBurstSilenceBurst (Unit& unit, float zero, int silentBlocks, int& rested)
{
    std::vector<float> out;
    rested = 0;
    int sample = 0;
    auto block = [&] (bool sounding) {
        std::vector<float> l ((std::size_t) kBlock, zero), r ((std::size_t) kBlock, zero);
        if (sounding)
            for (int i = 0; i < kBlock; ++i)
            {
                const double t = (double) (sample + i) / kRate;
                l[(std::size_t) i] = (float) (0.3 * std::sin (2.0 * pi * 220.0 * t) + 0.2 * std::sin (2.0 * pi * 331.0 * t));
                r[(std::size_t) i] = (float) (0.3 * std::sin (2.0 * pi * 277.0 * t));
            }
        unit.process (l.data(), r.data(), kBlock);
        rested += unit.isResting() ? 1 : 0;
        out.insert (out.end(), l.begin(), l.end());
        out.insert (out.end(), r.begin(), r.end());
        sample += kBlock;
    };
    for (int b = 0; b < 47; ++b)
        block (true);
    for (int b = 0; b < silentBlocks; ++b)
        block (false);
    for (int b = 0; b < 47; ++b)
        block (true);
    for (int b = 0; b < 375; ++b)
        block (false);
    return out;
}
} // namespace

TYPED_TEST (FxResting, ASilentUnitRestsAndTheBlockStaysSilent)
{
    auto unit = makeUnit<TypeParam> (kRate);
    std::vector<float> l ((std::size_t) kBlock, 0.0f), r ((std::size_t) kBlock, 0.0f);
    unit->process (l.data(), r.data(), kBlock);
    EXPECT_TRUE (unit->isResting());
    EXPECT_EQ (maxAbs (l), 0.0f);
    EXPECT_EQ (maxAbs (r), 0.0f);

    // One sample of sound wakes it; its tail keeps it awake.
    l[100] = 0.5f;
    unit->process (l.data(), r.data(), kBlock);
    EXPECT_FALSE (unit->isResting());
    std::fill (l.begin(), l.end(), 0.0f);
    unit->process (l.data(), r.data(), kBlock);
    EXPECT_FALSE (unit->isResting());
}

TYPED_TEST (FxResting, AWokenUnitSoundsAsOneThatWorkedThroughTheSilence)
{
    // 8 s: long enough for the tails to reach exact silence and for the silence to fill the
    // longest line (the digital delay's 4 s), then seconds more of rest.
    constexpr int silentBlocks = 1500;
    auto resting = makeShortTailUnit<TypeParam>();
    auto working = makeShortTailUnit<TypeParam>();
    int restedBlocks = 0, workedRests = 0;
    const auto a = renderBurstSilenceBurst (*resting, 0.0f, silentBlocks, restedBlocks);
    const auto b = renderBurstSilenceBurst (*working, -0.0f, silentBlocks, workedRests);
    EXPECT_GT (restedBlocks, 300);
    EXPECT_EQ (workedRests, 0);
    ASSERT_EQ (a.size(), b.size());
    int differing = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        differing += a[i] == b[i] ? 0 : 1; // == takes -0 for +0
    EXPECT_EQ (differing, 0);
    EXPECT_GT (maxAbs (a, (int) a.size() - 375 * 2 * kBlock), 0.01f); // the second burst's tail sounds
}

TEST (FxResting, TheAnalogDelayNeverRestsWhileEnabled)
{
    // Its noise keeps going into the line, so the rack's units after it keep working.
    auto rack = std::make_unique<FxChain>();
    const uint8_t ids[] = { FxAnalogDelay, FxChorus };
    rack->setOrder (ids, 2);
    rack->prepare (kRate);
    std::vector<float> l ((std::size_t) kBlock), r ((std::size_t) kBlock);
    float loudest = 0.0f;
    for (int b = 0; b < 200; ++b)
    {
        std::fill (l.begin(), l.end(), 0.0f);
        std::fill (r.begin(), r.end(), 0.0f);
        rack->process (l.data(), r.data(), kBlock);
        loudest = std::max (loudest, maxAbs (l));
        // The first echo of the noise leaves the delay after its 0.28 s.
        if (b >= 60)
        {
            EXPECT_FALSE (rack->chorus->isResting()) << "block " << b;
        }
    }
    EXPECT_GT (loudest, 0.0f);
    EXPECT_LT (loudest, 0.01f);
}
