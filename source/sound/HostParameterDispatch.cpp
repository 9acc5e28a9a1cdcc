#include "sound/HostParameterDispatch.h"

#include <cmath>

namespace qel_chords
{
namespace
{
using qel::HostParameterKind;

struct KeyTarget
{
    std::string_view key;
    int target;
};

// What each kind of setting does to SynthCore: sound settings by their key in their record,
// the parameters without a sound setting by their id.
template <typename T>
constexpr KeyTarget kt (std::string_view key, T target)
{
    return { key, (int) target };
}
} // namespace

HostParameterDispatch::Route HostParameterDispatch::resolve (const qel::HostParameterDefinition& definition)
{
    static constexpr KeyTarget oscillatorKeys[] = { kt ("wave", Target::OscWave), kt ("foot", Target::OscFoot),
                                                    kt ("level", Target::OscLevel), kt ("shape", Target::OscShape) };
    static constexpr KeyTarget envelopeKeys[] = { kt ("attack", 0), kt ("decay", 1), kt ("sustain", 2), kt ("release", 3) };
    static constexpr KeyTarget presetKeys[] = {
        kt ("osc2_detune", Target::Detune),
        kt ("slop", Target::Slop),
        kt ("volume", Target::Volume),
        kt ("glide_enabled", Target::Portamento),
        kt ("glide_time", Target::GlideTime),
        kt ("glide_proportional", Target::GlideProportional),
        kt ("filter_type", Target::FilterType),
        kt ("filter_style", Target::FilterStyle),
        kt ("filter_cutoff", Target::FilterCutoff),
        kt ("filter_resonance", Target::FilterResonance),
        kt ("filter_mix", Target::FilterMix),
        kt ("filter_enabled", Target::FilterEnabled),
        kt ("key_track", Target::KeyTrack),
        kt ("dist_style", Target::DistortionStyle),
        kt ("dist_drive", Target::DistortionDrive),
        kt ("dist_mix", Target::DistortionMix),
        kt ("dist_level", Target::DistortionLevel),
        kt ("dist_enabled", Target::DistortionEnabled),
        kt ("chain_filter_first", Target::FilterFirst),
        kt ("sub_osc", Target::SubOscillator),
        kt ("limit_polyphony", Target::LimitPolyphony),
    };
    static constexpr KeyTarget ownIds[] = { kt ("quality", Target::Quality), kt ("mute", Target::Mute), kt ("legato", Target::Legato),
                                            kt ("playback_mode", Target::PlaybackMode), kt ("bass", Target::RootBass) };

    const auto find = [] (const auto& table, std::string_view key) {
        for (const auto& entry : table)
            if (entry.key == key)
                return entry.target;
        return -1;
    };

    Route r;
    r.kind = definition.kind;
    if (! definition.setting.has_value())
    {
        const int t = find (ownIds, definition.id);
        r.target = t < 0 ? Target::None : (Target) t;
        return r;
    }

    const auto ref = *definition.setting;
    const auto info = qel::settingInfo (ref);
    for (const auto& c : synthCoreSettings)
        if (c.setting == ref)
        {
            r.core = &c;
            r.clamp = c.clamp;
        }
    r.low = info.low;
    r.high = info.high;
    r.index = ref.index;

    switch (ref.record)
    {
        case qel::SettingRecord::Oscillator:
            r.target = (Target) find (oscillatorKeys, info.key);
            break;
        case qel::SettingRecord::Envelope:
            if (ref.index == 0)
            {
                r.target = Target::AmpEnvelope;
                r.index = (uint8_t) find (envelopeKeys, info.key);
            }
            break;
        case qel::SettingRecord::Lfo:
            r.target = Target::Lfo;
            r.field = ref.row; // the LFO table's rows are LfoSettings' fields in order
            break;
        case qel::SettingRecord::Preset:
        {
            const int t = find (presetKeys, info.key);
            r.target = t < 0 ? Target::None : (Target) t;
            break;
        }
    }
    return r;
}

HostParameterDispatch::HostParameterDispatch (SynthCore& c)
    : core (c), layout (qel::hostParameterLayout())
{
    jassert (layout.size() == (size_t) parameterCount);
    for (int i = 0; i < parameterCount && i < (int) layout.size(); ++i)
    {
        routes[(size_t) i] = resolve (layout[(size_t) i]);
        const Route& r = routes[(size_t) i];
        slots[(size_t) i].value.store (converted (i, layout[(size_t) i].defaultValue), std::memory_order_relaxed);
        if (r.target == Target::AmpEnvelope && r.index < 4)
            envelopeAt[r.index] = i;
        else if (r.target == Target::Lfo && r.index < 2 && r.field < 9)
            lfoAt[r.index][r.field] = i;
    }
    core.blockStart = this;
}

HostParameterDispatch::~HostParameterDispatch()
{
    if (core.blockStart == this)
        core.blockStart = nullptr;
}

int HostParameterDispatch::indexOf (std::string_view id) const noexcept
{
    for (size_t i = 0; i < layout.size(); ++i)
        if (layout[i].id == id)
            return (int) i;
    return -1;
}

float HostParameterDispatch::getValue (int index) const noexcept
{
    return index >= 0 && index < parameterCount ? slots[(size_t) index].value.load (std::memory_order_relaxed) : 0.0f;
}

float HostParameterDispatch::converted (int index, float value) const noexcept
{
    switch (routes[(size_t) index].kind)
    {
        case HostParameterKind::Switch: return value >= 0.5f ? 1.0f : 0.0f;
        case HostParameterKind::Choice: return std::trunc (value);
        case HostParameterKind::Float: break;
    }
    return value;
}

float HostParameterDispatch::limited (const Route& r, float value) const noexcept
{
    switch (r.clamp)
    {
        case CoreClamp::ToRange: return ! (value >= r.low) ? r.low : (value > r.high ? r.high : value);
        case CoreClamp::ToLowerBound: return value > r.low ? value : r.low;
        case CoreClamp::None: break;
    }
    return value;
}

bool HostParameterDispatch::setAtOnce (Target t) noexcept
{
    return t == Target::Volume || t == Target::Mute || t == Target::LimitPolyphony || t == Target::RootBass;
}

void HostParameterDispatch::parameterChanged (int index, float value) noexcept
{
    if (index < 0 || index >= parameterCount || ! std::isfinite (value))
        return;
    const float v = converted (index, value);
    Slot& slot = slots[(size_t) index];
    slot.value.store (v, std::memory_order_relaxed);

    const Target t = routes[(size_t) index].target;
    if (t == Target::None)
        return;
    if (setAtOnce (t))
    {
        applyHere (index, v);
        return;
    }
    if (isMessageThread())
    {
        // A value waiting from another thread is older than this one.
        slot.pending.store (false, std::memory_order_relaxed);
        mirrored[(size_t) index] = slot.elsewhere.load (std::memory_order_relaxed);
        applyHere (index, v);
        return;
    }
    slot.elsewhere.fetch_add (1, std::memory_order_relaxed);
    slot.pending.store (true, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------------
// Message thread (and, for the atomics, any thread): SynthCore's setters.

void HostParameterDispatch::applyHere (int index, float v) noexcept
{
    const Route& r = routes[(size_t) index];
    const bool on = v != 0.0f;
    switch (r.target)
    {
        case Target::None: return;
        case Target::Volume: core.setVolume (v); return;
        case Target::Mute: core.setMuted (on); return;
        case Target::LimitPolyphony: core.setLimitPolyphony (on); return;
        case Target::RootBass: core.setRootBass (on); return;
        case Target::Quality: core.setQuality ((int) v); return;
        case Target::Legato: core.setLegato (on); return;
        case Target::PlaybackMode: core.setPlaybackMode ((uint8_t) (int) v); return;
        case Target::FilterFirst: core.setFilterFirst (on); return;
        case Target::AmpEnvelope:
        {
            float e[4];
            for (int k = 0; k < 4; ++k)
                e[k] = envelopeAt[k] < 0 ? 0.0f : slots[(size_t) envelopeAt[k]].value.load (std::memory_order_relaxed);
            core.setAmpEnvelope (e[0], e[1], e[2], e[3]);
            return;
        }
        case Target::Lfo:
        {
            LfoSettings s = core.getLfoSettings (r.index);
            switch (r.field)
            {
                case 0: s.enabled = on; break;
                case 1: s.wave = (uint8_t) (int) v; break;
                case 2: s.rate = v; break;
                case 3: s.sync = on; break;
                case 4: s.division = (uint8_t) (int) v; break;
                case 5: s.depth = v; break;
                case 6: s.phase = v; break;
                case 7: s.retrigger = on; break;
                case 8: s.fade = v; break;
                default: break; // the record goes as it is
            }
            core.setLfo (r.index, s);
            return;
        }
        case Target::OscWave:
            if (r.index == 0)
                core.setWaveform ((int) v);
            else
                core.setOscWave (r.index, (uint8_t) (int) v);
            return;
        case Target::OscShape:
            if (r.index == 0)
                core.setWaveShape (v);
            else
                core.setOscShape (r.index, v);
            return;
        default: break;
    }
    if (r.core != nullptr)
        r.core->set (core, v);
}

void HostParameterDispatch::syncMirrors() noexcept
{
    jassert (isMessageThread());
    core.engine.discardPosts = true;
    for (int i = 0; i < parameterCount; ++i)
    {
        const uint32_t n = slots[(size_t) i].elsewhere.load (std::memory_order_acquire);
        if (n == mirrored[(size_t) i])
            continue;
        mirrored[(size_t) i] = n;
        // The audio thread writes the LFO mirror itself, field by field.
        if (routes[(size_t) i].target != Target::Lfo)
            applyHere (i, slots[(size_t) i].value.load (std::memory_order_relaxed));
    }
    core.engine.discardPosts = false;
}

// ---------------------------------------------------------------------------------------------
// Audio thread: the same changes as commands applied at once.

void HostParameterDispatch::startBlock() noexcept
{
    Batch batch;
    batch.oscillator[1].payload.oscillator.index = 1;
    bool envelope = false;
    uint32_t lfoFields[2] {};
    for (int i = 0; i < parameterCount; ++i)
    {
        Slot& slot = slots[(size_t) i];
        if (! slot.pending.load (std::memory_order_relaxed) || ! slot.pending.exchange (false, std::memory_order_acquire))
            continue;
        const Route& r = routes[(size_t) i];
        if (r.target == Target::AmpEnvelope)
            envelope = true;
        else if (r.target == Target::Lfo)
            lfoFields[r.index & 1] |= 1u << r.field;
        else
            applyNow (i, slot.value.load (std::memory_order_relaxed), batch);
    }
    for (const auto* c : { &batch.filter, &batch.distortion, &batch.oscillator[0], &batch.oscillator[1] })
        if ((c->opcode == opFilter ? c->payload.filter.mask
                                   : (c->opcode == opDistortion ? c->payload.distortion.flags : c->payload.oscillator.mask))
            != 0)
            core.engine.processCommand (*c);
    if (envelope)
        applyEnvelopeNow();
    for (int l = 0; l < 2; ++l)
        if (lfoFields[l] != 0)
        {
            LfoSettings s = core.getLfoSettings (l);
            const auto value = [&] (int field) { return slots[(size_t) lfoAt[l][field]].value.load (std::memory_order_relaxed); };
            const uint32_t m = lfoFields[l];
            if (m & 1u)
                s.enabled = value (0) != 0.0f;
            if (m & 2u)
                s.wave = (uint8_t) (int) value (1);
            if (m & 4u)
                s.rate = value (2);
            if (m & 8u)
                s.sync = value (3) != 0.0f;
            if (m & 16u)
                s.division = (uint8_t) (int) value (4);
            if (m & 32u)
                s.depth = value (5);
            if (m & 64u)
                s.phase = value (6);
            if (m & 128u)
                s.retrigger = value (7) != 0.0f;
            if (m & 256u)
                s.fade = value (8);
            core.applyLfoNow (l, s);
        }
}

void HostParameterDispatch::applyEnvelopeNow() noexcept
{
    float e[4];
    for (int k = 0; k < 4; ++k)
    {
        const int at = envelopeAt[k];
        e[k] = at < 0 ? 0.0f : limited (routes[(size_t) at], slots[(size_t) at].value.load (std::memory_order_relaxed));
    }
    core.engine.processCommand (SynthEngine::makeAmpEnvelope (e[0], e[1], e[2], e[3]));
}

void HostParameterDispatch::applyNow (int index, float v, Batch& batch) noexcept
{
    const Route& r = routes[(size_t) index];
    const bool on = v != 0.0f;
    const auto id = (uint8_t) (int) v;
    const float x = limited (r, v);
    SynthEngine& engine = core.engine;
    auto& filter = batch.filter.payload.filter;
    auto& distortion = batch.distortion.payload.distortion;
    auto& oscillator = batch.oscillator[r.index & 1].payload.oscillator;
    switch (r.target)
    {
        case Target::OscWave:
            oscillator.wave = id;
            oscillator.mask |= 1;
            break;
        case Target::OscFoot:
            oscillator.foot = id;
            oscillator.mask |= 2;
            break;
        case Target::OscLevel:
            oscillator.level = x;
            oscillator.mask |= 4;
            break;
        case Target::OscShape:
            oscillator.shape = x;
            oscillator.mask |= 8;
            break;
        case Target::Detune: engine.processCommand (SynthEngine::makeOsc2Detune (x)); break;
        case Target::Slop: engine.processCommand (SynthEngine::makeSlop (x)); break;
        case Target::Quality:
            if (engine.quality != id)
                engine.processCommand (SynthEngine::makeQuality (id));
            break;
        case Target::Portamento: engine.processCommand (SynthEngine::makePortamento (on)); break;
        case Target::GlideTime: engine.processCommand (SynthEngine::makeGlideTime (x)); break;
        case Target::GlideProportional: engine.processCommand (SynthEngine::makeGlideProportional (on)); break;
        case Target::SubOscillator: core.setSubOscillatorNow (on); break;
        case Target::PlaybackMode: core.setPlaybackModeNow (id); break;
        case Target::FilterType:
            filter.type = id;
            filter.mask |= SynthEngine::filterTypeBit;
            break;
        case Target::FilterStyle:
            filter.style = id;
            filter.mask |= SynthEngine::filterStyleBit;
            break;
        case Target::FilterCutoff:
            filter.cutoff = x;
            filter.mask |= SynthEngine::filterCutoffBit;
            break;
        case Target::FilterResonance:
            filter.resonance = x;
            filter.mask |= SynthEngine::filterResonanceBit;
            break;
        case Target::FilterMix:
            filter.mix = x;
            filter.mask |= SynthEngine::filterMixBit;
            break;
        case Target::FilterEnabled: engine.processCommand (SynthEngine::makeFilterEnabled (on)); break;
        case Target::KeyTrack: engine.processCommand (SynthEngine::makeKeyTrack (on)); break;
        case Target::DistortionStyle:
            distortion.style = id;
            distortion.flags |= SynthEngine::distStyleBit;
            break;
        case Target::DistortionDrive:
            distortion.drive = x;
            distortion.flags |= SynthEngine::distDriveBit;
            break;
        case Target::DistortionMix:
            distortion.mix = x;
            distortion.flags |= SynthEngine::distMixBit;
            break;
        case Target::DistortionLevel:
            distortion.level = x;
            distortion.flags |= SynthEngine::distLevelBit;
            break;
        case Target::DistortionEnabled:
            distortion.flags = (uint8_t) ((distortion.flags & ~SynthEngine::distEnabledValue) | SynthEngine::distEnabledBit
                                          | (on ? SynthEngine::distEnabledValue : 0));
            break;
        case Target::FilterFirst: engine.processCommand (SynthEngine::makeFilterFirst (on)); break;
        default: break; // legato lives in the mirror only; the atomics were set at once
    }
}

std::vector<std::pair<int, float>> HostParameterDispatch::presetValues (const qel::SynthPreset& preset)
{
    std::vector<std::pair<int, float>> values;
    const auto all = qel::hostParameterLayout();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].setting.has_value())
            values.emplace_back ((int) i, (float) qel::settingValue (preset, *all[i].setting));
    return values;
}
} // namespace qel_chords
