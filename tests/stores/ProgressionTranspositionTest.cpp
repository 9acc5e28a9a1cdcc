/*
 * Checks how a chord preset is moved to another key and how its cells are then given to the keys
 * of a palette. The usual path takes a factory preset by name, adapts it to a key and scale,
 * builds and partitions the palette slots for that same key and scale, and maps cells to slots as
 * (slot, cell) pairs. Cells 0 to 9 hold the in-scale chords and cells 10 to 16 the colour chords
 * of a factory preset. Adapting and slot building must be given matching arguments, or roots and
 * slots no longer agree.
 */
#include "core/theory/PaletteKeys.h"
#include "core/theory/TheoryTables.h"
#include "stores/ProgressionPreset.h"
#include "stores/ProgressionTransposition.h"

#include <gtest/gtest.h>

#include <map>

using namespace qel;
using qel::theory::PaletteSlot;

namespace
{
// The reference points into the shared factory list, which is built once, so it outlives the call.
// A wrong name throws, since GoogleTest's ASSERT macros cannot be used in a function that returns
// a value.
const ProgressionPreset& factoryNamed (const std::string& name)
{
    for (const auto& p : getFactoryProgressionPresets())
        if (p.name == name)
            return p;
    throw std::runtime_error ("no factory preset " + name);
}

// Slot index -> "root quality" of the cell that lands there.
std::map<int, std::string> landing (const ProgressionPreset& preset, const std::vector<SlotCellPair>& pairs)
{
    std::map<int, std::string> out;
    for (const auto& [slot, cell] : pairs)
    {
        const auto& c = preset.cells[static_cast<std::size_t> (cell)];
        // A slot that came twice would be overwritten here unnoticed, so callers run
        // expectEachSlotAndCellOnce first.
        out[slot] = c.root + " " + c.quality;
    }
    return out;
}

void expectEachSlotAndCellOnce (const std::vector<SlotCellPair>& pairs)
{
    std::map<int, int> slots, cells;
    for (const auto& [slot, cell] : pairs)
    {
        // A new map entry starts at 0, so the first visit counts to 1 and a repeat fails with 2 or
        // more.
        EXPECT_EQ (++slots[slot], 1) << "slot " << slot;
        EXPECT_EQ (++cells[cell], 1) << "cell " << cell;
    }
}
} // namespace

TEST (Transposition, SemitonesBetweenKeysCountUpwardAndIgnoreNonNotes)
{
    // The distance is taken upward and wrapped into 0 to 11: from A (9) to C (0) is -9, which
    // becomes 3. A name that is no note gives 0, the same as no move.
    EXPECT_EQ (semitonesBetweenKeys ("A", "C"), 3);
    EXPECT_EQ (semitonesBetweenKeys ("C", "A"), 9);
    EXPECT_EQ (semitonesBetweenKeys ("H", "C"), 0);
    EXPECT_EQ (semitonesBetweenKeys ("C", ""), 0);
    EXPECT_EQ (semitonesBetweenKeys ("Db", "C#"), 0);
    EXPECT_EQ (semitonesBetweenKeys ("B", "C"), 1);
}

TEST (Transposition, CellsMoveAndTakeTheNewKeysSpellingLockedOnesStay)
{
    ProgressionPreset p;
    p.cells[0] = ProgressionCell ("A", "m", "vi");
    p.cells[0].voicing_idx = 2;
    p.cells[0].rotation = 1;
    p.cells[1] = ProgressionCell ("C", "M", "I");
    p.cells[1].locked = true;
    p.cells[2] = ProgressionCell ("E", "7", "V/vi");
    p.cells[2].locked = true;
    p.cells[3] = ProgressionCell ("H", "M", "?");

    auto toF = p;
    // The result counts the locked cells left behind, here cells 1 and 2; the unreadable root H is
    // not counted. A (9) plus 1 is 10, written Bb in F. The voicing index goes back to 0 while the
    // rotation is kept.
    EXPECT_EQ (transposeProgressionPreset (toF, 1, "F", "Lydian", false), 2);
    EXPECT_EQ (toF.cells[0].root, "Bb");
    EXPECT_EQ (toF.cells[0].voicing_idx, 0);
    EXPECT_EQ (toF.cells[0].rotation, 1);
    EXPECT_EQ (toF.cells[0].quality, "m");
    EXPECT_EQ (toF.cells[0].function_label, "vi");
    EXPECT_EQ (toF.cells[1], p.cells[1]);
    EXPECT_EQ (toF.cells[3], p.cells[3]) << "a root that is no note stays";
    EXPECT_EQ (toF.key, "F");
    EXPECT_EQ (toF.scale, "Lydian");

    auto toG = p;
    // Thirteen semitones wrap to one: A is 9, 9 + 13 = 22, and 22 less 12 is 10, written A# in G.
    // With the last argument true the locked cells move too, so none are left to count.
    EXPECT_EQ (transposeProgressionPreset (toG, 13, "G", "Major", true), 0);
    EXPECT_EQ (toG.cells[0].root, "A#");
    EXPECT_EQ (toG.cells[1].root, "C#");
    EXPECT_EQ (toG.cells[2].root, "F");

    auto down = p;
    // Down by three, A (9) becomes 6, F#, and the locked E (4) becomes 1, C#.
    transposeProgressionPreset (down, -3, "F#", "Major", true);
    EXPECT_EQ (down.cells[0].root, "F#");
    EXPECT_EQ (down.cells[2].root, "C#");
}

TEST (Transposition, OnlyFactoryPresetsAreAdapted)
{
    ProgressionPreset user = factoryNamed ("Borrowed Chords");
    // The flag alone decides: the contents are still those of a factory preset, yet nothing is
    // changed.
    user.factory = false;
    EXPECT_EQ (adaptFactoryPresetToKey (user, "D", "Dorian", true, "flat"), user);
}

TEST (Transposition, BorrowedChordsInDMajorLandOnTheKeysOfTheirRoots)
{
    const auto adapted = adaptFactoryPresetToKey (factoryNamed ("Borrowed Chords"), "D", "Major", false, "sharp");
    EXPECT_EQ (adapted.key, "D");
    EXPECT_EQ (adapted.scale, "Major");
    const std::vector<std::string> colour { "D# M", "F M", "G m", "A# M", "C M", "D m", "E m7b5" };
    for (std::size_t i = 0; i < colour.size(); ++i)
        EXPECT_EQ (adapted.cells[10 + i].root + " " + adapted.cells[10 + i].quality, colour[i]) << i;
    const std::vector<std::string> whites { "D M", "E m", "F# m", "G M", "A M", "B m", "C# dim", "D M", "E m", "F# m" };
    for (std::size_t i = 0; i < whites.size(); ++i)
    {
        EXPECT_EQ (adapted.cells[i].root + " " + adapted.cells[i].quality, whites[i]) << i;
        // Seven scale notes fill cells 0 to 6; cells 7 to 9 repeat the first three from base
        // octave 5 and are marked saved, which keeps the mapping from putting them on a key of
        // another root.
        EXPECT_EQ (adapted.cells[i].saved, i >= 7) << i;
        EXPECT_EQ (adapted.cells[i].base_octave, i >= 7 ? 5 : 3) << i;
    }

    // Slot i stands for note 60 + i, and 60 is a C, so slot 2 is D and slot 14 the D above it.
    const auto slots = theory::buildPaletteSlots (2, 60, 17, "Major", false, "sharp");
    const auto partition = theory::partitionPaletteSlots (slots, 2, "Major", false);
    // D#, F, A# and C have roots outside D major and take slots 3, 5, 10 and 0 first. G m, D m and
    // E m7b5 have roots inside the scale, so they wait and then get the free slots 8, 12 and 15.
    const auto pairs = mapPresetCellsToPaletteSlots (adapted, slots, 60, partition, false);
    expectEachSlotAndCellOnce (pairs);
    const auto at = landing (adapted, pairs);
    // Colour chords whose root has an out-of-scale key sit on it; the others take free ones in order.
    const std::map<int, std::string> expected {
        { 0, "C M" },
        { 3, "D# M" },
        { 5, "F M" },
        { 10, "A# M" },
        { 8, "G m" },
        { 12, "D m" },
        { 15, "E m7b5" },
        { 2, "D M" },
        { 4, "E m" },
        { 6, "F# m" },
        { 7, "G M" },
        { 9, "A M" },
        { 11, "B m" },
        { 1, "C# dim" },
        { 14, "D M" },
        { 16, "E m" },
    };
    // Sixteen pairs for seventeen cells. The F# m in cell 9 would need a second F#, but the slots
    // end at 16, an E, and as a saved cell it takes no other key. Slot 13, the upper C#, stays
    // empty.
    EXPECT_EQ (at, expected);
    for (const auto& [slot, text] : at)
    {
        const bool inScale = std::find (partition.inScale.begin(), partition.inScale.end(), slot) != partition.inScale.end();
        // The slot comes from these same pairs, so the search finds an entry. The capture makes a
        // copy because C++17 lambdas cannot capture a structured binding directly.
        const auto cell = std::find_if (pairs.begin(), pairs.end(), [slot = slot] (const SlotCellPair& p) { return p.first == slot; })->second;
        EXPECT_EQ (inScale, cell < 10) << "slot " << slot;
    }
}

TEST (Transposition, DefaultFillsOnlyInScaleKeysInAnyKeyAndScale)
{
    struct Row
    {
        const char* key;
        int keyPc;
        const char* scale;
    };
    const Row table[] = { { "E", 4, "Phrygian" }, { "Bb", 10, "Harmonic Minor" }, { "C", 0, "Major" } };
    for (const auto& row : table)
    {
        // "Default" has an empty scale of its own, so it takes on the one passed in.
        const auto adapted = adaptFactoryPresetToKey (factoryNamed ("Default"), row.key, row.scale, false, "");
        EXPECT_EQ (adapted.scale, row.scale);
        // Starting from a C makes slot index and pitch class equal for the first twelve slots.
        // That is why keyPc serves as a slot number in the last check: Bb is 10 in both.
        const auto slots = theory::buildPaletteSlots (row.keyPc, 60, 17, row.scale, false, "");
        const auto partition = theory::partitionPaletteSlots (slots, row.keyPc, row.scale, false);
        const auto pairs = mapPresetCellsToPaletteSlots (adapted, slots, 60, partition, false);
        expectEachSlotAndCellOnce (pairs);
        // Without this the loop below would pass on an empty mapping.
        EXPECT_FALSE (pairs.empty());
        for (const auto& [slot, cell] : pairs)
        {
            EXPECT_NE (std::find (partition.inScale.begin(), partition.inScale.end(), slot), partition.inScale.end()) << row.key << " slot " << slot;
            EXPECT_LT (cell, 10);
        }
        // The tonic chord sits on the tonic key.
        EXPECT_EQ (landing (adapted, pairs).at (row.keyPc), adapted.cells[0].root + " " + adapted.cells[0].quality);
    }
}

TEST (Transposition, MinorColoursKeepTheirOwnScaleAndJazzKeepsItsSevenths)
{
    // "Major" is passed but the preset names its own scale, so the in-scale chords are rebuilt in
    // C natural minor: Cm first, Eb as the third root.
    const auto minor = adaptFactoryPresetToKey (factoryNamed ("Minor Colours"), "C", "Major", false, "flat");
    EXPECT_EQ (minor.scale, "Natural Minor");
    EXPECT_EQ (minor.key, "C");
    EXPECT_EQ (minor.cells[10].root, "Db"); // Bb + 3
    EXPECT_EQ (minor.cells[14].root, "B");  // G# + 3
    EXPECT_EQ (minor.cells[0].root + minor.cells[0].quality, "Cm");
    EXPECT_EQ (minor.cells[2].root, "Eb");

    // False is passed for sevenths, but this preset keeps its own setting; "Borrowed Chords" below
    // takes the argument instead.
    const auto jazz = adaptFactoryPresetToKey (factoryNamed ("Jazz Colours"), "G", "Major", false, "");
    EXPECT_TRUE (jazz.sevenths);
    EXPECT_EQ (jazz.cells[0].quality, "maj7");
    const auto borrowed = adaptFactoryPresetToKey (factoryNamed ("Borrowed Chords"), "G", "Major", true, "");
    EXPECT_TRUE (borrowed.sevenths) << "follows the page's switch";
    EXPECT_EQ (borrowed.cells[4].quality, "7");
}

TEST (Transposition, FiveToneScalesRepeatTheirChordsAnOctaveUp)
{
    const auto adapted = adaptFactoryPresetToKey (factoryNamed ("Default"), "A", "Pentatonic Minor", false, "");
    for (int i = 0; i < 10; ++i)
    {
        const auto& cell = adapted.cells[static_cast<std::size_t> (i)];
        // Five scale notes repeat after five cells, so cell 7 has the root of cell 2. The octave
        // and saved marks start at 5 here, not at 7.
        const auto& source = adapted.cells[static_cast<std::size_t> (i % 5)];
        EXPECT_EQ (cell.root, source.root) << i;
        EXPECT_EQ (cell.saved, i >= 5) << i;
        EXPECT_EQ (cell.base_octave, i >= 5 ? 5 : 3) << i;
    }
    EXPECT_EQ (adapted.cells[0].root, "A");

    const auto unknown = adaptFactoryPresetToKey (factoryNamed ("Default"), "C", "Klingon", false, "");
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE (unknown.cells[static_cast<std::size_t> (i)].root.empty()) << "a scale the theory cannot build leaves them empty";
}

TEST (KeyMapping, UserPresetsFillTheirListsInOrder)
{
    ProgressionPreset user;
    user.layout = 1;
    user.white_count = 10;
    // Equal roots with different labels: placing by root could not give the expected order.
    for (std::size_t i = 0; i < user.cells.size(); ++i)
        user.cells[i] = ProgressionCell ("C", "M", std::to_string (i));
    const auto slots = theory::buildPaletteSlots (0, 60, 17, "Major", false, "");
    const auto partition = theory::partitionPaletteSlots (slots, 0, "Major", false);
    const auto pairs = mapPresetCellsToPaletteSlots (user, slots, 60, partition, false);
    const std::vector<SlotCellPair> expected {
        { 0, 0 },
        { 2, 1 },
        { 4, 2 },
        { 5, 3 },
        { 7, 4 },
        { 9, 5 },
        { 11, 6 },
        { 12, 7 },
        { 14, 8 },
        { 16, 9 },
        { 1, 10 },
        { 3, 11 },
        { 6, 12 },
        { 8, 13 },
        { 10, 14 },
        { 13, 15 },
        { 15, 16 },
    };
    // The pair order counts too: the first white_count cells go through the in-scale slots, then
    // the rest through the others.
    EXPECT_EQ (pairs, expected);

    // A factory preset on the "Map as C Scale" palette is placed in order too.
    auto factory = user;
    // Placed by root, these C cells would match just slots 0 and 12. With the last argument true
    // the factory flag makes no difference.
    factory.factory = true;
    EXPECT_EQ (mapPresetCellsToPaletteSlots (factory, slots, 60, partition, true), expected);
}

TEST (KeyMapping, PlainLayoutFillsEnabledSlotsUntilTheCellsRunOut)
{
    ProgressionPreset p;
    std::vector<PaletteSlot> slots (17);
    for (int i : { 3, 8, 9 })
        slots[static_cast<std::size_t> (i)].enabled = false;
    // The plain layout needs no partition and places empty cells as well. Three of 17 slots are
    // off, leaving 14 pairs; a disabled slot uses up no cell, so slot 4 gets cell 3.
    const auto pairs = mapPresetCellsToPaletteSlots (p, slots, 60, {}, false);
    ASSERT_EQ (pairs.size(), 14u);
    EXPECT_EQ (pairs.front(), SlotCellPair (0, 0));
    EXPECT_EQ (pairs[3], SlotCellPair (4, 3));
    EXPECT_EQ (pairs.back(), SlotCellPair (16, 13));

    std::vector<PaletteSlot> many (20);
    EXPECT_EQ (mapPresetCellsToPaletteSlots (p, many, 60, {}, false).size(), 17u);
}

TEST (KeyMapping, FactoryCellsWithoutAKeyOfTheirRootTakeFreeKeysUnlessSaved)
{
    ProgressionPreset p = factoryNamed ("Default");
    p.white_count = 0;
    p.cells[0] = ProgressionCell ("Db", "M", "bII");
    p.cells[1] = ProgressionCell ("C#", "7", "x"); // second C#: the next C# key
    p.cells[2] = ProgressionCell ("Db", "m", "y"); // third: no C# key left, takes a free one
    p.cells[3] = ProgressionCell ("C#", "dim", "z");
    p.cells[3].saved = true;                      // saved and homeless: no key
    p.cells[4] = ProgressionCell ("H", "M", "w"); // not a note: pending
    // Counted from 60 these are C#, D#, F# and the next C#. Cells 0 and 1 take 1 and 13 by root,
    // then cells 2 and 4 get 3 and 6, after which no slot is left for later cells.
    const std::vector<int> outOfScale { 1, 3, 6, 13 };
    std::vector<SlotCellPair> result;
    assignPresetCellsByRole (p, 60, false, outOfScale, 0, 17, result);
    const std::vector<SlotCellPair> expected { { 1, 0 }, { 13, 1 }, { 3, 2 }, { 6, 4 } };
    EXPECT_EQ (result, expected);
}
