#pragma once

#include "core/theory/PaletteSlot.h"
#include "pages/ChordSheet.h"
#include "pages/VoicingSlot.h"

#include <string>
#include <vector>

// The progression page's chord sheet: one strip entry per palette key, one cell per key that
// holds a chord.
namespace qel
{
// One palette key as the page keeps it.
struct PaletteSheetKey
{
    PaletteSlot slot;
    VoicingSlot voicing;
    bool saved = false;          // the key's bit in savedSlots
    bool locked = false;         // the key's bit in lockedSlots
    int pickedGuitarVoicing = 0; // the shape last chosen for the key
    bool pickSet = false;
};

struct PaletteSheetSource
{
    std::vector<PaletteSheetKey> keys; // in key order, from firstNote
    juce::String presetName;           // the selected preset; empty when none is selected
    juce::String keyName, scaleName;   // the toolbar's
    std::string accidentalName;        // "flat" or "sharp"
    bool useJazzSymbols = false;
    bool leftHanded = false;
    int firstNote = 60;
};

// Reads the source only. A key's function label is its numeral when set; otherwise the root's
// numeral in the key and scale.
ChordSheetData buildPaletteChordSheet (const PaletteSheetSource& source);
} // namespace qel
