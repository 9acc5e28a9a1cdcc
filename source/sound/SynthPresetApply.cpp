#include "sound/SynthPresetApply.h"

#include "sound/SynthCoreSettings.h"

#include <vector>

namespace qel_chords
{
namespace
{
// Setters run in table order within a stage; entries tagged with another stage are passed over.
void pushSettings (SynthCore& engine, const qel::SynthPreset& sound, CorePush push)
{
    for (const auto& s : synthCoreSettings)
        if (s.push == push)
            s.set (engine, qel::settingValue (sound, s.setting));
}
} // namespace

void applySettingsToEngine (SynthCore& engine, const qel::SynthPreset& sound, qel::SettingRef first, qel::SettingRef last)
{
    bool inside = false;
    for (const auto& s : synthCoreSettings)
    {
        // Latches on at `first`, so a range with `first` equal to `last` sets one entry. If `last`
        // stands before `first`, the walk runs on to the end of the table.
        inside = inside || s.setting == first;
        if (! inside)
            continue;
        s.set (engine, qel::settingValue (sound, s.setting));
        if (s.setting == last)
            return;
    }
}

void takeSettingsFromEngine (const SynthCore& engine, qel::SynthPreset& sound)
{
    for (const auto& s : synthCoreSettings)
    {
        // With the volume envelope off the engine runs on the fixed times from
        // applyEnvelopesToEngine; storing those would overwrite the ones the sound keeps for when
        // it is switched on again.
        const bool standIn = s.setting.record == qel::SettingRecord::Envelope && ! sound.adsr[0].enabled;
        if (! standIn && s.setting != qel::presetSetting ("volume"))
            qel::storeSettingValue (sound, s.setting, s.get (engine));
    }
}

void applySynthPresetToEngine (SynthCore& engine, const qel::SynthPreset& sound)
{
    pushSettings (engine, sound, CorePush::WithTheVoice);
    const auto& order = sound.fx_order;
    engine.setInsertOrder ((uint8_t) order[0], (uint8_t) order[1], (uint8_t) order[2]);
    applyPresetEffectsToEngine (&engine, sound);
    pushSettings (engine, sound, CorePush::AfterTheRack);
    for (uint8_t lfo = 0; lfo < 2; ++lfo)
        for (uint8_t d = 0; d < modSlotCount; ++d)
            engine.setLfoRoute (lfo, d, false);
    applyEnvelopesToEngine (engine, sound);
}

void applyPresetEffectsToEngine (SynthCore* engine, const qel::SynthPreset& p)
{
    if (engine == nullptr)
        return;
    engine->engine.postReverbParams (false, p.reverb_mix, p.reverb_decay, p.reverb_size, p.reverb_pre_delay, p.reverb_damping,
                                     p.reverb_low_cut);
    auto& rack = engine->fxChain;
    rack.setReverbParams ({ p.reverb_enabled, p.reverb_mix, p.reverb_decay, p.reverb_size, p.reverb_pre_delay, p.reverb_damping,
                            p.reverb_low_cut });
    rack.setDigitalDelayParams ({ p.delay_enabled, p.delay_time, p.delay_sync, (int32_t) p.delay_division, p.delay_feedback,
                                  p.delay_tone, p.delay_mix, p.delay_ping_pong });
    rack.setAnalogDelayParams ({ p.analog_enabled, p.analog_time, p.analog_feedback, p.analog_warmth, p.analog_wobble, p.analog_mix,
                                 p.analog_freeze });
    // Depth is divided by 1000 for the rack, so a preset value of 250 arrives as 0.25.
    rack.setChorusParams ({ p.chorus_enabled, p.chorus_rate, p.chorus_depth / 1000.0f, (int32_t) p.chorus_voices, p.chorus_width,
                            p.chorus_mix });
    std::vector<uint8_t> ids;
    for (int id : qel::normaliseFxRack (p.fx_rack))
        ids.push_back ((uint8_t) id);
    rack.setOrder (ids.data(), (int) ids.size());
}

void applyEnvelopesToEngine (SynthCore& engine, const qel::SynthPreset& sound)
{
    // Amplitude and cutoff are left out because both get their depth below. The other envelopes
    // keep their times and lose just their depth.
    for (uint8_t d = 0; d < modSlotCount; ++d)
        if (d != 0 && d != modAmpLevel && d != modCutoff)
            engine.setEnvelopeDepth (d, 0.0f);

    const auto& amp = sound.adsr[0];
    float ampDepth = 1.0f;
    if (amp.enabled)
    {
        engine.setAmpEnvelope (amp.attack, amp.decay, amp.sustain, amp.release);
        ampDepth = amp.depth;
    }
    else
        engine.setAmpEnvelope (0.005f, 0.005f, 1.0f, 0.02f);
    engine.setEnvelopeDepth (modAmpLevel, ampDepth);
    engine.setEnvelopeInvert (modAmpLevel, false);

    const auto& filter = sound.adsr[1];
    float filterDepth = 0.0f;
    // While this envelope is off, its times in the engine stay as they were and the zero depth
    // alone mutes it.
    if (filter.enabled)
    {
        engine.setEnvelope (modCutoff, filter.attack, filter.decay, filter.sustain, filter.release);
        filterDepth = filter.depth;
    }
    engine.setEnvelopeDepth (modCutoff, filterDepth);
}
} // namespace qel_chords
