#pragma once

#include "core/hc/HcQuality.h"

namespace hc_test
{
// A context chord as the callers build it: root, quality and its tones.
inline HcChord chord (std::uint8_t root, HcQuality quality)
{
    HcChord c {};
    c.root = root;
    c.quality = quality;
    hc_chord_tones (root, quality, c.tones, &c.toneCount);
    return c;
}
} // namespace hc_test
