// SynthCore's setters against the sound settings they carry: ranges and mirror, row by row.
#include "sound/SynthCoreSettings.h"

#include "stores/SoundSettingsSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace qel_chords;

namespace
{
const CoreSetting* coreSettingFor (qel::SettingRef ref)
{
    for (const auto& s : synthCoreSettings)
        if (s.setting == ref)
            return &s;
    return nullptr;
}

double expectedAfterClamp (const CoreSetting& s, double value)
{
    const auto info = qel::settingInfo (s.setting);
    switch (s.clamp)
    {
        case CoreClamp::ToRange: return std::clamp (value, (double) info.low, (double) info.high);
        case CoreClamp::ToLowerBound: return std::max (value, (double) info.low);
        case CoreClamp::None: break;
    }
    return value;
}
} // namespace

TEST (SynthCoreSettings, EverySetterClampsToItsRowAndTheMirrorReadsBackWhatWasSet)
{
    for (const auto& s : synthCoreSettings)
    {
        auto core = std::make_unique<SynthCore>();
        const auto info = qel::settingInfo (s.setting);
        const std::string where = qel::settingPath (s.setting);
        if (info.kind == qel::SettingKind::Switch)
        {
            for (double v : { 1.0, 0.0, 1.0 })
            {
                s.set (*core, v);
                EXPECT_EQ (s.get (*core), v) << where;
            }
            continue;
        }
        if (info.kind == qel::SettingKind::Integer)
        {
            for (double v = info.low; v <= info.high; ++v)
            {
                s.set (*core, v);
                EXPECT_EQ (s.get (*core), v) << where;
            }
            continue;
        }
        const double span = (double) info.high - (double) info.low;
        for (double v : { (double) info.low - span, (double) info.low, (double) (float) (0.3 * info.low + 0.7 * info.high),
                          (double) info.high, (double) info.high + span })
        {
            s.set (*core, v);
            EXPECT_EQ ((float) s.get (*core), (float) expectedAfterClamp (s, v)) << where << " set to " << v;
        }
    }
}

// A new sound setting must either reach SynthCore or be one that goes elsewhere.
TEST (SynthCoreSettings, EverySoundSettingReachesTheEngineOneWayOrAnother)
{
    for (const auto ref : qel::test::allSingleSettings())
    {
        const auto info = qel::settingInfo (ref);
        if (coreSettingFor (ref) != nullptr)
            continue;
        const std::string key = info.key;
        const bool throughTheRack = info.effect;
        const bool throughTheEnvelopes = ref.record == qel::SettingRecord::Envelope; // applyEnvelopesToEngine
        const bool pluginOnly = ref.record == qel::SettingRecord::Lfo;               // the plug-in's LFO parameters
        const bool throughTheInsertOrder = key == "chain_filter_first";
        const bool storedOnly = key == "dist_auto_level";
        EXPECT_TRUE (throughTheRack || throughTheEnvelopes || pluginOnly || throughTheInsertOrder || storedOnly) << qel::settingPath (ref);
    }
}

// The host's changes that arrive off the message thread are applied at a block's start with
// the command of the row's slot: it must be the very command the setter posts, or the
// plug-in would play something else than the same change made on the message thread.
TEST (SynthCoreSettings, EverySetterPostsTheOneCommandOfItsRowsSlot)
{
    for (const auto& s : synthCoreSettings)
    {
        if (! s.slot.isValid())
            continue;
        auto core = std::make_unique<SynthCore>();
        core->engine.commands.drain ([] (const SynthCommand&) {});
        const auto ref = s.setting;
        s.set (*core, qel::test::movedValue (ref));

        std::vector<SynthCommand> posted;
        core->engine.commands.drain ([&] (const SynthCommand& c) { posted.push_back (c); });
        ASSERT_EQ (posted.size(), 1u) << qel::settingPath (ref);
        const auto expected = settingCommand (s.slot, (float) s.get (*core));
        EXPECT_EQ (posted[0].opcode, expected.opcode) << qel::settingPath (ref);
        EXPECT_EQ (std::memcmp (&posted[0].payload, &expected.payload, sizeof expected.payload), 0) << qel::settingPath (ref);
    }
}

// Rows without a slot reach the engine another way: set at once, or through `now` on the
// audio thread (or, for the amplitude envelope, whole through the plug-in's own rule).
TEST (SynthCoreSettings, EveryRowHasOneWayForTheAudioThread)
{
    for (const auto& s : synthCoreSettings)
    {
        const int ways = (s.slot.isValid() ? 1 : 0) + (s.now != nullptr ? 1 : 0) + (s.atOnce ? 1 : 0);
        const bool wholeEnvelope = s.setting.record == qel::SettingRecord::Envelope;
        EXPECT_EQ (ways, wholeEnvelope ? 0 : 1) << qel::settingPath (s.setting);
    }
}
