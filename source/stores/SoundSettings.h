#pragma once

#include "stores/SynthPreset.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Every sound setting of a synth preset, declared once: its JSON key, the member that holds
// it, its kind, the range a reader clamps it to, its unit and the value "Init" gives it. The
// preset reader and writer walk these tables in order (which is the order of the keys in the
// text), SynthCore takes its clamping ranges from them, and the plug-in's host parameters
// refer to their rows. A record's constructor value, which a non-finite float is written as,
// is its member's initialiser.
namespace qel
{
enum class SettingKind : std::uint8_t
{
    Number,  // float, clamped to the range on reading
    Integer, // int, clamped to the range on reading
    Switch,  // bool, taken as it comes
    // Keys with rules of their own (SynthPreset only).
    Name,
    Oscillators, // arrays of nested records, each element read and written through its table
    Envelopes,
    Lfos,
    InsertOrder, // fx_order, which follows chain_filter_first
    Rack,        // fx_rack
    EnvelopeRoutes,
    LfoMasks
};

// How the sound pages' knob shows a setting: in the setting's range times `scale`, reset to
// the "Init" value times `scale`, except where it states its own values (own*): those are the
// knob's differences on purpose. A knob's initial value is its reset value unless stated.
struct SettingKnob
{
    bool shown = false;
    double scale = 1.0; // knob units per stored unit: 100 for a percent
    double step = 0.0;  // 0 for continuous
    bool logarithmic = false;
    std::optional<double> ownLow {}, ownHigh {}, ownInitial {};
    std::array<std::optional<double>, 4> ownReset {}; // by record index
    // The reset value the page that holds the card gives the knob in place of the card's.
    std::optional<double> ownPageReset {};
};

// A sound stage that limits the value again on its own, where its limits are not the
// setting's.
struct SettingStage
{
    const char* name = nullptr;
    float low = 0.0f, high = 0.0f;
};

template <typename Record>
struct SoundSetting
{
    const char* key;
    SettingKind kind;
    float Record::*number = nullptr;
    int Record::*integer = nullptr;
    bool Record::*flag = nullptr;
    float low = 0.0f, high = 0.0f;
    const char* unit = "";
    // An effect rack setting: "Init" gives it through setInitEffectDefaults, and a preset read
    // without its key keeps the constructor value.
    bool effect = false;
    // How many "Init" values follow: none ("Init" leaves the setting as it is), one for every
    // record, or one per record index.
    int initCount = 0;
    std::array<float, 4> init {};
    SettingKnob knob {};
    std::array<SettingStage, 2> stages {};

    constexpr float initFor (std::size_t index) const { return init[initCount > 1 ? index : 0]; }

    template <typename... Values>
    constexpr SoundSetting initial (Values... values) const
    {
        static_assert (sizeof...(Values) >= 1 && sizeof...(Values) <= 4);
        SoundSetting s = *this;
        s.initCount = (int) sizeof...(Values);
        s.init = { static_cast<float> (values)... };
        return s;
    }

    constexpr SoundSetting shownBy (double scale, double step, bool logarithmic = false) const
    {
        SoundSetting s = *this;
        s.knob.shown = true;
        s.knob.scale = scale;
        s.knob.step = step;
        s.knob.logarithmic = logarithmic;
        return s;
    }

    constexpr SoundSetting knobRange (double low, double high) const
    {
        SoundSetting s = *this;
        s.knob.ownLow = low;
        s.knob.ownHigh = high;
        return s;
    }

    constexpr SoundSetting knobReset (double value, int index) const
    {
        SoundSetting s = *this;
        s.knob.ownReset[(std::size_t) index] = value;
        return s;
    }

    constexpr SoundSetting knobReset (double value) const
    {
        SoundSetting s = *this;
        for (auto& r : s.knob.ownReset)
            r = value;
        return s;
    }

    constexpr SoundSetting knobInitial (double value) const
    {
        SoundSetting s = *this;
        s.knob.ownInitial = value;
        return s;
    }

    constexpr SoundSetting pageReset (double value) const
    {
        SoundSetting s = *this;
        s.knob.ownPageReset = value;
        return s;
    }

    constexpr SoundSetting limitedBy (const char* stage, float low, float high) const
    {
        SoundSetting s = *this;
        for (auto& st : s.stages)
            if (st.name == nullptr)
            {
                st = { stage, low, high };
                break;
            }
        return s;
    }

    template <typename... Values>
    constexpr SoundSetting effectSetting (Values... values) const
    {
        SoundSetting s = *this;
        if constexpr (sizeof...(Values) > 0)
            s = s.initial (values...);
        s.effect = true;
        return s;
    }
};

template <typename Record>
constexpr SoundSetting<Record> numberSetting (const char* key, float Record::*member, float low, float high, const char* unit = "")
{
    return { key, SettingKind::Number, member, nullptr, nullptr, low, high, unit };
}

template <typename Record>
constexpr SoundSetting<Record> integerSetting (const char* key, int Record::*member, int low, int high)
{
    return { key, SettingKind::Integer, nullptr, member, nullptr, (float) low, (float) high };
}

template <typename Record>
constexpr SoundSetting<Record> switchSetting (const char* key, bool Record::*member)
{
    return { key, SettingKind::Switch, nullptr, nullptr, member, 0.0f, 1.0f };
}

constexpr SoundSetting<SynthPreset> specialSetting (const char* key, SettingKind kind)
{
    return { key, kind };
}

inline constexpr SoundSetting<PresetOscillator> oscillatorSettings[] = {
    integerSetting ("wave", &PresetOscillator::wave, 0, 3).initial (1, 1),
    integerSetting ("foot", &PresetOscillator::foot, 0, 4).initial (2, 2),
    numberSetting ("level", &PresetOscillator::level, 0.0f, 1.0f).initial (1.0f, 0.0f).shownBy (100.0, 1.0).knobReset (60.0, 1),
    numberSetting ("shape", &PresetOscillator::shape, 0.0f, 1.0f).initial (0.5f, 0.5f).shownBy (1.0, 0.01),
};

inline constexpr SoundSetting<PresetEnvelope> envelopeSettings[] = {
    switchSetting ("enabled", &PresetEnvelope::enabled).initial (true, true, false, false),
    numberSetting ("attack", &PresetEnvelope::attack, 0.0001f, 5.0f, "s").initial (0.005f, 0.1f, 0.008f, 0.008f),
    numberSetting ("decay", &PresetEnvelope::decay, 0.0f, 5.0f, "s").initial (0.03f, 0.4f, 0.0f, 0.0f),
    numberSetting ("sustain", &PresetEnvelope::sustain, 0.0f, 1.0f).initial (1.0f, 0.25f, 1.0f, 1.0f),
    numberSetting ("release", &PresetEnvelope::release, 0.001f, 5.0f, "s").initial (0.2f, 0.25f, 0.25f, 0.25f),
    numberSetting ("depth", &PresetEnvelope::depth, -1.0f, 1.0f).initial (0.5f).shownBy (100.0, 1.0).knobRange (0.0, 100.0).knobInitial (100.0),
};

// "Init" gives both LFOs their constructor values.
inline constexpr SoundSetting<PresetLfo> lfoSettings[] = {
    switchSetting ("enabled", &PresetLfo::enabled),
    integerSetting ("wave", &PresetLfo::wave, 0, 4),
    numberSetting ("rate", &PresetLfo::rate, 0.01f, 20.0f, "Hz"),
    switchSetting ("sync", &PresetLfo::sync),
    integerSetting ("division", &PresetLfo::division, 0, 12),
    numberSetting ("depth", &PresetLfo::depth, -1.0f, 1.0f),
    numberSetting ("phase", &PresetLfo::phase, 0.0f, 359.999f, "deg"),
    switchSetting ("retrigger", &PresetLfo::retrigger),
    numberSetting ("fade", &PresetLfo::fade, 0.0f, 2.0f, "s"),
};

// After "version", in the order of the text.
inline constexpr SoundSetting<SynthPreset> synthPresetSettings[] = {
    specialSetting ("name", SettingKind::Name),
    specialSetting ("osc", SettingKind::Oscillators),
    numberSetting ("osc2_detune", &SynthPreset::osc2_detune, -12.0f, 12.0f, "cents").shownBy (1.0, 0.1),
    numberSetting ("slop", &SynthPreset::slop, 0.0f, 50.0f, "cents").shownBy (1.0, 0.5),
    numberSetting ("volume", &SynthPreset::volume, 0.0f, 1.0f),
    switchSetting ("glide_enabled", &SynthPreset::glide_enabled),
    numberSetting ("glide_time", &SynthPreset::glide_time, 0.0f, 1000.0f, "ms").shownBy (1.0, 1.0),
    switchSetting ("glide_proportional", &SynthPreset::glide_proportional),

    integerSetting ("filter_type", &SynthPreset::filter_type, 0, 2),
    integerSetting ("filter_style", &SynthPreset::filter_style, 0, 3),
    numberSetting ("filter_cutoff", &SynthPreset::filter_cutoff, 20.0f, 20000.0f, "Hz").shownBy (1.0, 0.0, true),
    numberSetting ("filter_resonance", &SynthPreset::filter_resonance, 0.1f, 20.0f)
        .shownBy (1.0, 0.0, true)
        .knobRange (0.1, 10.0)
        .knobReset (0.71)
        .knobInitial (1.2)
        .limitedBy ("FilterStage::setResonance", 0.1f, 30.0f)
        .limitedBy ("InsertStage", 0.5f, 12.0f),
    numberSetting ("filter_mix", &SynthPreset::filter_mix, 0.0f, 1.0f).shownBy (100.0, 1.0),
    switchSetting ("filter_enabled", &SynthPreset::filter_enabled),
    switchSetting ("key_track", &SynthPreset::key_track),

    integerSetting ("dist_style", &SynthPreset::dist_style, 0, 4),
    numberSetting ("dist_drive", &SynthPreset::dist_drive, 0.0f, 10.0f)
        .shownBy (1.0, 0.05)
        .knobRange (0.0, 5.0)
        .limitedBy ("DistortionStage::setDrive", 0.0f, 5.0f),
    numberSetting ("dist_mix", &SynthPreset::dist_mix, 0.0f, 1.0f).shownBy (100.0, 1.0),
    numberSetting ("dist_level", &SynthPreset::dist_level, 0.0f, 2.0f).shownBy (50.0, 1.0),
    switchSetting ("dist_enabled", &SynthPreset::dist_enabled),
    switchSetting ("dist_auto_level", &SynthPreset::dist_auto_level),

    switchSetting ("chain_filter_first", &SynthPreset::chain_filter_first),
    specialSetting ("fx_order", SettingKind::InsertOrder),

    switchSetting ("reverb_enabled", &SynthPreset::reverb_enabled).effectSetting (true),
    numberSetting ("reverb_mix", &SynthPreset::reverb_mix, 0.0f, 1.0f).effectSetting (0.35f).shownBy (100.0, 1.0).pageReset (35.0),
    numberSetting ("reverb_decay", &SynthPreset::reverb_decay, 0.3f, 20.0f, "s").effectSetting (2.5f).shownBy (1.0, 0.0, true),
    numberSetting ("reverb_size", &SynthPreset::reverb_size, 0.0f, 1.0f).effectSetting (0.4f).shownBy (100.0, 1.0),
    numberSetting ("reverb_pre_delay", &SynthPreset::reverb_pre_delay, 0.0f, 250.0f, "ms").effectSetting (20.0f).shownBy (1.0, 1.0),
    numberSetting ("reverb_damping", &SynthPreset::reverb_damping, 1000.0f, 20000.0f, "Hz").effectSetting (7000.0f).shownBy (1.0, 0.0, true),
    numberSetting ("reverb_low_cut", &SynthPreset::reverb_low_cut, 20.0f, 1000.0f, "Hz").effectSetting (120.0f).shownBy (1.0, 0.0, true),
    specialSetting ("fx_rack", SettingKind::Rack).effectSetting(),

    switchSetting ("delay_enabled", &SynthPreset::delay_enabled).effectSetting (true),
    numberSetting ("delay_time", &SynthPreset::delay_time, 0.02f, 1.5f, "s").effectSetting().shownBy (1000.0, 0.0, true), // "Init" keeps it
    switchSetting ("delay_sync", &SynthPreset::delay_sync).effectSetting (true),
    integerSetting ("delay_division", &SynthPreset::delay_division, 0, 7).effectSetting (2).shownBy (1.0, 1.0),
    numberSetting ("delay_feedback", &SynthPreset::delay_feedback, 0.0f, 0.95f).effectSetting (0.65f).shownBy (100.0, 1.0),
    numberSetting ("delay_tone", &SynthPreset::delay_tone, 1200.0f, 16000.0f, "Hz").effectSetting (5000.0f).shownBy (1.0, 0.0, true),
    numberSetting ("delay_mix", &SynthPreset::delay_mix, 0.0f, 1.0f).effectSetting (0.35f).shownBy (100.0, 1.0).pageReset (35.0),
    switchSetting ("delay_ping_pong", &SynthPreset::delay_ping_pong).effectSetting (true),

    switchSetting ("analog_enabled", &SynthPreset::analog_enabled).effectSetting (true),
    numberSetting ("analog_time", &SynthPreset::analog_time, 0.04f, 1.0f, "s").effectSetting (0.28f).shownBy (1000.0, 0.0, true),
    numberSetting ("analog_feedback", &SynthPreset::analog_feedback, 0.0f, 1.1f).effectSetting (0.6f).shownBy (100.0, 1.0),
    numberSetting ("analog_warmth", &SynthPreset::analog_warmth, 0.0f, 1.0f).effectSetting (0.55f).shownBy (100.0, 1.0),
    numberSetting ("analog_wobble", &SynthPreset::analog_wobble, 0.0f, 1.0f).effectSetting (0.35f).shownBy (100.0, 1.0),
    numberSetting ("analog_mix", &SynthPreset::analog_mix, 0.0f, 1.0f).effectSetting (0.35f).shownBy (100.0, 1.0).pageReset (35.0),
    switchSetting ("analog_freeze", &SynthPreset::analog_freeze).effectSetting (false),

    switchSetting ("chorus_enabled", &SynthPreset::chorus_enabled).effectSetting (true),
    numberSetting ("chorus_rate", &SynthPreset::chorus_rate, 0.05f, 5.0f, "Hz").effectSetting (2.0f).shownBy (1.0, 0.0, true),
    numberSetting ("chorus_depth", &SynthPreset::chorus_depth, 0.0f, 5.0f, "ms").effectSetting (2.7f).shownBy (1.0, 0.1),
    integerSetting ("chorus_voices", &SynthPreset::chorus_voices, 2, 4).effectSetting (4),
    numberSetting ("chorus_width", &SynthPreset::chorus_width, 0.0f, 1.0f).effectSetting (1.0f).shownBy (100.0, 1.0),
    numberSetting ("chorus_mix", &SynthPreset::chorus_mix, 0.0f, 1.0f).effectSetting (0.35f).shownBy (100.0, 1.0).pageReset (35.0),

    switchSetting ("sub_osc", &SynthPreset::sub_osc),
    switchSetting ("limit_polyphony", &SynthPreset::limit_polyphony),

    specialSetting ("adsr", SettingKind::Envelopes),
    specialSetting ("lfo", SettingKind::Lfos),
    specialSetting ("adsr_route", SettingKind::EnvelopeRoutes),
    specialSetting ("lfo_mask", SettingKind::LfoMasks),
};

// One single-valued setting, by record, record index and row: what code that walks settings
// (SynthCore's setting list, the host parameters) refers to. Made by the functions below,
// which refuse at compile time a key that no row has.
enum class SettingRecord : std::uint8_t
{
    Preset,
    Oscillator,
    Envelope,
    Lfo
};

struct SettingRef
{
    SettingRecord record = SettingRecord::Preset;
    std::uint8_t index = 0; // which oscillator, envelope or LFO
    std::uint8_t row = 0;

    constexpr bool operator== (const SettingRef&) const = default;
    // The same setting of another record: another oscillator, envelope or LFO.
    constexpr SettingRef at (int recordIndex) const
    {
        auto r = *this;
        r.index = (std::uint8_t) recordIndex;
        return r;
    }
};

namespace detail
{
template <typename Record, std::size_t N>
consteval SettingRef findSetting (const SoundSetting<Record> (&table)[N], SettingRecord record, int index, int records,
                                  std::string_view key)
{
    if (index < 0 || index >= records)
        throw "no such record index";
    for (std::size_t row = 0; row < N; ++row)
        if (std::string_view (table[row].key) == key)
        {
            const auto kind = table[row].kind;
            if (kind != SettingKind::Number && kind != SettingKind::Integer && kind != SettingKind::Switch)
                throw "not a single value";
            return { record, (std::uint8_t) index, (std::uint8_t) row };
        }
    throw "no setting with this key";
}
} // namespace detail

consteval SettingRef presetSetting (std::string_view key)
{
    return detail::findSetting (synthPresetSettings, SettingRecord::Preset, 0, 1, key);
}

consteval SettingRef oscillatorSetting (int index, std::string_view key)
{
    return detail::findSetting (oscillatorSettings, SettingRecord::Oscillator, index, 2, key);
}

consteval SettingRef envelopeSetting (int index, std::string_view key)
{
    return detail::findSetting (envelopeSettings, SettingRecord::Envelope, index, 4, key);
}

consteval SettingRef lfoSetting (int index, std::string_view key)
{
    return detail::findSetting (lfoSettings, SettingRecord::Lfo, index, 2, key);
}

// A referenced row without its record type.
struct SettingInfo
{
    const char* key;
    SettingKind kind;
    float low, high;
    const char* unit;
    bool effect;
    SettingKnob knob;
    std::array<SettingStage, 2> stages;
};

constexpr SettingInfo settingInfo (SettingRef ref)
{
    const auto info = [] (const auto& s) { return SettingInfo { s.key, s.kind, s.low, s.high, s.unit, s.effect, s.knob, s.stages }; };
    switch (ref.record)
    {
        case SettingRecord::Oscillator: return info (oscillatorSettings[ref.row]);
        case SettingRecord::Envelope: return info (envelopeSettings[ref.row]);
        case SettingRecord::Lfo: return info (lfoSettings[ref.row]);
        case SettingRecord::Preset: break;
    }
    return info (synthPresetSettings[ref.row]);
}

// The setting's value in a preset: a switch as 0 or 1, an integer as a whole number.
double settingValue (const SynthPreset& preset, SettingRef ref);
// Writes the setting into a preset: a switch is on from 0.5, an integer is rounded.
void storeSettingValue (SynthPreset& preset, SettingRef ref, double value);
// What a preset read without the key holds (makeInitSynthPreset's value).
double settingDefault (SettingRef ref);
// The knob of a shown setting, in knob units, its own values in place of the derived ones.
struct KnobDefinition
{
    double low, high, step;
    bool logarithmic;
    double reset, initial;
};
KnobDefinition settingKnob (SettingRef ref);
// A readable name: "slop", "osc[1].level".
std::string settingPath (SettingRef ref);
} // namespace qel
