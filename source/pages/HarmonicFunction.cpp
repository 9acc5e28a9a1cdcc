/*
 * Places a chord in a harmonic group by its root's position in the scale and by whether its first
 * chord tones stay inside that scale. classifyHarmonicFunction works by elimination, and its later
 * steps rely on what the earlier ones have ruled out. The group number it returns is what
 * harmonicFunctionName turns into a label.
 */
#include "pages/HarmonicFunction.h"

#include "core/theory/TheoryTables.h"

#include <algorithm>
#include <stdexcept>

namespace qel
{
namespace
{
// The % operator keeps the sign in C++, so 12 is added before the second %: -1 gives 11.
int wrap12 (int value)
{
    return ((value % 12) + 12) % 12;
}

bool contains (const std::vector<int>& list, int value)
{
    return std::find (list.begin(), list.end(), value) != list.end();
}

// I to VII.
constexpr int degreeGroups[7] = { harmonicHome, harmonicLift, harmonicHome, harmonicLift,
                                  harmonicTension, harmonicHome, harmonicTension };
} // namespace

juce::String harmonicFunctionName (int group)
{
    switch (group)
    {
        case harmonicHome: return "Home";
        case harmonicLift: return "Lift";
        case harmonicTension: return "Tension";
        case harmonicOutside: return "Outside";
        default: return {};
    }
}

int classifyHarmonicFunction (const juce::String& rootName, const std::string& qualityKey, int keyPitchClass,
                              const std::vector<int>& scalePitchClasses)
{
    int root = 0;
    try
    {
        root = theory::pitchClassOf (rootName.toStdString());
    }
    catch (const std::invalid_argument&)
    {
        return harmonicOutside;
    }

    // Past this check the index found below lies in 0 to 6, the range of degreeGroups.
    if (! contains (scalePitchClasses, root) || scalePitchClasses.size() != 7)
        return harmonicOutside;

    const int degree = (int) (std::find (scalePitchClasses.begin(), scalePitchClasses.end(), root)
                              - scalePitchClasses.begin());

    // Sevenths and extensions are not tested: G7 in C is as much a dominant as G.
    const auto intervals = theory::intervalsForQuality (qualityKey);
    const size_t tested = std::min<size_t> (intervals.size(), 3);
    bool inScale = true;
    for (size_t i = 0; i < tested; ++i)
        inScale = inScale && contains (scalePitchClasses, wrap12 (root + intervals[i]));

    if (inScale)
        return degreeGroups[degree];

    // The major V (or V7) of a minor key borrows its leading tone from outside the scale.
    const bool minorKey = contains (scalePitchClasses, wrap12 (keyPitchClass + 3));
    const bool majorTriad = intervals.size() >= 3 && intervals[1] == 4 && intervals[2] == 7;
    // E7 in A minor: root 4 sits at index 4 and its third, 8, is outside the scale, but 9 + 3
    // wraps to 0, which is inside, so the result is harmonicTension.
    return minorKey && degree == 4 && majorTriad ? harmonicTension : harmonicOutside;
}
} // namespace qel
