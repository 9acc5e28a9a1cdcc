#pragma once

#include "pages/ChordSheet.h"

#include <juce_graphics/juce_graphics.h>

// Drawing a chord sheet in page points, whatever the theme: black on white for the printer.
namespace qel
{
namespace sheetColours
{
inline const juce::Colour ink { 0xff1b1b1b };
inline const juce::Colour paper { 0xffffffff };
inline const juce::Colour grey { 0xff6b6b6b };
inline const juce::Colour shade { 0xffe9e9e9 };
inline const juce::Colour rule { 0xffc9c9c9 };
} // namespace sheetColours

juce::Font chordSheetFont (float size, bool bold); // the application font
juce::Font chordSheetMonoFont (float size);

// Text with sharp and flat glyphs, in the rectangle rounded to whole points; too wide, it
// shrinks and then ends in an ellipsis.
void drawSheetText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                    juce::Justification justification, float height, bool bold, juce::Colour colour);

// Page `page` (from 0) in points; the footer carries today's date.
void drawChordSheetPage (juce::Graphics& g, const ChordSheetData& sheet, int page, bool a4);
// One cell in its own 120 x 172 units.
void drawChordSheetCell (juce::Graphics& g, const ChordSheetCell& cell, bool leftHanded);
void drawChordSheetKeyboard (juce::Graphics& g, const ChordSheetData& sheet, juce::Rectangle<float> area);

// The page as an RGB image at dpi: 2550 x 3300 for Letter at 300.
juce::Image renderChordSheetPage (const ChordSheetData& sheet, int page, bool a4, int dpi);
} // namespace qel
