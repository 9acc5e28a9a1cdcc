#include "plugin/PluginState.h"

#include "stores/HostParameters.h"
#include "stores/JsonValue.h"

#include <algorithm>
#include <cmath>

namespace qel::plugin
{
namespace
{
// Elements open at a '<' before a name and close at "</" or a tag's "/>"; attribute values
// (quoted after '=') are skipped. Declarations, comments and CDATA open nothing, and anything
// inside them that looks like a tag counts: never fewer levels than the reader finds.
bool nestsAtMost (std::string_view text, int most)
{
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '<')
            continue;
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (next == '/')
        {
            depth = std::max (0, depth - 1);
            continue;
        }
        if (next == '?' || next == '!')
            continue;
        if (++depth > most)
            return false;
        std::size_t end = i + 1;
        for (char quote = 0, before = 0; end < text.size(); ++end)
        {
            const char c = text[end];
            if (quote != 0)
                quote = c == quote ? 0 : quote;
            else if ((c == '"' || c == '\'') && before == '=') // a value, as the reader reads one
                quote = c;
            else if (c == '>')
                break;
            if (quote == 0 && c != ' ' && c != '\t' && c != '\r' && c != '\n')
                before = c;
        }
        if (end < text.size() && text[end - 1] == '/')
            --depth;
        i = end;
    }
    return true;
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
// The sound setting of each parameter, by layout index; built once, then only read.
const std::array<std::optional<SettingRef>, HostSoundEdits::parameterCount>& parameterSettings()
{
    static const auto settings = [] {
        std::array<std::optional<SettingRef>, HostSoundEdits::parameterCount> s {};
        const auto layout = hostParameterLayout();
        for (std::size_t i = 0; i < s.size() && i < layout.size(); ++i)
            s[i] = layout[i].setting;
        return s;
    }();
    return settings;
}
} // namespace

std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    constexpr int header = 8;
    if (data == nullptr || sizeInBytes <= header)
        return {};
    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != 0x21324356) // "VC2!"
        return {};
    const auto length = (std::uint64_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length == 0 || length > (std::uint64_t) (sizeInBytes - header))
        return {};
    // The toolkit's string ends at a NUL, so its reader never sees what follows one.
    std::string_view text (bytes + header, (std::size_t) length);
    text = text.substr (0, text.find ('\0'));
    if (text.empty() || validUtf8 (text) != text || ! nestsAtMost (text, maxStateNesting))
        return {};
    return juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
}

void setSettingValue (SynthPreset& preset, SettingRef ref, double value)
{
    storeSettingValue (preset, ref, value);
    if (ref == presetSetting ("chain_filter_first"))
        followFilterFirst (preset);
}

void HostSoundEdits::hostChanged (int index) noexcept
{
    if (index >= 0 && index < parameterCount)
        changes[(size_t) index].fetch_add (1, std::memory_order_acq_rel);
}

HostSoundEdits::Counts HostSoundEdits::counts() const noexcept
{
    Counts c {};
    for (int i = 0; i < parameterCount; ++i)
        c[(size_t) i] = changes[(size_t) i].load (std::memory_order_acquire);
    return c;
}

bool HostSoundEdits::any() const noexcept
{
    for (int i = 0; i < parameterCount; ++i)
        if (changes[(size_t) i].load (std::memory_order_acquire) != published[(size_t) i].load (std::memory_order_acquire))
            return true;
    return false;
}

void HostSoundEdits::forgetAll() noexcept
{
    for (int i = 0; i < parameterCount; ++i)
    {
        const auto n = changes[(size_t) i].load (std::memory_order_acquire);
        taken[(size_t) i].store (n, std::memory_order_release);
        published[(size_t) i].store (n, std::memory_order_release);
    }
}

void HostSoundEdits::notePageSound (const SynthPreset& pageSound, const Counts& seen)
{
    if (lastPageSound.has_value())
    {
        const auto& settings = parameterSettings();
        for (int i = 0; i < parameterCount; ++i)
            if (const auto& setting = settings[(size_t) i];
                setting.has_value() && settingValue (pageSound, *setting) != settingValue (*lastPageSound, *setting))
            {
                // Never back: a load may have taken more of the host's changes meanwhile.
                auto& t = taken[(size_t) i];
                for (auto current = t.load (std::memory_order_acquire);
                     current < seen[(size_t) i] && ! t.compare_exchange_weak (current, seen[(size_t) i], std::memory_order_acq_rel);)
                {
                }
            }
    }
    lastPageSound = pageSound;
}

void HostSoundEdits::hostValuesReachedPage (const SynthPreset& before, const SynthPreset& after)
{
    if (! lastPageSound.has_value())
        return;
    // Only those fields are taken: any other change since the last look is still the page's.
    for (const auto& setting : parameterSettings())
        if (setting.has_value())
            if (const auto v = settingValue (after, *setting); v != settingValue (before, *setting))
                setSettingValue (*lastPageSound, *setting, v);
}

SynthPreset HostSoundEdits::merge (const SynthPreset& pageSound, const Counts& seen, const std::function<float (int)>& realValue)
{
    notePageSound (pageSound, seen);
    auto merged = pageSound;
    overlay (merged, taken, realValue);
    return merged;
}

void HostSoundEdits::publish() noexcept
{
    // Never back: a load may have published more of the host's changes meanwhile.
    for (int i = 0; i < parameterCount; ++i)
    {
        const auto t = taken[(size_t) i].load (std::memory_order_acquire);
        auto& p = published[(size_t) i];
        for (auto current = p.load (std::memory_order_acquire); current < t && ! p.compare_exchange_weak (current, t, std::memory_order_acq_rel);)
        {
        }
    }
}

void HostSoundEdits::overlay (SynthPreset& sound, const std::function<float (int)>& realValue) const
{
    overlay (sound, published, realValue);
}

void HostSoundEdits::overlay (SynthPreset& sound, const Marks& against, const std::function<float (int)>& realValue) const
{
    const auto& settings = parameterSettings();
    for (int i = 0; i < parameterCount; ++i)
        if (settings[(size_t) i].has_value()
            && changes[(size_t) i].load (std::memory_order_acquire) != against[(size_t) i].load (std::memory_order_acquire))
            if (const float v = realValue (i); std::isfinite (v)) // a host's NaN is no sound value
                setSettingValue (sound, *settings[(size_t) i], v);
}
} // namespace qel::plugin
