#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Chord and key names are stored with ASCII accidentals ("#", and "b" after a note letter);
// on screen they get real sharp and flat signs, laid out in runs: the signs in the symbol font
// scaled to match the text, everything else in the text font.
namespace qel
{
const juce::String& sharpGlyph();         // U+266F
const juce::String& flatGlyph();          // U+266D
const juce::String& rightTriangleGlyph(); // U+25B6
const juce::String& leftTriangleGlyph();  // U+25C0

juce::String withAccidentalGlyphs (const juce::String& text);
juce::String withAccidentalGlyphsCompact (const juce::String& text);
bool needsAccidentalLayout (const juce::String& text);

float accidentalSymbolScale (float height);
juce::GlyphArrangement buildAccidentalText (const juce::String& text, float height, bool bold);
void layoutAccidentalRuns (juce::GlyphArrangement& arrangement, const juce::String& text, float x, float baseline,
                           const juce::Font& textFont, const juce::Font& symbolFont);
void drawAccidentalText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                         juce::Justification flags, float height, bool bold, juce::Colour colour);
int getAccidentalTextWidth (const juce::String& text, float height, bool bold);
// The same width unrounded, as the text is drawn.
float measureAccidentalText (const juce::String& text, float height, bool bold);
int getAppFontTextWidth (const juce::String& text, float height);

// A label that paints its text through the accidental layout at its own height and weight.
class AccidentalTextLabel : public juce::Label
{
public:
    using juce::Label::Label;
    ~AccidentalTextLabel() override;

    void paint (juce::Graphics& g) override;

    float fontHeight = 12.0f;
    bool bold = false;
};

void setLabelFont (juce::Label& label, float height, bool bold);
// Gives a whole component tree the application font (after the font name changes).
void applyAppFontToLabels (juce::Component& component);
} // namespace qel
