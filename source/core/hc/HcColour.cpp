/*
 * Builds the list of chords a key offers, from its own scale chords outwards, and turns single
 * records into display text. hc_colour_chords runs the generators tier by tier, drops later
 * candidates whose root and quality are already listed, and hands the rest to ColourList::add,
 * which measures them against the context chords and writes into the caller's array. The tier
 * order therefore decides which label a repeated chord keeps and which chords are lost when the
 * array fills up. A stable sort by tier and distance comes last. Labels point to constant text, so
 * nobody frees them.
 */
#include "core/hc/HcColour.h"

#include "core/hc/HcNotes.h"

#include <cstring>
#include <initializer_list>

namespace
{
// Quality ids used by the tables and generators below. They must agree with the numbering that
// hc_chord_tones and hc_quality_symbol read, since a record carries only the number.
constexpr HcQuality qM = 0, qMinor = 1, qAug = 3, q7 = 4, qMaj7 = 6, q7b5 = 27;

// Indexed by the tier value, so the order must follow the HcTier constants.
constexpr const char* tierIds[HC_TIER_COUNT] = { "safe", "borrowed", "secondary_dominant", "chromatic_mediant",
                                                 "advanced" };

// Fixed numerals, whatever the scale's real triads; ASCII "o" for diminished.
constexpr const char* majorNumerals[7] = { "I", "ii", "iii", "IV", "V", "vi", "viio" };
// Indexed by scale position, like the notes in hc_colour_chords, not by semitone.
constexpr const char* minorNumerals[7] = { "i", "iio", "III", "iv", "v", "VI", "VII" };

struct Borrowed
{
    std::uint8_t offset;
    HcQuality quality;
    const char* label;
};
// Offsets are semitones above the key: with key 9, bVII at offset 10 has root (9 + 10) % 12 = 7, a
// G major chord.
constexpr Borrowed borrowedMajor[4] = { { 3, qM, "bIII" }, { 5, qMinor, "iv" }, { 8, qM, "bVI" }, { 10, qM, "bVII" } };
constexpr Borrowed borrowedMinor[4] = { { 4, qM, "III" }, { 5, qM, "IV" }, { 9, qM, "VI" }, { 11, qMinor, "VII" } };

struct OffsetLabel
{
    std::uint8_t offset;
    const char* label;
};
// Keyed by the target's offset above the key, not by the dominant's own root: in C, A7 leads to D,
// so it is found under 2 as V/ii.
constexpr OffsetLabel dominantMajor[] = { { 2, "V/ii" }, { 4, "V/iii" }, { 5, "V/IV" }, { 6, "V/#IV" }, { 7, "V/V" }, { 9, "V/vi" }, { 10, "V/bVII" }, { 11, "V/viio" } };
constexpr OffsetLabel dominantMinor[] = { { 2, "V/iio" }, { 3, "V/III" }, { 5, "V/iv" }, { 7, "V/v" }, { 8, "V/VI" }, { 10, "V/VII" } };

// A minor and a major third up (3, 4), then a major and a minor third down written as upward steps
// (8, 9).
constexpr std::uint8_t mediantOffsets[4] = { 3, 4, 8, 9 };
constexpr const char* mediantLabel = "chrom. med.";

// The three augmented sixths share offset 8, so only the quality tells them apart in the duplicate
// check.
struct Special
{
    std::uint8_t offset;
    HcQuality quality;
    const char* label;
};
// The French sixth (A flat, C, D, F sharp in C) sounds as a dominant seventh with a flat
// fifth. The Italian sixth (A flat, C, F sharp) has no quality of its own in the table; it
// stays on the augmented triad.
constexpr Special specials[4] = {
    { 1, qM, "N (Neapolitan)" },
    { 8, q7, "Ger+6" },
    { 8, qAug, "It+6" },
    { 8, q7b5, "Fr+6" },
};

bool validKey (int key) noexcept { return key >= 0 && key < 12; }

// Adding 12 before the last remainder keeps a negative root in range: root -1 with offset 3 gives
// (-1 + 12 + 3) % 12 = 2.
std::uint8_t pcAbove (int root, int offset) noexcept { return static_cast<std::uint8_t> (((root % 12) + 12 + offset) % 12); }

const char* dominantLabel (int offset, bool majorLike) noexcept
{
    if (majorLike)
    {
        for (const auto& e : dominantMajor)
            if (e.offset == offset)
                return e.label;
    }
    else
    {
        for (const auto& e : dominantMinor)
            if (e.offset == offset)
                return e.label;
    }
    // Reached for targets the chosen table does not name, such as offset 1. The slash keeps the
    // label in the form hc_colour_chord_label splits.
    return "V/?";
}

// Appends within the capacity, always terminated.
void append (char* out, std::size_t capacity, std::size_t& length, const char* text) noexcept
{
    // The + 1 keeps a byte for the terminator, so the capacity must be at least 1. length carries
    // over between calls, which is how several pieces are joined.
    while (*text != '\0' && length + 1 < capacity)
        out[length++] = *text++;
    out[length] = '\0';
}

// Write position over the caller's array, plus the context for scoring. It owns neither, so both
// must outlive it.
struct ColourList
{
    HcSuggestion* out;
    std::uint8_t capacity;
    std::uint8_t count;
    const HcChord* context;
    std::uint8_t contextCount;

    bool full() const noexcept { return count >= capacity; }

    // Adds a record unless its quality has no tones.
    void add (std::uint8_t root, HcQuality quality, HcTier tier, const char* label, std::uint8_t special) noexcept
    {
        std::uint8_t tones[HC_MAX_CHORD_TONES];
        std::uint8_t toneCount = 0;
        // Either failure leaves count as it was, so no half-filled record enters the list.
        if (full() || ! hc_chord_tones (root, quality, tones, &toneCount))
            return;
        HcSuggestion& s = out[count++];
        s.root = root;
        s.quality = quality;
        s.tier = tier;
        s.strategy = HC_STRATEGY_FUNCTIONAL;
        s.distance = hc_context_distance (tones, toneCount, context, contextCount);
        // One tier step weighs as much as eight semitones of distance: distance 3 in tier 2 scores
        // 3 + 16 = 19. The sort in hc_colour_chords compares tier and distance themselves, not
        // this value.
        s.score = static_cast<std::uint8_t> ((s.distance + 8 * tier) % 256);
        s.special = special;
        s.label = label;
    }

    bool contains (std::uint8_t root, HcQuality quality) const noexcept
    {
        return hc_colour_list_contains (count, out, root, quality);
    }
};
} // namespace

const char* hc_tier_id (HcTier tier)
{
    // HcTier is signed, so the lower bound is needed as well to keep the index inside the table.
    return tier >= 0 && tier < HC_TIER_COUNT ? tierIds[tier] : nullptr;
}

// Measures how far the context has to move to reach the candidate. For C major (0, 4, 7) against
// an A minor context (9, 0, 4), the 9 is 2 away from 7 and the other two tones are shared, so the
// result is 2.
std::uint8_t hc_context_distance (const std::uint8_t* tones, std::uint8_t toneCount, const HcChord* context,
                                  std::uint8_t contextCount)
{
    if (tones == nullptr || toneCount == 0)
        return 255;
    if (context == nullptr || contextCount == 0)
        return 0;
    int sum = 0;
    for (std::uint8_t c = 0; c < contextCount; ++c)
    {
        const HcChord& chord = context[c];
        // A record claiming more tones than its array holds is read only up to the array's end.
        const std::uint8_t used = chord.toneCount < HC_MAX_CHORD_TONES ? chord.toneCount : HC_MAX_CHORD_TONES;
        for (std::uint8_t i = 0; i < used; ++i)
        {
            // No two pitch classes are more than 6 apart on the circle, so 6 is a valid starting
            // maximum.
            int best = 6;
            for (std::uint8_t k = 0; k < toneCount; ++k)
            {
                int d = (chord.tones[i] % 12) - (tones[k] % 12);
                if (d < 0)
                    d = -d;
                // Takes the shorter way round: 11 and 0 differ by 11, but lie 1 apart.
                if (12 - d < d)
                    d = 12 - d;
                if (d < best)
                    best = d;
            }
            sum += best;
            // Stopping here keeps the sum within the uint8 result and skips tones that could no
            // longer change it.
            if (sum >= 255)
                return 255;
        }
    }
    return static_cast<std::uint8_t> (sum);
}

// The scale only selects the table; whether a root already belongs to the scale is left for
// hc_colour_chords to check. A small capacity keeps the first entries in table order.
void hc_borrowed_roots (int key, HcScale scale, std::uint8_t* roots, HcQuality* qualities, std::uint8_t capacity,
                        std::uint8_t* outCount)
{
    if (outCount == nullptr)
        return;
    *outCount = 0;
    if (roots == nullptr || qualities == nullptr || capacity == 0 || ! validKey (key))
        return;
    const Borrowed* table = hc_scale_is_major_like (scale) ? borrowedMajor : borrowedMinor;
    std::uint8_t n = 0;
    for (; n < 4 && n < capacity; ++n)
    {
        roots[n] = pcAbove (key, table[n].offset);
        qualities[n] = table[n].quality;
    }
    *outCount = n;
}

// Treats each scale note except the tonic as a target and writes the dominant seventh a fifth
// above it. The three arrays stay parallel, so targets[i] is the note that roots[i] leads to.
void hc_secondary_dominants (int key, HcScale scale, std::uint8_t* roots, HcQuality* qualities,
                             std::uint8_t* targets, std::uint8_t capacity, std::uint8_t* outCount)
{
    if (outCount == nullptr)
        return;
    *outCount = 0;
    if (roots == nullptr || qualities == nullptr || targets == nullptr || capacity == 0 || ! validKey (key))
        return;
    std::uint8_t notes[HC_MAX_SCALE_TONES];
    std::uint8_t noteCount = 0;
    hc_scale_notes (scale, key, notes, HC_MAX_SCALE_TONES, &noteCount);
    std::uint8_t n = 0;
    for (std::uint8_t i = 0; i < noteCount && n < capacity; ++i)
    {
        // The dominant of the tonic is the key's primary dominant, not a secondary one.
        if (notes[i] == key)
            continue;
        // Seven semitones up is a fifth: target 2 (D) gives root 9 (A), target 11 (B) gives 18 %
        // 12 = 6 (F sharp).
        roots[n] = pcAbove (notes[i], 7);
        qualities[n] = q7;
        targets[n] = notes[i];
        ++n;
    }
    *outCount = n;
}

// Looks a third above and below each given chord and keeps the roots outside the scale. Two chords
// with four offsets give at most 8 results. Both chords may yield the same root and quality;
// repeats are not removed here.
void hc_chromatic_mediants (const HcChord* first, const HcChord* second, int key, HcScale scale,
                            std::uint8_t* roots, HcQuality* qualities, std::uint8_t capacity,
                            std::uint8_t* outCount)
{
    if (outCount == nullptr)
        return;
    *outCount = 0;
    if (roots == nullptr || qualities == nullptr || capacity == 0 || (first == nullptr && second == nullptr))
        return;
    std::uint8_t notes[HC_MAX_SCALE_TONES];
    std::uint8_t noteCount = 0;
    hc_scale_notes (scale, key, notes, HC_MAX_SCALE_TONES, &noteCount);

    std::uint8_t n = 0;
    for (const HcChord* chord : { first, second })
    {
        if (chord == nullptr)
            continue;
        const HcQuality q = chord->quality;
        // The mediant takes the opposite mode. Only the three major-type qualities listed turn to
        // minor; every other quality, diminished and augmented included, gets a major mediant.
        const HcQuality mediant = (q == qM || q == q7 || q == qMaj7) ? qMinor : qM;
        for (std::uint8_t offset : mediantOffsets)
        {
            // Leaves only the inner loop; a second chord then stops at this same test before
            // writing anything.
            if (n >= capacity)
                break;
            const std::uint8_t root = pcAbove (chord->root, offset);
            // For a C major chord in C major the candidates are 3, 4, 8 and 9; E (4) and A (9) are
            // scale notes, so E flat minor and A flat minor remain.
            if (hc_pc_in_set (root, notes, noteCount))
                continue;
            roots[n] = root;
            qualities[n] = mediant;
            ++n;
        }
    }
    *outCount = n;
}

// Depends on the key alone: the same four chords are offered whatever the scale. With key 0 the
// roots are 1, 8, 8 and 8.
void hc_special_chords (int key, std::uint8_t* roots, HcQuality* qualities, const char** labels,
                        std::uint8_t capacity, std::uint8_t* outCount)
{
    if (outCount == nullptr)
        return;
    *outCount = 0;
    if (roots == nullptr || qualities == nullptr || labels == nullptr || capacity == 0 || ! validKey (key))
        return;
    std::uint8_t n = 0;
    for (; n < 4 && n < capacity; ++n)
    {
        roots[n] = pcAbove (key, specials[n].offset);
        qualities[n] = specials[n].quality;
        labels[n] = specials[n].label;
    }
    *outCount = n;
}

const char* hc_borrowed_label (int root, int key, bool majorLike)
{
    // The second remainder turns a negative difference into an upward one: root 2 in key 4 gives
    // -2, then 10, which is bVII in a major-like key.
    const int offset = ((root - key) % 12 + 12) % 12;
    // Both tables need the same length, because the conditional must yield a single array type for
    // the range loop to compile.
    for (const auto& e : majorLike ? borrowedMajor : borrowedMinor)
        if (e.offset == offset)
            return e.label;
    return nullptr;
}

// Compares root and quality only. Tier and label play no part, which is what lets an earlier tier
// claim a chord.
bool hc_colour_list_contains (std::uint8_t count, const HcSuggestion* list, int root, HcQuality quality)
{
    if (list == nullptr)
        return false;
    for (std::uint8_t i = 0; i < count; ++i)
        if (list[i].root == root && list[i].quality == quality)
            return true;
    return false;
}

// Gathers candidates in tier order and sorts only at the end. A capacity below
// HC_MAX_COLOUR_CHORDS therefore cuts off the later tiers, rather than keeping the closest chords
// overall.
void hc_colour_chords (int key, HcScale scale, const HcChord* context, std::uint8_t contextCount, bool sevenths,
                       HcSuggestion* out, std::uint8_t capacity, std::uint8_t* outCount)
{
    if (outCount == nullptr)
        return;
    *outCount = 0;
    if (out == nullptr || capacity == 0 || ! validKey (key) || ! hc_scale_is_valid (scale))
        return;
    // With the count forced to 0, the mediant step below never indexes a null context, and every
    // distance becomes 0.
    if (context == nullptr)
        contextCount = 0;

    std::uint8_t notes[HC_MAX_SCALE_TONES];
    std::uint8_t noteCount = 0;
    hc_scale_notes (scale, key, notes, HC_MAX_SCALE_TONES, &noteCount);

    HcQuality qualities[HC_MAX_SCALE_TONES];
    std::uint8_t qualityCount = 0;
    if (sevenths)
    {
        HcChord chords[HC_MAX_SCALE_TONES];
        // Only the qualities are kept. The roots come from notes, so both lists must follow the
        // same scale order.
        hc_diatonic_chords (key, scale, true, chords, HC_MAX_SCALE_TONES, &qualityCount);
        for (std::uint8_t i = 0; i < qualityCount; ++i)
            qualities[i] = chords[i].quality;
    }
    else
        hc_scale_triad_qualities (scale, qualities, HC_MAX_SCALE_TONES, &qualityCount);

    const bool majorLike = hc_scale_is_major_like (scale);
    const char* const* numerals = majorLike ? majorNumerals : minorNumerals;
    ColourList list { out, capacity, 0, context, contextCount };

    for (std::uint8_t p = 0; p < noteCount && ! list.full(); ++p)
    {
        // A scale note without a quality entry falls back to a major triad, while HC_NO_QUALITY
        // leaves the position out.
        const HcQuality quality = p < qualityCount ? qualities[p] : qM;
        if (quality != HC_NO_QUALITY)
            list.add (notes[p], quality, HC_TIER_DIATONIC, numerals[p], 0);
    }

    // Reused by each generator in turn; 8 is the largest batch, from two context chords with four
    // mediants each.
    std::uint8_t roots[8];
    HcQuality candidates[8];
    std::uint8_t n = 0;

    hc_borrowed_roots (key, scale, roots, candidates, 4, &n);
    // Unlike the other tiers, borrowed chords are also dropped when their root is already a scale
    // note.
    for (std::uint8_t i = 0; i < n && ! list.full(); ++i)
        if (! hc_pc_in_set (roots[i], notes, noteCount) && ! list.contains (roots[i], candidates[i]))
            list.add (roots[i], candidates[i], HC_TIER_BORROWED, hc_borrowed_label (roots[i], key, majorLike), 0);

    // Six targets are enough for a seven-note scale without its tonic.
    std::uint8_t targets[6];
    hc_secondary_dominants (key, scale, roots, candidates, targets, 6, &n);
    for (std::uint8_t i = 0; i < n && ! list.full(); ++i)
        if (! list.contains (roots[i], candidates[i]))
            list.add (roots[i], candidates[i], HC_TIER_SECONDARY_DOMINANT,
                      dominantLabel ((targets[i] - key + 12) % 12, majorLike), 0);

    // Only the first two context chords produce mediants, although all of them count towards the
    // distance.
    if (contextCount >= 1)
    {
        hc_chromatic_mediants (&context[0], contextCount >= 2 ? &context[1] : nullptr, key, scale, roots, candidates,
                               8, &n);
        for (std::uint8_t i = 0; i < n && ! list.full(); ++i)
            if (! list.contains (roots[i], candidates[i]))
                list.add (roots[i], candidates[i], HC_TIER_CHROMATIC_MEDIANT, mediantLabel, 0);
    }

    const char* labels[4];
    hc_special_chords (key, roots, candidates, labels, 4, &n);
    // A special chord gives way to an earlier entry: with plain triads, a scale that has a major
    // triad on its lowered second already lists the Neapolitan's root and quality as diatonic.
    for (std::uint8_t i = 0; i < n && ! list.full(); ++i)
        if (! list.contains (roots[i], candidates[i]))
            list.add (roots[i], candidates[i], HC_TIER_SPECIAL, labels[i], 1);

    // Stable insertion sort by tier, then distance.
    for (std::uint8_t i = 1; i < list.count; ++i)
    {
        // Copied out because the shifting below overwrites this slot. j is a signed int so that it
        // can reach -1 when the item belongs at the front.
        const HcSuggestion item = out[i];
        int j = i - 1;
        // The strict comparisons stop at equal records, which keeps ties in generator order.
        while (j >= 0 && (out[j].tier > item.tier || (out[j].tier == item.tier && out[j].distance > item.distance)))
        {
            out[j + 1] = out[j];
            --j;
        }
        out[j + 1] = item;
    }
    *outCount = list.count;
}

// Starts from the empty string, so an unknown tier or a special record without a label yields
// empty text.
void hc_colour_chord_label (const HcSuggestion* record, char* out, std::size_t capacity)
{
    if (record == nullptr || out == nullptr || capacity == 0)
        return;
    out[0] = '\0';
    char root[HC_NAME_BUFFER];
    // The record does not hold its key, so roots are always spelled with sharps: a borrowed root 3
    // reads "D#".
    hc_note_name (record->root, HC_SHARPS, root, sizeof root);
    char symbol[8];
    // Without a usable symbol the text falls back to the root name alone.
    if (hc_quality_symbol (record->quality, symbol, sizeof symbol, 0) != HC_OK)
        symbol[0] = '\0';

    std::size_t length = 0;
    switch (record->tier)
    {
        case HC_TIER_DIATONIC:
        case HC_TIER_BORROWED:
        case HC_TIER_CHROMATIC_MEDIANT:
            append (out, capacity, length, root);
            append (out, capacity, length, symbol);
            break;
        case HC_TIER_SECONDARY_DOMINANT:
        {
            append (out, capacity, length, root);
            append (out, capacity, length, symbol);
            if (record->label == nullptr)
                break;
            const char* slash = std::strchr (record->label, '/');
            // Splits off the target: "V/ii" on A7 becomes "A7 to ii". A label with no text after a
            // slash is shown whole behind an arrow instead.
            if (slash != nullptr && slash[1] != '\0')
            {
                append (out, capacity, length, " to ");
                append (out, capacity, length, slash + 1);
            }
            else
            {
                append (out, capacity, length, " \xE2\x86\x92 "); // U+2192
                append (out, capacity, length, record->label);
            }
            break;
        }
        // The label stands alone here, without root or symbol.
        case HC_TIER_SPECIAL:
            if (record->label != nullptr)
                append (out, capacity, length, record->label);
            break;
        default:
            break;
    }
}
