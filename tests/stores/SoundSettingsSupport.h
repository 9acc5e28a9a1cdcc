#pragma once

#include "stores/SoundSettings.h"

#include <cstdio>
#include <string>
#include <vector>

namespace qel::test
{
// Every single-valued setting of every record, at every record index, in table order.
inline std::vector<SettingRef> allSingleSettings()
{
    std::vector<SettingRef> refs;
    const auto add = [&refs] (const auto& table, SettingRecord record, int records) {
        for (int index = 0; index < records; ++index)
            for (std::size_t row = 0; row < std::size (table); ++row)
            {
                const auto kind = table[row].kind;
                if (kind == SettingKind::Number || kind == SettingKind::Integer || kind == SettingKind::Switch)
                    refs.push_back ({ record, (std::uint8_t) index, (std::uint8_t) row });
            }
    };
    add (synthPresetSettings, SettingRecord::Preset, 1);
    add (oscillatorSettings, SettingRecord::Oscillator, 2);
    add (envelopeSettings, SettingRecord::Envelope, 4);
    add (lfoSettings, SettingRecord::Lfo, 2);
    return refs;
}

// A value of the setting's range that is not the default: the other state of a switch, the
// other end of an integer's range, a number three tenths below the top.
inline double movedValue (SettingRef ref)
{
    const auto info = settingInfo (ref);
    const double d = settingDefault (ref);
    if (info.kind == SettingKind::Switch)
        return d != 0.0 ? 0.0 : 1.0;
    if (info.kind == SettingKind::Integer)
        return d == info.high ? info.low : info.high;
    const double v = (float) (0.3 * info.low + 0.7 * info.high);
    return v != d ? v : (double) (float) (0.6 * info.low + 0.4 * info.high);
}

// A preset with every single-valued setting moved off its default, read from its text.
inline SynthPreset presetWithEverySettingMoved()
{
    std::string top, records[3][4];
    for (const auto ref : allSingleSettings())
    {
        char value[48];
        const auto info = settingInfo (ref);
        const double v = movedValue (ref);
        if (info.kind == SettingKind::Switch)
            std::snprintf (value, sizeof value, "%s", v != 0.0 ? "true" : "false");
        else
            std::snprintf (value, sizeof value, "%.9g", v);
        std::string member = "\"";
        member += info.key;
        member += "\":";
        member += value;
        std::string& target = ref.record == SettingRecord::Preset ? top : records[(int) ref.record - 1][ref.index];
        target += (target.empty() ? "" : ",") + member;
    }
    std::string text = "{" + top;
    const char* arrays[3] = { "osc", "adsr", "lfo" };
    const int counts[3] = { 2, 4, 2 };
    for (int r = 0; r < 3; ++r)
    {
        text += ",\"";
        text += arrays[r];
        text += "\":[";
        for (int i = 0; i < counts[r]; ++i)
            text += (i > 0 ? ",{" : "{") + records[r][i] + "}";
        text += "]";
    }
    text += "}";
    SynthPreset p;
    parseSynthPresetText (text, p);
    return p;
}
} // namespace qel::test
