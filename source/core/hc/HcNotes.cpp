/*
 * Reads and writes note names, picks sharps or flats for a key, and provides the bounded text
 * helpers behind that. The name readers trim their input through hc_copy_trimmed into a buffer of
 * HC_NAME_BUFFER bytes and compare it exactly with constant tables, so overlong text is refused
 * rather than matched on its beginning. hc_key_spelling builds on hc_note_parse and
 * hc_key_uses_flats to find the note at the start of a key name. The tables are constant, and
 * results go to buffers the caller owns.
 */
#include "core/hc/HcNotes.h"

#include <cstring>

namespace
{
// The index is the pitch class, so the order of both tables is fixed.
constexpr const char* sharpNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
constexpr const char* flatNames[12] = { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };

struct ExtraSpelling
{
    const char* name;
    std::uint8_t pitchClass;
};
// Accepted when reading, but never produced by hc_note_name.
constexpr ExtraSpelling extraSpellings[] = { { "B#", 0 }, { "E#", 5 }, { "Cb", 11 }, { "Fb", 4 } };

struct EnharmonicPair
{
    const char* sharp;
    const char* flat;
};
constexpr EnharmonicPair enharmonicPairs[] = {
    { "C#", "Db" },
    { "D#", "Eb" },
    { "F#", "Gb" },
    { "G#", "Ab" },
    { "A#", "Bb" },
};

struct KeyAccidental
{
    const char* name;
    int usesFlats;
};
// Names missing here, such as "G#", count as sharp keys in hc_key_uses_flats.
constexpr KeyAccidental keyAccidentals[] = {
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
};

// The fixed white-space set: no locale involved.
bool isSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool equals (const char* a, const char* b) noexcept { return std::strcmp (a, b) == 0; }

// Writes text when it fits with its terminator, else the empty string.
void writeWholeOrEmpty (char* dst, std::size_t capacity, const char* text) noexcept
{
    // A cut name would be a different note: "C#" shortened to "C" is still valid, so nothing is
    // written instead.
    const std::size_t length = std::strlen (text);
    if (length + 1 <= capacity)
        std::memcpy (dst, text, length + 1);
    else
        dst[0] = '\0';
}
} // namespace

bool hc_copy_trimmed (char* dst, std::size_t capacity, const char* src)
{
    if (dst == nullptr || src == nullptr || capacity == 0)
        return false;

    while (*src != '\0' && isSpace (*src))
        ++src;

    std::size_t n = 0;
    // May stop inside the text; the result then depends on what the next character is.
    while (src[n] != '\0' && n < capacity - 1)
    {
        dst[n] = src[n];
        ++n;
    }
    // Saved now because the trimming below lowers n, after which src[n] would be another
    // character.
    const char stoppedAt = src[n];
    dst[n] = '\0';

    while (n > 0 && isSpace (dst[n - 1]))
        dst[--n] = '\0';

    // False means a word was cut: with capacity 4, "Csharp" leaves "Csh" and stops at 'a'.
    // Stopping at white space counts as success, even if more text follows it.
    return stoppedAt == '\0' || isSpace (stoppedAt);
}

void hc_copy_bounded (char* dst, const char* src, std::size_t capacity)
{
    if (dst == nullptr || src == nullptr || capacity == 0)
        return;
    std::size_t n = 0;
    while (src[n] != '\0' && n < capacity - 1)
    {
        dst[n] = src[n];
        ++n;
    }
    // Cut short inside a character (the next byte continues it): cut before the character
    // instead, so the copy stays well-formed UTF-8.
    if (src[n] != '\0')
        while (n > 0 && (static_cast<unsigned char> (src[n]) & 0xC0) == 0x80)
            --n;
    // With capacity 3, "a" followed by a three-byte character copies two bytes, steps back to 1
    // and leaves "a".
    dst[n] = '\0';
}

bool hc_replace_all (char* text, std::size_t capacity, const char* find, std::size_t findLength,
                     const char* replacement, std::size_t replacementLength)
{
    if (text == nullptr || find == nullptr || replacement == nullptr || capacity == 0 || findLength == 0)
        return false;

    // An unterminated buffer is treated as ending at its capacity; never read past it.
    std::size_t length = strnlen (text, capacity);
    // No terminator was found within the capacity, so the text is left alone.
    if (length == capacity)
        return false;

    bool replaced = false;
    std::size_t pos = 0;
    while (pos + findLength <= length)
    {
        if (std::memcmp (text + pos, find, findLength) != 0)
        {
            ++pos;
            continue;
        }
        const std::size_t rest = length - pos - findLength;
        // Counts the terminator too: replacing "-" by "--" in "a-b" needs 1 + 2 + 1 + 1 = 5 bytes.
        // When it does not fit, the search ends, but replacements already made stay and still
        // return true.
        if (pos + replacementLength + rest + 1 > capacity)
            break;
        // The tail moves first, with its terminator, because a longer replacement would overwrite
        // it. The ranges can overlap, hence memmove.
        std::memmove (text + pos + replacementLength, text + pos + findLength, rest + 1);
        std::memcpy (text + pos, replacement, replacementLength);
        length = pos + replacementLength + rest;
        // Skips the inserted text, so replacing "a" by "aa" does not match its own output forever.
        pos += replacementLength;
        replaced = true;
    }
    return replaced;
}

std::uint8_t hc_note_parse (const char* text)
{
    char name[HC_NAME_BUFFER];
    if (text == nullptr || ! hc_copy_trimmed (name, sizeof name, text))
        return HC_NO_PITCH_CLASS;

    // Naturals are found in this pass, so the flat table matters only for names like "Db".
    for (std::uint8_t pc = 0; pc < 12; ++pc)
        if (equals (name, sharpNames[pc]))
            return pc;
    for (std::uint8_t pc = 0; pc < 12; ++pc)
        if (equals (name, flatNames[pc]))
            return pc;
    for (const auto& extra : extraSpellings)
        if (equals (name, extra.name))
            return extra.pitchClass;
    return HC_NO_PITCH_CLASS;
}

bool hc_note_is_valid (const char* text)
{
    return hc_note_parse (text) != HC_NO_PITCH_CLASS;
}

void hc_note_name (int pitchClass, HcSpelling spelling, char* dst, std::size_t capacity)
{
    if (dst == nullptr || capacity == 0)
        return;
    if (pitchClass < 0 || pitchClass >= 12)
    {
        dst[0] = '\0';
        return;
    }
    writeWholeOrEmpty (dst, capacity, spelling == HC_FLATS ? flatNames[pitchClass] : sharpNames[pitchClass]);
}

// 0 covers both sharp keys and names it does not know, so it cannot serve as a validity test.
int hc_key_uses_flats (const char* keyName)
{
    char name[HC_NAME_BUFFER];
    if (keyName == nullptr || ! hc_copy_trimmed (name, sizeof name, keyName))
        return 0;
    for (const auto& key : keyAccidentals)
        if (equals (name, key.name))
            return key.usesFlats;
    return 0;
}

HcSpelling hc_key_spelling (const char* keyText)
{
    char text[HC_NAME_BUFFER];
    if (keyText == nullptr || ! hc_copy_trimmed (text, sizeof text, keyText))
        return HC_SHARPS;

    // Longest prefix first: "Bbm" fails, then "Bb" matches and gives flats. Starting short would
    // stop at "B" and give sharps. Empty text skips the loop.
    for (std::size_t length = std::strlen (text); length >= 1; --length)
    {
        char prefix[HC_NAME_BUFFER] = {};
        std::memcpy (prefix, text, length);
        if (hc_note_parse (prefix) != HC_NO_PITCH_CLASS)
            return hc_key_uses_flats (prefix) == 1 ? HC_FLATS : HC_SHARPS;
    }
    return HC_SHARPS;
}

bool hc_note_enharmonic (const char* name, char* dst, std::size_t capacity)
{
    if (dst == nullptr || capacity == 0)
        return false;
    // Cleared up front, so every later failure leaves the empty string.
    dst[0] = '\0';
    char trimmed[HC_NAME_BUFFER];
    if (name == nullptr || ! hc_copy_trimmed (trimmed, sizeof trimmed, name))
        return false;

    const char* result = nullptr;
    for (const auto& pair : enharmonicPairs)
    {
        if (equals (trimmed, pair.sharp))
            result = pair.flat;
        else if (equals (trimmed, pair.flat))
            result = pair.sharp;
        if (result != nullptr)
            break;
    }
    // A valid name without a partner is returned as it is: "E" gives "E" and "B#" gives "B#".
    if (result == nullptr)
    {
        if (hc_note_parse (trimmed) == HC_NO_PITCH_CLASS)
            return false;
        result = trimmed;
    }

    const std::size_t length = std::strlen (result);
    if (length + 1 > capacity)
        return false;
    std::memcpy (dst, result, length + 1);
    return true;
}

// Compares values as they are, without reducing them: 12 does not match 0, so callers pass pitch
// classes from 0 to 11.
bool hc_pc_in_set (int pitchClass, const std::uint8_t* list, std::uint8_t count)
{
    if (list == nullptr)
        return false;
    for (std::uint8_t i = 0; i < count; ++i)
        if (list[i] == pitchClass)
            return true;
    return false;
}
