#pragma once

#include <string>

namespace qel::theory
{
// One key of the progression page's 17-key palette (MIDI notes 60 to 76). The builders
// start from default slots and rely on these defaults for every key they leave empty.
struct PaletteSlot
{
    int pitchClass = 0; // 0 to 11
    bool enabled = true;
    bool diatonic = false; // the key carries a chord of the scale
    int scaleDegree = -1;  // 0-based, -1 for none
    std::string rootName;
    std::string qualityKey;
    std::string functionLabel; // written by the page, never by the builders
};
} // namespace qel::theory

namespace qel
{
using theory::PaletteSlot;
} // namespace qel
