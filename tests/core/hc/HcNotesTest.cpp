/*
 * Checks how note names are parsed, written and swapped for their enharmonic twins, how a key
 * chooses sharps or flats, and the text and set helpers. Text goes into a caller's buffer whose
 * capacity includes the terminator, and functions differ on a short one: naming and swapping leave
 * empty text, while the copies keep what fits. Buffers are often prefilled with junk so that a
 * missing write shows. The closing tests repeat the calls under a capacity check and an allocation
 * counter.
 */
#include "core/hc/HcNotes.h"

#include "AllocationCounter.h"
#include "HcTextCanary.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct ParseCase
{
    const char* text;
    std::uint8_t pitchClass;
};

TEST (HcNoteParse, AcceptsSharpFlatAndExtraSpellingsAfterTrimming)
{
    // Spellings may cross the octave: Cb is one below 0 and gives 11, B# is one above 11 and gives
    // 0. Blanks, tabs and line ends around the name are dropped first.
    const ParseCase cases[] = {
        { "C", 0 },
        { "C#", 1 },
        { " C# ", 1 },
        { "\tDb\r\n", 1 },
        { "D", 2 },
        { "Eb", 3 },
        { "D#", 3 },
        { "E", 4 },
        { "Fb", 4 },
        { "E#", 5 },
        { "F", 5 },
        { "Gb", 6 },
        { "G", 7 },
        { "Ab", 8 },
        { "A", 9 },
        { "Bb", 10 },
        { "A#", 10 },
        { "B", 11 },
        { "Cb", 11 },
        { "B#", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (hc_note_parse (c.text), c.pitchClass) << '"' << c.text << '"';
}

TEST (HcNoteParse, RejectsLowerCaseUnknownLettersLongTextAndNull)
{
    // The whole trimmed text has to be a note name, so "Dm" fails despite its valid start, and the
    // blank inside "C #" is not removed. Case matters: "bb" and "BB" are not B flat.
    const char* rejected[] = { "c", "H", "bb", "BB", "C##x", "", "   ", "Cbb", "C #", "Dm", nullptr };
    for (const char* text : rejected)
    {
        // Failure needs its own marker because 0 is already the answer for "C".
        EXPECT_EQ (hc_note_parse (text), HC_NO_PITCH_CLASS) << (text ? text : "(null)");
        EXPECT_FALSE (hc_note_is_valid (text));
    }
    EXPECT_TRUE (hc_note_is_valid ("  Ab  "));
}

TEST (HcNoteName, NamesEveryPitchClassInBothSpellings)
{
    const char* sharps[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const char* flats[12] = { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
    for (int pc = 0; pc < 12; ++pc)
    {
        char name[4] = "xx";
        hc_note_name (pc, HC_SHARPS, name, sizeof name);
        EXPECT_STREQ (name, sharps[pc]);
        hc_note_name (pc, HC_FLATS, name, sizeof name);
        EXPECT_STREQ (name, flats[pc]);
        hc_note_name (pc, 7, name, sizeof name); // any other spelling means sharps
        EXPECT_STREQ (name, sharps[pc]);
        // Both spellings must lead back to the same pitch class, which ties the naming table to
        // the parser.
        EXPECT_EQ (hc_note_parse (sharps[pc]), pc);
        EXPECT_EQ (hc_note_parse (flats[pc]), pc);
    }
}

TEST (HcNoteName, GivesEmptyForOutOfRangePitchClassOrShortBuffer)
{
    char name[8] = "junk";
    hc_note_name (12, HC_SHARPS, name, sizeof name);
    EXPECT_STREQ (name, "");
    std::strcpy (name, "junk");
    hc_note_name (-1, HC_SHARPS, name, sizeof name);
    EXPECT_STREQ (name, "");
    std::strcpy (name, "junk");
    // "C#" needs three bytes. With two the result is empty and not "C", because a cut name would
    // be a different, valid note.
    hc_note_name (1, HC_SHARPS, name, 2);
    EXPECT_STREQ (name, "");
    hc_note_name (1, HC_SHARPS, name, 3);
    EXPECT_STREQ (name, "C#");
    hc_note_name (1, HC_SHARPS, nullptr, 3); // accepted, nothing to write
}

TEST (HcKeyAccidentals, FollowsTheKeyTableExactly)
{
    struct Case
    {
        const char* key;
        int flats;
    };
    // The trimmed key must match a table entry as a whole, so "Fm" and "Bbmaj" give 0 although
    // they start with flat keys. "C" counts as a flat key even though its scale has no
    // accidentals.
    const Case cases[] = {
        { "C", 1 },
        { "F", 1 },
        { "Bb", 1 },
        { "Eb", 1 },
        { "Ab", 1 },
        { "Db", 1 },
        { "Gb", 1 },
        { "Cb", 1 },
        { "G", 0 },
        { "D", 0 },
        { "A", 0 },
        { "E", 0 },
        { "B", 0 },
        { "F#", 0 },
        { "C#", 0 },
        { " Gb ", 1 },
        { "Fm", 0 },
        { "bb", 0 },
        { "G#", 0 },
        { "Bbmaj", 0 },
        { "", 0 },
        { nullptr, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (hc_key_uses_flats (c.key), c.flats) << (c.key ? c.key : "(null)");
}

TEST (HcKeySpelling, UsesTheLongestLeadingNoteName)
{
    struct Case
    {
        const char* key;
        HcSpelling spelling;
    };
    // Here a suffix is allowed, unlike in the table lookup above: "Bbm" is judged by "Bb", and
    // "Cm" by "C", which is on the flat side. "Bbm7" gives sharps all the same, so the prefix rule
    // does not stretch to that longer text. Unknown, empty and null keys also give sharps.
    const Case cases[] = {
        { "Bbm", HC_FLATS },
        { "Am", HC_SHARPS },
        { "Cm", HC_FLATS },
        { "Dm", HC_SHARPS },
        { "Ebm", HC_FLATS },
        { "G", HC_SHARPS },
        { "F#", HC_SHARPS },
        { "F#m", HC_SHARPS },
        { "Xm", HC_SHARPS },
        { "C#m7", HC_SHARPS },
        { "Bbm7", HC_SHARPS },
        { " Ab ", HC_FLATS },
        { "", HC_SHARPS },
        { nullptr, HC_SHARPS },
    };
    for (const auto& c : cases)
        EXPECT_EQ (hc_key_spelling (c.key), c.spelling) << (c.key ? c.key : "(null)");
}

TEST (HcNoteEnharmonic, SwapsPairsAndKeepsOtherNotes)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    // The five black-key pairs swap both ways. Other valid names succeed too but come back as they
    // are, only trimmed, so "E#" does not turn into "F".
    const Case cases[] = {
        { "Eb", "D#" },
        { "D#", "Eb" },
        { "F#", "Gb" },
        { "Gb", "F#" },
        { "C#", "Db" },
        { "Db", "C#" },
        { "G#", "Ab" },
        { "Ab", "G#" },
        { "A#", "Bb" },
        { "Bb", "A#" },
        { "E", "E" },
        { "E#", "E#" },
        { " Cb ", "Cb" },
        { "B#", "B#" },
    };
    for (const auto& c : cases)
    {
        char out[4] = "zz";
        EXPECT_TRUE (hc_note_enharmonic (c.in, out, sizeof out)) << c.in;
        EXPECT_STREQ (out, c.out);
    }
}

TEST (HcNoteEnharmonic, FailsForNonNotesAndShortBuffersLeavingEmptyText)
{
    char out[4] = "zz";
    EXPECT_FALSE (hc_note_enharmonic ("H", out, sizeof out));
    EXPECT_STREQ (out, "");
    std::strcpy (out, "zz");
    EXPECT_FALSE (hc_note_enharmonic ("Ebbb", out, sizeof out));
    EXPECT_STREQ (out, "");
    std::strcpy (out, "zz");
    // The result "D#" takes three bytes with its terminator, so capacity 2 fails with empty text
    // and 3 is just enough.
    EXPECT_FALSE (hc_note_enharmonic ("Eb", out, 2));
    EXPECT_STREQ (out, "");
    EXPECT_TRUE (hc_note_enharmonic ("Eb", out, 3));
    EXPECT_STREQ (out, "D#");
    EXPECT_FALSE (hc_note_enharmonic (nullptr, out, sizeof out));
    EXPECT_FALSE (hc_note_enharmonic ("Eb", nullptr, 4));
}

TEST (HcCopyTrimmed, TrimsAndReportsWhetherTheTextFitted)
{
    char out[4];
    EXPECT_TRUE (hc_copy_trimmed (out, sizeof out, "  Bb  "));
    EXPECT_STREQ (out, "Bb");
    // False does not mean an empty result: the first three characters are still stored.
    EXPECT_FALSE (hc_copy_trimmed (out, sizeof out, "Bbmaj"));
    EXPECT_STREQ (out, "Bbm");
    // Only the trimmed text has to fit. The source has eight characters, but "Ab" and the
    // terminator take three of the four bytes.
    EXPECT_TRUE (hc_copy_trimmed (out, sizeof out, "\f\vAb\t  \n"));
    EXPECT_STREQ (out, "Ab");
    EXPECT_TRUE (hc_copy_trimmed (out, sizeof out, "A  "));
    EXPECT_STREQ (out, "A");
    EXPECT_TRUE (hc_copy_trimmed (out, sizeof out, " \t "));
    EXPECT_STREQ (out, "");
    // Stopping after three characters would leave "E  ", which looks like a name with trailing
    // blanks. The function has to look further before it can report a fit.
    EXPECT_FALSE (hc_copy_trimmed (out, sizeof out, "E  7")); // the 7 would be lost
    EXPECT_FALSE (hc_copy_trimmed (out, 0, "A"));
    EXPECT_FALSE (hc_copy_trimmed (nullptr, 4, "A"));
    EXPECT_FALSE (hc_copy_trimmed (out, sizeof out, nullptr));
}

TEST (HcCopyBounded, TruncatesAndTerminates)
{
    char out[4] = "zzz";
    hc_copy_bounded (out, "abcdef", sizeof out);
    EXPECT_STREQ (out, "abc");
    hc_copy_bounded (out, "", sizeof out);
    EXPECT_STREQ (out, "");
    hc_copy_bounded (out, "q", 1);
    EXPECT_STREQ (out, "");
    std::strcpy (out, "zzz");
    // Capacity 0 and a null source both leave the old text alone; neither clears it.
    hc_copy_bounded (out, "q", 0);
    hc_copy_bounded (out, nullptr, 4);
    EXPECT_STREQ (out, "zzz");
}

TEST (HcReplaceAll, ReplacesOnlyWhileTheResultFits)
{
    const char delta[] = "\xCE\x94";
    const char triangle[] = "\xE2\x96\xB3";

    // The literal is split because a hex escape takes every hex digit that follows, so a 7 written
    // directly after \x94 would become part of it. The result needs 3 + 1 bytes and a terminator,
    // exactly the five available.
    char roomy[5] = "\xCE\x94"
                    "7";
    EXPECT_TRUE (hc_replace_all (roomy, sizeof roomy, delta, 2, triangle, 3));
    EXPECT_STREQ (roomy, "\xE2\x96\xB3"
                         "7");

    char tight[4] = "\xCE\x94"
                    "7";
    // Each replacement adds one byte, and the text with its terminator already fills all four, so
    // nothing changes and the call returns false.
    EXPECT_FALSE (hc_replace_all (tight, sizeof tight, delta, 2, triangle, 3));
    EXPECT_STREQ (tight, "\xCE\x94"
                         "7");

    // Stops at the first replacement that does not fit and keeps the earlier ones.
    char two[7] = "\xCE\x94\xCE\x94"
                  "x";
    // The text starts at six bytes with its terminator. The first replacement makes it seven, the
    // second would need eight. One replacement is enough for true.
    EXPECT_TRUE (hc_replace_all (two, sizeof two, delta, 2, triangle, 3));
    EXPECT_STREQ (two, "\xE2\x96\xB3\xCE\x94"
                       "x");
}

TEST (HcReplaceAll, NeverSearchesReplacementTextAgainAndHandlesShrinking)
{
    char grow[16] = "aXa";
    // The search has to resume after the inserted "aa". Looking at it again would find "a" in it
    // and keep growing the text.
    EXPECT_TRUE (hc_replace_all (grow, sizeof grow, "a", 1, "aa", 2));
    EXPECT_STREQ (grow, "aaXaa");

    char shrink[16] = "majmajX";
    EXPECT_TRUE (hc_replace_all (shrink, sizeof shrink, "maj", 3, "M", 1));
    EXPECT_STREQ (shrink, "MMX");

    char none[8] = "abc";
    EXPECT_FALSE (hc_replace_all (none, sizeof none, "z", 1, "y", 1));
    // An empty search text is refused, since it would match at every position.
    EXPECT_FALSE (hc_replace_all (none, sizeof none, "a", 0, "y", 1));
    EXPECT_FALSE (hc_replace_all (nullptr, 8, "a", 1, "y", 1));
    EXPECT_STREQ (none, "abc");

    char unterminated[3] = { 'a', 'a', 'a' }; // never read or written past the capacity
    // "a" would match and the lengths are equal, yet the call fails because no terminator lies
    // within the capacity.
    EXPECT_FALSE (hc_replace_all (unterminated, sizeof unterminated, "a", 1, "b", 1));
}

TEST (HcPcInSet, LooksOnlyAtTheFirstCountEntries)
{
    const std::uint8_t list[] = { 0, 4, 7, 11 };
    EXPECT_TRUE (hc_pc_in_set (7, list, 3));
    // 11 is the fourth entry, so a count of 3 must hide it even though the array holds it.
    EXPECT_FALSE (hc_pc_in_set (11, list, 3));
    EXPECT_TRUE (hc_pc_in_set (11, list, 4));
    EXPECT_FALSE (hc_pc_in_set (0, list, 0));
    EXPECT_FALSE (hc_pc_in_set (0, nullptr, 4));
    EXPECT_FALSE (hc_pc_in_set (256, list, 4)); // not folded onto pitch class 0
}

TEST (HcNotesBounds, TextFunctionsWriteNothingPastTheirCapacity)
{
    using hc_test::expectWritesWithinCapacity;
    // Runs one step past each end of the range, so the failure path is held to the capacity as
    // well.
    for (int pc = -1; pc <= 12; ++pc)
        for (HcSpelling s : { HC_SHARPS, HC_FLATS })
            expectWritesWithinCapacity ("hc_note_name " + std::to_string (pc),
                                        [&] (char* dst, std::size_t cap) { hc_note_name (pc, s, dst, cap); });
    for (const char* name : { "Eb", "F#", "E", " Cb ", "H", "Ebbb" })
        expectWritesWithinCapacity (std::string ("hc_note_enharmonic ") + name,
                                    [&] (char* dst, std::size_t cap) { hc_note_enharmonic (name, dst, cap); });
    for (const char* src : { "  Bb  ", "Bbmaj", "", "a long text with words  " })
    {
        expectWritesWithinCapacity (std::string ("hc_copy_trimmed ") + src,
                                    [&] (char* dst, std::size_t cap) { hc_copy_trimmed (dst, cap, src); });
        expectWritesWithinCapacity (std::string ("hc_copy_bounded ") + src,
                                    [&] (char* dst, std::size_t cap) { hc_copy_bounded (dst, src, cap); });
    }
    // The replacement works in place, so the text is copied in afresh for each capacity. A small
    // capacity may cut it inside a two-byte character, and the search must cope with that.
    expectWritesWithinCapacity ("hc_replace_all", [] (char* dst, std::size_t cap) {
        hc_copy_bounded (dst, "\xCE\x94"
                              "7\xCE\x94",
                         cap);
        hc_replace_all (dst, cap, "\xCE\x94", 2, "\xE2\x96\xB3", 3);
    });
}

TEST (HcNotesAllocation, NoFunctionAllocates)
{
    qel::test::ScopedAllocationCount count;
    char buffer[8];
    const std::uint8_t list[] = { 1, 2 };
    int sink = 0;
    sink += hc_note_parse (" Db ");
    sink += hc_note_is_valid ("B#");
    hc_note_name (3, HC_FLATS, buffer, sizeof buffer);
    sink += hc_key_uses_flats ("Gb");
    sink += hc_key_spelling ("Bbm");
    sink += hc_note_enharmonic ("Eb", buffer, sizeof buffer);
    sink += hc_pc_in_set (2, list, 2);
    sink += hc_copy_trimmed (buffer, sizeof buffer, " x ");
    hc_copy_bounded (buffer, "abc", sizeof buffer);
    // "abc" becomes "abbc", which fits in eight bytes, so the path that really replaces is
    // measured and not only the search.
    sink += hc_replace_all (buffer, sizeof buffer, "b", 1, "bb", 2);
    EXPECT_EQ (count.allocations(), 0u);
    EXPECT_GT (sink, 0);
}
} // namespace
