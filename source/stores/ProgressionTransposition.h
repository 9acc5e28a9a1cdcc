#pragma once

#include "core/theory/PaletteKeys.h"
#include "stores/ProgressionPreset.h"

#include <string>
#include <utility>
#include <vector>

// Moving a stored progression to another key, adapting a factory preset to the page's key
// and scale, and choosing which cell goes to which palette key.
namespace qel
{
// Upward distance 0..11 between the two keys; 0 when either is not a note.
int semitonesBetweenKeys (const std::string& fromKey, const std::string& toKey);

// Moves every unlocked cell (every cell with force) and respells it for the new key; returns
// the number of locked cells with a chord that were left in place.
int transposeProgressionPreset (ProgressionPreset& preset, int semitones, const std::string& newKey,
                                const std::string& newScale, bool force);

// A factory preset moved into the current key and scale with its leading cells filled from the
// scale's chords; any other preset comes back unchanged. `preference` is "flat", "sharp" or empty.
ProgressionPreset adaptFactoryPresetToKey (const ProgressionPreset& preset, const std::string& currentKey,
                                           const std::string& currentScale, bool currentSevenths,
                                           const std::string& preference);

using SlotCellPair = std::pair<int, int>; // (palette slot index, cell index)

// Each slot and each cell at most once.
std::vector<SlotCellPair> mapPresetCellsToPaletteSlots (const ProgressionPreset& preset,
                                                        const std::vector<theory::PaletteSlot>& slots, int firstNote,
                                                        const theory::PaletteSlotPartition& partition, bool mapAsC);

// The roles-layout step for one slot list: cells [firstCell, endCell) onto `slotList`.
void assignPresetCellsByRole (const ProgressionPreset& preset, int firstNote, bool mapAsC,
                              const std::vector<int>& slotList, int firstCell, int endCell,
                              std::vector<SlotCellPair>& result);
} // namespace qel
