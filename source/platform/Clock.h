#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The time the waits that gather edits (a save 400 ms after the last knob turn, the settings
// file 500 ms after the last save) are counted on. They read it through a Clock, so a test can
// move time itself instead of waiting on the machine.
namespace qel::platform
{
// Milliseconds on a steady counter; only differences mean anything.
using Clock = std::function<double()>;

// The system's counter (juce::Time::getMillisecondCounterHiRes).
inline double systemMilliseconds() { return juce::Time::getMillisecondCounterHiRes(); }
} // namespace qel::platform
