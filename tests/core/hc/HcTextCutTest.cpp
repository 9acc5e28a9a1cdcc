// Bounded copies of texts with multi-byte characters: a cut never splits one.
#include "core/hc/HcNotes.h"
#include "core/hc/HcScale.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Lead bytes announce how many continuation bytes follow; nothing may be missing or extra.
bool wellFormedUtf8 (const char* text)
{
    // Bytes from 0x80 up would be negative where char is signed, and the comparisons and shifts
    // below would then pick the wrong case.
    const auto* s = reinterpret_cast<const unsigned char*> (text);
    while (*s != 0)
    {
        // The high bits of the lead byte give the length: 0xE2 >> 4 is 0xE, so two bytes follow,
        // and 0xC2 >> 5 is 6, so one does. A stray continuation byte such as 0x99 matches no case
        // and gives -1.
        const int follow = *s < 0x80 ? 0 : (*s >> 5) == 0x6 ? 1
                                       : (*s >> 4) == 0xE   ? 2
                                       : (*s >> 3) == 0x1E  ? 3
                                                            : -1;
        if (follow < 0)
            return false;
        ++s;
        // A text cut inside a character has its terminator here. Zero is no continuation byte, so
        // the check fails before anything past the end is read.
        for (int i = 0; i < follow; ++i, ++s)
            if ((*s & 0xC0) != 0x80)
                return false;
    }
    return true;
}

const char* const flatSeventhDiminished = "\xE2\x99\xAD"
                                          "vii\xC2\xB0"; // "♭vii°": 3 + 3 + 2 bytes
} // namespace

TEST (HcTextCut, BoundedCopyCutsOnlyBetweenCharacters)
{
    const char* const expected[] = { "", "", "", "\xE2\x99\xAD", "\xE2\x99\xAD"
                                                                 "v",
                                     "\xE2\x99\xAD"
                                     "vi",
                                     "\xE2\x99\xAD"
                                     "vii",
                                     "\xE2\x99\xAD"
                                     "vii",
                                     flatSeventhDiminished };
    // The flat sign needs three bytes and the terminator, so capacities 1 to 3 give an empty text.
    // At 8 one byte is free after the numeral, but the degree sign takes two, so the result equals
    // that for 7.
    for (std::size_t capacity = 1; capacity <= 9; ++capacity)
    {
        char out[16];
        std::memset (out, 'z', sizeof out);
        hc_copy_bounded (out, flatSeventhDiminished, capacity);
        EXPECT_TRUE (wellFormedUtf8 (out)) << capacity;
        EXPECT_STREQ (out, expected[capacity - 1]) << capacity;
    }
}

TEST (HcTextCut, NumeralFallbackCutsOnlyBetweenCharacters)
{
    for (std::size_t capacity = 1; capacity <= 9; ++capacity)
    {
        char out[16];
        hc_prefix_accidental ("vii\xC2\xB0", out, capacity, 1, "vii\xC2\xB0");
        EXPECT_TRUE (wellFormedUtf8 (out)) << capacity;
        EXPECT_LE (std::strlen (out), capacity - 1) << capacity;
    }
    char out[16];
    hc_prefix_accidental ("vii\xC2\xB0", out, 5, 1, "vii\xC2\xB0");
    EXPECT_STREQ (out, "vii") << "the degree sign does not fit and is left out whole";
}

TEST (HcTextCut, RomanNumeralsKeepTheirValuesAtEightAndSixteenBytes)
{
    char out[16];
    // The full numeral takes 8 bytes and a terminator. With 8 bytes the accidental is dropped and
    // the rest kept whole, whereas the shorter one for Eb needs 7 and keeps its flat.
    hc_roman_for_name ("Bb", 0, HC_SCALE_MAJOR, HC_FLATS, out, 8);
    EXPECT_STREQ (out, "vii\xC2\xB0");
    hc_roman_for_name ("Bb", 0, HC_SCALE_MAJOR, HC_FLATS, out, 16);
    EXPECT_STREQ (out, flatSeventhDiminished);
    hc_roman_for_name ("Eb", 0, HC_SCALE_MAJOR, HC_FLATS, out, 8);
    EXPECT_STREQ (out, "\xE2\x99\xAD"
                       "iii");
}
