/*
 * Builds scales, their diatonic chords and Roman numerals from two constant tables indexed by
 * scale id. A key and a scale first become a list of pitch classes, and the position in that list
 * is the degree that links notes, triad qualities and numerals. Chords stack every second entry of
 * the list. To name a root, romanOf tries a scale tone with the same spelling, then a degree on
 * the same letter, then the nearest degree. Functions with an outCount set it to 0 before checking
 * the other arguments, so callers test the count, not a status.
 */
#include "core/hc/HcScale.h"

#include "core/hc/HcNotes.h"

#include <cstring>

#define HC_DEGREE "\xC2\xB0"    // U+00B0
// Sharp and flat are three bytes each, a length hc_prefix_accidental relies on.
#define HC_SHARP "\xE2\x99\xAF" // U+266F
#define HC_FLAT "\xE2\x99\xAD"  // U+266D

namespace
{
// Row n must carry id n, and triadTable must keep the same row order. Entry n of the intervals is
// degree n + 1.
constexpr HcScaleInfo scaleTable[HC_SCALE_COUNT] = {
    { 0, "Major", 7, { 0, 2, 4, 5, 7, 9, 11 } },
    { 1, "Natural Minor", 7, { 0, 2, 3, 5, 7, 8, 10 } },
    { 2, "Harmonic Minor", 7, { 0, 2, 3, 5, 7, 8, 11 } },
    { 3, "Melodic Minor", 7, { 0, 2, 3, 5, 7, 9, 11 } },
    { 4, "Pentatonic Major", 5, { 0, 2, 4, 7, 9 } },
    { 5, "Pentatonic Minor", 5, { 0, 3, 5, 7, 10 } },
    { 6, "Blues", 6, { 0, 3, 5, 6, 7, 10 } },
    { 7, "Dorian", 7, { 0, 2, 3, 5, 7, 9, 10 } },
    { 8, "Phrygian", 7, { 0, 1, 3, 5, 7, 8, 10 } },
    { 9, "Lydian", 7, { 0, 2, 4, 6, 7, 9, 11 } },
    { 10, "Mixolydian", 7, { 0, 2, 4, 5, 7, 9, 10 } },
    { 11, "Locrian", 7, { 0, 1, 3, 5, 6, 8, 10 } },
};

// These are qualityTable ids and must follow any renumbering there.
constexpr HcQuality M = 0, m = 1, dim = 2, aug = 3;

// Diatonic triad qualities of the heptatonic scales; the pentatonic and blues rows are unused.
constexpr HcQuality triadTable[HC_SCALE_COUNT][7] = {
    { M, m, m, M, M, m, dim },     // Major
    { m, dim, M, m, m, M, M },     // Natural Minor
    { m, dim, aug, m, M, M, dim }, // Harmonic Minor
    { m, m, aug, M, M, dim, dim }, // Melodic Minor
    {},                            // Pentatonic Major
    {},                            // Pentatonic Minor
    {},                            // Blues
    { m, m, M, M, m, dim, M },     // Dorian
    { m, M, M, m, dim, M, m },     // Phrygian
    { M, M, m, dim, M, m, m },     // Lydian
    { M, m, dim, M, m, m, M },     // Mixolydian
    { dim, M, m, m, M, M, m },     // Locrian
};

constexpr const char* upperNumerals[7] = { "I", "II", "III", "IV", "V", "VI", "VII" };
constexpr const char* lowerNumerals[7] = { "i", "ii", "iii", "iv", "v", "vi", "vii" };
constexpr const char* diminishedNumerals[7] = {
    "i" HC_DEGREE,
    "ii" HC_DEGREE,
    "iii" HC_DEGREE,
    "iv" HC_DEGREE,
    "v" HC_DEGREE,
    "vi" HC_DEGREE,
    "vii" HC_DEGREE,
};
constexpr const char* augmentedNumerals[7] = { "I+", "II+", "III+", "IV+", "V+", "VI+", "VII+" };

// Steps along the scale from the chord's root, not semitones.
constexpr std::uint8_t triadStack[] = { 0, 2, 4 };
constexpr std::uint8_t seventhStack[] = { 0, 2, 4, 6 };

// Keeps readers away from the empty triadTable rows, whose zeros would pass for M.
bool hasTriadTable (HcScale scale) noexcept { return hc_scale_is_heptatonic (scale); }

// degree runs from 0 to 6. In Harmonic Minor, degree 2 is aug and gives "III+", while degree 4 is
// M and gives "V".
const char* markedNumeral (HcQuality quality, int degree) noexcept
{
    switch (quality)
    {
        case m: return lowerNumerals[degree];
        case dim: return diminishedNumerals[degree];
        case aug: return augmentedNumerals[degree];
        default: return upperNumerals[degree];
    }
}

// Writes the numeral of `degree`, signed by the circular distance d from that degree's note.
void writeSigned (const char* numeral, int d, char* out, std::size_t capacity) noexcept
{
    // d counts semitones upward from the degree, 0 to 11: 1 to 6 become a sharp and 7 to 11 a
    // flat, so 11 means one semitone below. A single sign is written whatever the distance. The
    // numeral is also the fallback, so a buffer too small for the sign gets it unsigned.
    if (d == 0)
        hc_copy_bounded (out, numeral, capacity);
    else
        hc_prefix_accidental (numeral, out, capacity, d >= 7 ? 1 : 0, numeral);
}

char upper (char c) noexcept { return (c >= 'a' && c <= 'z') ? static_cast<char> (c - 'a' + 'A') : c; }

// The spelling the scale's own note names use: the one that gives its tones more distinct
// letters, `fallback` on a tie (as the theory layer spells scales).
HcSpelling scaleSpelling (const std::uint8_t* notes, std::uint8_t count, HcSpelling fallback) noexcept
{
    int letters[2] = { 0, 0 };
    for (HcSpelling s = HC_SHARPS; s <= HC_FLATS; ++s)
    {
        bool seen[26] = {};
        for (std::uint8_t p = 0; p < count; ++p)
        {
            char name[HC_NAME_BUFFER];
            hc_note_name (notes[p], s, name, sizeof name);
            // An empty name gives a negative index and is not counted.
            const int index = upper (name[0]) - 'A';
            if (index >= 0 && index < 26 && ! seen[index])
            {
                seen[index] = true;
                ++letters[s];
            }
        }
    }
    // D Natural Minor covers seven letters with flats but six with sharps, where A and A# share
    // one, so flats win. C Major has no altered tones, so it ties and takes the fallback.
    if (letters[HC_SHARPS] == letters[HC_FLATS])
        return fallback;
    return letters[HC_FLATS] > letters[HC_SHARPS] ? HC_FLATS : HC_SHARPS;
}

// Shared by hc_roman_for_pc and hc_roman_for_name: `rootName` (a parsed note name of
// `pitchClass`) picks the degree by its letter.
void romanOf (std::uint8_t pitchClass, int key, HcScale scale, HcSpelling spelling, const char* rootName, char* out,
              std::size_t capacity) noexcept
{
    // Cleared first so that the early returns leave no stale numeral. Callers must have checked
    // out and capacity.
    out[0] = '\0';
    std::uint8_t notes[HC_MAX_SCALE_TONES];
    std::uint8_t count = 0;
    hc_scale_notes (scale, key, notes, HC_MAX_SCALE_TONES, &count);
    if (count == 0)
        return;
    const char* numerals[HC_MAX_SCALE_TONES] = {};
    std::uint8_t numeralCount = 0;
    hc_scale_roman_numerals (scale, numerals, HC_MAX_SCALE_TONES, &numeralCount);
    // From here on numerals[p] is set for every p below count.
    if (numeralCount < count)
        return;

    // A scale tone named as the scale spells it keeps its own degree, even where another
    // degree comes first on its letter (the blues scale's F and F#, or Gb and G).
    const HcSpelling own = scaleSpelling (notes, count, spelling);
    for (std::uint8_t p = 0; p < count; ++p)
    {
        char name[HC_NAME_BUFFER];
        hc_note_name (notes[p], own, name, sizeof name);
        // The pitch alone is not enough: a scale tone spelled another way must go on to the letter
        // search below.
        if (notes[p] == pitchClass && std::strcmp (name, rootName) == 0)
        {
            hc_copy_bounded (out, numerals[p], capacity);
            return;
        }
    }

    // Any other root takes the first degree on its letter and a sign: A# in D minor, whose
    // scale spells that tone Bb, is a raised v.
    const char letter = upper (rootName[0]);
    for (std::uint8_t p = 0; p < count; ++p)
    {
        char name[HC_NAME_BUFFER];
        hc_note_name (notes[p], spelling, name, sizeof name);
        if (upper (name[0]) == letter)
        {
            writeSigned (numerals[p], (pitchClass - notes[p] + 12) % 12, out, capacity);
            return;
        }
    }

    // Five- and six-tone scales may lack the letter: take the nearest degree, first on a tie.
    int best = -1, bestDistance = 13, bestD = 0;
    for (std::uint8_t p = 0; p < count; ++p)
    {
        const int d = (pitchClass - notes[p] + 12) % 12;
        // Takes the shorter way round the octave. In C Pentatonic Major no degree has the letter
        // F: F lies 1 above E and becomes a sharpened III, while F# has d = 11 from G, a distance
        // of 1, and becomes a flattened IV.
        const int distance = d < 12 - d ? d : 12 - d;
        if (distance < bestDistance)
        {
            best = p;
            bestDistance = distance;
            bestD = d;
        }
    }
    // best is set by now, since count is above 0 and no distance exceeds 6.
    writeSigned (numerals[best], bestD, out, capacity);
}
} // namespace

const HcScaleInfo* hc_scale_info (HcScale scale)
{
    return hc_scale_is_valid (scale) ? &scaleTable[scale] : nullptr;
}

bool hc_scale_is_valid (HcScale scale)
{
    return scale >= 0 && scale < HC_SCALE_COUNT;
}

const char* hc_scale_name (HcScale scale)
{
    return hc_scale_is_valid (scale) ? scaleTable[scale].name : nullptr;
}

std::uint8_t hc_scale_size (HcScale scale)
{
    return hc_scale_is_valid (scale) ? scaleTable[scale].toneCount : 0;
}

bool hc_scale_is_heptatonic (HcScale scale)
{
    return hc_scale_size (scale) == 7;
}

bool hc_scale_is_major_like (HcScale scale)
{
    return scale == HC_SCALE_MAJOR || scale == HC_SCALE_LYDIAN || scale == HC_SCALE_MIXOLYDIAN;
}

void hc_scale_notes (HcScale scale, int key, std::uint8_t* out, std::uint8_t capacity, std::uint8_t* outCount)
{
    if (outCount == nullptr)
        return;
    *outCount = 0;
    if (! hc_scale_is_valid (scale) || out == nullptr || capacity == 0 || key < 0 || key >= 12)
        return;
    const HcScaleInfo& row = scaleTable[scale];
    std::uint8_t n = 0;
    // A small capacity shortens the list and the reported count without an error. The modulo means
    // the result need not ascend: key 9 in Natural Minor gives 9, 11, 0, 2, 4, 5, 7.
    for (; n < row.toneCount && n < capacity; ++n)
        out[n] = static_cast<std::uint8_t> ((key + row.intervals[n]) % 12);
    *outCount = n;
}

void hc_scale_notes_for_key (int key, HcScale scale, std::uint8_t* out, std::uint8_t capacity, std::uint8_t* outCount)
{
    hc_scale_notes (scale, key, out, capacity, outCount);
}

void hc_scale_triad_qualities (HcScale scale, HcQuality* out, std::uint8_t capacity, std::uint8_t* outCount)
{
    if (outCount == nullptr)
        return;
    *outCount = 0;
    if (! hasTriadTable (scale) || out == nullptr)
        return;
    std::uint8_t n = 0;
    for (; n < 7 && n < capacity; ++n)
        out[n] = triadTable[scale][n];
    *outCount = n;
}

void hc_scale_roman_numerals (HcScale scale, const char** out, std::uint8_t capacity, std::uint8_t* outCount)
{
    if (outCount == nullptr)
        return;
    *outCount = 0;
    if (! hc_scale_is_valid (scale) || out == nullptr)
        return;
    // Scales without a triad table get plain upper-case position numbers, so the fifth tone of
    // Pentatonic Minor is "V" although it lies 10 semitones up.
    const bool marked = hasTriadTable (scale);
    std::uint8_t n = 0;
    for (; n < scaleTable[scale].toneCount && n < capacity; ++n)
        out[n] = marked ? markedNumeral (triadTable[scale][n], n) : upperNumerals[n];
    *outCount = n;
}

bool hc_scale_roman_marked (HcScale scale, const char** out, std::uint8_t count)
{
    if (out == nullptr || ! hasTriadTable (scale))
        return false;
    // out must hold the smaller of count and 7 entries. A count below 7 fills only that many and
    // still returns true.
    for (std::uint8_t n = 0; n < count && n < 7; ++n)
        out[n] = markedNumeral (triadTable[scale][n], n);
    return true;
}

void hc_diatonic_chords (int key, HcScale scale, bool sevenths, HcChord* out, std::uint8_t capacity,
                         std::uint8_t* outCount)
{
    if (outCount == nullptr)
        return;
    *outCount = 0;
    if (out == nullptr || capacity == 0 || key < 0 || key >= 12)
        return;

    std::uint8_t notes[HC_MAX_SCALE_TONES];
    std::uint8_t toneCount = 0;
    hc_scale_notes (scale, key, notes, HC_MAX_SCALE_TONES, &toneCount);
    if (toneCount == 0)
        return;

    HcQuality triads[7];
    std::uint8_t triadCount = 0;
    // triadCount stays 0 for the pentatonic and blues scales, which leaves their triads at
    // HC_NO_QUALITY below.
    hc_scale_triad_qualities (scale, triads, 7, &triadCount);
    const char* numerals[HC_MAX_SCALE_TONES] = {};
    std::uint8_t numeralCount = 0;
    hc_scale_roman_numerals (scale, numerals, HC_MAX_SCALE_TONES, &numeralCount);

    const std::uint8_t* stack = sevenths ? seventhStack : triadStack;
    const std::uint8_t stackSize = sevenths ? 4 : 3;

    std::uint8_t written = 0;
    for (std::uint8_t p = 0; p < toneCount && p < capacity; ++p)
    {
        // Zeroing the record keeps the slots beyond toneCount defined and the numeral empty until
        // it is filled.
        HcChord chord {};
        chord.root = notes[p];
        for (std::uint8_t s = 0; s < stackSize; ++s)
        {
            // The index wraps past the top of the scale. The second seventh chord of C Major takes
            // positions 1, 3, 5, 0, so its tones are 2, 5, 9, 0 and its intervals 0, 3, 7, 10,
            // which is "m7".
            const std::uint8_t tone = notes[(p + stack[s]) % toneCount];
            chord.tones[s] = tone;
            chord.intervals[s] = static_cast<std::uint8_t> ((tone - chord.root + 12) % 12);
        }
        chord.toneCount = stackSize;
        // Sevenths are named from their actual intervals, triads from the table. A chord without a
        // name is still written with its tones.
        if (sevenths)
            chord.quality = hc_seventh_quality (chord.intervals, 4);
        else
            chord.quality = p < triadCount ? triads[p] : HC_NO_QUALITY;
        // The numeral reflects the triad even for a seventh chord: the third degree of Harmonic
        // Minor reads "III+" while its quality is augmaj7. The longest numerals take 6 bytes with
        // the terminator, so they fit.
        if (p < numeralCount)
            hc_copy_bounded (chord.roman, numerals[p], sizeof chord.roman);
        out[written++] = chord;
    }
    *outCount = written;
}

void hc_prefix_accidental (const char* numeral, char* out, std::size_t capacity, int flat, const char* fallback)
{
    if (out == nullptr || numeral == nullptr || capacity == 0)
        return;
    const std::size_t length = std::strlen (numeral);
    // Room is needed for three sign bytes, the numeral and the terminator. A diminished vii is 5
    // bytes long and needs 9, so an 8-byte buffer gets the fallback. numeral must not overlap out,
    // because memcpy is used.
    if (capacity >= length + 4)
    {
        std::memcpy (out, flat != 0 ? HC_FLAT : HC_SHARP, 3);
        std::memcpy (out + 3, numeral, length + 1);
    }
    else if (fallback != nullptr)
        hc_copy_bounded (out, fallback, capacity);
    else
        out[0] = '\0';
}

void hc_roman_for_pc (int pitchClass, int key, HcScale scale, HcSpelling spelling, char* out, std::size_t capacity)
{
    // A bad argument leaves out untouched, whereas a scale that yields no notes leaves it empty.
    if (out == nullptr || capacity == 0 || pitchClass < 0 || pitchClass >= 12 || key < 0 || key >= 12)
        return;
    char name[HC_NAME_BUFFER];
    hc_note_name (pitchClass, spelling, name, sizeof name);
    // The spelling can change the degree: pitch class 10 in D Natural Minor is VI as Bb but a
    // raised v as A#.
    romanOf (static_cast<std::uint8_t> (pitchClass), key, scale, spelling, name, out, capacity);
}

void hc_roman_for_name (const char* name, int key, HcScale scale, HcSpelling spelling, char* out, std::size_t capacity)
{
    if (out == nullptr || name == nullptr || capacity == 0 || key < 0 || key >= 12)
        return;
    // Cleared before parsing, so an unreadable name gives an empty result.
    out[0] = '\0';
    // Longer text (a chord symbol, say) is no note name.
    char trimmed[HC_NAME_BUFFER];
    if (! hc_copy_trimmed (trimmed, sizeof trimmed, name))
        return;
    const std::uint8_t pitchClass = hc_note_parse (trimmed);
    if (pitchClass == HC_NO_PITCH_CLASS)
        return;
    // romanOf needs the trimmed text, since it reads the first character as the letter and
    // compares the whole string with the scale's names.
    romanOf (pitchClass, key, scale, spelling, trimmed, out, capacity);
}
