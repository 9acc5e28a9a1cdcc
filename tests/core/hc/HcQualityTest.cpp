/*
 * Compares the chord quality table with a second copy written out here, then tests what rests on
 * it: symbols, long names, chord tones, recognition of seventh chords and rotation. A quality id
 * is simply its row number, so the order of the rows is under test as well. Text and interval
 * functions answer with a status and keep a wrong argument apart from a buffer that is too small.
 * The closing tests run the functions for all ids under a capacity check and an allocation
 * counter.
 */
#include "core/hc/HcQuality.h"

#include "AllocationCounter.h"
#include "HcTextCanary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The vocabulary as users and stored files know it; symbols in UTF-8 as typed.
struct QualityRow
{
    const char* key;
    // Semitones above the root, not folded into one octave: a ninth is 14 and a thirteenth 21.
    std::vector<int> intervals;
    const char* symbol;
    const char* jazz;
    const char* longName;
};

// The index of a row is its id, and later tests use bare numbers such as 6 for "maj7", 17 for
// "madd9" and 34 for "7alt". A row inserted in the middle would shift all that follow. The longest
// rows have seven intervals, which is why the interval and tone buffers below have seven slots.
const QualityRow expectedRows[35] = {
    { "M", { 0, 4, 7 }, "", "Δ", "Major" },
    { "m", { 0, 3, 7 }, "min", "−", "minor" },
    { "dim", { 0, 3, 6 }, "°", "°", "Diminished" },
    { "aug", { 0, 4, 8 }, "+", "+", "Augmented" },
    { "7", { 0, 4, 7, 10 }, "7", "7", "7" },
    { "m7", { 0, 3, 7, 10 }, "min7", "−7", "minor 7" },
    { "maj7", { 0, 4, 7, 11 }, "Δ7", "Δ7", "major 7" },
    { "dim7", { 0, 3, 6, 9 }, "°7", "°7", "diminished 7" },
    { "m7b5", { 0, 3, 6, 10 }, "min7b5", "ø", "minor 7b5" },
    { "mmaj7", { 0, 3, 7, 11 }, "minΔ7", "−Δ7", "minor major 7" },
    { "aug7", { 0, 4, 8, 10 }, "+7", "+7", "augmented 7" },
    { "augmaj7", { 0, 4, 8, 11 }, "+Δ7", "+Δ7", "augmented major 7" },
    { "sus2", { 0, 2, 7 }, "sus2", "sus2", "sus2" },
    { "sus4", { 0, 5, 7 }, "sus4", "sus4", "sus4" },
    { "6", { 0, 4, 7, 9 }, "6", "6", "major 6" },
    { "m6", { 0, 3, 7, 9 }, "min6", "−6", "minor 6" },
    { "add9", { 0, 4, 7, 14 }, "add9", "add9", "add 9" },
    { "madd9", { 0, 3, 7, 14 }, "minadd9", "−add9", "minor add 9" },
    { "9", { 0, 4, 7, 10, 14 }, "9", "9", "9" },
    { "maj9", { 0, 4, 7, 11, 14 }, "Δ9", "Δ9", "major 9" },
    { "m9", { 0, 3, 7, 10, 14 }, "min9", "−9", "minor 9" },
    { "7sus4", { 0, 5, 7, 10 }, "7sus4", "7sus4", "7sus4" },
    { "11", { 0, 4, 7, 10, 14, 17 }, "11", "11", "11" },
    { "m11", { 0, 3, 7, 10, 14, 17 }, "min11", "−11", "minor 11" },
    { "13", { 0, 4, 7, 10, 14, 17, 21 }, "13", "13", "13" },
    { "maj13", { 0, 4, 7, 11, 14, 17, 21 }, "Δ13", "Δ13", "major 13" },
    { "m13", { 0, 3, 7, 10, 14, 17, 21 }, "min13", "−13", "minor 13" },
    { "7b5", { 0, 4, 6, 10 }, "7b5", "7b5", "7b5" },
    { "7#5", { 0, 4, 8, 10 }, "7#5", "7#5", "7#5" },
    { "7b9", { 0, 4, 7, 10, 13 }, "7b9", "7b9", "7b9" },
    { "7#9", { 0, 4, 7, 10, 15 }, "7#9", "7#9", "7#9" },
    { "7#11", { 0, 4, 7, 10, 18 }, "7#11", "7#11", "7#11" },
    { "7b13", { 0, 4, 7, 10, 20 }, "7b13", "7b13", "7b13" },
    { "7#5b9", { 0, 4, 8, 10, 13 }, "7#5b9", "7#5b9", "7#5b9" },
    { "7alt", { 0, 4, 10, 13, 15, 18, 20 }, "7alt", "7alt", "altered" },
};

// Uses a non-fatal check because gtest allows its ASSERT macros only in functions returning void.
// If the call fails and leaves the count at 0, the vector is empty and the caller's comparison
// fails too.
std::vector<int> intervalsOf (HcQuality id)
{
    std::uint8_t buffer[7] = {};
    std::uint8_t count = 0;
    EXPECT_EQ (hc_quality_intervals (id, buffer, 7, &count), HC_OK);
    return std::vector<int> (buffer, buffer + count);
}

TEST (HcQualityTable, EveryRowMatchesTheVocabularyByteForByte)
{
    for (HcQuality id = 0; id < HC_QUALITY_COUNT; ++id)
    {
        SCOPED_TRACE (expectedRows[id].key);
        const QualityRow& row = expectedRows[id];
        const HcQualityInfo* info = hc_quality_info (id);
        // Fatal, because the next line reads through the pointer.
        ASSERT_NE (info, nullptr);
        EXPECT_EQ (info->id, id);
        EXPECT_STREQ (hc_quality_key (id), row.key);
        EXPECT_EQ (hc_quality_from_key (row.key), id);
        EXPECT_EQ (intervalsOf (id), row.intervals);
        EXPECT_EQ (hc_quality_tone_count (id), row.intervals.size());
        // Both tests go by the number of tones alone, so "sus2" counts as a triad and "6" with its
        // four tones as a seventh.
        EXPECT_EQ (hc_quality_is_triad (id), row.intervals.size() == 3);
        EXPECT_EQ (hc_quality_is_seventh (id), row.intervals.size() == 4);

        char text[32];
        EXPECT_EQ (hc_quality_symbol (id, text, sizeof text, 0), HC_OK);
        EXPECT_STREQ (text, row.symbol);
        EXPECT_EQ (hc_quality_symbol (id, text, sizeof text, 1), HC_OK);
        EXPECT_STREQ (text, row.jazz);
        EXPECT_EQ (hc_quality_long_name (id, text, sizeof text), HC_OK);
        EXPECT_STREQ (text, row.longName);

        // Exactly fitting capacity succeeds, one byte short reports too small.
        for (const char* expected : { row.symbol, row.jazz })
        {
            // Compares addresses, not text. Where both forms of a row are the same literal, the
            // compiler may store it once and both passes then ask for the jazz form, which has the
            // same text.
            const int jazz = expected == row.jazz ? 1 : 0;
            // Counts bytes, not characters: the delta takes two bytes in UTF-8, so "Δ7" needs four
            // with its terminator.
            const std::size_t need = std::strlen (expected) + 1;
            EXPECT_EQ (hc_quality_symbol (id, text, need, jazz), HC_OK);
            // An empty symbol needs one byte. One less would be capacity 0, which is reported as a
            // bad argument and not as too small.
            if (need > 1)
            {
                EXPECT_EQ (hc_quality_symbol (id, text, need - 1, jazz), HC_BUFFER_TOO_SMALL);
                EXPECT_STREQ (text, "");
            }
        }
        const std::size_t needName = std::strlen (row.longName) + 1;
        EXPECT_EQ (hc_quality_long_name (id, text, needName), HC_OK);
        EXPECT_EQ (hc_quality_long_name (id, text, needName - 1), HC_BUFFER_TOO_SMALL);

        // The intervals stop at the tone count: one short is too small.
        std::uint8_t intervals[7];
        std::uint8_t count = 99;
        // The row needs as many slots as it has intervals, so a triad offered two slots has to be
        // refused, not cut to two.
        EXPECT_EQ (hc_quality_intervals (id, intervals, static_cast<std::uint8_t> (row.intervals.size() - 1), &count),
                   HC_BUFFER_TOO_SMALL);
    }
}

TEST (HcQualityTable, InvalidIdsAreRejectedEverywhere)
{
    // 35 is the first id past the table. The lowest int is written as a subtraction because
    // 2147483648 does not fit an int, and its negation would have a wider type than the rest of
    // the list.
    for (HcQuality id : { -1, 35, 36, 1000, -2147483647 - 1 })
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (hc_quality_info (id), nullptr);
        // An invalid id still yields printable text here, not a null pointer as hc_quality_info
        // does.
        EXPECT_STREQ (hc_quality_key (id), "?");
        EXPECT_EQ (hc_quality_tone_count (id), 0);
        EXPECT_FALSE (hc_quality_is_triad (id));
        EXPECT_FALSE (hc_quality_is_seventh (id));
        char text[16] = "junk";
        EXPECT_EQ (hc_quality_symbol (id, text, sizeof text, 0), HC_BAD_ARGUMENT);
        EXPECT_STREQ (text, "");
        EXPECT_EQ (hc_quality_long_name (id, text, sizeof text), HC_BAD_ARGUMENT);
        std::uint8_t intervals[7];
        // Starts at 9 so that the 0 below shows the count is cleared on failure.
        std::uint8_t count = 9;
        EXPECT_EQ (hc_quality_intervals (id, intervals, 7, &count), HC_BAD_ARGUMENT);
        EXPECT_EQ (count, 0);
        std::uint8_t tones[7];
        count = 9;
        EXPECT_FALSE (hc_chord_tones (0, id, tones, &count));
        EXPECT_EQ (count, 0);
    }
}

TEST (HcQualityKeys, LookupIsExactAndCaseSensitive)
{
    // Case has to matter because "M" and "m" are two different keys. Nothing is trimmed either, so
    // " m7" is unknown, unlike a note name with blanks around it.
    EXPECT_EQ (hc_quality_from_key ("maj7"), 6);
    EXPECT_EQ (hc_quality_from_key ("Maj7"), HC_NO_QUALITY);
    EXPECT_EQ (hc_quality_from_key ("mM7"), HC_NO_QUALITY);
    EXPECT_EQ (hc_quality_from_key (" m7"), HC_NO_QUALITY);
    EXPECT_EQ (hc_quality_from_key (""), HC_NO_QUALITY);
    EXPECT_EQ (hc_quality_from_key (nullptr), HC_NO_QUALITY);
}

TEST (HcQualitySymbol, ArgumentAndCapacityRules)
{
    char text[8] = "junk";
    EXPECT_EQ (hc_quality_symbol (0, text, 1, 0), HC_OK); // "M" has the empty standard symbol
    EXPECT_STREQ (text, "");
    // "minadd9" has seven characters and needs an eighth byte for the terminator.
    EXPECT_EQ (hc_quality_symbol (17, text, 7, 0), HC_BUFFER_TOO_SMALL);
    EXPECT_EQ (hc_quality_symbol (17, text, 8, 0), HC_OK);
    EXPECT_STREQ (text, "minadd9");
    EXPECT_EQ (hc_quality_symbol (0, nullptr, 8, 0), HC_BAD_ARGUMENT);
    // Capacity 0 is a wrong argument even for "M", whose symbol is empty, since there is no room
    // for a terminator.
    EXPECT_EQ (hc_quality_symbol (0, text, 0, 0), HC_BAD_ARGUMENT);
    std::uint8_t count = 0;
    EXPECT_EQ (hc_quality_intervals (0, nullptr, 7, &count), HC_BAD_ARGUMENT);
    std::uint8_t intervals[7];
    EXPECT_EQ (hc_quality_intervals (0, intervals, 7, nullptr), HC_BAD_ARGUMENT);
}

TEST (HcQualitySymbolEx, AppliesTriangleAndCapitalMajFlags)
{
    struct Case
    {
        HcQuality id;
        int jazz;
        int flags;
        std::size_t capacity;
        const char* expected;
    };
    // Flag 1 swaps the delta for a triangle, and 3 sets flag 2 as well. In UTF-8 the minus and the
    // triangle take three bytes each and the delta two, so "−Δ7" needs 3 + 2 + 1 + 1 = 7. At
    // capacity 7 the plain symbol fits, but the swap would need 8 and is left out.
    const Case cases[] = {
        { 9, 1, 1, 8, "−△7" }, // minus, triangle, 7: exactly eight bytes with the terminator
        { 19, 0, 3, 8, "△9" },
        { 25, 0, 3, 8, "△13" },
        { 6, 0, 1, 8, "△7" },
        { 0, 1, 1, 8, "△" },
        { 5, 1, 1, 8, "−7" },
        { 6, 0, 0, 8, "Δ7" },
        { 9, 1, 1, 7, "−Δ7" }, // the triangle does not fit: left as delta, still success
        { 11, 0, 3, 8, "+△7" },
        { 17, 0, 2, 8, "minadd9" }, // no standard symbol contains "maj"
    };
    for (const auto& c : cases)
    {
        char text[16];
        EXPECT_EQ (hc_quality_symbol_ex (c.id, text, c.capacity, c.jazz, c.flags), HC_OK) << c.id;
        EXPECT_STREQ (text, c.expected) << c.id;
    }
    for (HcQuality id = 0; id < HC_QUALITY_COUNT; ++id)
    {
        char plain[16], flagged[16];
        hc_quality_symbol (id, plain, sizeof plain, 0);
        // Flag 2 alone must leave the standard symbol of every id unchanged.
        hc_quality_symbol_ex (id, flagged, sizeof flagged, 0, 2);
        EXPECT_STREQ (plain, flagged) << id;
    }
    char text[8];
    // Only the swap is optional. If the plain symbol itself does not fit, the call fails.
    EXPECT_EQ (hc_quality_symbol_ex (17, text, 7, 0, 3), HC_BUFFER_TOO_SMALL);
    EXPECT_EQ (hc_quality_symbol_ex (35, text, 8, 0, 3), HC_BAD_ARGUMENT);
}

TEST (HcQualityLongNameEx, CapitalisesOnlyALowerCaseFirstLetter)
{
    struct Case
    {
        HcQuality id;
        const char* expected;
    };
    // With flag 2 the first letter is raised if it is lower case: "minor" becomes "Minor", "Major"
    // already has its capital and "7" has no letter to change.
    const Case cases[] = { { 1, "Minor" }, { 0, "Major" }, { 4, "7" }, { 34, "Altered" }, { 12, "Sus2" } };
    for (const auto& c : cases)
    {
        char text[32];
        EXPECT_EQ (hc_quality_long_name_ex (c.id, text, sizeof text, 2), HC_OK);
        EXPECT_STREQ (text, c.expected);
    }
    char text[32];
    // Flag 1 concerns the triangle in symbols and has no effect on a long name.
    EXPECT_EQ (hc_quality_long_name_ex (1, text, sizeof text, 1), HC_OK);
    EXPECT_STREQ (text, "minor");
    EXPECT_EQ (hc_quality_long_name_ex (1, text, 5, 2), HC_BUFFER_TOO_SMALL);
}

TEST (HcChordTones, FoldsIntervalsIntoPitchClassesInTableOrder)
{
    struct Case
    {
        std::uint8_t root;
        HcQuality quality;
        std::vector<int> tones;
    };
    // Each tone is (root + interval) modulo 12: for root 11 and intervals 0, 4, 7 that is 11, 15
    // and 18, giving 11, 3 and 6. The order of the table is kept and not sorted, so the 13 chord
    // on C ends with 2, 5, 9 after 10.
    const Case cases[] = {
        { 11, 0, { 11, 3, 6 } },
        { 0, 24, { 0, 4, 7, 10, 2, 5, 9 } },
        { 9, 8, { 9, 0, 3, 7 } },
        { 7, 34, { 7, 11, 5, 8, 10, 1, 3 } },
        { 2, 16, { 2, 6, 9, 4 } },
    };
    for (const auto& c : cases)
    {
        std::uint8_t tones[7] = {};
        std::uint8_t count = 0;
        EXPECT_TRUE (hc_chord_tones (c.root, c.quality, tones, &count));
        EXPECT_EQ (std::vector<int> (tones, tones + count), c.tones);
    }
}

TEST (HcSeventhQuality, RecognisesTheEightSeventhShapesOnly)
{
    struct Case
    {
        std::vector<std::uint8_t> intervals;
        HcQuality quality;
    };
    // The match needs exactly four intervals starting from 0. Two rows of the table share { 0, 4,
    // 8, 10 }, "aug7" as 10 and "7#5" as 28, and the answer must be 10. Four tones alone are not
    // enough: the shapes of "6" and "7sus4" are turned down.
    const Case cases[] = {
        { { 0, 4, 7, 11 }, 6 },
        { { 0, 4, 7, 10 }, 4 },
        { { 0, 3, 7, 10 }, 5 },
        { { 0, 3, 6, 10 }, 8 },
        { { 0, 3, 6, 9 }, 7 },
        { { 0, 4, 8, 10 }, 10 },
        { { 0, 3, 7, 11 }, 9 },
        { { 0, 4, 8, 11 }, 11 },
        { { 0, 4, 7, 9 }, HC_NO_QUALITY },
        { { 0, 5, 7, 10 }, HC_NO_QUALITY },
        { { 2, 4, 7, 11 }, HC_NO_QUALITY },
        { { 0, 4, 7 }, HC_NO_QUALITY },
        { { 0, 4, 7, 11, 14 }, HC_NO_QUALITY },
    };
    for (const auto& c : cases)
        EXPECT_EQ (hc_seventh_quality (c.intervals.data(), static_cast<std::uint8_t> (c.intervals.size())), c.quality);
    EXPECT_EQ (hc_seventh_quality (nullptr, 4), HC_NO_QUALITY);
}

// Builds a chord whose two arrays run in step: each tone is 7 plus the interval at the same index,
// modulo 12, so 7 + 10 = 17 gives 5. Fields not set here are zero.
HcChord dominantSeventhOnG()
{
    HcChord chord {};
    chord.root = 7;
    chord.quality = 4;
    std::strcpy (chord.roman, "V");
    const std::uint8_t tones[] = { 7, 11, 2, 5 };
    const std::uint8_t intervals[] = { 0, 4, 7, 10 };
    std::memcpy (chord.tones, tones, 4);
    std::memcpy (chord.intervals, intervals, 4);
    chord.toneCount = 4;
    return chord;
}

TEST (HcChordRotate, RotatesTonesAndIntervalsKeepingTheRest)
{
    const HcChord source = dominantSeventhOnG();
    HcChord rotated {};
    // The result is the number of steps really taken, 5 modulo 4 = 1, and the first tone moves to
    // the end.
    EXPECT_EQ (hc_chord_rotate (&source, 5, &rotated), 1);
    EXPECT_EQ (rotated.root, 7);
    EXPECT_EQ (rotated.quality, 4);
    EXPECT_STREQ (rotated.roman, "V");
    EXPECT_EQ (rotated.toneCount, 4);
    EXPECT_EQ (std::vector<int> (rotated.tones, rotated.tones + 4), (std::vector<int> { 11, 2, 5, 7 }));
    // Intervals travel with their tones and are still measured from the root, not from the new
    // first tone. That is why the 0 ends up last.
    EXPECT_EQ (std::vector<int> (rotated.intervals, rotated.intervals + 4), (std::vector<int> { 4, 7, 10, 0 }));

    EXPECT_EQ (hc_chord_rotate (&source, 255, &rotated), 3); // 255 mod 4
    EXPECT_EQ (rotated.tones[0], 5);
}

TEST (HcChordRotate, InPlaceRotationGivesTheSameResultAsACopy)
{
    HcChord chord = dominantSeventhOnG();
    // Copied before the rotation, because the call further down overwrites chord.
    const HcChord source = chord;
    HcChord copy {};
    hc_chord_rotate (&source, 2, &copy);
    // Source and destination are the same object here. Writing the first slot before its old tone
    // was saved would lose that tone, and the comparison with the copy would show it.
    EXPECT_EQ (hc_chord_rotate (&chord, 2, &chord), 2);
    EXPECT_EQ (std::memcmp (chord.tones, copy.tones, 4), 0);
    EXPECT_EQ (std::memcmp (chord.intervals, copy.intervals, 4), 0);
}

TEST (HcChordRotate, EmptyOrMissingSourceClearsTheDestination)
{
    HcChord empty {};
    // Starts as a full chord, so the tone count of 0 can only come from the call clearing it.
    HcChord destination = dominantSeventhOnG();
    EXPECT_EQ (hc_chord_rotate (&empty, 1, &destination), 0);
    EXPECT_EQ (destination.toneCount, 0);
    destination = dominantSeventhOnG();
    EXPECT_EQ (hc_chord_rotate (nullptr, 1, &destination), 0);
    EXPECT_EQ (destination.toneCount, 0);
    EXPECT_EQ (hc_chord_rotate (&empty, 1, nullptr), 0);

    HcChord corrupt = dominantSeventhOnG();
    corrupt.toneCount = 200; // never read past the seven slots
    // A count above the seven slots is treated like an empty chord, not reduced to seven: the
    // result is 0 and the destination is cleared.
    EXPECT_EQ (hc_chord_rotate (&corrupt, 1, &destination), 0);
    EXPECT_EQ (destination.toneCount, 0);
}

TEST (HcQualityBounds, TextFunctionsWriteNothingPastTheirCapacity)
{
    using hc_test::expectWritesWithinCapacity;
    // Includes one invalid id at each end, so the error paths are also checked for stray writes.
    for (HcQuality id = -1; id <= HC_QUALITY_COUNT; ++id)
    {
        const std::string tag = std::to_string (id);
        for (int jazz : { 0, 1 })
        {
            expectWritesWithinCapacity ("symbol " + tag,
                                        [&] (char* d, std::size_t c) { hc_quality_symbol (id, d, c, jazz); });
            for (int flags : { 1, 2, 3 })
                expectWritesWithinCapacity ("symbol_ex " + tag, [&] (char* d, std::size_t c) {
                    hc_quality_symbol_ex (id, d, c, jazz, flags);
                });
        }
        expectWritesWithinCapacity ("long name " + tag,
                                    [&] (char* d, std::size_t c) { hc_quality_long_name (id, d, c); });
        expectWritesWithinCapacity ("long name_ex " + tag,
                                    [&] (char* d, std::size_t c) { hc_quality_long_name_ex (id, d, c, 2); });
    }
}

TEST (HcQualityAllocation, NoFunctionAllocates)
{
    qel::test::ScopedAllocationCount count;
    char text[16];
    std::uint8_t values[7];
    std::uint8_t n = 0;
    int sink = 0;
    for (HcQuality id = 0; id < HC_QUALITY_COUNT; ++id)
    {
        sink += hc_quality_info (id) != nullptr;
        sink += hc_quality_intervals (id, values, 7, &n);
        sink += hc_quality_tone_count (id);
        sink += hc_quality_key (id)[0];
        sink += hc_quality_from_key (hc_quality_key (id));
        sink += hc_quality_symbol_ex (id, text, sizeof text, 1, 3);
        sink += hc_quality_long_name_ex (id, text, sizeof text, 2);
        sink += hc_quality_is_triad (id) + hc_quality_is_seventh (id);
        sink += hc_chord_tones (3, id, values, &n);
        // At this point values holds the pitch classes just written for root 3, not intervals. The
        // call is here to be watched for allocations, and its answer only goes into the sum.
        sink += hc_seventh_quality (values, n);
    }
    HcChord chord = dominantSeventhOnG();
    // Rotates in place, the case where a temporary copy is needed, so that copy must not come from
    // the heap either.
    sink += hc_chord_rotate (&chord, 3, &chord);
    EXPECT_EQ (count.allocations(), 0u);
    EXPECT_GT (sink, 0);
}
} // namespace
