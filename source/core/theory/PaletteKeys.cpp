/*
 * Lays the seven chords of a scale out on a row of keys and answers questions about that row. Both
 * builders first call prepare for the tones and chords; if it fails they return untouched default
 * slots, so callers always get the expected number of slots. One builder puts each chord on the
 * key of its own scale tone, the other puts the chords on the white keys in order.
 * partitionPaletteSlots then sorts enabled slots by scale membership, and its mapAsC flag matches
 * the white-key layout.
 */
#include "core/theory/PaletteKeys.h"

#include "core/theory/ScaleChords.h"
#include "core/theory/TheoryTables.h"

#include <array>
#include <cstdlib>
#include <exception>

namespace qel::theory
{
namespace
{
// The second step lifts negative remainders: -1 becomes 11.
int wrap12 (int value) { return ((value % 12) + 12) % 12; }

// The index doubles as the scale degree in buildWhiteKeyPaletteSlots, so the order matters.
constexpr std::array<int, 7> whiteKeyPitchClasses { 0, 2, 4, 5, 7, 9, 11 };

// The scale's tones and chords, or false when the builders must keep their default slots.
bool prepare (int keyPitchClass, const std::string& scaleName, bool sevenths, const std::string& preference,
              std::vector<int>& tones, std::vector<ScaleChord>& chords)
{
    const auto& ids = scaleIdsByName();
    const auto it = ids.find (scaleName);
    if (it == ids.end())
        return false;
    tones = scaleNotes (it->second, keyPitchClass);
    // The layouts are built for seven degrees; scales with any other number of tones get no
    // chords.
    if (tones.size() != 7)
        return false;
    // An exception while naming the key or building the chords counts as "no chords" and does not
    // reach the caller.
    try
    {
        const auto keyName = noteName (keyPitchClass, preference);
        chords = scaleChords (keyName, scaleName, sevenths, preference);
    }
    catch (const std::exception&)
    {
        return false;
    }
    // The builders index chords by degree without a check of their own, so the sizes must agree.
    return chords.size() == tones.size();
}

void giveChord (PaletteSlot& slot, int degree, const ScaleChord& chord)
{
    // The degree is counted from 0. Pitch class and enabled flag are left to the caller.
    slot.diatonic = true;
    slot.scaleDegree = degree;
    slot.rootName = chord.root;
    slot.qualityKey = chord.quality;
}
} // namespace

// The 17 matches the slot count in buildWhiteKeyPaletteSlots, and 60 is a multiple of 12, which
// fits the k % 12 pitch classes used there.
PaletteKeyRange paletteKeyRange() { return { 60, 17 }; }

std::vector<PaletteSlot> buildPaletteSlots (int keyPitchClass, int firstNote, int keyCount, const std::string& scaleName,
                                            bool sevenths, const std::string& preference)
{
    // A negative count would become a huge size in the cast, so it is taken as 0.
    std::vector<PaletteSlot> slots (static_cast<std::size_t> (keyCount > 0 ? keyCount : 0));
    std::vector<int> tones;
    std::vector<ScaleChord> chords;
    if (! prepare (keyPitchClass, scaleName, sevenths, preference, tones, chords))
        return slots;

    // Reverse lookup from pitch class to degree, -1 for notes outside the scale. With tones 2, 4,
    // 6, 7, 9, 11, 1 the entry for 6 is 2.
    std::array<int, 12> degreeOf;
    degreeOf.fill (-1);
    for (std::size_t j = 0; j < tones.size(); ++j)
        degreeOf[static_cast<std::size_t> (wrap12 (tones[j]))] = static_cast<int> (j);

    for (std::size_t k = 0; k < slots.size(); ++k)
    {
        auto& slot = slots[k];
        slot.pitchClass = wrap12 (firstNote + static_cast<int> (k));
        slot.enabled = true;
        // Only the first octave carries chords; the upper keys keep just their pitch class.
        if (k < 12)
            if (const int d = degreeOf[static_cast<std::size_t> (slot.pitchClass)]; d >= 0)
                giveChord (slot, d, chords[static_cast<std::size_t> (d)]);
    }
    return slots;
}

std::vector<PaletteSlot> buildWhiteKeyPaletteSlots (int keyPitchClass, const std::string& scaleName, bool sevenths,
                                                    const std::string& preference)
{
    std::vector<PaletteSlot> slots (17);
    std::vector<int> tones;
    std::vector<ScaleChord> chords;
    if (! prepare (keyPitchClass, scaleName, sevenths, preference, tones, chords))
        return slots;

    for (std::size_t k = 0; k < slots.size(); ++k)
    {
        auto& slot = slots[k];
        // Takes the first slot to be a C.
        slot.pitchClass = static_cast<int> (k % 12);
        slot.enabled = true;
        if (k >= 12)
            continue;
        for (std::size_t d = 0; d < whiteKeyPitchClasses.size(); ++d)
            if (whiteKeyPitchClasses[d] == slot.pitchClass)
                giveChord (slot, static_cast<int> (d), chords[d]);
    }
    return slots;
}

PaletteSlotPartition partitionPaletteSlots (const std::vector<PaletteSlot>& slots, int keyPitchClass,
                                            const std::string& scaleName, bool mapAsC)
{
    // Stays all false for an unknown scale name, which puts every enabled slot out of scale.
    std::array<bool, 12> member {};
    if (mapAsC)
    {
        for (const int pc : whiteKeyPitchClasses)
            member[static_cast<std::size_t> (pc)] = true;
    }
    else if (const auto it = scaleIdsByName().find (scaleName); it != scaleIdsByName().end())
    {
        for (const int pc : scaleNotes (it->second, keyPitchClass))
            member[static_cast<std::size_t> (wrap12 (pc))] = true;
    }

    PaletteSlotPartition result;
    for (std::size_t i = 0; i < slots.size(); ++i)
    {
        if (! slots[i].enabled)
            continue;
        auto& list = member[static_cast<std::size_t> (wrap12 (slots[i].pitchClass))] ? result.inScale : result.outOfScale;
        // Stores positions in slots, in ascending order, not pitch classes or notes.
        list.push_back (static_cast<int> (i));
    }
    return result;
}

int nearestKeyIndex (int note, int firstNote, int keyCount)
{
    const int pitchClass = wrap12 (note);
    // Stays -1 when no key shares the pitch class, which can happen with fewer than 12 keys.
    int best = -1;
    long bestDistance = 0;
    for (int i = 0; i < keyCount; ++i)
    {
        const long keyNote = static_cast<long> (firstNote) + i;
        if (wrap12 (static_cast<int> (keyNote % 12)) != pitchClass)
            continue;
        // Picks the closest octave: note 84 on 17 keys from 60 matches keys 60 and 72, at
        // distances 24 and 12, so the result is index 12.
        const long distance = std::labs (keyNote - note);
        if (best < 0 || distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}
} // namespace qel::theory
