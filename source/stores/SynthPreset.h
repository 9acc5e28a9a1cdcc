#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <string>
#include <vector>

// One complete sound of the built-in synthesizer and its text form. The same text is
// stored in synth_presets.json, in the preference "sound_state" and in the plug-in state.
// The members' initialisers are the constructor's values; every setting's key, range, unit
// and "Init" value are in stores/SoundSettings.h.
namespace qel
{
struct PresetOscillator
{
    int wave = 1; // 0..3
    int foot = 2; // 0..4 = 32', 16', 8', 4', 2'
    float level = 1.0f;
    float shape = 0.5f;

    bool operator== (const PresetOscillator&) const = default;
};

struct PresetEnvelope // times in seconds
{
    bool enabled = true;
    float attack = 0.005f;
    float decay = 0.03f;
    float sustain = 1.0f;
    float release = 0.2f;
    float depth = 0.5f;

    bool operator== (const PresetEnvelope&) const = default;
};

struct PresetLfo
{
    bool enabled = true;
    int wave = 0;
    float rate = 1.0f; // Hz
    bool sync = false;
    int division = 2;
    float depth = 1.0f;
    float phase = 0.0f; // degrees
    bool retrigger = true;
    float fade = 0.0f; // s

    bool operator== (const PresetLfo&) const = default;
};

inline constexpr int modulationSlotCount = 44;
using RouteBlock = std::array<int, modulationSlotCount>;

struct SynthPreset
{
    std::string name;
    std::array<PresetOscillator, 2> osc {};
    float osc2_detune = 0.0f;
    float slop = 0.0f; // cents
    float volume = 0.75f;
    bool glide_enabled = false;
    float glide_time = 150.0f; // ms
    bool glide_proportional = false;
    int filter_type = 0;
    int filter_style = 1;
    float filter_cutoff = 2000.0f;
    float filter_resonance = 0.5f;
    float filter_mix = 1.0f;
    bool filter_enabled = true;
    bool key_track = true;
    int dist_style = 1;
    float dist_drive = 2.0f;
    float dist_mix = 1.0f;
    float dist_level = 1.0f;
    bool dist_enabled = true;
    bool dist_auto_level = true;
    bool chain_filter_first = false;
    std::array<int, 3> fx_order { 1, 0, 2 }; // 0 filter, 1 distortion, 2 voice sum
    bool reverb_enabled = false;
    float reverb_mix = 0.25f;
    float reverb_decay = 2.5f;
    float reverb_size = 0.6f;
    float reverb_pre_delay = 20.0f;
    float reverb_damping = 7000.0f;
    float reverb_low_cut = 120.0f;
    std::vector<int> fx_rack { 0 }; // 0 reverb, 1 digital delay, 2 analog delay, 3 chorus
    bool delay_enabled = true;
    float delay_time = 0.375f;
    bool delay_sync = false;
    int delay_division = 4;
    float delay_feedback = 0.5f;
    float delay_tone = 5000.0f;
    float delay_mix = 0.4f;
    bool delay_ping_pong = true;
    bool analog_enabled = true;
    float analog_time = 0.28f;
    float analog_feedback = 0.6f;
    float analog_warmth = 0.55f;
    float analog_wobble = 0.35f;
    float analog_mix = 0.45f;
    bool analog_freeze = false;
    bool chorus_enabled = true;
    float chorus_rate = 0.4f;
    float chorus_depth = 2.5f; // ms
    int chorus_voices = 3;
    float chorus_width = 0.7f;
    float chorus_mix = 0.5f;
    bool sub_osc = false;
    bool limit_polyphony = true;
    std::array<PresetEnvelope, 4> adsr {};
    std::array<PresetLfo, 2> lfo {};
    RouteBlock adsr_route {}; // envelope 0..3 per destination, -1 for none
    RouteBlock lfo_mask {};   // two-bit mask over the LFOs per destination

    bool operator== (const SynthPreset&) const = default;
};

// Name, oscillators, envelopes, LFOs and routing of "Init"; effect fields stay as constructed.
SynthPreset makeInitSynthPreset();
// The effect part of "Init" (delay_time keeps its value).
void setInitEffectDefaults (SynthPreset& preset);

void fillRouteBlock (RouteBlock& block, int value);
bool isValidChainOrder (int a, int b, int c);
void setChainOrder (SynthPreset& preset, int a, int b, int c);
// Values 0..3, each at its first occurrence, in input order.
std::vector<int> normaliseFxRack (const std::vector<int>& rack);

std::string synthPresetToJson (const SynthPreset& preset);
std::string serialiseSynthPreset (const SynthPreset& preset);

struct JsonValue;
// False (output untouched) when the value is not an object. Every value is clamped to its range.
bool parseSynthPreset (const JsonValue& value, SynthPreset& out);
bool parseSynthPresetText (const std::string& text, SynthPreset& out);

std::string synthPresetListToJson (const std::vector<SynthPreset>& presets);
bool parseSynthPresetList (const std::string& text, std::vector<SynthPreset>& out);

juce::File getSynthPresetsFilePath();
std::vector<SynthPreset> loadSynthPresets();
// Replaces the file atomically; an existing file that cannot be read is kept aside first.
bool saveSynthPresets (const std::vector<SynthPreset>& presets);
} // namespace qel
