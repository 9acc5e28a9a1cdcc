/*
 * Pins down the text helpers behind chord labels with tables of inputs and expected answers: a
 * root's Roman numeral in a key, a note name's pitch class, a numeral's harmonic group and a
 * quality's suffix. The helpers are called directly, with no page and no state between cases.
 * Input that cannot be read gives an empty string, -1, group 3 or the same text back, depending on
 * the helper.
 */
#include "pages/ChordLabels.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

using namespace qel;

namespace
{
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

struct NumeralCase
{
    const char* root;
    const char* key;
    const char* scale;
    const char* numeral; // UTF-8
};

class RomanNumeralForRoot : public testing::TestWithParam<NumeralCase>
{};

TEST_P (RomanNumeralForRoot, NamesTheRootInTheKey)
{
    const auto& c = GetParam();
    EXPECT_EQ (romanNumeralForRoot (c.root, c.key, c.scale), utf8 (c.numeral))
        << c.root << " in " << c.key << " " << c.scale;
}

INSTANTIATE_TEST_SUITE_P (
    Cases, RomanNumeralForRoot,
    testing::Values (
        NumeralCase { "C", "C", "Major", "I" }, NumeralCase { "G", "C", "Major", "V" },
        NumeralCase { "B", "C", "Major", "vii\xc2\xb0" },
        // Outside the key the sign must survive: a short buffer would cut "♭vii°" to "vii°".
        NumeralCase { "Bb", "C", "Major", "\xe2\x99\xadvii\xc2\xb0" },
        NumeralCase { "Eb", "C", "Major", "\xe2\x99\xadiii" }, NumeralCase { "F#", "C", "Major", "\xe2\x99\xafIV" },
        NumeralCase { "E", "A", "Natural Minor", "v" }, NumeralCase { " G ", " C ", "Major", "V" },
        // No answer, and no error, for a key or scale that is not known or a root that is no note.
        NumeralCase { "C", "H", "Major", "" }, NumeralCase { "C", "C", "Foo", "" }, NumeralCase { "C", "", "Major", "" },
        NumeralCase { "X", "C", "Major", "" }, NumeralCase { "", "C", "Major", "" }),
    [] (const testing::TestParamInfo<NumeralCase>& info) {
        const auto& c = info.param;
        // GoogleTest needs a distinct name of letters, digits and underscores for each case, so
        // the raw strings with "#" and blanks go through fieldName first.
        return test::fieldName (c.root) + "_in_" + test::fieldName (c.key) + "_" + test::fieldName (c.scale);
    });

//==============================================================================
TEST (PitchClassOfNoteName, ReadsTrimmedNoteNamesAndRejectsTheRest)
{
    // Accidentals wrap round the octave: B# is 11 + 1 = 12, which becomes 0, and Cb is 0 - 1,
    // which becomes 11.
    const std::pair<const char*, int> cases[] = { { "C", 0 }, { "C#", 1 }, { " Db ", 1 }, { "B", 11 }, { "B#", 0 }, { "Cb", 11 }, { "Fb", 4 }, { "H", -1 }, { "", -1 }, { "C##x", -1 }, { "c", -1 } };
    for (const auto& [name, pc] : cases)
        EXPECT_EQ (pitchClassOfNoteName (name), pc) << "'" << name << "'";
}

//==============================================================================
TEST (HarmonicFunctionForNumeral, GroupsByTheLeadingNumeral)
{
    // Group 0 holds I, iii and vi, group 1 ii and IV, group 2 V and vii. A leading accidental or a
    // slash gives 3 whatever the numeral, and "VIII" shows that starting with "V" is not enough.
    const std::pair<const char*, int> cases[] = {
        { "V/V", 3 },
        { "\xe2\x99\xadVII", 3 },
        { "vii\xc2\xb0", 2 },
        { "IV", 1 },
        { "iii", 0 },
        { "", 3 },
        { "I", 0 },
        { "vi", 0 },
        { "ii", 1 },
        { "V7", 2 },
        { "III+", 0 },
        { "\xe2\x99\xafiv", 3 },
        { "Chord", 3 },
        { "VIII", 3 },
        { "v/ii", 3 },
    };
    for (const auto& [numeral, group] : cases)
        EXPECT_EQ (harmonicFunctionForNumeral (utf8 (numeral)), group) << numeral;
}

TEST (QualitySymbolText, PlainOrJazzSuffixAndUnknownKeysPassThrough)
{
    EXPECT_EQ (qualitySymbolText ("M", false), "");
    EXPECT_EQ (qualitySymbolText ("maj7", false), "Maj7");
    EXPECT_EQ (qualitySymbolText ("m7b5", true), utf8 ("\xc3\xb8"));
    EXPECT_EQ (qualitySymbolText ("weird", true), "weird");
}
} // namespace
