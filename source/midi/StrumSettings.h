#pragma once

#include <cstdint>

namespace qel
{
// The strum card's settings. The strummer reads timeMs, humanizeMs, direction and bassMode;
// enabled and scope belong to its owner.
struct StrumSettings
{
    enum Direction
    {
        up = 0,
        down = 1,
        inward = 2,
        outward = 3,
        random = 4
    };
    enum BassMode
    {
        participate = 0,
        first = 1,
        onBeat = 2
    };

    bool enabled = false;
    int timeMs = 30;     // spread, 0..250
    int humanizeMs = 15; // jitter, 0..50
    int direction = random;
    int bassMode = first;
    int scope = 1; // 1: re-voicings of the same chord strum too

    bool operator== (const StrumSettings&) const = default;
};

// One note of a chord to strum; the owner flags the chord's separate bass note.
struct StrumNote
{
    int note = 0;
    std::uint8_t velocity = 0;
    bool bass = false;
};

// One planned note of a strum: its start in milliseconds from the beginning of the strum.
struct StrumEvent
{
    int note = 0;
    std::uint8_t velocity = 0;
    int timeMs = 0;

    bool operator== (const StrumEvent&) const = default;
};
} // namespace qel
