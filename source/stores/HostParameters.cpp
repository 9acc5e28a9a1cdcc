/*
 * Expands the constant parameter tables into the full list for the host. hostParameterLayout walks
 * the rows in order and turns an LFO row into nine entries, while resolve settles the range,
 * default and unit of each entry.
 */
#include "stores/HostParameters.h"

namespace qel
{
namespace
{
HostParameterDefinition resolve (const HostParameter& p, const std::string& idPrefix, const std::string& namePrefix,
                                 std::optional<SettingRef> setting)
{
    HostParameterDefinition definition { idPrefix + p.id, namePrefix + p.name, p.kind, setting, p.choices, 0.0f, 1.0f, p.interval, p.skew, 0.0f, {} };
    // Choices are numbered from 0, so four names give the range 0 to 3.
    if (p.kind == HostParameterKind::Choice)
        definition.high = (float) p.choices.size() - 1.0f;
    if (setting.has_value())
    {
        const auto info = settingInfo (*setting);
        if (p.kind == HostParameterKind::Float)
        {
            definition.low = info.low;
            definition.high = info.high;
            definition.unit = info.unit;
        }
        definition.defaultValue = (float) settingDefault (*setting);
    }
    // Values stated by the row come last so that they win: env_attack keeps its own low of 0.001
    // and default of 0.1 but takes high from its setting.
    definition.low = p.low.value_or (definition.low);
    definition.high = p.high.value_or (definition.high);
    definition.defaultValue = p.defaultValue.value_or (definition.defaultValue);
    return definition;
}
} // namespace

std::vector<HostParameterDefinition> hostParameterLayout()
{
    std::vector<HostParameterDefinition> layout;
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
