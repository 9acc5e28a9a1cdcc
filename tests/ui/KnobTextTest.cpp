/*
 * Pins the exact text that the knob formatters give for frequencies, times and percentages. Each
 * test runs a table of values, chosen around rounding steps and unit changes, and names the value
 * that failed.
 */
#include "ui/KnobText.h"

#include <gtest/gtest.h>

using namespace qel::ui;

namespace
{

struct TextCase
{
    double value;
    const char* text;
};

// Whole kHz from 10,000 up: the cutoff pill and every card's knob read the same.
TEST (KnobText, Frequency)
{
    // The unit is picked from the value before rounding: 999.6 stays in Hz and reads "1000 Hz",
    // and 9999 keeps its decimal as "10.0 kHz".
    const TextCase cases[] = {
        { 0.5, "0.50 Hz" },
        { 0.994, "0.99 Hz" },
        { 0.995, "1 Hz" },
        { 120.0, "120 Hz" },
        { 440.4, "440 Hz" },
        { 999.6, "1000 Hz" },
        { 1000.0, "1.0 kHz" },
        { 7000.0, "7.0 kHz" },
        { 9999.0, "10.0 kHz" },
        { 10000.0, "10 kHz" },
        { 12400.0, "12 kHz" },
        { 12500.0, "13 kHz" },
        { 15000.0, "15 kHz" },
        { 20000.0, "20 kHz" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatFrequency (c.value), c.text) << c.value;
}

TEST (KnobText, Time)
{
    // Halves round up, not to even: 12.5 gives 13.
    const TextCase cases[] = {
        { 1.0, "1 ms" },
        { 12.5, "13 ms" },
        { 999.0, "999 ms" },
        { 999.6, "1000 ms" },
        { 1000.0, "1.00 s" },
        { 1500.0, "1.50 s" },
        { 2000.0, "2.00 s" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatTime (c.value), c.text) << c.value;
}

TEST (KnobText, Percent)
{
    const TextCase cases[] = { { 0.0, "0%" }, { 59.4, "59%" }, { 59.6, "60%" }, { 100.0, "100%" } };

    for (const auto& c : cases)
        EXPECT_EQ (formatPercent (c.value), c.text) << c.value;
}

} // namespace
