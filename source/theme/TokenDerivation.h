#pragma once

#include "theme/Theme.h"

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Colour of any token from colour families and explicit token colours, by a fixed rule per
// token. Used only while an older theme library is converted; at run time tokens resolve
// from a theme's palette and assignments.
namespace qel
{
inline constexpr int familyCount = 16;
inline constexpr int familyRampSize = 12;
using FamilyRamp = std::array<juce::Colour, familyRampSize>;
using FamilyRamps = std::array<FamilyRamp, familyCount>;

struct ColourFamilyInfo
{
    std::string_view key;
    juce::uint32 seed;
};

// neutral, accentMajor, accentMinor, accentWarm, accentCool, accentNeutral, success, warning,
// danger, info, hue1 .. hue6
const std::array<ColourFamilyInfo, familyCount>& colourFamilyTable();

struct FamilyTheme
{
    FamilyTheme();

    juce::String id;
    juce::String name;
    FamilyRamps families;
    std::map<std::string, juce::Colour, std::less<>> overrides;
    std::vector<juce::String> warnings;
};

FamilyRamp makeFamilyRamp (juce::Colour seed);
FamilyRamp rampFromMostSaturated (const std::vector<juce::Colour>& colours);
FamilyRamps defaultFamilySeeds();

void addWarningOnce (std::vector<juce::String>& list, const juce::String& text);

class TokenDerivation
{
public:
    TokenDerivation (const FamilyRamps& families, std::map<std::string, juce::Colour, std::less<>> overrides);

    juce::Colour resolve (std::string_view token);
    juce::String describeDerivationCycle (std::string_view token) const;
    juce::Colour step (int family, int step) const;
    const std::vector<juce::String>& getWarnings() const { return warnings; }

private:
    const FamilyRamps& families;
    std::map<std::string, juce::Colour, std::less<>> overrides;
    std::map<std::string, juce::Colour, std::less<>> cache;
    std::vector<juce::String> warnings;
    std::vector<std::string> stack;
};

juce::Colour seriesColour (TokenDerivation& run, int k);
juce::Colour deriveTokenColour (const FamilyTheme& theme, std::string_view token);
const std::vector<std::string>& derivationTokenNames();
} // namespace qel
