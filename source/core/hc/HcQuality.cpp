/*
 * Answers questions about chord qualities from one constant table whose row index is the id.
 * Lookups by id go through isValid first, so a bad id yields null, zero, "?" or an error code
 * instead of an out-of-range read. The _ex text functions run the plain copy first and then edit
 * the caller's buffer. A short list of shapes serves the way back, from four intervals to an id,
 * while the chord functions turn a row into pitch classes or rotate a finished chord. No state is
 * kept between calls.
 */
#include "core/hc/HcQuality.h"

#include "core/hc/HcNotes.h"

#include <cstring>

// UTF-8 spelled out as bytes so the table does not depend on the source encoding.
#define HC_DELTA "\xCE\x94"        // U+0394
// Joining a macro to a separate literal keeps the hex escape closed: HC_DEGREE "7" is three bytes,
// whereas "\xC2\xB07" would read B07 as a single escape.
#define HC_MINUS "\xE2\x88\x92"    // U+2212
#define HC_DEGREE "\xC2\xB0"       // U+00B0
#define HC_OSLASH "\xC3\xB8"       // U+00F8
#define HC_TRIANGLE "\xE2\x96\xB3" // U+25B3

namespace
{
// Row n must carry id n: most lookups index the table directly while hc_quality_from_key returns
// row.id, so a misplaced row would make them disagree. toneCount must match the listed intervals,
// because the unused tail is zero and would read as extra roots. Extensions stay above the octave
// here, so a ninth is 14, not 2.
constexpr HcQualityInfo qualityTable[HC_QUALITY_COUNT] = {
    { 0, "M", { 0, 4, 7 }, 3, "", HC_DELTA, "Major" },
    { 1, "m", { 0, 3, 7 }, 3, "min", HC_MINUS, "minor" },
    { 2, "dim", { 0, 3, 6 }, 3, HC_DEGREE, HC_DEGREE, "Diminished" },
    { 3, "aug", { 0, 4, 8 }, 3, "+", "+", "Augmented" },
    { 4, "7", { 0, 4, 7, 10 }, 4, "7", "7", "7" },
    { 5, "m7", { 0, 3, 7, 10 }, 4, "min7", HC_MINUS "7", "minor 7" },
    { 6, "maj7", { 0, 4, 7, 11 }, 4, HC_DELTA "7", HC_DELTA "7", "major 7" },
    { 7, "dim7", { 0, 3, 6, 9 }, 4, HC_DEGREE "7", HC_DEGREE "7", "diminished 7" },
    { 8, "m7b5", { 0, 3, 6, 10 }, 4, "min7b5", HC_OSLASH, "minor 7b5" },
    { 9, "mmaj7", { 0, 3, 7, 11 }, 4, "min" HC_DELTA "7", HC_MINUS HC_DELTA "7", "minor major 7" },
    { 10, "aug7", { 0, 4, 8, 10 }, 4, "+7", "+7", "augmented 7" },
    { 11, "augmaj7", { 0, 4, 8, 11 }, 4, "+" HC_DELTA "7", "+" HC_DELTA "7", "augmented major 7" },
    { 12, "sus2", { 0, 2, 7 }, 3, "sus2", "sus2", "sus2" },
    { 13, "sus4", { 0, 5, 7 }, 3, "sus4", "sus4", "sus4" },
    { 14, "6", { 0, 4, 7, 9 }, 4, "6", "6", "major 6" },
    { 15, "m6", { 0, 3, 7, 9 }, 4, "min6", HC_MINUS "6", "minor 6" },
    { 16, "add9", { 0, 4, 7, 14 }, 4, "add9", "add9", "add 9" },
    { 17, "madd9", { 0, 3, 7, 14 }, 4, "minadd9", HC_MINUS "add9", "minor add 9" },
    { 18, "9", { 0, 4, 7, 10, 14 }, 5, "9", "9", "9" },
    { 19, "maj9", { 0, 4, 7, 11, 14 }, 5, HC_DELTA "9", HC_DELTA "9", "major 9" },
    { 20, "m9", { 0, 3, 7, 10, 14 }, 5, "min9", HC_MINUS "9", "minor 9" },
    { 21, "7sus4", { 0, 5, 7, 10 }, 4, "7sus4", "7sus4", "7sus4" },
    { 22, "11", { 0, 4, 7, 10, 14, 17 }, 6, "11", "11", "11" },
    { 23, "m11", { 0, 3, 7, 10, 14, 17 }, 6, "min11", HC_MINUS "11", "minor 11" },
    { 24, "13", { 0, 4, 7, 10, 14, 17, 21 }, 7, "13", "13", "13" },
    { 25, "maj13", { 0, 4, 7, 11, 14, 17, 21 }, 7, HC_DELTA "13", HC_DELTA "13", "major 13" },
    { 26, "m13", { 0, 3, 7, 10, 14, 17, 21 }, 7, "min13", HC_MINUS "13", "minor 13" },
    { 27, "7b5", { 0, 4, 6, 10 }, 4, "7b5", "7b5", "7b5" },
    { 28, "7#5", { 0, 4, 8, 10 }, 4, "7#5", "7#5", "7#5" },
    { 29, "7b9", { 0, 4, 7, 10, 13 }, 5, "7b9", "7b9", "7b9" },
    { 30, "7#9", { 0, 4, 7, 10, 15 }, 5, "7#9", "7#9", "7#9" },
    { 31, "7#11", { 0, 4, 7, 10, 18 }, 5, "7#11", "7#11", "7#11" },
    { 32, "7b13", { 0, 4, 7, 10, 20 }, 5, "7b13", "7b13", "7b13" },
    { 33, "7#5b9", { 0, 4, 8, 10, 13 }, 5, "7#5b9", "7#5b9", "7#5b9" },
    { 34, "7alt", { 0, 4, 10, 13, 15, 18, 20 }, 7, "7alt", "7alt", "altered" },
};

// The three intervals above the root that identify a seventh chord, with the table id they lead
// to.
struct SeventhShape
{
    std::uint8_t third, fifth, seventh;
    HcQuality quality;
};
// The last number is a qualityTable id, so { 4, 7, 10, 4 } leads to the row with key "7";
// renumbering the table means changing these too. Rows 10 ("aug7") and 28 ("7#5") have equal
// intervals, and this list settles on 10.
constexpr SeventhShape seventhShapes[] = {
    { 4, 7, 11, 6 },
    { 4, 7, 10, 4 },
    { 3, 7, 10, 5 },
    { 3, 6, 10, 8 },
    { 3, 6, 9, 7 },
    { 4, 8, 10, 10 },
    { 3, 7, 11, 9 },
    { 4, 8, 11, 11 },
};

bool isValid (HcQuality id) noexcept { return id >= 0 && id < HC_QUALITY_COUNT; }

// Bad-argument and too-small rules shared by the symbol and long-name copies.
int copyText (const char* text, char* dst, std::size_t capacity) noexcept
{
    const std::size_t length = std::strlen (text);
    // The length excludes the terminator, so equality is already too long: "sus4" has length 4 and
    // needs 5 bytes. Callers must have ruled out a null dst and a zero capacity, since dst[0] is
    // written even on failure.
    if (length >= capacity)
    {
        dst[0] = '\0';
        return HC_BUFFER_TOO_SMALL;
    }
    std::memcpy (dst, text, length + 1);
    return HC_OK;
}
} // namespace

const HcQualityInfo* hc_quality_info (HcQuality id)
{
    return isValid (id) ? &qualityTable[id] : nullptr;
}

int hc_quality_intervals (HcQuality id, std::uint8_t* dst, std::uint8_t capacity, std::uint8_t* outCount)
{
    if (dst == nullptr || outCount == nullptr || ! isValid (id))
    {
        if (outCount != nullptr)
            *outCount = 0;
        return HC_BAD_ARGUMENT;
    }
    const HcQualityInfo& row = qualityTable[id];
    // A shortage copies nothing: quality "13" with capacity 6 reports 0 tones, not its first six.
    if (capacity < row.toneCount)
    {
        *outCount = 0;
        return HC_BUFFER_TOO_SMALL;
    }
    std::memcpy (dst, row.intervals, row.toneCount);
    *outCount = row.toneCount;
    return HC_OK;
}

std::uint8_t hc_quality_tone_count (HcQuality id)
{
    return isValid (id) ? qualityTable[id].toneCount : 0;
}

const char* hc_quality_key (HcQuality id)
{
    return isValid (id) ? qualityTable[id].key : "?";
}

HcQuality hc_quality_from_key (const char* key)
{
    if (key == nullptr)
        return HC_NO_QUALITY;
    // The comparison must stay case-sensitive, as "M" and "m" are different qualities.
    for (const auto& row : qualityTable)
        if (std::strcmp (row.key, key) == 0)
            return row.id;
    return HC_NO_QUALITY;
}

int hc_quality_symbol (HcQuality id, char* dst, std::size_t capacity, int jazz)
{
    if (dst == nullptr || capacity == 0)
        return HC_BAD_ARGUMENT;
    // dst is known to be writable by now, so an invalid id also leaves an empty string for callers
    // that ignore the status.
    if (! isValid (id))
    {
        dst[0] = '\0';
        return HC_BAD_ARGUMENT;
    }
    const HcQualityInfo& row = qualityTable[id];
    return copyText (jazz != 0 ? row.jazzSymbol : row.symbol, dst, capacity);
}

int hc_quality_symbol_ex (HcQuality id, char* dst, std::size_t capacity, int jazz, int flags)
{
    // The flags edit text already in dst, so they apply only after a successful copy. The triangle
    // is one byte longer than the delta: "maj7" as a delta and 7 fits in 4 bytes but needs 5 with
    // the triangle. With 4, the delta stays and the status is still HC_OK.
    const int status = hc_quality_symbol (id, dst, capacity, jazz);
    if (status != HC_OK)
        return status;
    // A replacement that would overflow is left out; the text stays valid either way.
    if ((flags & HC_SYMBOL_TRIANGLE) != 0)
        hc_replace_all (dst, capacity, HC_DELTA, 2, HC_TRIANGLE, 3);
    if ((flags & HC_SYMBOL_CAPITAL_MAJ) != 0 && jazz == 0)
        hc_replace_all (dst, capacity, "maj", 3, "Maj", 3);
    return HC_OK;
}

int hc_quality_long_name (HcQuality id, char* dst, std::size_t capacity)
{
    if (dst == nullptr || capacity == 0)
        return HC_BAD_ARGUMENT;
    if (! isValid (id))
    {
        dst[0] = '\0';
        return HC_BAD_ARGUMENT;
    }
    return copyText (qualityTable[id].longName, dst, capacity);
}

int hc_quality_long_name_ex (HcQuality id, char* dst, std::size_t capacity, int flags)
{
    const int status = hc_quality_long_name (id, dst, capacity);
    // Only an ASCII letter changes: "minor 7" becomes "Minor 7", while "7sus4" begins with a digit
    // and stays as it is.
    if (status == HC_OK && (flags & HC_LONG_NAME_CAPITALISE) != 0 && dst[0] >= 'a' && dst[0] <= 'z')
        dst[0] = static_cast<char> (dst[0] - 'a' + 'A');
    return status;
}

bool hc_quality_is_triad (HcQuality id)
{
    return isValid (id) && qualityTable[id].toneCount == 3;
}

bool hc_quality_is_seventh (HcQuality id)
{
    return isValid (id) && qualityTable[id].toneCount == 4;
}

bool hc_chord_tones (std::uint8_t root, HcQuality quality, std::uint8_t* tones, std::uint8_t* outCount)
{
    if (! isValid (quality) || tones == nullptr)
    {
        if (outCount != nullptr)
            *outCount = 0;
        return false;
    }
    const HcQualityInfo& row = qualityTable[quality];
    // The modulo folds extensions into one octave: root 9 with quality "9" gives 9, 1, 4, 7, 11,
    // the last from (9 + 14) % 12.
    for (std::uint8_t i = 0; i < row.toneCount; ++i)
        tones[i] = static_cast<std::uint8_t> ((root + row.intervals[i]) % 12);
    if (outCount != nullptr)
        *outCount = row.toneCount;
    return true;
}

HcQuality hc_seventh_quality (const std::uint8_t* intervals, std::uint8_t count)
{
    if (intervals == nullptr || count != 4 || intervals[0] != 0)
        return HC_NO_QUALITY;
    // Order matters, because each position is compared with its own field: 0, 4, 7, 10 is found,
    // but the same chord measured from its third, 0, 3, 6, 8, is not.
    for (const auto& shape : seventhShapes)
        if (intervals[1] == shape.third && intervals[2] == shape.fifth && intervals[3] == shape.seventh)
            return shape.quality;
    return HC_NO_QUALITY;
}

std::uint8_t hc_chord_rotate (const HcChord* source, std::uint8_t inversion, HcChord* destination)
{
    // A corrupt count above seven is treated as an empty chord rather than read past the arrays.
    if (source == nullptr || destination == nullptr || source->toneCount == 0
        || source->toneCount > HC_MAX_CHORD_TONES)
    {
        if (destination != nullptr)
            destination->toneCount = 0;
        return 0;
    }
    const HcChord original = *source; // source and destination may be one record
    const std::uint8_t count = original.toneCount;
    // count is at least 1 here, so the modulo is defined; inversion 5 of a four-tone chord rotates
    // by 1.
    const std::uint8_t r = static_cast<std::uint8_t> (inversion % count);
    *destination = original;
    // Intervals move with their tones but are still measured from the root. C7 rotated by one has
    // tones 4, 7, 10, 0 and intervals 4, 7, 10, 0, so hc_seventh_quality would no longer recognise
    // them.
    for (std::uint8_t q = 0; q < count; ++q)
    {
        destination->tones[q] = original.tones[(r + q) % count];
        destination->intervals[q] = original.intervals[(r + q) % count];
    }
    return r;
}
