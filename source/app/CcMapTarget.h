#pragma once

#include <juce_core/juce_core.h>

namespace qel
{
// What an incoming MIDI controller drives once mapped: chosen in the MIDI page's controller
// monitor, applied by the main content's controller map. Stored as these numbers.
enum class CcMapTarget
{
    None = 0,
    Voicing = 1,
    MasterVolume = 2,
    FilterCutoff = 3,
    BassOnOff = 4
};

inline constexpr int ccMapTargetCount = 5;

// The target's name as the monitor shows it; "None" for anything outside the five.
inline juce::String ccMapTargetName (int target)
{
    switch (target)
    {
        case 1: return "Voicing (Inv + Oct)";
        case 2: return "Master Volume";
        case 3: return "Filter Cutoff";
        case 4: return "Bass On/Off";
        default: return "None";
    }
}
} // namespace qel
