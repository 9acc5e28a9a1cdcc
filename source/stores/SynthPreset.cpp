/*
 * Turns a synth sound into JSON text and back, and gives uniform access to its single settings.
 * The tables in SoundSettings.h drive nearly everything: reading, writing, "Init" values and knob
 * definitions walk their rows, using each row's kind and member pointer to reach the field. Simple
 * numbers, integers and switches go through shared helpers, while names, nested records, orders
 * and routes have their own branches. Parsing starts from the "Init" sound and overwrites what the
 * text supplies, so partial input still gives a complete sound. The list functions at the file
 * level wrap the single-preset ones.
 */
#include "stores/SynthPreset.h"

#include "stores/JsonValue.h"
#include "stores/Preferences.h"
#include "stores/PresetFile.h"
#include "stores/SoundSettings.h"

#include <algorithm>
#include <cmath>

namespace qel
{
namespace
{
// Typed reads with the current value as default, clamped to the range. Floats are
// clamped before narrowing, so a huge number gives the bound rather than infinity.
float readFloat (const JsonValue& v, const char* key, float current, float lo, float hi)
{
    const auto* m = v.find (key);
    // A missing key or a value of another kind returns the current value as it is, without
    // clamping; only a number found in the text is limited to the range.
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

// Unlike readFloat, this clamps the fallback as well, so a current value outside the range is also
// pulled to the nearest bound.
int readInt (const JsonValue& v, const char* key, int current, int lo, int hi)
{
    return std::clamp (v.getInt (key, current), lo, hi);
}

// The result tells whether the row's kind belongs here, not whether the key was found. A missing
// key still gives true, and false sends parseSynthPreset on to its switch for the compound kinds.
template <typename Record>
bool readValue (const JsonValue& v, const SoundSetting<Record>& s, Record& r)
{
    switch (s.kind)
    {
        case SettingKind::Number: r.*s.number = readFloat (v, s.key, r.*s.number, s.low, s.high); return true;
        case SettingKind::Integer: r.*s.integer = readInt (v, s.key, r.*s.integer, (int) s.low, (int) s.high); return true;
        case SettingKind::Switch: r.*s.flag = v.getBool (s.key, r.*s.flag); return true;
        default: return false;
    }
}

// Non-finite floats are written as the constructor's value.
template <typename Record>
bool writeValue (JsonObjectWriter& w, const SoundSetting<Record>& s, const Record& r, const Record& constructed)
{
    // As in readValue, false means that nothing was written and the caller must handle the row
    // itself.
    switch (s.kind)
    {
        case SettingKind::Number: w.number (s.key, r.*s.number, constructed.*s.number); return true;
        case SettingKind::Integer: w.integer (s.key, r.*s.integer); return true;
        case SettingKind::Switch: w.boolean (s.key, r.*s.flag); return true;
        default: return false;
    }
}

// Puts the three simple kinds on one numeric scale, with switches as 1 and 0. Compound kinds have
// no single number and give 0.
template <typename Record>
double valueOf (const Record& r, const SoundSetting<Record>& s)
{
    switch (s.kind)
    {
        case SettingKind::Number: return r.*s.number;
        case SettingKind::Integer: return r.*s.integer;
        case SettingKind::Switch: return r.*s.flag ? 1.0 : 0.0;
        default: return 0.0;
    }
}

// The counterpart of valueOf. Nothing is clamped here, so keeping the value within the row's range
// is up to the caller.
template <typename Record>
void store (Record& r, const SoundSetting<Record>& s, double value)
{
    switch (s.kind)
    {
        case SettingKind::Number: r.*s.number = (float) value; return;
        // Rounds to the nearest integer, halves away from zero: 2.6 becomes 3, where a plain cast
        // would give 2.
        case SettingKind::Integer: r.*s.integer = (int) std::lround (value); return;
        case SettingKind::Switch: r.*s.flag = value >= 0.5; return;
        default: return;
    }
}

// The "Init" values of one record: those of the effect rack, or all the others.
template <typename Record, std::size_t N>
void applyInit (Record& r, const SoundSetting<Record> (&table)[N], std::size_t index, bool effects)
{
    for (const auto& s : table)
    {
        // Rows without "Init" values keep what the constructor gave them. The effect flag must
        // match, so one call never touches the other group.
        if (s.initCount == 0 || s.effect != effects)
            continue;
        // The index lets records of the same type start differently, for example the first and
        // second oscillator.
        const float value = s.initFor (index);
        if (s.kind == SettingKind::Number)
            r.*s.number = value;
        else if (s.kind == SettingKind::Integer)
            r.*s.integer = static_cast<int> (value);
        else if (s.kind == SettingKind::Switch)
            r.*s.flag = value != 0.0f;
    }
}

template <typename Record, std::size_t Count, std::size_t N>
void applyInit (std::array<Record, Count>& records, const SoundSetting<Record> (&table)[N])
{
    for (std::size_t i = 0; i < Count; ++i)
        applyInit (records[i], table, i, false);
}

template <typename Record, std::size_t Count, std::size_t N>
void readRecords (const JsonValue& v, const char* key, std::array<Record, Count>& records, const SoundSetting<Record> (&table)[N])
{
    const auto* m = v.find (key);
    if (m == nullptr || ! m->isArray())
        return;
    // Elements match records by position. A short array leaves the remaining records as they were,
    // surplus elements are ignored, and an element that is not an object is skipped without
    // shifting those after it.
    for (std::size_t i = 0; i < Count && i < m->arrayValue.size(); ++i)
        if (m->arrayValue[i].isObject())
            for (const auto& s : table)
                readValue (m->arrayValue[i], s, records[i]);
}

template <typename Record, std::size_t Count, std::size_t N>
void writeRecords (JsonObjectWriter& w, const char* key, const std::array<Record, Count>& records, const SoundSetting<Record> (&table)[N])
{
    // Supplies the replacement for non-finite floats: an oscillator level of NaN is written as 1.
    static const Record constructed {};
    w.key (key);
    w.out.push_back ('[');
    for (std::size_t i = 0; i < Count; ++i)
    {
        // The brackets and commas are appended straight to the shared buffer, because the object
        // writer handles the fields of each record but not the array around them.
        if (i > 0)
            w.out.push_back (',');
        JsonObjectWriter rw (w.out);
        for (const auto& s : table)
            writeValue (rw, s, records[i], constructed);
        rw.end();
    }
    w.out.push_back (']');
}

// Only the relative position of 0 and 1 counts, so { 2, 0, 1 } gives true. A value that is absent
// is found at the end, which makes a missing filter count as later.
bool chainFilterFirst (const std::array<int, 3>& order)
{
    const auto filter = std::find (order.begin(), order.end(), 0);
    const auto distortion = std::find (order.begin(), order.end(), 1);
    return filter < distortion;
}

// The flag, read just before, wins over the order it came with: 0 and 1 swap when they disagree.
void readInsertOrder (const JsonValue& v, const char* key, SynthPreset& p)
{
    // Starting from -1 makes a missing array, a wrong length or a non-integer element fail the
    // validity check below, so all of them end in the default order.
    std::array<int, 3> order { -1, -1, -1 };
    if (const auto* m = v.find (key); m != nullptr && m->isArray() && m->arrayValue.size() == 3)
        for (std::size_t i = 0; i < 3; ++i)
            if (m->arrayValue[i].kind == JsonValue::Kind::Int)
                order[i] = static_cast<int> (std::clamp<std::int64_t> (m->arrayValue[i].intValue, -1, 3));
    if (! isValidChainOrder (order[0], order[1], order[2]))
        order = { 1, 0, 2 };
    // With the flag true and no order in the text, the default { 1, 0, 2 } has the distortion
    // first, so the swap gives { 0, 1, 2 }. The voice sum keeps its place.
    if (chainFilterFirst (order) != p.chain_filter_first)
        for (auto& slot : order)
            slot = slot == 0 ? 1 : (slot == 1 ? 0 : slot);
    setChainOrder (p, order[0], order[1], order[2]);
}

void readRack (const JsonValue& v, const char* key, SynthPreset& p)
{
    const auto* m = v.find (key);
    if (m == nullptr || ! m->isArray())
        return;
    std::vector<int> ids;
    for (const auto& element : m->arrayValue)
        if (element.kind == JsonValue::Kind::Int)
            ids.push_back (static_cast<int> (std::clamp<std::int64_t> (element.intValue, -1, 4)));
    p.fx_rack = normaliseFxRack (ids);
}

// Int elements set their entry through `entry`; others and missing indexes keep theirs.
template <typename Entry>
void readRoutes (const JsonValue& v, const char* key, RouteBlock& block, Entry entry)
{
    const auto* m = v.find (key);
    if (m == nullptr || ! m->isArray())
        return;
    // The position in the array is the destination, so a skipped element must not move the later
    // ones.
    for (std::size_t i = 0; i < block.size() && i < m->arrayValue.size(); ++i)
        if (const auto& e = m->arrayValue[i]; e.kind == JsonValue::Kind::Int)
            block[i] = entry (e.intValue);
}
} // namespace

SynthPreset makeInitSynthPreset()
{
    SynthPreset p;
    p.name = "Init";
    applyInit (p, synthPresetSettings, 0, false);
    applyInit (p.osc, oscillatorSettings);
    applyInit (p.adsr, envelopeSettings);
    applyInit (p.lfo, lfoSettings);
    // The constructor leaves zeros, and 0 means envelope 1 here. Without this fill every
    // destination would be driven by that envelope.
    fillRouteBlock (p.adsr_route, -1);
    p.adsr_route[1] = 0; // envelope 1 drives the amplitude
    p.adsr_route[4] = 1; // envelope 2 drives the filter cutoff
    fillRouteBlock (p.lfo_mask, 0);
    return p;
}

// makeInitSynthPreset leaves these values out, so a complete "Init" sound needs both calls.
void setInitEffectDefaults (SynthPreset& p)
{
    applyInit (p, synthPresetSettings, 0, true);
    p.fx_rack = { 3, 2, 0 };
}

void fillRouteBlock (RouteBlock& block, int value) { block.fill (value); }

// True only for a permutation of 0, 1 and 2: { 1, 1, 2 } fails as a duplicate and { 0, 1, 3 } by
// range.
bool isValidChainOrder (int a, int b, int c)
{
    const auto valid = [] (int x) { return x >= 0 && x <= 2; };
    return valid (a) && valid (b) && valid (c) && a != b && b != c && a != c;
}

// Sets the order and chain_filter_first together so that they agree; writing fx_order directly
// would leave the flag behind. An invalid order changes nothing.
void setChainOrder (SynthPreset& preset, int a, int b, int c)
{
    if (! isValidChainOrder (a, b, c))
        return;
    preset.fx_order = { a, b, c };
    preset.chain_filter_first = chainFilterFirst (preset.fx_order);
}

// For example { 3, 3, 7, 0 } becomes { 3, 0 }. The result holds at most four ids, so the linear
// search stays short.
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
    // The constructor's values, not those of "Init", stand in for non-finite floats: a NaN
    // filter_cutoff is written as 2000.
    static const SynthPreset constructed;
    std::string text;
    text.reserve (2048);
    JsonObjectWriter w (text);
    w.integer ("version", 1);
    for (const auto& s : synthPresetSettings)
    {
        if (writeValue (w, s, p, constructed))
            continue;
        switch (s.kind)
        {
            case SettingKind::Name: w.text (s.key, p.name); break;
            case SettingKind::Oscillators: writeRecords (w, s.key, p.osc, oscillatorSettings); break;
            case SettingKind::Envelopes: writeRecords (w, s.key, p.adsr, envelopeSettings); break;
            case SettingKind::Lfos: writeRecords (w, s.key, p.lfo, lfoSettings); break;
            case SettingKind::InsertOrder: w.integers (s.key, p.fx_order); break;
            case SettingKind::Rack: w.integers (s.key, p.fx_rack); break;
            case SettingKind::EnvelopeRoutes: w.integers (s.key, p.adsr_route); break;
            case SettingKind::LfoMasks: w.integers (s.key, p.lfo_mask); break;
            // writeValue has already dealt with these kinds. Naming them instead of using a
            // default lets the compiler warn when a new kind has no branch.
            case SettingKind::Number:
            case SettingKind::Integer:
            case SettingKind::Switch: break;
        }
    }
    w.end();
    return text;
}

std::string serialiseSynthPreset (const SynthPreset& preset) { return synthPresetToJson (preset); }

bool parseSynthPreset (const JsonValue& v, SynthPreset& out)
{
    if (! v.isObject())
        return false;
    // Settings absent from the text take their "Init" values, not whatever the output held before.
    SynthPreset p = makeInitSynthPreset();
    // Rows are handled in table order, whatever the order of keys in the text. The row of
    // chain_filter_first must come before the insert order, since readInsertOrder compares against
    // the flag already read.
    for (const auto& s : synthPresetSettings)
    {
        if (readValue (v, s, p))
            continue;
        switch (s.kind)
        {
            case SettingKind::Name: p.name = v.getString (s.key, p.name); break;
            case SettingKind::Oscillators: readRecords (v, s.key, p.osc, oscillatorSettings); break;
            case SettingKind::Envelopes: readRecords (v, s.key, p.adsr, envelopeSettings); break;
            case SettingKind::Lfos: readRecords (v, s.key, p.lfo, lfoSettings); break;
            case SettingKind::InsertOrder: readInsertOrder (v, s.key, p); break;
            case SettingKind::Rack: readRack (v, s.key, p); break;
            // An envelope outside 0..3 becomes -1, which disconnects the destination rather than
            // picking the nearest envelope.
            case SettingKind::EnvelopeRoutes: readRoutes (v, s.key, p.adsr_route, [] (std::int64_t e) { return (e >= 0 && e <= 3) ? (int) e : -1; }); break;
            // Keeps the two low bits, one for each LFO, so 5 becomes 1 and -1 becomes 3.
            case SettingKind::LfoMasks: readRoutes (v, s.key, p.lfo_mask, [] (std::int64_t e) { return (int) (e & 3); }); break;
            case SettingKind::Number:
            case SettingKind::Integer:
            case SettingKind::Switch: break;
        }
    }
    out = std::move (p);
    return true;
}

bool parseSynthPresetText (const std::string& text, SynthPreset& out)
{
    JsonValue root;
    // When the text is not valid JSON the second call is never made, so the output stays
    // untouched.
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
    // Without a readable text the list stays empty, which callers cannot tell apart from a file
    // that holds no presets.
    if (const auto text = readPresetFile (getSynthPresetsFilePath()))
        parseSynthPresetList (*text, presets);
    return presets;
}

bool saveSynthPresets (const std::vector<SynthPreset>& presets)
{
    // The callback answers whether a text parses as a preset list; the presets it produces are
    // discarded.
    return writePresetFile (getSynthPresetsFilePath(), synthPresetListToJson (presets), [] (const std::string& text) {
        std::vector<SynthPreset> ignored;
        return parseSynthPresetList (text, ignored);
    });
}

// The reference must be in bounds: its row for the table of its record, and its index for the
// array, for example 0..3 for envelopes. For settings of the preset itself the index is not used.
double settingValue (const SynthPreset& preset, SettingRef ref)
{
    switch (ref.record)
    {
        case SettingRecord::Oscillator: return valueOf (preset.osc[ref.index], oscillatorSettings[ref.row]);
        case SettingRecord::Envelope: return valueOf (preset.adsr[ref.index], envelopeSettings[ref.row]);
        case SettingRecord::Lfo: return valueOf (preset.lfo[ref.index], lfoSettings[ref.row]);
        case SettingRecord::Preset: break;
    }
    return valueOf (preset, synthPresetSettings[ref.row]);
}

void storeSettingValue (SynthPreset& preset, SettingRef ref, double value)
{
    switch (ref.record)
    {
        case SettingRecord::Oscillator: store (preset.osc[ref.index], oscillatorSettings[ref.row], value); return;
        case SettingRecord::Envelope: store (preset.adsr[ref.index], envelopeSettings[ref.row], value); return;
        case SettingRecord::Lfo: store (preset.lfo[ref.index], lfoSettings[ref.row], value); return;
        case SettingRecord::Preset: break;
    }
    store (preset, synthPresetSettings[ref.row], value);
}

// The sound is built once, on the first call. Effect settings yield the constructor's values here,
// because setInitEffectDefaults is not applied.
double settingDefault (SettingRef ref)
{
    static const SynthPreset init = makeInitSynthPreset();
    return settingValue (init, ref);
}

namespace
{
// A stored float in knob units, to the six significant digits a float holds, so that 0.95 of
// a percent knob is 95 and not 94.9999988.
double inKnobUnits (double stored, double scale)
{
    const double v = stored * scale;
    // Zero has no logarithm and non-finite values have no digits to round, so both return
    // unchanged.
    if (v == 0.0 || ! std::isfinite (v))
        return v;
    // The number of decimals that leaves six significant digits. For 94.9999988 the logarithm
    // floors to 1, giving 4 decimals: 949999.988 rounds to 950000, and dividing by 10000 yields
    // 95.
    const int digits = 5 - (int) std::floor (std::log10 (std::abs (v)));
    if (digits >= 0)
    {
        const double p = std::pow (10.0, digits);
        return std::round (v * p) / p;
    }
    // From a million upwards the rounding falls left of the decimal point: 1234567 gives -1
    // digits, so it is rounded to tens as 1234570.
    const double p = std::pow (10.0, -digits);
    return std::round (v / p) * p;
}
} // namespace

KnobDefinition settingKnob (SettingRef ref)
{
    const auto info = settingInfo (ref);
    const auto& k = info.knob;
    // A knob's own values are used as they stand, without scaling or rounding; only values taken
    // from the setting are converted. The own reset is looked up by index, so records of one type
    // can reset differently.
    const double reset = k.ownReset[ref.index].value_or (inKnobUnits (settingDefault (ref), k.scale));
    // The initial position follows the reset value unless the knob has its own.
    return { k.ownLow.value_or (inKnobUnits (info.low, k.scale)), k.ownHigh.value_or (inKnobUnits (info.high, k.scale)), k.step,
             k.logarithmic, reset, k.ownInitial.value_or (reset) };
}

// Nested settings carry their record and zero-based index, as in "osc[1]." followed by the key;
// settings of the preset itself are the bare key.
std::string settingPath (SettingRef ref)
{
    const std::string key = settingInfo (ref).key;
    const auto nested = [&] (const char* record) { return std::string (record) + "[" + std::to_string (ref.index) + "]." + key; };
    switch (ref.record)
    {
        case SettingRecord::Oscillator: return nested ("osc");
        case SettingRecord::Envelope: return nested ("adsr");
        case SettingRecord::Lfo: return nested ("lfo");
        case SettingRecord::Preset: break;
    }
    return key;
}
} // namespace qel
