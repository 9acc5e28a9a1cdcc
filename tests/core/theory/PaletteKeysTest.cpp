/*
 * Covers the mapping from a key and scale to a row of palette keys, each slot holding a scale
 * chord or nothing. Two builders are compared: one puts each chord on the key of its own root, the
 * other lays the degrees out on the white keys from C. Their slots are then divided by scale
 * membership, and incoming notes are matched to key indices. The layouts use 17 keys from note 60,
 * the range paletteKeyRange reports.
 */
#include "core/theory/PaletteKeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qel::theory;

namespace
{
// "degree root quality" per slot, "-" for a slot without a chord.
std::vector<std::string> describe (const std::vector<PaletteSlot>& slots)
{
    std::vector<std::string> out;
    // Pitch class, enabled flag and function label are left out of the text, so tests that care
    // about them check the slots directly.
    for (const auto& s : slots)
        out.push_back (s.diatonic ? std::to_string (s.scaleDegree) + " " + s.rootName + " " + s.qualityKey : "-");
    return out;
}

// Compares every field with a fresh slot's defaults. The text in what names the scale in a failure
// message. The number of slots is not checked here.
void expectAllDefault (const std::vector<PaletteSlot>& slots, const std::string& what)
{
    for (const auto& s : slots)
    {
        EXPECT_EQ (s.pitchClass, 0) << what;
        EXPECT_TRUE (s.enabled) << what;
        EXPECT_FALSE (s.diatonic) << what;
        EXPECT_EQ (s.scaleDegree, -1) << what;
        EXPECT_TRUE (s.rootName.empty() && s.qualityKey.empty() && s.functionLabel.empty()) << what;
    }
}
} // namespace

TEST (PaletteSlot, DefaultsAreThoseTheBuildersRelyOn)
{
    // A default slot is an enabled key without a chord. Degrees count from 0, so -1 cannot be
    // mistaken for the tonic.
    const PaletteSlot slot;
    EXPECT_EQ (slot.pitchClass, 0);
    EXPECT_TRUE (slot.enabled);
    EXPECT_FALSE (slot.diatonic);
    EXPECT_EQ (slot.scaleDegree, -1);
    EXPECT_TRUE (slot.rootName.empty() && slot.qualityKey.empty() && slot.functionLabel.empty());
    EXPECT_EQ (paletteKeyRange().firstNote, 60);
    EXPECT_EQ (paletteKeyRange().keyCount, 17);
}

TEST (PaletteKeys, KeyRootedLayoutPutsEachScaleChordOnItsPitchClass)
{
    struct Row
    {
        int key;
        const char* scale;
        bool sevenths;
        const char* preference;
        std::vector<std::string> slots; // first 12 keys
    };
    // Keys run from C upwards whatever the tonic, so A minor begins with degree 2, its C chord. In
    // D major the C key is empty and degree 6 sits on C#. The last argument steers the spelling of
    // roots: sharp for F#, flat for Eb.
    const Row table[] = {
        { 0, "Major", false, "", { "0 C M", "-", "1 D m", "-", "2 E m", "3 F M", "-", "4 G M", "-", "5 A m", "-", "6 B dim" } },
        { 9, "Natural Minor", false, "", { "2 C M", "-", "3 D m", "-", "4 E m", "5 F M", "-", "6 G M", "-", "0 A m", "-", "1 B dim" } },
        { 2, "Major", true, "sharp", { "-", "6 C# m7b5", "0 D maj7", "-", "1 E m7", "-", "2 F# m7", "3 G maj7", "-", "4 A 7", "-", "5 B m7" } },
        { 3, "Major", false, "flat", { "5 C m", "-", "6 D dim", "0 Eb M", "-", "1 F m", "-", "2 G m", "3 Ab M", "-", "4 Bb M", "-" } },
        { 0, "Harmonic Minor", true, "", { "0 C mmaj7", "-", "1 D m7b5", "2 Eb augmaj7", "-", "3 F m7", "-", "4 G 7", "5 Ab maj7", "-", "-", "6 B dim7" } },
    };
    for (const auto& row : table)
    {
        const auto slots = buildPaletteSlots (row.key, 60, 17, row.scale, row.sevenths, row.preference);
        // Fatal because the next lines take the first twelve entries by iterator.
        ASSERT_EQ (slots.size(), 17u);
        auto described = describe (slots);
        std::vector<std::string> first12 (described.begin(), described.begin() + 12);
        EXPECT_EQ (first12, row.slots) << row.key << " " << row.scale;
        for (std::size_t k = 0; k < slots.size(); ++k)
        {
            // Every key keeps its own pitch class, with or without a chord: index 13 is note 73,
            // so 1.
            EXPECT_EQ (slots[k].pitchClass, static_cast<int> ((60 + k) % 12));
            EXPECT_TRUE (slots[k].enabled);
            if (k >= 12)
            {
                EXPECT_FALSE (slots[k].diatonic) << "the upper keys carry no chord";
            }
            EXPECT_TRUE (slots[k].functionLabel.empty());
        }
    }
}

TEST (PaletteKeys, MapAsCScalePutsTheDegreesOnTheWhiteKeys)
{
    // Chords stay those of D major but move to the white keys: D maj7 sits on the C key and C#
    // m7b5 on the B key. Black keys and the upper five keys are empty.
    const auto slots = buildWhiteKeyPaletteSlots (2, "Major", true, "");
    const std::vector<std::string> expected { "0 D maj7", "-", "1 E m7", "-", "2 F# m7", "3 G maj7", "-", "4 A 7", "-", "5 B m7", "-", "6 C# m7b5",
                                              "-", "-", "-", "-", "-" };
    EXPECT_EQ (describe (slots), expected);
    // Index 13 has no chord, yet it still carries the pitch class of its key.
    EXPECT_EQ (slots[13].pitchClass, 1);

    const auto minor = buildWhiteKeyPaletteSlots (9, "Natural Minor", false, "");
    EXPECT_EQ (describe (minor)[0], "0 A m");
    EXPECT_EQ (describe (minor)[11], "6 G M");
}

TEST (PaletteKeys, ScalesWithoutSevenTonesAndUnknownScalesGiveDefaultSlots)
{
    // Scale names compare by case, so "major" is unknown although "Major" builds chords. Such
    // scales still return slots, but each is left at its defaults, pitch class 0 included.
    for (const char* scale : { "Pentatonic Major", "Pentatonic Minor", "Blues", "Lydian Dominant", "major", "" })
    {
        expectAllDefault (buildPaletteSlots (4, 60, 17, scale, false, ""), scale);
        expectAllDefault (buildWhiteKeyPaletteSlots (4, scale, false, ""), scale);
    }
    // The key count alone sets the number of slots: none for 0, and five keys give five slots even
    // though the scale has seven chords.
    EXPECT_TRUE (buildPaletteSlots (0, 60, 0, "Major", false, "").empty());
    EXPECT_EQ (buildPaletteSlots (0, 60, 5, "Major", false, "").size(), 5u);
}

TEST (PaletteKeys, PartitionDividesEnabledSlotsByScaleMembership)
{
    auto slots = buildPaletteSlots (0, 60, 17, "Major", false, "");
    // G Dorian would hold Bb and leave out B, but index 11 is in and index 10 is out: the white
    // keys decide.
    auto part = partitionPaletteSlots (slots, 7, "Dorian", true); // map-as-C ignores key and scale
    EXPECT_EQ (part.inScale, (std::vector<int> { 0, 2, 4, 5, 7, 9, 11, 12, 14, 16 }));
    EXPECT_EQ (part.outOfScale, (std::vector<int> { 1, 3, 6, 8, 10, 13, 15 }));

    // Disabled slots belong to neither list, so 15 of the 17 indices remain to be divided below.
    slots[4].enabled = false;
    slots[6].enabled = false;
    part = partitionPaletteSlots (slots, 2, "Major", false); // D major: C# and F# in, C and F out
    EXPECT_EQ (part.inScale, (std::vector<int> { 1, 2, 7, 9, 11, 13, 14, 16 }));
    EXPECT_EQ (part.outOfScale, (std::vector<int> { 0, 3, 5, 8, 10, 12, 15 }));

    // An unknown scale contains no notes, which puts all 15 enabled slots outside it.
    part = partitionPaletteSlots (slots, 0, "No Such Scale", false);
    EXPECT_TRUE (part.inScale.empty());
    EXPECT_EQ (part.outOfScale.size(), 15u);

    // A pentatonic scale gives the builders no chords but still works for membership. Index 4 is a
    // scale tone, absent here because it is disabled.
    part = partitionPaletteSlots (slots, 0, "Pentatonic Major", false);
    EXPECT_EQ (part.inScale, (std::vector<int> { 0, 2, 7, 9, 12, 14, 16 }));
}

TEST (PaletteKeys, IncomingNotesFindTheNearestKeyOfTheirPitchClass)
{
    struct Row
    {
        int note, firstNote, keyCount, index;
    };
    // A note inside the range maps to its own key, as 72 gives 12 and not 0. Outside it, the
    // closest key of the same pitch class wins: 84 goes to 72, index 12, and 48 to 60, index 0.
    // The result is -1 when no key matches, as for F# on the five keys 60 to 64.
    const Row table[] = {
        { 61, 60, 17, 1 },
        { 73, 60, 17, 13 },
        { 66, 60, 5, -1 },
        { 48, 60, 17, 0 },
        { 84, 60, 17, 12 },
        { 60, 60, 17, 0 },
        { 72, 60, 17, 12 },
        { 66, 60, 17, 6 },
        { 0, 60, 17, 0 },
        { 127, 60, 17, 7 },
        { 60, 60, 0, -1 },
        { 78, 60, 17, 6 },
        { -1, 60, 17, 11 },
        { 66, 54, 25, 12 },
        { 60, 54, 25, 6 },
    };
    for (const auto& row : table)
        EXPECT_EQ (nearestKeyIndex (row.note, row.firstNote, row.keyCount), row.index) << row.note << " in (" << row.firstNote << ", " << row.keyCount << ")";
}
