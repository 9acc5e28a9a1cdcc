#include "plugin/PluginState.h"

#include "stores/HostParameters.h"

#include <cmath>

namespace qel::plugin
{
namespace
{
template <typename Record, std::size_t N>
void put (Record& record, const SoundSetting<Record> (&table)[N], std::uint8_t row, double value)
{
    if (row >= N)
        return;
    const auto& s = table[row];
    if (s.number != nullptr)
        record.*(s.number) = (float) value;
    else if (s.integer != nullptr)
        record.*(s.integer) = (int) std::lround (value);
    else if (s.flag != nullptr)
        record.*(s.flag) = value >= 0.5;
}
} // namespace

void setSettingValue (SynthPreset& preset, SettingRef ref, double value)
{
    switch (ref.record)
    {
        case SettingRecord::Oscillator:
            if (ref.index < preset.osc.size())
                put (preset.osc[ref.index], oscillatorSettings, ref.row, value);
            return;
        case SettingRecord::Envelope:
            if (ref.index < preset.adsr.size())
                put (preset.adsr[ref.index], envelopeSettings, ref.row, value);
            return;
        case SettingRecord::Lfo:
            if (ref.index < preset.lfo.size())
                put (preset.lfo[ref.index], lfoSettings, ref.row, value);
            return;
        case SettingRecord::Preset:
            put (preset, synthPresetSettings, ref.row, value);
            return;
    }
}

void HostSoundEdits::hostChanged (int index) noexcept
{
    if (index >= 0 && index < parameterCount)
        changed[(size_t) index].store (true, std::memory_order_relaxed);
}

bool HostSoundEdits::any() const noexcept
{
    for (const auto& c : changed)
        if (c.load (std::memory_order_relaxed))
            return true;
    return false;
}

void HostSoundEdits::forgetAll() noexcept
{
    for (auto& c : changed)
        c.store (false, std::memory_order_relaxed);
}

void HostSoundEdits::notePageSound (const SynthPreset& pageSound)
{
    if (lastPageSound.has_value())
    {
        const auto layout = hostParameterLayout();
        for (int i = 0; i < parameterCount && i < (int) layout.size(); ++i)
            if (const auto& setting = layout[(size_t) i].setting;
                setting.has_value() && settingValue (pageSound, *setting) != settingValue (*lastPageSound, *setting))
                changed[(size_t) i].store (false, std::memory_order_relaxed);
    }
    lastPageSound = pageSound;
}

SynthPreset HostSoundEdits::merge (const SynthPreset& pageSound, const std::function<float (int)>& realValue)
{
    notePageSound (pageSound);
    auto merged = pageSound;
    overlay (merged, realValue);
    return merged;
}

void HostSoundEdits::overlay (SynthPreset& sound, const std::function<float (int)>& realValue) const
{
    const auto layout = hostParameterLayout();
    for (int i = 0; i < parameterCount && i < (int) layout.size(); ++i)
        if (layout[(size_t) i].setting.has_value() && changed[(size_t) i].load (std::memory_order_relaxed))
            if (const float v = realValue (i); std::isfinite (v)) // a host's NaN is no sound value
                setSettingValue (sound, *layout[(size_t) i].setting, v);
}
} // namespace qel::plugin
