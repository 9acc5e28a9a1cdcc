#pragma once

#include <juce_core/juce_core.h>

// The value texts that the sound and effect cards give their knobs.
namespace qel::ui
{

// Hertz: "0.50 Hz" below 0.995, "440 Hz" below 1000, "2.0 kHz" below 10,000, "15 kHz" from there.
juce::String formatFrequency (double hz);

// Milliseconds: "250 ms" below 1000, "1.50 s" from there.
juce::String formatTime (double milliseconds);

// The rounded value and "%": "60%".
juce::String formatPercent (double value);

} // namespace qel::ui
