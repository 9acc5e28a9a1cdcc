#pragma once

// Fills the palette keys from a key and scale, divides them into in-scale and
// out-of-scale keys and finds the key a played MIDI note lands on.

#include "core/theory/PaletteSlot.h"

#include <string>
#include <vector>

namespace qel::theory
{
struct PaletteKeyRange
{
    int firstNote = 60;
    int keyCount = 17;
};

struct PaletteSlotPartition
{
    std::vector<int> inScale;    // slot indices, ascending
    std::vector<int> outOfScale; // slot indices, ascending
};

PaletteKeyRange paletteKeyRange();

// Key-rooted layout: each of the first twelve keys whose pitch class is a scale tone carries
// the scale chord on that tone. Seven-tone scales only; anything else gives default slots.
std::vector<PaletteSlot> buildPaletteSlots (int keyPitchClass, int firstNote, int keyCount, const std::string& scaleName,
                                            bool sevenths, const std::string& preference);

// "Map as C Scale": the white keys C to B of the first octave carry the seven scale chords in
// degree order, whatever the key.
std::vector<PaletteSlot> buildWhiteKeyPaletteSlots (int keyPitchClass, const std::string& scaleName, bool sevenths,
                                                    const std::string& preference);

// Enabled slots by whether their pitch class belongs to the scale (or to the white keys).
PaletteSlotPartition partitionPaletteSlots (const std::vector<PaletteSlot>& slots, int keyPitchClass,
                                            const std::string& scaleName, bool mapAsC);

// The nearest key with the note's pitch class (the lower one on a tie), or -1.
int nearestKeyIndex (int note, int firstNote, int keyCount);
} // namespace qel::theory
