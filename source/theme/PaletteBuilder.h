#pragma once

#include "theme/Theme.h"
#include "theme/TokenDerivation.h"

#include <utility>
#include <vector>

// Makes a current theme (16 palette slots and one binding per token) from the derived
// colours of a converted older theme: the colours are clustered by perceptual distance,
// each cluster becomes a slot, and every token is bound to the slot nearest its colour.
namespace qel
{
struct WeightedColour
{
    juce::Colour colour;
    int weight = 1;
};

struct CielabPoint
{
    float L = 0.0f, a = 0.0f, b = 0.0f;
};

struct ColourCluster
{
    juce::Colour medoid;
    std::vector<juce::Colour> members;
};

CielabPoint toCielab (juce::Colour colour);
juce::String slotNameForHue (juce::Colour colour);
std::vector<WeightedColour> collectWeightedColours (const FamilyTheme& theme);
std::vector<ColourCluster> clusterColours (const std::vector<WeightedColour>& colours, int k);
// The dark and light shades of a slot: the members at the 10 % and 90 % brightness
// positions, or mixes of the base when those are too close to it.
std::pair<juce::Colour, juce::Colour> clusterShades (juce::Colour base, std::vector<juce::Colour> members);
Theme buildPaletteFromColours (const FamilyTheme& theme);
} // namespace qel
