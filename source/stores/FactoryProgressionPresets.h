#pragma once

#include "stores/ProgressionPreset.h"

#include <string>
#include <vector>

// The progression presets that ship with the program. Their leading cells are filled with
// the scale chords of the page's key when applied; cells 10 to 16 hold colour chords.
namespace qel
{
ProgressionPreset makeFactoryProgressionPreset (std::string name, std::string keyName, std::string scaleName,
                                                std::vector<ProgressionCell> colourCells);

std::vector<ProgressionPreset> buildFactoryProgressionPresets();
} // namespace qel
