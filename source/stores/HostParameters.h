/*
 * Describes the plug-in's host parameters as constant tables built at compile time. Rows come from
 * hostNumber, hostChoice and hostSwitch, and the with... methods add values that override those of
 * the linked setting. An LFO row in hostParameters stands for the whole of hostLfoParameters;
 * countHostParameters counts it that way and hostParameterLayout expands it the same way, so the
 * count and the list agree.
 */
#pragma once

#include "stores/SoundSettings.h"

#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The plug-in's automatable parameters in layout order. A parameter that is one of the
// presets' sound settings takes that setting's range, default and unit from its row, except
// the values it states itself: those are where the host parameter differs on purpose (a
// test lists every such difference).
namespace qel
{
enum class HostParameterKind : std::uint8_t
{
    // Takes low, high and unit from its setting; the other kinds take only the default from it.
    Float,
    Choice, // the default is an index
    Switch
};

// One table row, holding only what was stated for it. Id, name and choices are pointers and a
// span, not copies, so they must refer to data that outlives the row, such as string literals and
// the host_choices arrays.
struct HostParameter
{
    const char* id;
    const char* name;
    HostParameterKind kind;
    // Empty for a parameter with no sound setting behind it, such as mute; its default then comes
    // from withDefault or stays 0.
    std::optional<SettingRef> setting {};
    std::span<const char* const> choices {};
    float interval = 0.0f; // Float only
    float skew = 1.0f;     // 1 is linear
    // Empty means not stated, which differs from 0: withDefault (0) is a real override and would
    // replace a setting's default.
    std::optional<float> low {}, high {}, defaultValue {};
    // Stands for the nine parameters of this LFO (0 or 1): id and name are their prefixes.
    int lfo = -1;

    // Like the other with... methods, this returns a changed copy and leaves the row itself alone,
    // so calls can be chained inside a constexpr table: env_attack adds withLow (0.001f) and then
    // withDefault (0.1f).
    constexpr HostParameter withLow (float v) const
    {
        auto p = *this;
        p.low = v;
        return p;
    }
    constexpr HostParameter withHigh (float v) const
    {
        auto p = *this;
        p.high = v;
        return p;
    }
    constexpr HostParameter withDefault (float v) const
    {
        auto p = *this;
        p.defaultValue = v;
        return p;
    }
    // An index of 0 or more marks the row as an LFO block. Only its id, name and index count from
    // then on; kind, range and default come from the rows of hostLfoParameters.
    constexpr HostParameter withLfo (int index) const
    {
        auto p = *this;
        p.lfo = index;
        return p;
    }
};

// Takes no range, because that comes from the setting; this is why the setting is required here
// but optional for choices and switches.
constexpr HostParameter hostNumber (const char* id, const char* name, SettingRef setting, float interval, float skew = 1.0f)
{
    return { id, name, HostParameterKind::Float, setting, {}, interval, skew };
}

// The highest index follows from the number of names, so adding a name widens the range without
// another edit.
constexpr HostParameter hostChoice (const char* id, const char* name, std::span<const char* const> choices,
                                    std::optional<SettingRef> setting = {})
{
    return { id, name, HostParameterKind::Choice, setting, choices };
}

// The range stays 0 to 1 even when a setting is linked, since resolve reads a setting's limits for
// Float rows only.
constexpr HostParameter hostSwitch (const char* id, const char* name, std::optional<SettingRef> setting = {})
{
    return { id, name, HostParameterKind::Switch, setting };
}

namespace host_choices
{
// In these lists the position of a name is the parameter's value, so reordering one changes what
// an index means. For example, withDefault (2) on playback_mode selects "Hold".
inline constexpr const char* wave[] = { "Sine", "Triangle", "Sawtooth", "Square" };
inline constexpr const char* quality[] = { "Legacy", "Responsive", "Smooth" };
inline constexpr const char* foot[] = { "32'", "16'", "8'", "4'", "2'" };
inline constexpr const char* playbackMode[] = { "Toggle", "One Shot", "Hold" };
inline constexpr const char* filterType[] = { "LowPass", "BandPass", "HighPass" };
inline constexpr const char* filterStyle[] = { "Ladder", "Dual Stage", "Precision", "Smooth" };
inline constexpr const char* distortion[] = { "SoftClip", "HardClip", "Overdrive", "Foldback", "BitCrusher" };
inline constexpr const char* chordQuality[] = { "Major", "Minor", "Diminished", "Augmented", "Dominant 7", "Major 7", "Minor 7" };
inline constexpr const char* lfoWave[] = { "Sine", "Triangle", "Sawtooth", "Square", "Sample & Hold" };
// Thirteen names, so indexes 0 to 12: the D names start at 5 and the T names at 9.
inline constexpr const char* division[] = { "1/1", "1/2", "1/4", "1/8", "1/16", "1/1 D", "1/2 D", "1/4 D", "1/8 D",
                                            "1/1 T", "1/2 T", "1/4 T", "1/8 T" };
} // namespace host_choices

// One LFO's nine parameters: id and name suffixes, and the setting of LFO 0 (the layout
// moves it to the block's LFO).
inline constexpr HostParameter hostLfoParameters[] = {
    hostSwitch ("enabled", " On", lfoSetting (0, "enabled")),
    hostChoice ("wave", " Wave", host_choices::lfoWave, lfoSetting (0, "wave")),
    hostNumber ("rate", " Rate", lfoSetting (0, "rate"), 0.01f, 0.4f),
    hostSwitch ("sync", " Sync", lfoSetting (0, "sync")),
    hostChoice ("division", " Division", host_choices::division, lfoSetting (0, "division")),
    hostNumber ("depth", " Depth", lfoSetting (0, "depth"), 0.01f),
    hostNumber ("phase", " Phase", lfoSetting (0, "phase"), 1.0f).withHigh (360.0f),
    hostSwitch ("retrigger", " Retrigger", lfoSetting (0, "retrigger")),
    hostNumber ("fade", " Fade", lfoSetting (0, "fade"), 0.01f),
};

// Inserting a row moves the ones after it to later places in the layout. The LFO id prefixes end
// in an underscore and the name suffixes begin with a space, so "lfo_a_" and "rate" give
// "lfo_a_rate", while "LFO A" and " Rate" give "LFO A Rate".
inline constexpr HostParameter hostParameters[] = {
    hostChoice ("waveform", "Waveform", host_choices::wave, oscillatorSetting (0, "wave")),
    hostChoice ("quality", "Quality", host_choices::quality).withDefault (0),
    hostNumber ("volume", "Volume", presetSetting ("volume"), 0.01f),
    hostSwitch ("mute", "Mute").withDefault (0),
    hostNumber ("shape", "Wave Shape", oscillatorSetting (0, "shape"), 0.01f),
    hostNumber ("slop", "Slop", presetSetting ("slop"), 0.1f),
    hostChoice ("osc1_foot", "OSC 1 Foot", host_choices::foot, oscillatorSetting (0, "foot")),
    hostNumber ("osc1_level", "OSC 1 Level", oscillatorSetting (0, "level"), 0.01f),
    hostChoice ("osc2_wave", "OSC 2 Wave", host_choices::wave, oscillatorSetting (1, "wave")),
    hostChoice ("osc2_foot", "OSC 2 Foot", host_choices::foot, oscillatorSetting (1, "foot")),
    hostNumber ("osc2_level", "OSC 2 Level", oscillatorSetting (1, "level"), 0.01f),
    hostNumber ("osc2_shape", "OSC 2 Shape", oscillatorSetting (1, "shape"), 0.01f),
    hostNumber ("osc2_detune", "OSC 2 Detune", presetSetting ("osc2_detune"), 0.1f),
    HostParameter { "lfo_a_", "LFO A", HostParameterKind::Float }.withLfo (0),
    HostParameter { "lfo_b_", "LFO B", HostParameterKind::Float }.withLfo (1),
    hostSwitch ("portamento", "Portamento", presetSetting ("glide_enabled")),
    hostNumber ("glide_time", "Glide Time", presetSetting ("glide_time"), 0.1f, 0.3f),
    hostSwitch ("glide_proportional", "Proportional Glide", presetSetting ("glide_proportional")),
    hostSwitch ("sub_osc", "Sub Oscillator", presetSetting ("sub_osc")),
    hostSwitch ("legato", "Legato").withDefault (1),
    hostChoice ("playback_mode", "Playback Mode", host_choices::playbackMode).withDefault (2),
    hostSwitch ("limit_polyphony", "Limit Polyphony", presetSetting ("limit_polyphony")),
    hostSwitch ("bass", "Bass").withDefault (1),
    // The amplitude envelope: the engine's starting envelope, not the preset's volume envelope.
    hostNumber ("env_attack", "Attack", envelopeSetting (0, "attack"), 0.001f, 0.4f).withLow (0.001f).withDefault (0.1f),
    hostNumber ("env_decay", "Decay", envelopeSetting (0, "decay"), 0.001f, 0.4f).withDefault (0.3f),
    hostNumber ("env_sustain", "Sustain", envelopeSetting (0, "sustain"), 0.01f).withDefault (0.6f),
    hostNumber ("env_release", "Release", envelopeSetting (0, "release"), 0.001f, 0.4f).withDefault (0.15f),
    hostChoice ("filter_type", "Filter Type", host_choices::filterType, presetSetting ("filter_type")),
    hostChoice ("filter_style", "Filter Style", host_choices::filterStyle, presetSetting ("filter_style")),
    hostNumber ("filter_cutoff", "Cutoff", presetSetting ("filter_cutoff"), 1.0f, 0.3f),
    hostNumber ("filter_resonance", "Resonance", presetSetting ("filter_resonance"), 0.01f).withDefault (5.0f),
    hostNumber ("filter_mix", "Filter Mix", presetSetting ("filter_mix"), 0.01f),
    hostSwitch ("filter_enabled", "Filter", presetSetting ("filter_enabled")),
    hostSwitch ("filter_keytrack", "Key Track", presetSetting ("key_track")),
    hostChoice ("dist_style", "Distortion", host_choices::distortion, presetSetting ("dist_style")),
    hostNumber ("dist_drive", "Drive", presetSetting ("dist_drive"), 0.01f),
    hostNumber ("dist_mix", "Dist Mix", presetSetting ("dist_mix"), 0.01f),
    hostNumber ("dist_level", "Dist Level", presetSetting ("dist_level"), 0.01f),
    hostSwitch ("dist_enabled", "Distortion On", presetSetting ("dist_enabled")),
    hostSwitch ("chain_filter_first", "Filter First", presetSetting ("chain_filter_first")),
    hostSwitch ("chordify_on", "Chordify").withDefault (1),
    hostChoice ("chord_quality", "Chord Quality", host_choices::chordQuality).withDefault (0),
    hostSwitch ("midi_thru", "MIDI Thru").withDefault (0),
};

// How many parameters the host sees: an LFO row stands for one parameter per LFO field.
constexpr int countHostParameters()
{
    int n = 0;
    // The 41 plain rows count one each and the two LFO rows nine each, which makes 59.
    for (const auto& p : hostParameters)
        n += p.lfo < 0 ? 1 : (int) std::size (hostLfoParameters);
    return n;
}

inline constexpr int hostParameterCount = countHostParameters();

// One parameter as the host gets it, every value resolved.
struct HostParameterDefinition
{
    // Owned strings, since an LFO parameter's id and name are joined from two parts; choices still
    // refers to the host_choices arrays.
    std::string id, name;
    HostParameterKind kind;
    std::optional<SettingRef> setting;
    std::span<const char* const> choices;
    float low, high, interval, skew, defaultValue;
    std::string unit;
};

// All of them (hostParameterCount) in layout order, which is also the order of registration.
std::vector<HostParameterDefinition> hostParameterLayout();
} // namespace qel
