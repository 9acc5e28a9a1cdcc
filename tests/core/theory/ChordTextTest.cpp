/*
 * Checks the text shown for notes and chords, and the choice of a bass note, mostly with tables of
 * input and expected output. Quality keys are turned into a plain symbol, a jazz symbol or a long
 * name, and a flag on qualitySymbol selects between the first two. Besides the tables, one test
 * walks all MIDI notes and another walks the shared table of known qualities, so a newly added key
 * is covered without editing this code.
 */
#include "core/theory/ChordText.h"
#include "core/theory/TheoryTables.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace qel::theory;

TEST (ChordText, MidiNoteNameUsesSharpsWithOctave)
{
    struct Case
    {
        int note;
        const char* name;
    };
    // The octave is note / 12 - 1: 70 gives 5 - 1 = 4 and a remainder of 10, so A#4. Numbers
    // outside 0 to 127 give an empty name.
    const Case cases[] = { { 0, "C-1" }, { 1, "C#-1" }, { 60, "C4" }, { 70, "A#4" }, { 127, "G9" }, { 128, "" }, { -1, "" } };
    for (const auto& c : cases)
        EXPECT_EQ (midiNoteName (c.note), c.name) << c.note;
    // Two functions produce this name, and they have to agree over the whole MIDI range.
    for (int note = 0; note < 128; ++note)
        EXPECT_EQ (midiNoteName (note), noteNameWithOctave (note)) << note;
}

TEST (ChordText, PlainSymbols)
{
    struct Case
    {
        const char* key;
        const char* symbol;
    };
    const Case cases[] = {
        { "M", "" },
        { "m", "min" },
        { "dim", "\u00B0" },
        { "aug", "+" },
        { "7", "7" },
        { "m7b5", "min7b5" },
        { "maj7", "Maj7" },
        { "mmaj7", "minMaj7" },
        { "augmaj7", "+Maj7" },
        { "minMaj7", "min\u25B37" }, // the alias goes through the table, unlike "mmaj7"
        { "maj9", "\u25B39" },
        { "maj13", "\u25B313" },
        { "madd9", "minadd9" },
        { "dim7", "\u00B07" },
        { "7alt", "7alt" },
        { "add11", "add11" },
        { "Maj7", "Maj7" },
        { "", "" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (plainQualitySymbol (c.key), c.symbol) << c.key;
        // The flag must select the same text as the direct call; the jazz test does the same with
        // true.
        EXPECT_EQ (qualitySymbol (c.key, false), c.symbol) << c.key;
    }
}

TEST (ChordText, JazzSymbols)
{
    struct Case
    {
        const char* key;
        const char* symbol;
    };
    // Minor is the minus sign U+2212, not the ASCII hyphen, so a comparison with a typed hyphen
    // would fail. Unlike in the plain style, mmaj7 and minMaj7 agree here.
    const Case cases[] = {
        { "M", "\u25B3" },
        { "m", "\u2212" },
        { "m7", "\u22127" },
        { "maj7", "\u25B37" },
        { "m7b5", "\u00F8" },
        { "mmaj7", "\u2212\u25B37" },
        { "minMaj7", "\u2212\u25B37" },
        { "dim7", "\u00B07" },
        { "augmaj7", "+\u25B37" },
        { "madd9", "\u2212add9" },
        { "m13", "\u221213" },
        { "maj13", "\u25B313" },
        { "add11", "add11" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (jazzQualitySymbol (c.key), c.symbol) << c.key;
        EXPECT_EQ (qualitySymbol (c.key, true), c.symbol) << c.key;
    }
}

// Every known key gives a non-empty symbol in both styles, except the major triad's plain one:
// a symbol that did not fit the core's buffer would come back empty.
TEST (ChordText, EveryKnownQualityHasASymbolInBothStyles)
{
    for (const auto& [key, id] : qualityIdsByKey())
    {
        EXPECT_FALSE (jazzQualitySymbol (key).empty()) << key;
        if (key != "M")
        {
            EXPECT_FALSE (plainQualitySymbol (key).empty()) << key;
        }
        // Long names have no exception: the major triad, blank as a plain symbol, must be named
        // too.
        EXPECT_FALSE (qualityLongName (key).empty()) << key;
    }
}

TEST (ChordText, LongNamesCapitaliseMajorButNotMinor)
{
    struct Case
    {
        const char* key;
        const char* name;
    };
    // Upper and lower case tell major from minor, as the keys M and m do. A plain 7 gets no
    // quality word, and add11 comes back as it was given.
    const Case cases[] = {
        { "maj7", "Major 7" },
        { "mmaj7", "minor Major 7" },
        { "minMaj7", "minor Major 7" },
        { "augmaj7", "augmented Major 7" },
        { "6", "Major 6" },
        { "m", "minor" },
        { "M", "Major" },
        { "7", "7" },
        { "7alt", "altered" },
        { "dim", "Diminished" },
        { "add11", "add11" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (qualityLongName (c.key), c.name) << c.key;
}

TEST (ChordText, CapitaliseMajorMinorTouchesWholeWordsOnly)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    // Just the exact words major and Minor are rewritten, so MAJOR stays. A digit or letter
    // touching the word blocks the change, double spaces survive, and majo checks a text that ends
    // inside the word.
    const Case cases[] = {
        { "major", "Major" },
        { "Minor", "minor" },
        { "minor", "minor" },
        { "MAJOR", "MAJOR" },
        { "Minor major 7", "minor Major 7" },
        { "majority", "majority" },
        { "Major7", "Major7" },
        { "amajor", "amajor" },
        { "x major", "x Major" },
        { "major  Minor", "Major  minor" },
        { "", "" },
        { "majo", "majo" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (capitaliseMajorMinor (c.in), c.out) << '"' << c.in << '"';
}

TEST (ChordText, BassNoteBelowTheChordOrInAFixedOctave)
{
    const std::vector<int> cMajor { 60, 64, 67 };
    // Without an octave the bass is the nearest D below the lowest note, 60, which is 50. With one
    // it is (octave + 1) * 12 + 2, so octave 3 also gives 50 and octave 5 gives 74.
    EXPECT_EQ (withBassNote (2, cMajor, true, std::nullopt), (std::vector<int> { 50, 60, 64, 67 }));
    EXPECT_EQ (withBassNote (2, cMajor, true, 3), (std::vector<int> { 50, 60, 64, 67 }));
    EXPECT_EQ (withBassNote (2, cMajor, true, 5), (std::vector<int> { 74, 60, 64, 67 })) << "inserted first, not sorted";
    EXPECT_EQ (withBassNote (2, cMajor, false, 3), cMajor);
    // With no chord there is nothing to put a bass under, so the result stays empty even when the
    // octave is fixed.
    EXPECT_EQ (withBassNote (2, {}, true, 3), std::vector<int> {});

    struct Case
    {
        int bass;
        std::vector<int> notes;
        std::optional<int> octave;
        std::optional<int> expected;
    };
    // A note below 0 yields no value: there is no C under note 0, and octave -2 would give -12.
    // Pitch classes wrap into 0 to 11 first, so 14 acts as 2 and gives 50.
    const Case cases[] = {
        { 0, { 60 }, std::nullopt, 48 },     // strictly below: never the lowest note itself
        { 0, { 64, 60 }, std::nullopt, 48 }, // the lowest note decides, not the first
        { 0, { 5 }, std::nullopt, 0 },
        { 0, { 0 }, std::nullopt, std::nullopt },
        { 11, { 60 }, std::nullopt, 59 },
        { 1, { 60 }, std::nullopt, 49 },
        { -1, { 60 }, std::nullopt, 59 }, // negative pitch classes count from the top
        { 14, { 60 }, std::nullopt, 50 },
        { 0, { 60 }, -1, 0 },
        { 0, { 60 }, -2, std::nullopt },
        { 9, { 60 }, 2, 45 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (bassNoteFor (c.bass, c.notes, true, c.octave), c.expected) << "bass " << c.bass;
    // With the bass switched off there is no note at all, although 48 would be available.
    EXPECT_EQ (bassNoteFor (0, { 60 }, false, std::nullopt), std::nullopt);
}
