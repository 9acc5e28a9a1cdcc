#pragma once

#include "stores/SoundSettings.h"
#include "ui/RingKnob.h"

namespace qel::ui
{
// A knob that shows one sound setting takes its range, step and scale from the setting's row.
void setKnobRange (RingKnob& knob, SettingRef setting);
// The range, then the reset value and, quietly, the initial value.
void showSetting (RingKnob& knob, SettingRef setting);
// The reset value the page that holds the knob's card gives it: the row's own, else the knob's.
double pageResetValue (SettingRef setting);
} // namespace qel::ui
