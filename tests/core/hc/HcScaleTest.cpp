/*
 * Checks the scale functions against one table of twelve scales: names, notes, triad qualities,
 * Roman numerals, diatonic chords, and the numeral given to an arbitrary root. Small helpers call
 * the C-style functions with a fixed buffer and turn the output into a vector or string, so that
 * tests can compare whole values. Scale ids double as indices into the table, and keys and notes
 * are pitch classes from 0 to 11. Further tests cover truncation at the given capacity, rejected
 * arguments, writes beyond the buffer and heap use.
 */
#include "core/hc/HcScale.h"

#include "core/hc/HcNotes.h"

#include "AllocationCounter.h"
#include "HcTextCanary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// One row of expected data. The vectors run in parallel by scale degree, with intervals in
// semitones above the key; numerals are filled in even where triads is empty.
struct ScaleRow
{
    const char* name;
    std::vector<int> intervals;
    std::vector<std::string> triads; // quality keys; empty for scales without a table
    std::vector<std::string> numerals;
};

// Rows must stay in scale id order, because tests index this array with an HcScale and many cases
// use bare ids, such as 2 for Harmonic Minor or 6 for Blues. In the seven-note rows the numeral
// follows the triad: upper case for M and aug, lower case for m and dim, with + added for aug and
// ° for dim.
const ScaleRow expectedScales[12] = {
    { "Major", { 0, 2, 4, 5, 7, 9, 11 }, { "M", "m", "m", "M", "M", "m", "dim" }, { "I", "ii", "iii", "IV", "V", "vi", "vii°" } },
    { "Natural Minor", { 0, 2, 3, 5, 7, 8, 10 }, { "m", "dim", "M", "m", "m", "M", "M" }, { "i", "ii°", "III", "iv", "v", "VI", "VII" } },
    { "Harmonic Minor", { 0, 2, 3, 5, 7, 8, 11 }, { "m", "dim", "aug", "m", "M", "M", "dim" }, { "i", "ii°", "III+", "iv", "V", "VI", "vii°" } },
    { "Melodic Minor", { 0, 2, 3, 5, 7, 9, 11 }, { "m", "m", "aug", "M", "M", "dim", "dim" }, { "i", "ii", "III+", "IV", "V", "vi°", "vii°" } },
    { "Pentatonic Major", { 0, 2, 4, 7, 9 }, {}, { "I", "II", "III", "IV", "V" } },
    { "Pentatonic Minor", { 0, 3, 5, 7, 10 }, {}, { "I", "II", "III", "IV", "V" } },
    { "Blues", { 0, 3, 5, 6, 7, 10 }, {}, { "I", "II", "III", "IV", "V", "VI" } },
    { "Dorian", { 0, 2, 3, 5, 7, 9, 10 }, { "m", "m", "M", "M", "m", "dim", "M" }, { "i", "ii", "III", "IV", "v", "vi°", "VII" } },
    { "Phrygian", { 0, 1, 3, 5, 7, 8, 10 }, { "m", "M", "M", "m", "dim", "M", "m" }, { "i", "II", "III", "iv", "v°", "VI", "vii" } },
    { "Lydian", { 0, 2, 4, 6, 7, 9, 11 }, { "M", "M", "m", "dim", "M", "m", "m" }, { "I", "II", "iii", "iv°", "V", "vi", "vii" } },
    { "Mixolydian", { 0, 2, 4, 5, 7, 9, 10 }, { "M", "m", "dim", "M", "m", "m", "M" }, { "I", "ii", "iii°", "IV", "v", "vi", "VII" } },
    { "Locrian", { 0, 1, 3, 5, 6, 8, 10 }, { "dim", "M", "m", "m", "M", "M", "m" }, { "i°", "II", "iii", "iv", "V", "VI", "vii" } },
};

// Keys 9 and 11 push the upper intervals past 11, so the wrap modulo 12 is exercised as well as
// the plain sum.
const int someKeys[] = { 0, 2, 5, 9, 11 };

// The count starts at 99, which no valid result can have, and anything above 7 is read as no
// notes. An untouched count therefore also yields an empty vector.
std::vector<int> notesOf (HcScale scale, int key, std::uint8_t capacity = 7)
{
    std::uint8_t out[7] = {};
    std::uint8_t count = 99;
    hc_scale_notes (scale, key, out, capacity, &count);
    return std::vector<int> (out, out + (count <= 7 ? count : 0));
}

// Unlike notesOf, this uses count directly as the end of the copied range, so the call must store
// a value of at most 7 even when it rejects the scale.
std::vector<std::string> numeralsOf (HcScale scale, std::uint8_t capacity = 7)
{
    const char* out[7] = {};
    std::uint8_t count = 99;
    hc_scale_roman_numerals (scale, out, capacity, &count);
    return std::vector<std::string> (out, out + count);
}

// Chords come back in degree order, so index 4 is the chord on the fifth degree. The rule on count
// is the same as in numeralsOf.
std::vector<HcChord> chordsOf (int key, HcScale scale, bool sevenths, std::uint8_t capacity = 7)
{
    HcChord out[7] = {};
    std::uint8_t count = 99;
    hc_diatonic_chords (key, scale, sevenths, out, capacity, &count);
    return std::vector<HcChord> (out, out + count);
}

// The buffer starts as "untouched" so that a test can tell a call that returned without writing
// from one that stored an empty string. The capacity is what the function is told, not the real
// size of 32, so cases can shrink it down to 0.
std::string romanForPc (int pc, int key, HcScale scale, HcSpelling spelling, std::size_t capacity = 16)
{
    char out[32] = "untouched";
    hc_roman_for_pc (pc, key, scale, spelling, out, capacity);
    return out;
}

// Works like romanForPc, but the root is given as text, which fixes its letter as well as its
// pitch.
std::string romanForName (const char* name, int key, HcScale scale, HcSpelling spelling, std::size_t capacity = 16)
{
    char out[32] = "untouched";
    hc_roman_for_name (name, key, scale, spelling, out, capacity);
    return out;
}

TEST (HcScaleTable, NamesSizesAndKindsOfEveryScale)
{
    for (HcScale s = 0; s < HC_SCALE_COUNT; ++s)
    {
        SCOPED_TRACE (expectedScales[s].name);
        EXPECT_TRUE (hc_scale_is_valid (s));
        EXPECT_STREQ (hc_scale_name (s), expectedScales[s].name);
        EXPECT_EQ (hc_scale_size (s), expectedScales[s].intervals.size());
        EXPECT_EQ (hc_scale_is_heptatonic (s), expectedScales[s].intervals.size() == 7);
        // Ids 0, 9 and 10 are Major, Lydian and Mixolydian. Pentatonic Major (4) does not count as
        // major-like, although it too has a major third.
        EXPECT_EQ (hc_scale_is_major_like (s), s == 0 || s == 9 || s == 10);
        ASSERT_NE (hc_scale_info (s), nullptr);
        EXPECT_EQ (hc_scale_info (s)->id, s);
    }
    // One id below the range, one just above it and one far beyond: the queries must answer with
    // false, null or 0.
    for (HcScale s : { -1, 12, 99 })
    {
        EXPECT_FALSE (hc_scale_is_valid (s));
        EXPECT_EQ (hc_scale_name (s), nullptr);
        EXPECT_EQ (hc_scale_size (s), 0);
        EXPECT_FALSE (hc_scale_is_heptatonic (s));
        EXPECT_FALSE (hc_scale_is_major_like (s));
        EXPECT_EQ (hc_scale_info (s), nullptr);
    }
}

TEST (HcScaleNotes, EveryScaleInSeveralKeys)
{
    for (HcScale s = 0; s < HC_SCALE_COUNT; ++s)
        for (int key : someKeys)
        {
            std::vector<int> expected;
            for (int interval : expectedScales[s].intervals)
                expected.push_back ((key + interval) % 12);
            EXPECT_EQ (notesOf (s, key), expected) << expectedScales[s].name << " on " << key;
            std::uint8_t out[7];
            std::uint8_t count = 0;
            // This variant takes the key before the scale, the reverse of hc_scale_notes. Both are
            // integers, so a swapped pair still compiles and asks for something else.
            hc_scale_notes_for_key (key, s, out, 7, &count);
            EXPECT_EQ (std::vector<int> (out, out + count), expected);
        }
    // A major wraps after two notes, as 9 + 4 = 13 becomes 1. The result keeps degree order and is
    // not sorted by pitch class.
    EXPECT_EQ (notesOf (0, 9), (std::vector<int> { 9, 11, 1, 2, 4, 6, 8 }));
    EXPECT_EQ (notesOf (6, 0), (std::vector<int> { 0, 3, 5, 6, 7, 10 }));
}

TEST (HcScaleNotes, CapacityAndInvalidArguments)
{
    // A short buffer receives the leading degrees; the call is not refused.
    EXPECT_EQ (notesOf (0, 0, 3), (std::vector<int> { 0, 2, 4 }));
    EXPECT_TRUE (notesOf (0, 12).empty());
    EXPECT_TRUE (notesOf (0, -1).empty());
    EXPECT_TRUE (notesOf (12, 0).empty());
    EXPECT_TRUE (notesOf (0, 0, 0).empty());
    // notesOf cannot reveal a count that was left alone, so the stale 5 shows directly that a null
    // buffer resets it to 0.
    std::uint8_t count = 5;
    hc_scale_notes (0, 0, nullptr, 7, &count);
    EXPECT_EQ (count, 0);
    std::uint8_t out[7];
    hc_scale_notes (0, 0, out, 7, nullptr); // accepted
}

// Quality ids are turned into their text keys before the comparison, so the expected table does
// not depend on id numbers. Scales that lack seven notes must report a count of 0, which matches
// their empty triads list.
TEST (HcScaleTriads, TableForHeptatonicScalesOnly)
{
    for (HcScale s = 0; s < HC_SCALE_COUNT; ++s)
    {
        HcQuality out[7] = {};
        std::uint8_t count = 99;
        hc_scale_triad_qualities (s, out, 7, &count);
        std::vector<std::string> keys;
        for (std::uint8_t i = 0; i < count; ++i)
            keys.push_back (hc_quality_key (out[i]));
        EXPECT_EQ (keys, expectedScales[s].triads) << expectedScales[s].name;
    }
    HcQuality out[7];
    std::uint8_t count = 99;
    hc_scale_triad_qualities (2, out, 3, &count);
    EXPECT_EQ (count, 3);
    EXPECT_EQ (out[2], 3); // aug on III
    // count still holds 3 from the call before, so reading 0 shows that a bad scale resets it.
    hc_scale_triad_qualities (-1, out, 7, &count);
    EXPECT_EQ (count, 0);
}

TEST (HcScaleNumerals, MarkedForHeptatonicPlainOtherwise)
{
    for (HcScale s = 0; s < HC_SCALE_COUNT; ++s)
        EXPECT_EQ (numeralsOf (s), expectedScales[s].numerals) << expectedScales[s].name;
    EXPECT_EQ (numeralsOf (6, 3), (std::vector<std::string> { "I", "II", "III" }));
    EXPECT_TRUE (numeralsOf (12).empty());

    const char* marked[7] = {};
    // This function has no count and reports through its return value: true for a seven-note scale
    // even when only some slots were filled, false for other scales or a null buffer.
    EXPECT_TRUE (hc_scale_roman_marked (8, marked, 7));
    EXPECT_STREQ (marked[4], "v°");
    // With room for two entries, the third slot must keep its own text.
    const char* few[3] = { "a", "b", "c" };
    EXPECT_TRUE (hc_scale_roman_marked (2, few, 2));
    EXPECT_STREQ (few[1], "ii°");
    EXPECT_STREQ (few[2], "c");
    EXPECT_FALSE (hc_scale_roman_marked (4, marked, 7));
    EXPECT_FALSE (hc_scale_roman_marked (0, nullptr, 7));
}

// Looks at each triad from two sides: root, numeral and quality against the table, then the
// stacked tones against those hc_chord_tones gives for that quality, in the same order. Five- and
// six-note scales go through the loop too, but only as far as the quality check.
TEST (HcDiatonicChords, TriadsOfEveryHeptatonicScaleMatchTheirQualities)
{
    for (HcScale s = 0; s < HC_SCALE_COUNT; ++s)
        for (int key : someKeys)
        {
            SCOPED_TRACE (std::string (expectedScales[s].name) + " on " + std::to_string (key));
            const auto chords = chordsOf (key, s, false);
            const auto& row = expectedScales[s];
            // Stops on a size mismatch, because the loop below indexes the row by chord position.
            ASSERT_EQ (chords.size(), row.intervals.size());
            for (std::size_t p = 0; p < chords.size(); ++p)
            {
                const HcChord& chord = chords[p];
                EXPECT_EQ (chord.root, (key + row.intervals[p]) % 12);
                EXPECT_EQ (chord.toneCount, 3);
                EXPECT_STREQ (chord.roman, row.numerals[p].c_str());
                // A chord without a quality has no reference tones to compare with.
                if (row.triads.empty())
                {
                    EXPECT_EQ (chord.quality, HC_NO_QUALITY);
                    continue;
                }
                EXPECT_STREQ (hc_quality_key (chord.quality), row.triads[p].c_str());
                // The stacked tones are exactly the quality's tones on that root.
                std::uint8_t tones[7];
                std::uint8_t n = 0;
                ASSERT_TRUE (hc_chord_tones (chord.root, chord.quality, tones, &n));
                EXPECT_EQ (std::vector<int> (chord.tones, chord.tones + 3), std::vector<int> (tones, tones + n));
                // Adding 12 keeps the difference from going negative: for the chord on 7 in C
                // major, tone 2 gives (2 - 7 + 12) % 12 = 7.
                for (int i = 0; i < 3; ++i)
                    EXPECT_EQ (chord.intervals[i], (chord.tones[i] - chord.root + 12) % 12);
            }
        }
}

// The fourth tone changes the quality but not the numeral, which goes on describing the triad. The
// chord on the fifth degree of C major has quality "7" and is still labelled "V".
TEST (HcDiatonicChords, SeventhsNameTheirQualityAndKeepTriadNumerals)
{
    struct Case
    {
        int key;
        HcScale scale;
        std::vector<std::string> qualities;
        std::vector<std::string> numerals;
    };
    const Case cases[] = {
        { 0, 0, { "maj7", "m7", "m7", "maj7", "7", "m7", "m7b5" }, { "I", "ii", "iii", "IV", "V", "vi", "vii°" } },
        { 0, 2, { "mmaj7", "m7b5", "augmaj7", "m7", "7", "maj7", "dim7" }, { "i", "ii°", "III+", "iv", "V", "VI", "vii°" } },
        { 9, 1, { "m7", "m7b5", "maj7", "m7", "m7", "maj7", "7" }, { "i", "ii°", "III", "iv", "v", "VI", "VII" } },
        { 2, 3, { "mmaj7", "m7", "augmaj7", "7", "7", "m7b5", "m7b5" }, { "i", "ii", "III+", "IV", "V", "vi°", "vii°" } },
    };
    for (const auto& c : cases)
    {
        const auto chords = chordsOf (c.key, c.scale, true);
        std::vector<std::string> qualities, numerals;
        for (const auto& chord : chords)
        {
            qualities.push_back (hc_quality_key (chord.quality));
            numerals.push_back (chord.roman);
            EXPECT_EQ (chord.toneCount, 4);
        }
        EXPECT_EQ (qualities, c.qualities) << expectedScales[c.scale].name;
        EXPECT_EQ (numerals, c.numerals);
    }
    // G7 in C major: G B D F.
    const auto cMajor = chordsOf (0, 0, true);
    // Stacking takes every second degree modulo 7: from index 4 that is 4, 6, 1 and 3, whose notes
    // are 7, 11, 2 and 5.
    EXPECT_EQ (std::vector<int> (cMajor[4].tones, cMajor[4].tones + 4), (std::vector<int> { 7, 11, 2, 5 }));
    EXPECT_EQ (std::vector<int> (cMajor[4].intervals, cMajor[4].intervals + 4), (std::vector<int> { 0, 4, 7, 10 }));
}

TEST (HcDiatonicChords, PentatonicAndBluesChordsHaveNoQuality)
{
    for (HcScale s : { 4, 5, 6 })
        for (bool sevenths : { false, true })
            for (int key : someKeys)
                for (const auto& chord : chordsOf (key, s, sevenths))
                    EXPECT_EQ (chord.quality, HC_NO_QUALITY) << s << ' ' << sevenths << ' ' << key;
    // In the blues scale the fourth stacked tone wraps back to the root.
    const auto blues = chordsOf (0, 6, true);
    // Six degrees stacked by twos from index 0 are 0, 2, 4 and 6 % 6 = 0. The size is asserted
    // first because the next check indexes the result.
    ASSERT_EQ (blues.size(), 6u);
    EXPECT_EQ (blues[0].tones[3], 0);
}

TEST (HcDiatonicChords, CapacityAndInvalidArguments)
{
    const auto three = chordsOf (0, 0, false, 3);
    ASSERT_EQ (three.size(), 3u);
    EXPECT_STREQ (three[2].roman, "iii");

    // One short of seven: the seventh slot is never written.
    HcChord out[7];
    // A non-zero pattern also exposes a write that merely clears the slot, and the byte-wise
    // comparison extends the check to any padding.
    std::memset (out, 0xA5, sizeof out);
    std::uint8_t count = 0;
    hc_diatonic_chords (0, 0, false, out, 6, &count);
    EXPECT_EQ (count, 6);
    const unsigned char* last = reinterpret_cast<const unsigned char*> (&out[6]);
    for (std::size_t i = 0; i < sizeof (HcChord); ++i)
        ASSERT_EQ (last[i], 0xA5);

    EXPECT_TRUE (chordsOf (12, 0, false).empty());
    EXPECT_TRUE (chordsOf (-1, 0, false).empty());
    EXPECT_TRUE (chordsOf (0, 12, false).empty());
    EXPECT_TRUE (chordsOf (0, 0, false, 0).empty());
    count = 9;
    hc_diatonic_chords (0, 0, false, nullptr, 7, &count);
    EXPECT_EQ (count, 0);
}

// The arguments are numeral, buffer, capacity in bytes, 1 for flat or 0 for sharp, and fallback.
// In UTF-8 an accidental takes three bytes and ° takes two, so "♭vii°" needs 3 + 3 + 2 + 1 = 9
// bytes with its terminator. At 8 the fallback is written instead, without a sign.
TEST (HcPrefixAccidental, SignOnlyWhenItFits)
{
    char out[16];
    hc_prefix_accidental ("vii°", out, 9, 1, "vii°");
    EXPECT_STREQ (out, "♭vii°");
    hc_prefix_accidental ("IV", out, 6, 0, "IV");
    EXPECT_STREQ (out, "♯IV");
    hc_prefix_accidental ("vii°", out, 8, 1, "vii°");
    EXPECT_STREQ (out, "vii°");
    // "♯IV" needs 6 bytes; one short and with no fallback, the result is an empty string.
    hc_prefix_accidental ("IV", out, 5, 0, nullptr);
    EXPECT_STREQ (out, "");
    // The fallback is itself cut to fit: one character and the terminator.
    hc_prefix_accidental ("IV", out, 2, 0, "IV");
    EXPECT_STREQ (out, "I");
    // A null numeral or a capacity of 0 must end the call before anything is written, the fallback
    // included.
    std::strcpy (out, "keep");
    hc_prefix_accidental (nullptr, out, 8, 0, "x");
    hc_prefix_accidental ("I", out, 0, 0, "x");
    EXPECT_STREQ (out, "keep");
}

// The requested spelling gives the pitch class a letter, the letter picks the degree, and the sign
// shows the step away from it. In C major, pitch class 1 is C# or Db, which gives "♯I" or "♭ii".
TEST (HcRomanForPc, SharpOrFlatFromTheSpelledLetter)
{
    struct Case
    {
        int pc, key;
        HcScale scale;
        HcSpelling spelling;
        const char* expected;
    };
    // A letter that the scale contains decides the degree even when the scale's own tone on it is
    // altered: 11 in C pentatonic minor is B, one semitone above the scale's Bb, hence "♯V".
    const Case cases[] = {
        { 1, 0, 0, HC_SHARPS, "♯I" }, { 1, 0, 0, HC_FLATS, "♭ii" }, { 7, 0, 0, HC_SHARPS, "V" }, { 7, 0, 0, HC_FLATS, "V" }, { 10, 0, 0, HC_FLATS, "♭vii°" }, { 10, 0, 0, HC_SHARPS, "♯vi" }, { 6, 0, 0, HC_SHARPS, "♯IV" }, { 6, 0, 0, HC_FLATS, "♭V" }, { 3, 0, 1, HC_FLATS, "III" }, { 4, 0, 1, HC_SHARPS, "♯III" }, { 11, 0, 2, HC_SHARPS, "vii°" }, { 2, 9, 0, HC_SHARPS, "IV" }, { 5, 0, 4, HC_SHARPS, "♯III" }, // no F in C pentatonic major: nearest is E
        { 1, 0, 4, HC_SHARPS, "♯I" },
        { 11, 0, 5, HC_FLATS, "♯V" },
        { 8, 0, 4, HC_FLATS, "♭V" },
        { 11, 0, 4, HC_SHARPS, "♭I" }, // no B: C is one semitone away, A two
    };
    for (const auto& c : cases)
        EXPECT_EQ (romanForPc (c.pc, c.key, c.scale, c.spelling), c.expected)
            << "pc " << c.pc << " key " << c.key << " scale " << c.scale << " spelling " << c.spelling;
}

// Where two degrees share a letter (blues F and F#, or Gb and G; a key spelled against its
// habit), a scale tone named as the scale spells it keeps its own degree. Any other root
// takes the first degree on its letter and a sign, so a tone the scale spells Bb, asked for
// as A#, is a raised neighbour of A.
TEST (HcRomanForName, ScaleTonesKeepTheirDegreeOtherRootsTakeTheFirstDegreeOnTheirLetter)
{
    struct Case
    {
        const char* name; // null: ask by pitch class
        // pc is read only when name is null; the named cases leave it at 0.
        int pc, key;
        HcScale scale;
        HcSpelling spelling;
        const char* expected;
    };
    // E in C blues has no scale tone on its letter, and D# and F are both one semitone away; the
    // expected numeral is the lower one raised, ♯II. In D natural minor, A# has the pitch of Bb,
    // the sixth degree, but its letter belongs to the fifth, so it reads ♯v while "Bb" reads VI.
    const Case cases[] = {
        // C blues spells its tones either way (a tie), so the caller's spelling is the scale's.
        { nullptr, 6, 0, 6, HC_SHARPS, "IV" },
        { nullptr, 5, 0, 6, HC_SHARPS, "III" },
        { nullptr, 7, 0, 6, HC_FLATS, "V" },
        { nullptr, 6, 0, 6, HC_FLATS, "IV" },
        { "G", 0, 0, 6, HC_FLATS, "V" },
        { "F#", 0, 0, 6, HC_SHARPS, "IV" },
        { "E", 0, 0, 6, HC_SHARPS, "\u266FII" },
        { "Gb", 0, 0, 6, HC_SHARPS, "\u266DV" }, // spelled F# here: G's flat
        // F major spells Bb: named A# (sharps asked for) it is a raised iii.
        { nullptr, 10, 5, 0, HC_SHARPS, "\u266Fiii" },
        { nullptr, 9, 5, 0, HC_SHARPS, "iii" },
        { "Bb", 0, 5, 0, HC_SHARPS, "IV" },
        // Roots the scale spells otherwise, each in its key's own spelling.
        { "A#", 0, 2, 1, HC_SHARPS, "\u266Fv" },        // D natural minor
        { "D#", 0, 7, 1, HC_SHARPS, "\u266Fv" },        // G natural minor
        { "A#", 0, 7, 2, HC_SHARPS, "\u266Fii\u00B0" }, // G harmonic minor
        { "D#", 0, 2, 8, HC_SHARPS, "\u266Fi" },        // D Phrygian
        { "A#", 0, 4, 11, HC_SHARPS, "\u266Fiv" },      // E Locrian
        { "Bb", 0, 2, 1, HC_SHARPS, "VI" },
        { "Eb", 0, 2, 8, HC_SHARPS, "II" },
        // D harmonic minor is spelled as its key is (sharps: A#), so A# is its own degree there.
        { "A#", 0, 2, 2, HC_SHARPS, "VI" },
    };
    for (const auto& c : cases)
    {
        const auto numeral = c.name != nullptr ? romanForName (c.name, c.key, c.scale, c.spelling)
                                               : romanForPc (c.pc, c.key, c.scale, c.spelling);
        EXPECT_EQ (numeral, c.expected) << (c.name != nullptr ? c.name : std::to_string (c.pc)) << " key " << c.key
                                        << " scale " << c.scale << " spelling " << c.spelling;
    }
}

// A bad pitch class, a bad key or a capacity of 0 leaves the buffer as it was, whereas an unknown
// scale leaves an empty string in it. A null buffer is accepted and ignored.
TEST (HcRomanForPc, InvalidArgumentsLeaveTheBufferUntouchedOrEmpty)
{
    EXPECT_EQ (romanForPc (12, 0, 0, 0), "untouched");
    EXPECT_EQ (romanForPc (-1, 0, 0, 0), "untouched");
    EXPECT_EQ (romanForPc (0, 12, 0, 0), "untouched");
    EXPECT_EQ (romanForPc (0, 0, 12, 0), "");
    EXPECT_EQ (romanForPc (0, 0, 0, 0, 0), "untouched");
    hc_roman_for_pc (0, 0, 0, 0, nullptr, 8);
}

TEST (HcRomanForName, TheNamesLetterPicksTheDegree)
{
    struct Case
    {
        const char* name;
        int key;
        HcScale scale;
        HcSpelling spelling;
        const char* expected;
    };
    // A name the scale itself uses takes the plain numeral, such as Eb in C natural minor (III);
    // D# has the same pitch there but reads ♯ii°.
    const Case cases[] = {
        { "F#", 0, 0, HC_SHARPS, "♯IV" },
        { "Gb", 0, 0, HC_SHARPS, "♭V" },
        { "Gb", 0, 0, HC_FLATS, "♭V" },
        { "Bb", 0, 0, HC_SHARPS, "♭vii°" },
        { " Eb ", 0, 0, HC_FLATS, "♭iii" },
        { "G", 0, 0, HC_SHARPS, "V" },
        { "Cb", 0, 0, HC_SHARPS, "♭I" },
        { "B#", 0, 0, HC_SHARPS, "♯vii°" },
        { "Eb", 0, 1, HC_FLATS, "III" },
        { "D#", 0, 1, HC_FLATS, "♯ii°" },
        { "F", 0, 4, HC_SHARPS, "♯III" },
        { "Bb", 2, 0, HC_SHARPS, "♭vi" },
        { "C#", 9, 0, HC_SHARPS, "iii" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (romanForName (c.name, c.key, c.scale, c.spelling), c.expected)
            << c.name << " key " << c.key << " scale " << c.scale;
}

// The limits are exact byte lengths including the terminator. One byte less still yields a
// readable numeral, but it then names the unaltered degree, so callers that need the sign must
// leave room for it.
TEST (HcRomanForName, SignDroppedWhenTheBufferIsTooSmall)
{
    EXPECT_EQ (romanForName ("Bb", 0, 0, HC_SHARPS, 9), "♭vii°");
    EXPECT_EQ (romanForName ("Bb", 0, 0, HC_SHARPS, 8), "vii°");
    EXPECT_EQ (romanForName ("F#", 0, 0, HC_SHARPS, 6), "♯IV");
    EXPECT_EQ (romanForName ("F#", 0, 0, HC_SHARPS, 5), "IV");
}

// Chord symbols, lower-case letters and unknown letters are refused with an empty string, as is an
// unknown scale. A null name, a bad key or a capacity of 0 leaves the buffer alone.
TEST (HcRomanForName, NonNotesLeaveTheEmptyString)
{
    for (const char* text : { "H", "Cmaj7", "Bbm7", "bb", "", "E  7" })
        EXPECT_EQ (romanForName (text, 0, 0, HC_SHARPS), "") << text;
    EXPECT_EQ (romanForName ("C", 0, 12, HC_SHARPS), "");
    EXPECT_EQ (romanForName (nullptr, 0, 0, HC_SHARPS), "untouched");
    EXPECT_EQ (romanForName ("C", 12, 0, HC_SHARPS), "untouched");
    EXPECT_EQ (romanForName ("C", 0, 0, HC_SHARPS, 0), "untouched");
}

// Each call is wrapped in a lambda that takes the buffer and capacity, so
// expectWritesWithinCapacity supplies both. The scale loop runs one id past each end, which holds
// refused scales to the same limit.
TEST (HcScaleBounds, TextFunctionsWriteNothingPastTheirCapacity)
{
    using hc_test::expectWritesWithinCapacity;
    for (HcScale s = -1; s <= HC_SCALE_COUNT; ++s)
        for (int pc = 0; pc < 12; ++pc)
            for (HcSpelling sp : { HC_SHARPS, HC_FLATS })
            {
                const std::string tag = std::to_string (s) + "/" + std::to_string (pc);
                expectWritesWithinCapacity ("roman_for_pc " + tag,
                                            [&] (char* d, std::size_t c) { hc_roman_for_pc (pc, 2, s, sp, d, c); });
                // The name comes from the same pitch class and spelling, so both functions are
                // checked on the same root.
                char name[4];
                hc_note_name (pc, sp, name, sizeof name);
                expectWritesWithinCapacity ("roman_for_name " + tag, [&] (char* d, std::size_t c) {
                    hc_roman_for_name (name, 2, s, sp, d, c);
                });
            }
    // The cast gives the three fallbacks one common type; with a bare nullptr the type of the list
    // could not be deduced. The long text exceeds the numerals, so the fallback itself has to be
    // cut at small capacities.
    for (const char* numeral : { "I", "vii°", "III+" })
        for (const char* fallback : { numeral, static_cast<const char*> (nullptr), "a much longer fallback" })
            expectWritesWithinCapacity (std::string ("prefix ") + numeral, [&] (char* d, std::size_t c) {
                hc_prefix_accidental (numeral, d, c, 1, fallback);
            });
}

// Uses plain arrays instead of the helpers above, whose vectors would need the heap themselves.
// The counter is created before the first call so that it covers them all, and sink puts some of
// the results to use.
TEST (HcScaleAllocation, NoFunctionAllocates)
{
    qel::test::ScopedAllocationCount count;
    int sink = 0;
    for (HcScale s = 0; s < HC_SCALE_COUNT; ++s)
    {
        std::uint8_t notes[7], n = 0;
        hc_scale_notes (s, 4, notes, 7, &n);
        HcQuality qualities[7];
        hc_scale_triad_qualities (s, qualities, 7, &n);
        const char* numerals[7];
        hc_scale_roman_numerals (s, numerals, 7, &n);
        sink += hc_scale_roman_marked (s, numerals, 7);
        HcChord chords[7];
        hc_diatonic_chords (4, s, true, chords, 7, &n);
        sink += n + hc_scale_size (s) + hc_scale_is_major_like (s) + (hc_scale_name (s) != nullptr);
        char text[16];
        hc_roman_for_pc (3, 4, s, HC_FLATS, text, sizeof text);
        hc_roman_for_name ("A#", 4, s, HC_SHARPS, text, sizeof text);
        hc_prefix_accidental ("IV", text, sizeof text, 0, "IV");
    }
    EXPECT_EQ (count.allocations(), 0u);
    EXPECT_GT (sink, 0);
}
} // namespace
