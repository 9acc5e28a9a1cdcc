/*
 * Pins down which chords are suggested for a key and scale, in what order, and with which labels,
 * tiers and distances. Most tests go through colours(), which runs the generator into a stack
 * buffer and returns a vector, and many then pass it to entries() to get values that compare and
 * print by content. Later tests call the distance function, the separate generators and the label
 * formatter directly. Roots and keys are semitones above C, so 9 is A, and quality 0 is major and
 * 1 minor. The tests share no mutable state and can run in any order.
 */
#include "HcChordFixture.h"
#include "core/hc/HcColour.h"

#include "AllocationCounter.h"
#include "HcTextCanary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Holds text as std::string so that == compares characters; comparing the label pointers of two
// suggestions would compare addresses.
struct Entry
{
    int root;
    std::string quality;
    int tier;
    std::string label;
    int special;

    bool operator== (const Entry& o) const
    {
        return root == o.root && quality == o.quality && tier == o.tier && label == o.label && special == o.special;
    }
};

// Lets a failed EXPECT_EQ on entries print readable chords, for example {9 7 t2 V/ii s0}, instead
// of raw bytes.
std::ostream& operator<< (std::ostream& os, const Entry& e)
{
    return os << '{' << e.root << ' ' << e.quality << " t" << e.tier << ' ' << e.label << " s" << e.special << '}';
}

// Capacity must stay at or below 40, the size of the local buffer. An empty context is passed as a
// null pointer with size 0.
std::vector<HcSuggestion> colours (int key, HcScale scale, bool sevenths, const std::vector<HcChord>& context = {},
                                   std::uint8_t capacity = 40)
{
    HcSuggestion out[40];
    // Starting from 99 means the call has to write the count even when it rejects its arguments; a
    // leftover 99 would make the returned vector read beyond the 40 slots.
    std::uint8_t count = 99;
    hc_colour_chords (key, scale, context.empty() ? nullptr : context.data(),
                      static_cast<std::uint8_t> (context.size()), sevenths, out, capacity, &count);
    return std::vector<HcSuggestion> (out, out + count);
}

std::vector<Entry> entries (const std::vector<HcSuggestion>& list)
{
    std::vector<Entry> result;
    // A null label is replaced by visible text because building a std::string from a null pointer
    // is undefined.
    for (const auto& s : list)
        result.push_back ({ s.root, hc_quality_key (s.quality), s.tier, s.label ? s.label : "(null)", s.special });
    return result;
}

using hc_test::chord;

TEST (HcColourChords, CMajorTriadsWithoutContextInKindOrder)
{
    // With no context each distance is 0, so the order within a tier is the order of generation. A
    // secondary dominant's root lies 7 semitones above its target: V/ii is 2 + 7 = 9, and V/viio
    // is 11 + 7 = 18, which wraps to 6.
    const std::vector<Entry> expected = {
        { 0, "M", 0, "I", 0 },
        { 2, "m", 0, "ii", 0 },
        { 4, "m", 0, "iii", 0 },
        { 5, "M", 0, "IV", 0 },
        { 7, "M", 0, "V", 0 },
        { 9, "m", 0, "vi", 0 },
        { 11, "dim", 0, "viio", 0 },
        { 3, "M", 1, "bIII", 0 },
        { 8, "M", 1, "bVI", 0 },
        { 10, "M", 1, "bVII", 0 },
        { 9, "7", 2, "V/ii", 0 },
        { 11, "7", 2, "V/iii", 0 },
        { 0, "7", 2, "V/IV", 0 },
        { 2, "7", 2, "V/V", 0 },
        { 4, "7", 2, "V/vi", 0 },
        { 6, "7", 2, "V/viio", 0 },
        { 1, "M", 4, "N (Neapolitan)", 1 },
        { 8, "7", 4, "Ger+6", 1 },
        { 8, "aug", 4, "It+6", 1 },
        { 8, "7b5", 4, "Fr+6", 1 },
    };
    const auto list = colours (0, HC_SCALE_MAJOR, false);
    EXPECT_EQ (entries (list), expected);
    for (const auto& s : list)
    {
        EXPECT_EQ (s.distance, 0);
        // The score is the distance plus 8 per tier, so with distance 0 the special chords of tier
        // 4 score 32.
        EXPECT_EQ (s.score, 8 * s.tier);
        EXPECT_EQ (s.strategy, HC_STRATEGY_FUNCTIONAL);
    }
}

TEST (HcColourChords, SpecialChordsSoundTheirOwnNotes)
{
    // The French sixth on the flat sixth degree is A flat, C, D, F sharp in C: its notes are
    // those of a dominant seventh with a flat fifth, not of an augmented seventh.
    struct Case
    {
        int key;
        HcScale scale;
        const char* label;
        std::vector<int> tones;
    };
    // Tones are listed upward from the root and compared in that order. For Fr+6 in C the root is
    // 8 and the steps 0, 4, 6, 10 give 8, 12, 14, 18, which wrap to 8, 0, 2, 6.
    const Case cases[] = {
        { 0, HC_SCALE_MAJOR, "Fr+6", { 8, 0, 2, 6 } },
        { 7, HC_SCALE_MAJOR, "Fr+6", { 3, 7, 9, 1 } },
        { 9, HC_SCALE_NATURAL_MINOR, "Fr+6", { 5, 9, 11, 3 } },
        { 0, HC_SCALE_MAJOR, "Ger+6", { 8, 0, 3, 6 } },
        { 0, HC_SCALE_MAJOR, "N (Neapolitan)", { 1, 5, 8 } },
        { 9, HC_SCALE_NATURAL_MINOR, "Ger+6", { 5, 9, 0, 3 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.label) + " in key " + std::to_string (c.key));
        const auto list = colours (c.key, c.scale, false);
        const HcSuggestion* found = nullptr;
        for (const auto& s : list)
            if (s.label != nullptr && std::strcmp (s.label, c.label) == 0)
                found = &s;
        // Has to be fatal, since the lines below dereference the pointer.
        ASSERT_NE (found, nullptr);
        std::uint8_t tones[7];
        std::uint8_t count = 0;
        ASSERT_TRUE (hc_chord_tones (found->root, found->quality, tones, &count));
        EXPECT_EQ (std::vector<int> (tones, tones + count), c.tones);
        EXPECT_EQ (found->special, 1);
        EXPECT_EQ (found->tier, HC_TIER_SPECIAL);
    }
}

TEST (HcColourChords, SeventhsChangeOnlyTheDiatonicQualities)
{
    const auto list = entries (colours (0, HC_SCALE_MAJOR, true));
    // 7 diatonic, 3 borrowed, 6 secondary dominants and 4 special chords. Stopping here on a wrong
    // size keeps the indexing below in range.
    ASSERT_EQ (list.size(), 20u);
    const char* diatonic[7] = { "maj7", "m7", "m7", "maj7", "7", "m7", "m7b5" };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (list[i].quality, diatonic[i]);
    const auto triads = entries (colours (0, HC_SCALE_MAJOR, false));
    // The diatonic chords fill the first seven places, so from index 7 on both lists must match
    // entry for entry.
    for (std::size_t i = 7; i < list.size(); ++i)
        EXPECT_EQ (list[i], triads[i]);
}

TEST (HcColourChords, ContextAddsMediantsOutsideTheScaleAndSortsByDistance)
{
    // Mediants of C major are minor: Eb, E, Ab, A; only Eb and Ab lie outside C major.
    const auto list = colours (0, HC_SCALE_MAJOR, false, { chord (0, 0) });
    std::vector<Entry> mediants;
    for (const auto& e : entries (list))
        if (e.tier == HC_TIER_CHROMATIC_MEDIANT)
            mediants.push_back (e);
    ASSERT_EQ (mediants.size(), 2u);
    for (const auto& e : mediants)
    {
        EXPECT_EQ (e.quality, "m");
        EXPECT_EQ (e.label, "chrom. med.");
        EXPECT_TRUE (e.root == 3 || e.root == 8) << e;
    }
    // Within a tier, distances ascend; tiers ascend.
    for (std::size_t i = 1; i < list.size(); ++i)
    {
        EXPECT_LE (list[i - 1].tier, list[i].tier);
        if (list[i - 1].tier == list[i].tier)
        {
            EXPECT_LE (list[i - 1].distance, list[i].distance);
        }
        // The modulo mirrors a score kept in 8 bits. Score is not the sort key: a tier 0 chord at
        // distance 10 scores 10 yet comes before a tier 1 chord at distance 0, which scores 8.
        EXPECT_EQ (list[i].score, (list[i].distance + 8 * list[i].tier) % 256);
    }
    // The tonic itself sits nearest to a C major context.
    EXPECT_EQ (list[0].root, 0);
    EXPECT_EQ (list[0].distance, 0);

    // Mediants of A minor are major: C, C#, F, F#; C and F are scale tones.
    std::vector<int> roots;
    for (const auto& s : colours (0, HC_SCALE_MAJOR, false, { chord (9, 1) }))
        if (s.tier == HC_TIER_CHROMATIC_MEDIANT)
        {
            roots.push_back (s.root);
            EXPECT_EQ (s.quality, 0);
        }
    EXPECT_EQ (roots, (std::vector<int> { 1, 6 }));
}

TEST (HcColourChords, SecondContextChordAddsItsMediantsWithoutDuplicates)
{
    // Two identical context chords: the second's mediants repeat the first's and are skipped.
    const auto twice = colours (0, HC_SCALE_MAJOR, false, { chord (0, 0), chord (0, 0) });
    int mediants = 0;
    for (const auto& s : twice)
        mediants += s.tier == HC_TIER_CHROMATIC_MEDIANT;
    EXPECT_EQ (mediants, 2);
    // A third context chord only adds distance, no mediants.
    const auto three = colours (0, HC_SCALE_MAJOR, false, { chord (0, 0), chord (9, 1), chord (6, 0) });
    mediants = 0;
    for (const auto& s : three)
        mediants += s.tier == HC_TIER_CHROMATIC_MEDIANT;
    EXPECT_EQ (mediants, 4); // Eb m, Ab m from C; C# M, F# M from Am
}

TEST (HcColourChords, MinorLikeScalesUseMinorTables)
{
    const auto list = entries (colours (9, HC_SCALE_NATURAL_MINOR, false));
    // Numerals follow the scale degrees from the tonic A, so index 0 is A minor and index 2 is C
    // major.
    const char* numerals[7] = { "i", "iio", "III", "iv", "v", "VI", "VII" };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (list[i].label, numerals[i]);
    // Borrowed in A minor: C# M "III" (+4), D M "IV" (+5), F# M "VI" (+9), G# m "VII" (+11);
    // D is a scale tone, so it is skipped.
    std::vector<Entry> borrowed;
    for (const auto& e : list)
        if (e.tier == HC_TIER_BORROWED)
            borrowed.push_back (e);
    // Roots are offsets from A, wrapped at 12: 9 + 4 = 13 gives 1, 9 + 9 = 18 gives 6, and 9 + 11
    // = 20 gives 8.
    const std::vector<Entry> expected = { { 1, "M", 1, "III", 0 }, { 6, "M", 1, "VI", 0 }, { 8, "m", 1, "VII", 0 } };
    EXPECT_EQ (borrowed, expected);
}

TEST (HcColourChords, BluesLabelsTheTritoneTargetUnknown)
{
    // Without this flag the test would pass when the chord is missing, because the label check
    // would not run.
    bool found = false;
    for (const auto& s : colours (0, HC_SCALE_BLUES, false))
        if (s.tier == HC_TIER_SECONDARY_DOMINANT && s.root == 1) // C#7 resolving to F#
        {
            EXPECT_STREQ (s.label, "V/?");
            found = true;
        }
    EXPECT_TRUE (found);
}

TEST (HcColourChords, PentatonicAndBluesDiatonicChordsAreMajorTriadsOnly)
{
    for (HcScale scale : { HC_SCALE_PENTATONIC_MAJOR, HC_SCALE_PENTATONIC_MINOR, HC_SCALE_BLUES })
    {
        int diatonic = 0;
        for (const auto& s : colours (0, scale, false))
            if (s.tier == HC_TIER_DIATONIC)
            {
                EXPECT_EQ (s.quality, 0);
                ++diatonic;
            }
        EXPECT_EQ (diatonic, hc_scale_size (scale));
        // Asking for sevenths empties the diatonic tier in these scales; there is no fallback to
        // the triads counted above.
        for (const auto& s : colours (0, scale, true))
            EXPECT_NE (s.tier, HC_TIER_DIATONIC);
    }
}

TEST (HcColourChords, CapacityAndArguments)
{
    // A small capacity cuts the ordered list at its end, so the first five diatonic chords remain
    // and the fifth is V.
    const auto five = entries (colours (0, HC_SCALE_MAJOR, false, {}, 5));
    ASSERT_EQ (five.size(), 5u);
    EXPECT_EQ (five[4].label, "V");

    // One short of the full list: the last special is left out, nothing is written past it.
    HcSuggestion out[20];
    // The fill byte marks memory the call has not touched; the last slot is then checked byte by
    // byte, so a partial write shows up too.
    std::memset (out, 0xA5, sizeof out);
    std::uint8_t count = 0;
    hc_colour_chords (0, HC_SCALE_MAJOR, nullptr, 0, false, out, 19, &count);
    EXPECT_EQ (count, 19);
    const auto* tail = reinterpret_cast<const unsigned char*> (&out[19]);
    for (std::size_t i = 0; i < sizeof (HcSuggestion); ++i)
        ASSERT_EQ (tail[i], 0xA5);

    // Keys run from 0 to 11, so 12 is rejected rather than wrapped to C. Rejection and zero
    // capacity both report a count of 0.
    EXPECT_TRUE (colours (12, HC_SCALE_MAJOR, false).empty());
    EXPECT_TRUE (colours (0, 12, false).empty());
    EXPECT_TRUE (colours (0, HC_SCALE_MAJOR, false, {}, 0).empty());
    // A nonzero start proves that the 0 was written by the call, even with a null output.
    count = 7;
    hc_colour_chords (0, HC_SCALE_MAJOR, nullptr, 0, false, nullptr, 10, &count);
    EXPECT_EQ (count, 0);
}

TEST (HcContextDistance, SumsTheNearestCircularDistances)
{
    const std::uint8_t cMajor[] = { 0, 4, 7 };
    // With no context there is nothing to be far from, so the distance is 0, whereas missing
    // candidate tones below give the maximum, 255.
    EXPECT_EQ (hc_context_distance (cMajor, 3, nullptr, 0), 0);
    const HcChord dMinor = chord (2, 1);
    // Each context tone adds its distance to the nearest candidate tone: D is 2 from C, F is 1
    // from E and A is 2 from G, making 5.
    EXPECT_EQ (hc_context_distance (cMajor, 3, &dMinor, 1), 5);
    EXPECT_EQ (hc_context_distance (cMajor, 0, &dMinor, 1), 255);
    EXPECT_EQ (hc_context_distance (nullptr, 3, &dMinor, 1), 255);
    const std::uint8_t b[] = { 11 };
    const HcChord c = chord (0, 0); // C E G against B: 1 + 5 + 4
    // Shows the direction of the sum: it runs over the context tones. Summing over the candidate's
    // tones would give 1, from B to C.
    EXPECT_EQ (hc_context_distance (b, 1, &c, 1), 10);

    // Saturates instead of wrapping.
    std::vector<HcChord> many (40, chord (6, 0)); // F# A# C#, each far from C
    const std::uint8_t cOnly[] = { 0 };
    EXPECT_EQ (hc_context_distance (cOnly, 1, many.data(), 40), 255);
}

TEST (HcColourGenerators, WriteParallelArraysWithinCapacity)
{
    std::uint8_t roots[8], targets[8];
    HcQuality qualities[8];
    const char* labels[4];
    std::uint8_t n = 0;

    hc_borrowed_roots (0, HC_SCALE_MAJOR, roots, qualities, 2, &n);
    EXPECT_EQ (n, 2);
    // The generator itself includes F minor on a scale tone; the full C major list leaves it out
    // and keeps borrowed roots 3, 8 and 10.
    EXPECT_EQ (roots[1], 5);
    EXPECT_EQ (qualities[1], 1);

    hc_secondary_dominants (0, HC_SCALE_MAJOR, roots, qualities, targets, 8, &n);
    EXPECT_EQ (n, 6); // no dominant of the tonic
    EXPECT_EQ (std::vector<int> (targets, targets + n), (std::vector<int> { 2, 4, 5, 7, 9, 11 }));

    const HcChord c = chord (0, 0);
    hc_chromatic_mediants (&c, nullptr, 0, HC_SCALE_MAJOR, roots, qualities, 8, &n);
    EXPECT_EQ (std::vector<int> (roots, roots + n), (std::vector<int> { 3, 8 }));
    // The second context chord may be null, as in the call above; with both null there are no
    // mediants.
    hc_chromatic_mediants (nullptr, nullptr, 0, HC_SCALE_MAJOR, roots, qualities, 8, &n);
    EXPECT_EQ (n, 0);

    hc_special_chords (2, roots, qualities, labels, 4, &n);
    EXPECT_EQ (n, 4);
    // In D the Neapolitan root is 2 + 1 = 3 and the French sixth root is 2 + 8 = 10.
    EXPECT_EQ (roots[0], 3);
    EXPECT_EQ (roots[3], 10);
    EXPECT_STREQ (labels[3], "Fr+6");

    n = 9;
    hc_special_chords (0, roots, qualities, nullptr, 4, &n);
    EXPECT_EQ (n, 0);
    n = 9;
    hc_borrowed_roots (0, HC_SCALE_MAJOR, roots, qualities, 0, &n);
    EXPECT_EQ (n, 0);

    EXPECT_STREQ (hc_borrowed_label (10, 0, true), "bVII");
    // The root is taken relative to the key modulo 12: 8 - 9 = -1 becomes 11, the seventh degree
    // in the minor table. An offset without a borrowed chord, such as 1 in major, gives null.
    EXPECT_STREQ (hc_borrowed_label (8, 9, false), "VII");
    EXPECT_EQ (hc_borrowed_label (1, 0, true), nullptr);
}

TEST (HcColourChordLabel, FormatsByTier)
{
    struct Case
    {
        int root;
        HcQuality quality;
        HcTier tier;
        const char* label;
        const char* expected;
    };
    // Tier 2 joins chord symbol and target with "to" when text follows "V/", and otherwise puts an
    // arrow before the whole label, or shows the symbol alone if the label is null. Tier 4 shows
    // just its label, tiers 0, 1 and 3 just the symbol, and an unknown tier gives empty text.
    const Case cases[] = {
        { 9, 4, 2, "V/ii", "A7 to ii" },
        { 1, 0, 4, "N (Neapolitan)", "N (Neapolitan)" },
        { 2, 1, 0, "ii", "Dmin" },
        { 2, 1, 1, "iv", "Dmin" },
        { 2, 1, 3, "chrom. med.", "Dmin" },
        { 0, 0, 0, "I", "C" },
        { 6, 4, 2, "V/", "F#7 → V/" },
        { 6, 4, 2, "dominant", "F#7 → dominant" },
        { 6, 4, 2, nullptr, "F#7" },
        { 8, 10, 4, nullptr, "" },
        { 0, 0, 5, "I", "" },
        { 10, 6, 0, "x", "A#Δ7" },
    };
    for (const auto& c : cases)
    {
        HcSuggestion s {};
        s.root = static_cast<std::uint8_t> (c.root);
        s.quality = c.quality;
        s.tier = c.tier;
        s.label = c.label;
        // Old content makes the empty results meaningful: the formatter must write a terminator
        // even when it has no text.
        char out[32] = "junk";
        hc_colour_chord_label (&s, out, sizeof out);
        EXPECT_STREQ (out, c.expected);
    }
    HcSuggestion s {};
    s.root = 9;
    s.quality = 4;
    s.tier = 2;
    s.label = "V/ii";
    // Five bytes hold four characters of "A7 to ii" plus the terminator.
    char out[5];
    hc_colour_chord_label (&s, out, sizeof out);
    EXPECT_STREQ (out, "A7 t"); // truncated and terminated
}

TEST (HcColourBounds, LabelWritesNothingPastItsCapacity)
{
    // The context chord brings in the mediants, so labels from tiers 0 to 4 go through the
    // capacity check.
    for (const auto& s : colours (0, HC_SCALE_MAJOR, false, { chord (0, 0) }))
        hc_test::expectWritesWithinCapacity ("label", [&] (char* d, std::size_t c) { hc_colour_chord_label (&s, d, c); });
}

TEST (HcColourAllocation, NoFunctionAllocates)
{
    const HcChord context[2] = { chord (0, 0), chord (9, 1) };
    // Counting starts after the context is built, and the loop uses stack arrays only, so a
    // counted allocation comes from the functions under test.
    qel::test::ScopedAllocationCount count;
    HcSuggestion out[40];
    std::uint8_t n = 0;
    int sink = 0;
    for (HcScale scale = 0; scale < HC_SCALE_COUNT; ++scale)
    {
        // Alternating the sevenths flag by scale number covers both settings across the loop.
        hc_colour_chords (4, scale, context, 2, scale % 2 == 0, out, 40, &n);
        char text[24];
        for (std::uint8_t i = 0; i < n; ++i)
            hc_colour_chord_label (&out[i], text, sizeof text);
        sink += n;
    }
    EXPECT_EQ (count.allocations(), 0u);
    // Guards against an empty pass: if no scale produced a chord, the formatter would not have
    // been exercised.
    EXPECT_GT (sink, 0);
}
} // namespace
