/*
 * Copies a sound setting's limits, scale and defaults from its table row into a knob.
 */
#include "ui/SettingKnob.h"

namespace qel::ui
{
void setKnobRange (RingKnob& knob, SettingRef setting)
{
    const auto k = settingKnob (setting);
    knob.setRange (k.low, k.high, k.step, k.logarithmic);
}

void showSetting (RingKnob& knob, SettingRef setting)
{
    const auto k = settingKnob (setting);
    knob.setRange (k.low, k.high, k.step, k.logarithmic);
    knob.setResetValue (k.reset);
    // Set after the range, so the value meets this setting's limits and not the knob's earlier
    // ones.
    knob.setValue (k.initial, juce::dontSendNotification);
}

double pageResetValue (SettingRef setting)
{
    return settingInfo (setting).knob.ownPageReset.value_or (settingKnob (setting).reset);
}
} // namespace qel::ui
