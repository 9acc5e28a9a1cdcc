#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// The four harmonic-function groups every chord shown against a key falls into, as the chord
// sheets, the palette and the suggestion picker label and colour them.
namespace qel
{
enum HarmonicFunctionGroup : int
{
    harmonicHome = 0,    // tonic
    harmonicLift = 1,    // predominant
    harmonicTension = 2, // dominant
    harmonicOutside = 3
};

// "Home", "Lift", "Tension", "Outside" for 0..3; empty for any other value.
juce::String harmonicFunctionName (int group);

// The group of a chord in a key: the degree's group when the root and its first three chord
// tones lie in the seven-note scale; Tension for a major-triad chord on the fifth degree of a
// minor-type key (its raised third lies outside); Outside for everything else, also for a
// root that is no note name and for scales of other than seven notes. Never throws.
// scalePitchClasses: the scale in scale order, tonic first.
int classifyHarmonicFunction (const juce::String& rootName, const std::string& qualityKey, int keyPitchClass,
                              const std::vector<int>& scalePitchClasses);
} // namespace qel
