#include "pages/TriggerMode.h"

#include <gtest/gtest.h>

namespace
{
TEST (TriggerModeConversion, BothWaysAsTheEngineAndTheControlsNumberThem)
{
    struct Case
    {
        int from, to;
    };

    // Trigger mode (1 Toggle, 2 Hold) to playback mode (0 Toggle, 1 One Shot, 2 Hold).
    for (const auto& c : { Case { 1, 0 }, Case { 2, 2 }, Case { 0, 2 }, Case { 3, 2 } })
        EXPECT_EQ (qel::playbackModeForTriggerMode (c.from), c.to) << c.from;

    // One Shot has no place on the two-way control: it shows as Hold.
    for (const auto& c : { Case { 0, 1 }, Case { 1, 2 }, Case { 2, 2 }, Case { -1, 2 } })
        EXPECT_EQ (qel::triggerModeForPlaybackMode (c.from), c.to) << c.from;

    for (const int trigger : { 1, 2 })
        EXPECT_EQ (qel::triggerModeForPlaybackMode (qel::playbackModeForTriggerMode (trigger)), trigger);
}
} // namespace
