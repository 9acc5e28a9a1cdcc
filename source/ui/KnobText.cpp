/*
 * Turns knob values into short display texts; frequency and time pick their unit and decimals by
 * size.
 */
#include "ui/KnobText.h"

#include <cmath>

namespace qel::ui
{

namespace
{
// Halves away from zero, as a person reads a display.
juce::String wholeNumber (double v)
{
    return juce::String ((juce::int64) std::round (v));
}
} // namespace

juce::String formatFrequency (double hz)
{
    if (hz >= 10000.0)
        return wholeNumber (hz / 1000.0) + " kHz";

    if (hz >= 1000.0)
        return juce::String (hz / 1000.0, 1) + " kHz";

    // From about 0.995 two decimals would read "1.00", so such values fall through to whole hertz
    // and read "1 Hz".
    if (hz < 0.995)
        return juce::String (hz, 2) + " Hz";

    return wholeNumber (hz) + " Hz";
}

juce::String formatTime (double milliseconds)
{
    if (milliseconds >= 1000.0)
        return juce::String (milliseconds / 1000.0, 2) + " s";

    return wholeNumber (milliseconds) + " ms";
}

juce::String formatPercent (double value)
{
    return wholeNumber (value) + "%";
}

} // namespace qel::ui
