#pragma once

#include "theme/LegacyColourSet.h"
#include "theme/TokenDerivation.h"

#include <juce_core/juce_core.h>

#include <set>

// Reading theme objects of library versions 2 to 5 into colour families and token overrides,
// from which palette building makes a current theme.
namespace qel
{
using LegacyNameSet = std::set<juce::String>;

LegacyColourSet readLegacyColors (const juce::var& themeObject);
LegacyColourSet readShellColours (const juce::var& themeObject, LegacyNameSet* presentKeys);
void legacyShortKeyMap (const juce::var& shell, LegacyColourSet& set, LegacyNameSet& presentKeys);
void recordLegacyOverrides (const LegacyColourSet& set, const LegacyNameSet& presentKeys, FamilyTheme& theme);
FamilyRamps familiesFromLegacyColours (const LegacyColourSet& set);
void convertFamilyTheme (const juce::var& themeObject, FamilyTheme& theme, bool reportMissing);
void readFamilyRamp (const juce::var& value, int family, FamilyTheme& theme);
void readTokenOverrides (const juce::var& value, FamilyTheme& theme);
void addBaseFamilyWarning (FamilyTheme& theme, const juce::String& key, const juce::String& message);
void reportUnmappedLegacyFields (FamilyTheme& theme);
LegacyColourSet deriveLegacyColourSetFromRules (const FamilyTheme& theme);

// The family theme of one older theme object (before palette building).
FamilyTheme readOlderThemeFamilies (const juce::var& themeObject, int version, const juce::String& id,
                                    const juce::String& name);
} // namespace qel
