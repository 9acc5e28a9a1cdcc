/*
 * Checks which group classifyHarmonicFunction gives a chord in a key. The parameterised suites
 * feed GroupCase rows to one test body, which builds the scale from its name and key and compares
 * the result with the row's group. Two plain tests follow: one passes a handmade scale straight
 * in, the other pins the labels of the group numbers.
 */
#include "core/theory/TheoryTables.h"
#include "pages/HarmonicFunction.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

using namespace qel;

namespace
{
struct GroupCase
{
    const char* root;
    const char* quality;
    int keyPc;
    const char* scale;
    int group;
};

class ClassifyHarmonicFunction : public testing::TestWithParam<GroupCase>
{};

TEST_P (ClassifyHarmonicFunction, GroupsTheChordInItsKey)
{
    const auto& c = GetParam();
    const auto scale = theory::scaleNotesByName (c.scale, c.keyPc);
    // -1 has no label among the groups, so a call that throws leaves a value that cannot pass for
    // a result in the comparison below.
    int group = -1;
    EXPECT_NO_THROW (group = classifyHarmonicFunction (c.root, c.quality, c.keyPc, scale));
    EXPECT_EQ (group, c.group) << c.root << c.quality << " in " << c.keyPc << " " << c.scale << ": got "
                               << harmonicFunctionName (group);
}

constexpr int C = 0, A = 9;

std::string caseName (const testing::TestParamInfo<GroupCase>& info)
{
    const auto& c = info.param;
    const std::string key = c.keyPc == A ? "A" : "C"; // the cases' only keys
    return test::fieldName (c.root) + "_" + test::fieldName (c.quality) + "_in_" + key + "_" + test::fieldName (c.scale);
}

// The key's own triads split three ways: C, Em and Am are home, Dm and F lift, G and Bdim tension.
// D major is 2, 6, 9, and 6 is not in C major, so it falls outside although its root is in the
// key.
INSTANTIATE_TEST_SUITE_P (
    CMajor, ClassifyHarmonicFunction,
    testing::Values (GroupCase { "C", "M", C, "Major", harmonicHome }, GroupCase { "D", "m", C, "Major", harmonicLift },
                     GroupCase { "E", "m", C, "Major", harmonicHome }, GroupCase { "F", "M", C, "Major", harmonicLift },
                     GroupCase { "G", "M", C, "Major", harmonicTension },
                     GroupCase { "A", "m", C, "Major", harmonicHome },
                     GroupCase { "B", "dim", C, "Major", harmonicTension },
                     // The seventh is not tested, so G7 stays a dominant.
                     GroupCase { "G", "7", C, "Major", harmonicTension },
                     GroupCase { "Bb", "M", C, "Major", harmonicOutside },
                     GroupCase { "D", "M", C, "Major", harmonicOutside }),
    caseName);

// E major is 4, 8, 11, and 8 is not in A natural minor, yet it counts as tension; D major's
// foreign 6 gets no such exception. E aug has the same 8 but a raised fifth.
INSTANTIATE_TEST_SUITE_P (
    ANaturalMinor, ClassifyHarmonicFunction,
    testing::Values (GroupCase { "E", "M", A, "Natural Minor", harmonicTension },
                     GroupCase { "E", "7", A, "Natural Minor", harmonicTension },
                     GroupCase { "D", "M", A, "Natural Minor", harmonicOutside },
                     GroupCase { "A", "m", A, "Natural Minor", harmonicHome },
                     GroupCase { "D", "m", A, "Natural Minor", harmonicLift },
                     GroupCase { "E", "m", A, "Natural Minor", harmonicTension },
                     // Only a major-triad shape on the fifth borrows its third.
                     GroupCase { "E", "aug", A, "Natural Minor", harmonicOutside }),
    caseName);

// G major's B lies outside both; only Dorian has the key's minor third E flat.
INSTANTIATE_TEST_SUITE_P (
    ModesOfC, ClassifyHarmonicFunction,
    testing::Values (GroupCase { "G", "M", C, "Dorian", harmonicTension },
                     GroupCase { "G", "M", C, "Mixolydian", harmonicOutside }),
    caseName);

// C, E and G all lie in C major pentatonic, yet the chord is outside: without seven notes in the
// scale, a good fit does not help.
INSTANTIATE_TEST_SUITE_P (
    NotSevenNotes, ClassifyHarmonicFunction,
    testing::Values (GroupCase { "C", "M", C, "Pentatonic Major", harmonicOutside },
                     GroupCase { "G", "M", C, "Pentatonic Major", harmonicOutside },
                     GroupCase { "A", "m", A, "Pentatonic Minor", harmonicOutside },
                     GroupCase { "C", "m", C, "Blues", harmonicOutside }),
    caseName);

INSTANTIATE_TEST_SUITE_P (
    NotANote, ClassifyHarmonicFunction,
    testing::Values (GroupCase { "H", "M", C, "Major", harmonicOutside }, GroupCase { "", "M", C, "Major", harmonicOutside },
                     GroupCase { "C", "M", C, "NoSuchScale", harmonicOutside }),
    caseName);

TEST (ClassifyHarmonicFunctionScales, SixNotesGiveOutsideWhateverTheChord)
{
    // C major without its B. The triads on C and F still fit it whole, so the note count must
    // decide.
    const std::vector<int> sixNotes { 0, 2, 4, 5, 7, 9 };
    for (const char* root : { "C", "D", "E", "F", "G", "A" })
        EXPECT_EQ (classifyHarmonicFunction (root, "M", 0, sixNotes), harmonicOutside) << root;
}

// Literal numbers, not the named constants, pin each label to its value; on either side of 0 to 3
// the text is empty.
TEST (HarmonicFunctionName, LabelsTheFourGroups)
{
    EXPECT_EQ (harmonicFunctionName (0), "Home");
    EXPECT_EQ (harmonicFunctionName (1), "Lift");
    EXPECT_EQ (harmonicFunctionName (2), "Tension");
    EXPECT_EQ (harmonicFunctionName (3), "Outside");
    EXPECT_EQ (harmonicFunctionName (4), "");
    EXPECT_EQ (harmonicFunctionName (-1), "");
}
} // namespace
