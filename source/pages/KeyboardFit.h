#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qel
{
// The keyboard's rectangle for an area: the aspect of k white keys in r rows
// ((49 k + 1) / (48 r + 2)), as large as fits, then enlarged about its centre to at least
// 80 px high, then cut to the area. An area without positive size comes back unchanged.
// Both chord cards and the MIDI page place their keyboards with it.
juce::Rectangle<int> fitKeyboardBounds (juce::Rectangle<int> area, int whiteKeys, float rows);
} // namespace qel
