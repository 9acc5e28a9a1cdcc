#include "stores/SynthPreset.h"

#include "stores/JsonValue.h"
#include "stores/PresetFile.h"
#include "stores/Preferences.h"

#include <algorithm>

namespace qel
{
namespace
{
// Typed reads with the current value as default, clamped to the range. Floats are
// clamped before narrowing, so a huge number gives the bound rather than infinity.
float readFloat (const JsonValue& v, const char* key, float current, float lo, float hi)
{
    const auto* m = v.find (key);
    if (m == nullptr)
        return current;
    double d;
    if (m->kind == JsonValue::Kind::Double)
        d = m->doubleValue;
    else if (m->kind == JsonValue::Kind::Int)
        d = static_cast<double> (m->intValue);
    else
        return current;
    return static_cast<float> (std::clamp (d, static_cast<double> (lo), static_cast<double> (hi)));
}

int readInt (const JsonValue& v, const char* key, int current, int lo, int hi)
{
    return std::clamp (v.getInt (key, current), lo, hi);
}

void readOscillator (const JsonValue& v, PresetOscillator& o)
{
    o.wave = readInt (v, "wave", o.wave, 0, 3);
    o.foot = readInt (v, "foot", o.foot, 0, 4);
    o.level = readFloat (v, "level", o.level, 0.0f, 1.0f);
    o.shape = readFloat (v, "shape", o.shape, 0.0f, 1.0f);
}

void readEnvelope (const JsonValue& v, PresetEnvelope& e)
{
    e.enabled = v.getBool ("enabled", e.enabled);
    e.attack = readFloat (v, "attack", e.attack, 0.0001f, 5.0f);
    e.decay = readFloat (v, "decay", e.decay, 0.0f, 5.0f);
    e.sustain = readFloat (v, "sustain", e.sustain, 0.0f, 1.0f);
    e.release = readFloat (v, "release", e.release, 0.001f, 5.0f);
    e.depth = readFloat (v, "depth", e.depth, -1.0f, 1.0f);
}

void readLfo (const JsonValue& v, PresetLfo& l)
{
    l.enabled = v.getBool ("enabled", l.enabled);
    l.wave = readInt (v, "wave", l.wave, 0, 4);
    l.rate = readFloat (v, "rate", l.rate, 0.01f, 20.0f);
    l.sync = v.getBool ("sync", l.sync);
    l.division = readInt (v, "division", l.division, 0, 12);
    l.depth = readFloat (v, "depth", l.depth, -1.0f, 1.0f);
    l.phase = readFloat (v, "phase", l.phase, 0.0f, 359.999f);
    l.retrigger = v.getBool ("retrigger", l.retrigger);
    l.fade = readFloat (v, "fade", l.fade, 0.0f, 2.0f);
}

template <typename Record, std::size_t N, typename Reader>
void readRecords (const JsonValue& v, const char* key, std::array<Record, N>& records, Reader reader)
{
    const auto* m = v.find (key);
    if (m == nullptr || ! m->isArray())
        return;
    for (std::size_t i = 0; i < N && i < m->arrayValue.size(); ++i)
        if (m->arrayValue[i].isObject())
            reader (m->arrayValue[i], records[i]);
}

bool chainFilterFirst (const std::array<int, 3>& order)
{
    const auto filter = std::find (order.begin(), order.end(), 0);
    const auto distortion = std::find (order.begin(), order.end(), 1);
    return filter < distortion;
}
} // namespace

SynthPreset makeInitSynthPreset()
{
    SynthPreset p;
    p.name = "Init";
    p.osc[0] = { 1, 2, 1.0f, 0.5f };
    p.osc[1] = { 1, 2, 0.0f, 0.5f };
    p.adsr[0] = { true, 0.005f, 0.03f, 1.0f, 0.2f, 0.5f };
    p.adsr[1] = { true, 0.1f, 0.4f, 0.25f, 0.25f, 0.5f };
    p.adsr[2] = { false, 0.008f, 0.0f, 1.0f, 0.25f, 0.5f };
    p.adsr[3] = p.adsr[2];
    p.lfo[0] = PresetLfo {};
    p.lfo[1] = PresetLfo {};
    fillRouteBlock (p.adsr_route, -1);
    p.adsr_route[1] = 0; // envelope 1 drives the amplitude
    p.adsr_route[4] = 1; // envelope 2 drives the filter cutoff
    fillRouteBlock (p.lfo_mask, 0);
    return p;
}

void setInitEffectDefaults (SynthPreset& p)
{
    p.reverb_enabled = true;
    p.reverb_mix = 0.35f;
    p.reverb_decay = 2.5f;
    p.reverb_size = 0.4f;
    p.reverb_pre_delay = 20.0f;
    p.reverb_damping = 7000.0f;
    p.reverb_low_cut = 120.0f;
    p.fx_rack = { 3, 2, 0 };
    p.delay_enabled = true;
    p.delay_sync = true;
    p.delay_division = 2;
    p.delay_feedback = 0.65f;
    p.delay_tone = 5000.0f;
    p.delay_mix = 0.35f;
    p.delay_ping_pong = true;
    p.analog_enabled = true;
    p.analog_time = 0.28f;
    p.analog_feedback = 0.6f;
    p.analog_warmth = 0.55f;
    p.analog_wobble = 0.35f;
    p.analog_mix = 0.35f;
    p.analog_freeze = false;
    p.chorus_enabled = true;
    p.chorus_rate = 2.0f;
    p.chorus_depth = 2.7f;
    p.chorus_voices = 4;
    p.chorus_width = 1.0f;
    p.chorus_mix = 0.35f;
}

void fillRouteBlock (RouteBlock& block, int value) { block.fill (value); }

bool isValidChainOrder (int a, int b, int c)
{
    const auto valid = [] (int x) { return x >= 0 && x <= 2; };
    return valid (a) && valid (b) && valid (c) && a != b && b != c && a != c;
}

void setChainOrder (SynthPreset& preset, int a, int b, int c)
{
    if (! isValidChainOrder (a, b, c))
        return;
    preset.fx_order = { a, b, c };
    preset.chain_filter_first = chainFilterFirst (preset.fx_order);
}

std::vector<int> normaliseFxRack (const std::vector<int>& rack)
{
    std::vector<int> result;
    for (const int id : rack)
        if (id >= 0 && id <= 3 && std::find (result.begin(), result.end(), id) == result.end())
            result.push_back (id);
    return result;
}

std::string synthPresetToJson (const SynthPreset& p)
{
    // Non-finite floats fall back to the constructor's values.
    static const SynthPreset d;
    std::string text;
    text.reserve (2048);
    JsonObjectWriter w (text);
    w.integer ("version", 1);
    w.text ("name", p.name);

    w.key ("osc");
    text.push_back ('[');
    for (std::size_t i = 0; i < p.osc.size(); ++i)
    {
        if (i > 0)
            text.push_back (',');
        const auto& o = p.osc[i];
        const auto& od = d.osc[i];
        JsonObjectWriter ow (text);
        ow.integer ("wave", o.wave);
        ow.integer ("foot", o.foot);
        ow.number ("level", o.level, od.level);
        ow.number ("shape", o.shape, od.shape);
        ow.end();
    }
    text.push_back (']');

    w.number ("osc2_detune", p.osc2_detune, d.osc2_detune);
    w.number ("slop", p.slop, d.slop);
    w.number ("volume", p.volume, d.volume);
    w.boolean ("glide_enabled", p.glide_enabled);
    w.number ("glide_time", p.glide_time, d.glide_time);
    w.boolean ("glide_proportional", p.glide_proportional);

    w.integer ("filter_type", p.filter_type);
    w.integer ("filter_style", p.filter_style);
    w.number ("filter_cutoff", p.filter_cutoff, d.filter_cutoff);
    w.number ("filter_resonance", p.filter_resonance, d.filter_resonance);
    w.number ("filter_mix", p.filter_mix, d.filter_mix);
    w.boolean ("filter_enabled", p.filter_enabled);
    w.boolean ("key_track", p.key_track);

    w.integer ("dist_style", p.dist_style);
    w.number ("dist_drive", p.dist_drive, d.dist_drive);
    w.number ("dist_mix", p.dist_mix, d.dist_mix);
    w.number ("dist_level", p.dist_level, d.dist_level);
    w.boolean ("dist_enabled", p.dist_enabled);
    w.boolean ("dist_auto_level", p.dist_auto_level);

    w.boolean ("chain_filter_first", p.chain_filter_first);
    w.integers ("fx_order", p.fx_order);

    w.boolean ("reverb_enabled", p.reverb_enabled);
    w.number ("reverb_mix", p.reverb_mix, d.reverb_mix);
    w.number ("reverb_decay", p.reverb_decay, d.reverb_decay);
    w.number ("reverb_size", p.reverb_size, d.reverb_size);
    w.number ("reverb_pre_delay", p.reverb_pre_delay, d.reverb_pre_delay);
    w.number ("reverb_damping", p.reverb_damping, d.reverb_damping);
    w.number ("reverb_low_cut", p.reverb_low_cut, d.reverb_low_cut);

    w.integers ("fx_rack", p.fx_rack);

    w.boolean ("delay_enabled", p.delay_enabled);
    w.number ("delay_time", p.delay_time, d.delay_time);
    w.boolean ("delay_sync", p.delay_sync);
    w.integer ("delay_division", p.delay_division);
    w.number ("delay_feedback", p.delay_feedback, d.delay_feedback);
    w.number ("delay_tone", p.delay_tone, d.delay_tone);
    w.number ("delay_mix", p.delay_mix, d.delay_mix);
    w.boolean ("delay_ping_pong", p.delay_ping_pong);

    w.boolean ("analog_enabled", p.analog_enabled);
    w.number ("analog_time", p.analog_time, d.analog_time);
    w.number ("analog_feedback", p.analog_feedback, d.analog_feedback);
    w.number ("analog_warmth", p.analog_warmth, d.analog_warmth);
    w.number ("analog_wobble", p.analog_wobble, d.analog_wobble);
    w.number ("analog_mix", p.analog_mix, d.analog_mix);
    w.boolean ("analog_freeze", p.analog_freeze);

    w.boolean ("chorus_enabled", p.chorus_enabled);
    w.number ("chorus_rate", p.chorus_rate, d.chorus_rate);
    w.number ("chorus_depth", p.chorus_depth, d.chorus_depth);
    w.integer ("chorus_voices", p.chorus_voices);
    w.number ("chorus_width", p.chorus_width, d.chorus_width);
    w.number ("chorus_mix", p.chorus_mix, d.chorus_mix);

    w.boolean ("sub_osc", p.sub_osc);
    w.boolean ("limit_polyphony", p.limit_polyphony);

    w.key ("adsr");
    text.push_back ('[');
    for (std::size_t i = 0; i < p.adsr.size(); ++i)
    {
        if (i > 0)
            text.push_back (',');
        const auto& e = p.adsr[i];
        const auto& ed = d.adsr[i];
        JsonObjectWriter ew (text);
        ew.boolean ("enabled", e.enabled);
        ew.number ("attack", e.attack, ed.attack);
        ew.number ("decay", e.decay, ed.decay);
        ew.number ("sustain", e.sustain, ed.sustain);
        ew.number ("release", e.release, ed.release);
        ew.number ("depth", e.depth, ed.depth);
        ew.end();
    }
    text.push_back (']');

    w.key ("lfo");
    text.push_back ('[');
    for (std::size_t i = 0; i < p.lfo.size(); ++i)
    {
        if (i > 0)
            text.push_back (',');
        const auto& l = p.lfo[i];
        const auto& ld = d.lfo[i];
        JsonObjectWriter lw (text);
        lw.boolean ("enabled", l.enabled);
        lw.integer ("wave", l.wave);
        lw.number ("rate", l.rate, ld.rate);
        lw.boolean ("sync", l.sync);
        lw.integer ("division", l.division);
        lw.number ("depth", l.depth, ld.depth);
        lw.number ("phase", l.phase, ld.phase);
        lw.boolean ("retrigger", l.retrigger);
        lw.number ("fade", l.fade, ld.fade);
        lw.end();
    }
    text.push_back (']');

    w.integers ("adsr_route", p.adsr_route);
    w.integers ("lfo_mask", p.lfo_mask);
    w.end();
    return text;
}

std::string serialiseSynthPreset (const SynthPreset& preset) { return synthPresetToJson (preset); }

bool parseSynthPreset (const JsonValue& v, SynthPreset& out)
{
    if (! v.isObject())
        return false;
    SynthPreset p = makeInitSynthPreset();

    p.name = v.getString ("name", p.name);
    readRecords (v, "osc", p.osc, readOscillator);
    p.osc2_detune = readFloat (v, "osc2_detune", p.osc2_detune, -12.0f, 12.0f);
    p.slop = readFloat (v, "slop", p.slop, 0.0f, 50.0f);
    p.volume = readFloat (v, "volume", p.volume, 0.0f, 1.0f);
    p.glide_enabled = v.getBool ("glide_enabled", p.glide_enabled);
    p.glide_time = readFloat (v, "glide_time", p.glide_time, 0.0f, 1000.0f);
    p.glide_proportional = v.getBool ("glide_proportional", p.glide_proportional);

    p.filter_type = readInt (v, "filter_type", p.filter_type, 0, 2);
    p.filter_style = readInt (v, "filter_style", p.filter_style, 0, 3);
    p.filter_cutoff = readFloat (v, "filter_cutoff", p.filter_cutoff, 20.0f, 20000.0f);
    p.filter_resonance = readFloat (v, "filter_resonance", p.filter_resonance, 0.1f, 20.0f);
    p.filter_mix = readFloat (v, "filter_mix", p.filter_mix, 0.0f, 1.0f);
    p.filter_enabled = v.getBool ("filter_enabled", p.filter_enabled);
    p.key_track = v.getBool ("key_track", p.key_track);

    p.dist_style = readInt (v, "dist_style", p.dist_style, 0, 4);
    p.dist_drive = readFloat (v, "dist_drive", p.dist_drive, 0.0f, 10.0f);
    p.dist_mix = readFloat (v, "dist_mix", p.dist_mix, 0.0f, 1.0f);
    p.dist_level = readFloat (v, "dist_level", p.dist_level, 0.0f, 2.0f);
    p.dist_enabled = v.getBool ("dist_enabled", p.dist_enabled);
    p.dist_auto_level = v.getBool ("dist_auto_level", p.dist_auto_level);

    // The flag wins over the order it came with: 0 and 1 swap when they disagree.
    const bool filterFirst = v.getBool ("chain_filter_first", p.chain_filter_first);
    std::array<int, 3> order { -1, -1, -1 };
    if (const auto* m = v.find ("fx_order"); m != nullptr && m->isArray() && m->arrayValue.size() == 3)
        for (std::size_t i = 0; i < 3; ++i)
            if (m->arrayValue[i].kind == JsonValue::Kind::Int)
                order[i] = static_cast<int> (std::clamp<std::int64_t> (m->arrayValue[i].intValue, -1, 3));
    if (! isValidChainOrder (order[0], order[1], order[2]))
        order = { 1, 0, 2 };
    if (chainFilterFirst (order) != filterFirst)
        for (auto& slot : order)
            slot = slot == 0 ? 1 : (slot == 1 ? 0 : slot);
    setChainOrder (p, order[0], order[1], order[2]);

    p.reverb_enabled = v.getBool ("reverb_enabled", p.reverb_enabled);
    p.reverb_mix = readFloat (v, "reverb_mix", p.reverb_mix, 0.0f, 1.0f);
    p.reverb_decay = readFloat (v, "reverb_decay", p.reverb_decay, 0.3f, 20.0f);
    p.reverb_size = readFloat (v, "reverb_size", p.reverb_size, 0.0f, 1.0f);
    p.reverb_pre_delay = readFloat (v, "reverb_pre_delay", p.reverb_pre_delay, 0.0f, 250.0f);
    p.reverb_damping = readFloat (v, "reverb_damping", p.reverb_damping, 1000.0f, 20000.0f);
    p.reverb_low_cut = readFloat (v, "reverb_low_cut", p.reverb_low_cut, 20.0f, 1000.0f);

    if (const auto* m = v.find ("fx_rack"); m != nullptr && m->isArray())
    {
        std::vector<int> ids;
        for (const auto& element : m->arrayValue)
            if (element.kind == JsonValue::Kind::Int)
                ids.push_back (static_cast<int> (std::clamp<std::int64_t> (element.intValue, -1, 4)));
        p.fx_rack = normaliseFxRack (ids);
    }

    p.delay_enabled = v.getBool ("delay_enabled", p.delay_enabled);
    p.delay_time = readFloat (v, "delay_time", p.delay_time, 0.02f, 1.5f);
    p.delay_sync = v.getBool ("delay_sync", p.delay_sync);
    p.delay_division = readInt (v, "delay_division", p.delay_division, 0, 7);
    p.delay_feedback = readFloat (v, "delay_feedback", p.delay_feedback, 0.0f, 0.95f);
    p.delay_tone = readFloat (v, "delay_tone", p.delay_tone, 1200.0f, 16000.0f);
    p.delay_mix = readFloat (v, "delay_mix", p.delay_mix, 0.0f, 1.0f);
    p.delay_ping_pong = v.getBool ("delay_ping_pong", p.delay_ping_pong);

    p.analog_enabled = v.getBool ("analog_enabled", p.analog_enabled);
    p.analog_time = readFloat (v, "analog_time", p.analog_time, 0.04f, 1.0f);
    p.analog_feedback = readFloat (v, "analog_feedback", p.analog_feedback, 0.0f, 1.1f);
    p.analog_warmth = readFloat (v, "analog_warmth", p.analog_warmth, 0.0f, 1.0f);
    p.analog_wobble = readFloat (v, "analog_wobble", p.analog_wobble, 0.0f, 1.0f);
    p.analog_mix = readFloat (v, "analog_mix", p.analog_mix, 0.0f, 1.0f);
    p.analog_freeze = v.getBool ("analog_freeze", p.analog_freeze);

    p.chorus_enabled = v.getBool ("chorus_enabled", p.chorus_enabled);
    p.chorus_rate = readFloat (v, "chorus_rate", p.chorus_rate, 0.05f, 5.0f);
    p.chorus_depth = readFloat (v, "chorus_depth", p.chorus_depth, 0.0f, 5.0f);
    p.chorus_voices = readInt (v, "chorus_voices", p.chorus_voices, 2, 4);
    p.chorus_width = readFloat (v, "chorus_width", p.chorus_width, 0.0f, 1.0f);
    p.chorus_mix = readFloat (v, "chorus_mix", p.chorus_mix, 0.0f, 1.0f);

    p.sub_osc = v.getBool ("sub_osc", p.sub_osc);
    p.limit_polyphony = v.getBool ("limit_polyphony", p.limit_polyphony);

    readRecords (v, "adsr", p.adsr, readEnvelope);
    readRecords (v, "lfo", p.lfo, readLfo);

    if (const auto* m = v.find ("adsr_route"); m != nullptr && m->isArray())
        for (std::size_t i = 0; i < p.adsr_route.size() && i < m->arrayValue.size(); ++i)
            if (const auto& e = m->arrayValue[i]; e.kind == JsonValue::Kind::Int)
                p.adsr_route[i] = (e.intValue >= 0 && e.intValue <= 3) ? static_cast<int> (e.intValue) : -1;
    if (const auto* m = v.find ("lfo_mask"); m != nullptr && m->isArray())
        for (std::size_t i = 0; i < p.lfo_mask.size() && i < m->arrayValue.size(); ++i)
            if (const auto& e = m->arrayValue[i]; e.kind == JsonValue::Kind::Int)
                p.lfo_mask[i] = static_cast<int> (e.intValue & 3);

    out = std::move (p);
    return true;
}

bool parseSynthPresetText (const std::string& text, SynthPreset& out)
{
    JsonValue root;
    return parseJsonDocument (text, root) && parseSynthPreset (root, out);
}

std::string synthPresetListToJson (const std::vector<SynthPreset>& presets)
{
    return presetListToJson (presets, synthPresetToJson, 4096);
}

bool parseSynthPresetList (const std::string& text, std::vector<SynthPreset>& out)
{
    return parsePresetList (text, out, [] (const JsonValue& v, SynthPreset& p) { return parseSynthPreset (v, p); });
}

juce::File getSynthPresetsFilePath() { return ensureSettingsFolder().getChildFile ("synth_presets.json"); }

std::vector<SynthPreset> loadSynthPresets()
{
    std::vector<SynthPreset> presets;
    if (const auto text = readPresetFile (getSynthPresetsFilePath()))
        parseSynthPresetList (*text, presets);
    return presets;
}

bool saveSynthPresets (const std::vector<SynthPreset>& presets)
{
    return writePresetFile (getSynthPresetsFilePath(), synthPresetListToJson (presets), [] (const std::string& text)
                            {
                                std::vector<SynthPreset> ignored;
                                return parseSynthPresetList (text, ignored);
                            });
}
} // namespace qel
