#pragma once

#include "ui/CardDrawing.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The small coloured chord card used by the palette, the piano's tiles and the suggestion
// tiles: chord symbol, a second line (roman numeral), the face colour and a corner grip.
namespace qel::ui
{

struct PaletteCell
{
    juce::String text;       // chord symbol
    juce::String secondText; // roman numeral or another short line
    juce::Colour colour;     // face colour

    struct State
    {
        bool compact = false;    // the small variant (black keys)
        bool selected = false;   // shadow and a 3 px outline
        bool dropTarget = false; // a drag hovers over the card
        bool dragging = false;   // origin of a running drag: faded placeholder
        bool hovered = false;    // 4 px outline
    };

    struct DragImage
    {
        juce::ScaledImage image;
        juce::Point<int> offset; // for DragAndDropContainer::startDragging
    };

    void paint (juce::Graphics& g, juce::Rectangle<float> area, const State& state) const;

    // The card with its shadow, slightly tilted, as the image that follows the mouse.
    DragImage dragGhost (juce::Rectangle<float> area, bool compact, juce::Point<float> grabPoint, float scale) const;

    void paintWithShadow (juce::Graphics& g, juce::Rectangle<float> area, bool compact) const;
};

// The "+" card of an empty slot.
void paintEmptyCell (juce::Graphics& g, juce::Rectangle<float> area, const PaletteCell::State& state);

// The face without the room kept for the shadow.
juce::Rectangle<float> cellFaceRect (juce::Rectangle<float> area, bool compact);

// Height of a card's second line; the chords page sizes its chord text with it too.
float fontHeightFor (float height, bool compact);

// Chord text, with real accidental signs where the text has them, centred-left in the area;
// too wide, it shrinks down to `minimumScale` of the height and then ends in an ellipsis.
void drawChordText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float height, bool bold,
                    juce::Colour colour, float minimumScale = textFitFloor);
void drawChordTextInRect (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float height,
                          juce::Colour colour);

// Where the title ends up: its height after shrinking to fit the face.
float fittedCellTitleHeight (const juce::String& text, juce::Rectangle<float> face, bool compact);

} // namespace qel::ui
