#include "plugin/PluginState.h"

#include "stores/HostParameters.h"

#include <algorithm>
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
// The insert order is what the sound plays and what a sanitised sound keeps: the flag alone
// would be undone there. Filter and distortion swap places when they disagree with it, as the
// preset reader does.
void followFilterFirst (SynthPreset& preset)
{
    auto order = preset.fx_order;
    const auto filter = std::find (order.begin(), order.end(), 0);
    const auto distortion = std::find (order.begin(), order.end(), 1);
    if ((filter < distortion) != preset.chain_filter_first)
        for (auto& slot : order)
            slot = slot == 0 ? 1 : (slot == 1 ? 0 : slot);
    setChainOrder (preset, order[0], order[1], order[2]);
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
            if (ref == presetSetting ("chain_filter_first"))
                followFilterFirst (preset);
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
