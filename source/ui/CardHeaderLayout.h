#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The header row shared by the synth insert cards and the effect cards: the order handle
// (when shown), the enable switch, then the title and the card's own controls.
namespace qel::ui
{

inline constexpr int cardMargin = 14;
inline constexpr int orderHandleWidth = 34, orderHandleHeight = 22;
inline constexpr int enableSwitchWidth = 34, enableSwitchHeight = 24;

struct CardHeaderLayout
{
    juce::Rectangle<int> inner;  // the card less its 14 px margin
    int headerHeight = 0;        // min (inner height, 30)
    juce::Rectangle<int> handle; // empty when the handle is hidden
    juce::Rectangle<int> enableSwitch;
    int titleX = 0; // where the title starts

    // From titleX to the inner right edge, the header's height.
    juce::Rectangle<float> getTitleArea() const;
};

// The card's bounds (x, y, w, h) give inner = (x + 14, y + 14, max (w - 28, 0), max (h - 28, 0)).
// Integer arithmetic throughout: a switch or handle wider than what is left is centred on it.
CardHeaderLayout layoutCardHeader (juce::Rectangle<int> bounds, bool handleVisible);

// Puts the order handle, when it shows, and the enable switch where the header has them.
void placeHeaderSwitches (const CardHeaderLayout& header, juce::Component& orderHandle, juce::Component& enableSwitch);

// A right-hand header control of `width` x `height`: at the right end of the header, or
// centred on what is left after the enable switch when that is narrower.
juce::Rectangle<int> placeHeaderControlRight (const CardHeaderLayout& header, int width, int height);

// Below the header of the distortion and filter cards: the picture area, the knob row
// (92 px, placed in the space between picture and caption), the caption and the selector row.
struct InsertCardBody
{
    juce::Rectangle<int> area, knobRow, caption, selectorRow;
};

InsertCardBody layoutInsertCardBody (const CardHeaderLayout& header);

// Caption text (upper case, 11 px, letter-spaced, dim) at the bottom left of the area.
void drawBottomCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area);

} // namespace qel::ui
