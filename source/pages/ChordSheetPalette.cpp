/*
 * Builds the data of a chord sheet from the palette's keys. Each key has an entry in the strip,
 * blank when it holds no chord; each key with a chord also adds a cell. The chord's name, numeral
 * and function colour are worked out once per key and go to both, so strip and cells agree.
 */
#include "pages/ChordSheetPalette.h"

#include "core/theory/TheoryTables.h"
#include "pages/ChordLabels.h"
#include "pages/HarmonicFunction.h"
#include "ui/ChordHeader.h"

namespace qel
{
namespace
{
// A stored voicing wins, then the shape last chosen, then the first shape.
int guitarVoicingFor (const PaletteSheetKey& key)
{
    // The key's bit alone is not enough: if nothing was stored in the voicing itself, the choice
    // falls through to the shape last picked.
    if ((key.saved || key.locked) && key.voicing.saved)
        return key.voicing.guitarVoicingIndex;
    if (key.pickSet)
        return key.pickedGuitarVoicing;
    return 0;
}
} // namespace

ChordSheetData buildPaletteChordSheet (const PaletteSheetSource& source)
{
    ChordSheetData sheet;
    sheet.title = source.presetName;
    sheet.subtitle = source.keyName + " " + source.scaleName;
    sheet.leftHanded = source.leftHanded;
    sheet.firstKeyNote = source.firstNote;
    // Sized for all keys before the loop, so that a skipped key keeps its blank entry and entry i
    // still stands for key i.
    sheet.keys.resize (source.keys.size(), ChordSheetKey { {}, {}, juce::Colour(), false });

    const int keyPitchClass = pitchClassOfNoteName (source.keyName);
    // A key name that is no note gives a negative pitch class; the chords are then classified
    // against an empty scale.
    const auto scalePitchClasses = keyPitchClass < 0 ? std::vector<int>()
                                                     : theory::scaleNotesByName (source.scaleName.toStdString(),
                                                                                 keyPitchClass);

    for (size_t i = 0; i < source.keys.size(); ++i)
    {
        const auto& key = source.keys[i];
        const auto& slot = key.slot;
        if (slot.rootName.empty())
            continue;

        const auto root = juce::String::fromUTF8 (slot.rootName.c_str());
        const auto quality = juce::String::fromUTF8 (slot.qualityKey.c_str());
        const auto name = chordSheetChordName (root, quality, source.useJazzSymbols);
        const auto numeral = slot.functionLabel.empty()
                                 ? romanNumeralForRoot (root, source.keyName, source.scaleName)
                                 : juce::String::fromUTF8 (slot.functionLabel.c_str());
        const int group = classifyHarmonicFunction (root, slot.qualityKey, keyPitchClass, scalePitchClasses);
        const auto colour = ui::harmonyFunctionColour (group);

        sheet.keys[i] = { name, numeral, colour, false };
        sheet.cells.push_back (makeChordSheetCell (slot.rootName, slot.qualityKey, guitarVoicingFor (key), name, numeral,
                                                   harmonicFunctionName (group), colour, source.accidentalName));
    }

    // The loop adds a cell for every chord key, so two keys with the same chord have two cells
    // until here.
    sheet.removeDuplicateCells();
    return sheet;
}
} // namespace qel
