// A whole SynthPreset pushed into SynthCore, its rack and its engine.
#include "sound/SynthCoreSettings.h"
#include "sound/SynthPresetApply.h"

#include "stores/SoundSettingsSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace qel_chords;

namespace
{
// One block, so the engine takes its commands and the rack its parameters.
void renderBlock (SynthCore& core)
{
    // The rendered audio is thrown away. The call matters for its side effect: without it the
    // engine and the rack would still hold their earlier values when a test reads them directly.
    std::vector<float> left (256), right (256);
    float* channels[2] = { left.data(), right.data() };
    core.render (channels, 2, 256);
}

std::unique_ptr<SynthCore> makeCore()
{
    auto core = std::make_unique<SynthCore>();
    core->prepare (48000.0f);
    return core;
}
} // namespace

TEST (SynthPresetApply, EverySettingTheSoundCarriesReachesTheMirror)
{
    const auto sound = qel::test::presetWithEverySettingMoved();
    auto core = makeCore();
    applySynthPresetToEngine (*core, sound);
    // Walking the settings table covers a newly added row without a change here. Rows marked Apart
    // are skipped, as they have no one-to-one push to compare. No block is rendered first, because
    // the getters read the core's own copy.
    for (const auto& s : synthCoreSettings)
    {
        if (s.push != CorePush::Apart)
        {
            EXPECT_EQ (s.get (*core), qel::settingValue (sound, s.setting)) << qel::settingPath (s.setting);
        }
    }

    // Volume and the glide switch stay the engine's own.
    EXPECT_EQ (core->getVolume(), 0.75f);
    EXPECT_FALSE (core->isPortamento());
    ASSERT_TRUE (sound.chain_filter_first);
    // The filter-first switch of the sound must show up as stage 0, the filter, in the first slot.
    EXPECT_EQ (core->getInsertOrder().slots[0], 0);
    EXPECT_TRUE (core->isFilterFirst());
}

TEST (SynthPresetApply, TheRackTakesTheEffectsAndTheEnginesReverbStaysOff)
{
    auto sound = qel::test::presetWithEverySettingMoved();
    // Effect 3 appears twice. The first place wins and the repeat is dropped, so the rack runs 3,
    // 1, 0 and reports three effects.
    sound.fx_rack = { 3, 1, 3, 0 };
    auto core = makeCore();
    applySynthPresetToEngine (*core, sound);
    renderBlock (*core);

    uint8_t ids[4];
    // The count is asserted before the ids are read, since just that many entries are compared.
    ASSERT_EQ (unpackFxOrder (core->fxChain.order.load(), ids), 3);
    EXPECT_EQ ((std::vector<uint8_t> (ids, ids + 3)), (std::vector<uint8_t> { 3, 1, 0 }));
    EXPECT_EQ (core->fxChain.reverb->decay, sound.reverb_decay);
    EXPECT_EQ (core->fxChain.reverb->enabled, sound.reverb_enabled);
    EXPECT_EQ (core->fxChain.analogDelay->time, sound.analog_time);
    EXPECT_EQ (core->fxChain.digitalDelay->mix, sound.delay_mix);
    EXPECT_FLOAT_EQ (core->fxChain.chorus->depth, sound.chorus_depth / 1000.0f) << "milliseconds in the sound, seconds in the rack";

    // The engine's reverb still receives the decay but must stay disabled, otherwise the sound
    // would pass through two reverbs.
    EXPECT_FALSE (core->engine.engineReverb.enabled);
    EXPECT_EQ (core->engine.engineReverb.decay, sound.reverb_decay);
}

TEST (SynthPresetApply, EnvelopesDriveAmplitudeAndCutoffAndSilenceTheRest)
{
    struct Case
    {
        bool volumeOn, filterOn;
        float attack, sustain, ampDepth, cutoffDepth;
    };
    // With the volume envelope off, the sound's 0.02, 0.7 and -0.4 give way to a plain gate:
    // attack 0.005, full sustain and depth 1. With the filter envelope off, just the cutoff depth
    // changes, to 0.
    for (const Case c : { Case { true, true, 0.02f, 0.7f, -0.4f, 0.6f }, Case { false, true, 0.005f, 1.0f, 1.0f, 0.6f },
                          Case { true, false, 0.02f, 0.7f, -0.4f, 0.0f } })
    {
        auto sound = qel::makeInitSynthPreset();
        // The fields are the switch, attack, decay, sustain, release and depth. Entry 0 drives the
        // amplitude and entry 1 the cutoff.
        sound.adsr[0] = { c.volumeOn, 0.02f, 0.1f, 0.7f, 0.3f, -0.4f };
        sound.adsr[1] = { c.filterOn, 0.05f, 0.2f, 0.5f, 0.4f, 0.6f };
        auto core = makeCore();
        // Left over from an earlier sound: every one must go.
        core->setEnvelopeDepth (modPitch, 0.9f);
        core->setLfoRoute (0, modCutoff, true);
        core->setLfoRoute (1, modReverbMix, true);
        applySynthPresetToEngine (*core, sound);
        renderBlock (*core);

        EXPECT_EQ (core->getAmpAttack(), c.attack) << c.volumeOn;
        EXPECT_EQ (core->getAmpSustain(), c.sustain) << c.volumeOn;
        EXPECT_EQ (core->getAmpRelease(), c.volumeOn ? 0.3f : 0.02f);
        const auto& routes = core->engine.envelopeRoutes;
        EXPECT_EQ (routes[modAmpLevel].depth, c.ampDepth);
        // A negative depth keeps its sign in the depth itself, so the invert flag must stay 0 or
        // the direction would turn twice.
        EXPECT_EQ (routes[modAmpLevel].invert, 0);
        EXPECT_EQ (routes[modCutoff].depth, c.cutoffDepth);
        // With the envelope off the depth is 0 and its times have no effect, so the attack is
        // checked just when it is on.
        if (c.filterOn)
        {
            EXPECT_EQ (routes[modCutoff].attack, 0.05f);
        }
        for (int d = 2; d < modSlotCount; ++d)
        {
            if (d != modCutoff)
            {
                EXPECT_EQ (routes[d].depth, 0.0f) << d;
            }
        }
        // The sound brings no LFO routes of its own, so both routes set above must be gone and the
        // mask empty for each destination.
        for (int d = 0; d < modSlotCount; ++d)
            EXPECT_EQ (core->getLfoRouteMask ((uint8_t) d), 0) << d;
    }
}
