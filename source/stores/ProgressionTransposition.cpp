/*
 * Moves chord roots between keys by pitch-class arithmetic and pairs cells with palette keys.
 * adaptFactoryPresetToKey works on a copy in a fixed order: transposition, sevenths, respelling,
 * then scale chords over the leading cells, each step building on or overwriting the one before.
 * mapPresetCellsToPaletteSlots leaves the preset unchanged and, for the roles layout, calls
 * assignPresetCellsByRole once per slot list with disjoint cell ranges.
 */
#include "stores/ProgressionTransposition.h"

#include "core/theory/ScaleChords.h"
#include "core/theory/TheoryTables.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>

namespace qel
{
namespace
{
std::optional<int> pitchClassOrNothing (const std::string& name)
{
    try
    {
        return theory::pitchClassOf (name);
    }
    catch (const std::invalid_argument&)
    {
        return std::nullopt;
    }
}

// C++ keeps the dividend's sign in %, so -9 % 12 is -9; adding 12 and taking % again gives 3.
int wrap12 (int value) { return ((value % 12) + 12) % 12; }
} // namespace

int semitonesBetweenKeys (const std::string& fromKey, const std::string& toKey)
{
    const auto from = pitchClassOrNothing (fromKey);
    const auto to = pitchClassOrNothing (toKey);
    if (! from || ! to)
        return 0;
    return wrap12 (*to - *from);
}

int transposeProgressionPreset (ProgressionPreset& preset, int semitones, const std::string& newKey,
                                const std::string& newScale, bool force)
{
    // Roots carry no octave, so a move down by 3 equals one up by 9. base_octave stays as it is.
    const int amount = wrap12 (semitones);
    const auto spelling = theory::keySpellingName (newKey);
    int keptLocked = 0;
    for (auto& cell : preset.cells)
    {
        if (cell.root.empty())
            continue;
        if (cell.locked && ! force)
        {
            ++keptLocked;
            continue;
        }
        const auto pc = pitchClassOrNothing (cell.root);
        if (! pc)
            continue;
        // With both at 11 the sum is 22, so noteName must accept values past 11.
        cell.root = theory::noteName (*pc + amount, spelling);
        cell.voicing_idx = 0;
    }
    preset.key = newKey;
    preset.scale = newScale;
    return keptLocked;
}

ProgressionPreset adaptFactoryPresetToKey (const ProgressionPreset& preset, const std::string& currentKey,
                                           const std::string& currentScale, bool currentSevenths,
                                           const std::string& preference)
{
    if (! preset.factory)
        return preset;

    auto copy = preset;
    const auto scale = preset.scale.empty() ? currentScale : preset.scale;
    // Force moves locked cells too; the stored preset keeps its own. If either key is no note the
    // distance is 0, yet the roots are respelled and the key is replaced.
    transposeProgressionPreset (copy, semitonesBetweenKeys (preset.key, currentKey), currentKey, scale, true);

    // Must precede the scaleChords call below, which builds its chords from copy.sevenths.
    if (copy.follow_sevenths)
        copy.sevenths = currentSevenths;

    if (! preference.empty())
        for (auto& cell : copy.cells)
            if (! cell.root.empty())
                if (const auto pc = pitchClassOrNothing (cell.root))
                    cell.root = theory::noteName (*pc, preference);

    if (copy.diatonic_whites)
    {
        std::vector<theory::ScaleChord> chords;
        try
        {
            chords = theory::scaleChords (currentKey, scale, copy.sevenths, preference);
        }
        catch (const std::exception&)
        {
            // With no chords the loop below still runs and leaves the leading cells empty.
            chords.clear();
        }
        const int count = std::min (copy.white_count, progressionCellCount);
        for (int i = 0; i < count; ++i)
        {
            auto& cell = copy.cells[static_cast<std::size_t> (i)];
            cell = ProgressionCell();
            if (chords.empty())
                continue;
            // With 7 chords, cell 7 wraps to chord 0 and takes base octave 5 instead of the
            // default 3.
            const auto& chord = chords[static_cast<std::size_t> (i) % chords.size()];
            cell.root = chord.root;
            cell.quality = chord.quality;
            // Repeats beyond the scale's own chords sound an octave group higher.
            if (static_cast<std::size_t> (i) >= chords.size())
            {
                cell.saved = true;
                cell.base_octave = 5;
            }
        }
    }
    return copy;
}

void assignPresetCellsByRole (const ProgressionPreset& preset, int firstNote, bool mapAsC,
                              const std::vector<int>& slotList, int firstCell, int endCell,
                              std::vector<SlotCellPair>& result)
{
    if (mapAsC || ! preset.factory)
    {
        // Pairs by position until slots or cells run out, empty cells included: slots {0, 2, 4}
        // with firstCell 7 give (0,7), (2,8), (4,9).
        for (int k = 0; k < static_cast<int> (slotList.size()) && firstCell + k < endCell; ++k)
            result.emplace_back (slotList[static_cast<std::size_t> (k)], firstCell + k);
        return;
    }

    // A factory preset on a key-rooted palette: each cell prefers the key of its root.
    std::vector<bool> used (slotList.size(), false);
    std::vector<int> pending;
    for (int c = firstCell; c < endCell; ++c)
    {
        const auto& cell = preset.cells[static_cast<std::size_t> (c)];
        if (cell.root.empty())
            continue;
        // wrap12 never yields -1, so a root that is no note matches no key.
        const int pc = pitchClassOrNothing (cell.root).value_or (-1);
        bool placed = false;
        for (std::size_t e = 0; e < slotList.size() && ! placed; ++e)
        {
            // Slot 4 with firstNote 53 is note 57, pitch class 9, and takes a cell rooted on A.
            if (! used[e] && wrap12 (slotList[e] + firstNote) == pc)
            {
                used[e] = true;
                result.emplace_back (slotList[e], c);
                placed = true;
            }
        }
        // Unmatched cells wait until every cell has been tried, or they could take a key that a
        // later cell matches. Saved ones, such as the repeated scale chords, are left out instead.
        if (! placed && ! cell.saved)
            pending.push_back (c);
    }
    for (const int c : pending)
    {
        // `used` runs parallel to slotList, so the position found here is the slot's index there.
        // Once no slot is free, the remaining cells get none.
        const auto free = std::find (used.begin(), used.end(), false);
        if (free == used.end())
            break;
        *free = true;
        result.emplace_back (slotList[static_cast<std::size_t> (free - used.begin())], c);
    }
}

std::vector<SlotCellPair> mapPresetCellsToPaletteSlots (const ProgressionPreset& preset,
                                                        const std::vector<theory::PaletteSlot>& slots, int firstNote,
                                                        const theory::PaletteSlotPartition& partition, bool mapAsC)
{
    std::vector<SlotCellPair> result;
    if (preset.layout == 0)
    {
        int cell = 0;
        // A disabled slot uses up no cell: enabled, disabled, enabled gives (0,0) and (2,1).
        for (std::size_t s = 0; s < slots.size() && cell < progressionCellCount; ++s)
            if (slots[s].enabled)
                result.emplace_back (static_cast<int> (s), cell++);
        return result;
    }
    // Clamped here as well, since a preset need not come from the reader. With 7, cells 0 to 6 go
    // to in-scale slots and 7 to 16 to the others.
    const int whites = std::clamp (preset.white_count, 0, progressionCellCount);
    assignPresetCellsByRole (preset, firstNote, mapAsC, partition.inScale, 0, whites, result);
    assignPresetCellsByRole (preset, firstNote, mapAsC, partition.outOfScale, whites, progressionCellCount, result);
    return result;
}
} // namespace qel
