#include "stores/HostParameters.h"

namespace qel
{
namespace
{
HostParameterSpec resolve (const HostParameter& p, const std::string& idPrefix, const std::string& namePrefix,
                           std::optional<SettingRef> setting)
{
    HostParameterSpec spec { idPrefix + p.id, namePrefix + p.name, p.kind, setting, p.choices, 0.0f, 1.0f, p.interval, p.skew, 0.0f, {} };
    if (p.kind == HostParameterKind::Choice)
        spec.high = (float) p.choices.size() - 1.0f;
    if (setting.has_value())
    {
        const auto info = settingInfo (*setting);
        if (p.kind == HostParameterKind::Float)
        {
            spec.low = info.low;
            spec.high = info.high;
            spec.unit = info.unit;
        }
        spec.defaultValue = (float) settingDefault (*setting);
    }
    spec.low = p.low.value_or (spec.low);
    spec.high = p.high.value_or (spec.high);
    spec.defaultValue = p.defaultValue.value_or (spec.defaultValue);
    return spec;
}
} // namespace

std::vector<HostParameterSpec> hostParameterLayout()
{
    std::vector<HostParameterSpec> layout;
    for (const auto& p : hostParameters)
    {
        if (p.lfo < 0)
        {
            layout.push_back (resolve (p, {}, {}, p.setting));
            continue;
        }
        for (const auto& l : hostLfoParameters)
        {
            auto setting = l.setting;
            if (setting.has_value())
                setting->index = (std::uint8_t) p.lfo;
            layout.push_back (resolve (l, p.id, p.name, setting));
        }
    }
    return layout;
}
} // namespace qel
