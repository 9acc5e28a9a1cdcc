#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// One way of measuring text and one look for cards, titles, captions, monospaced notes and
// key-hint badges. Stateless: colours are read from the published theme colours at each call.
namespace qel::ui
{

// Width of the text laid out as one line, leading and trailing white space included.
float measureTextWidth (const juce::Font& font, const juce::String& text);

// A line of text that does not fit its width is drawn smaller, down to this share of its
// height, and only then shortened with an ellipsis; its first letters always stay.
inline constexpr float textFitFloor = 0.7f;

struct FittedLine
{
    juce::String text; // the text, or its beginning and an ellipsis
    float height = 0.0f;
};

// Measured as drawAccidentalText draws (the interface font, real signs where the text has them).
FittedLine fitLineToWidth (const juce::String& text, float width, float height, bool bold,
                           float minimumScale = textFitFloor);

// Draws the fitted line in the area through drawAccidentalText; returns the height used.
float drawFittedLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                      juce::Justification justification, float height, bool bold, juce::Colour colour,
                      float minimumScale = textFitFloor);

juce::Font getCaptionFont();
float getCaptionWidth (const juce::String& text);
void drawCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area);

// The colours a card's frame is drawn in: the published ones, or the theme's tokens for the
// cards that read those.
struct CardColours
{
    juce::Colour card, border, text, elevated;

    static CardColours fromPublished();
    static CardColours fromTokens();
};

void drawCardBackground (juce::Graphics& g, juce::Rectangle<float> area,
                         const CardColours& colours = CardColours::fromPublished());
// The elevated panel a card holds its picture or table in, its 2 px border inside the area.
void drawInsetPanel (juce::Graphics& g, juce::Rectangle<float> area,
                     const CardColours& colours = CardColours::fromPublished());

// The pages' hard shadow: the card's rectangle moved down and right, drawn before the card.
inline constexpr int cardShadowOffset = 5;
// Draws nothing for an empty card.
void drawCardShadow (juce::Graphics& g, juce::Rectangle<int> card, juce::Colour colour);
// The shadows of every visible, non-empty child of `parent` whose "noShadow" property is not set.
void drawChildCardShadows (juce::Graphics& g, const juce::Component& parent, juce::Colour colour);

void drawMonoText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                   juce::Justification justification);

// Every card title's font.
juce::Font getCardTitleFont();
// Draws the title from the area's left edge at its own width; returns that width.
float drawCardTitle (juce::Graphics& g, const juce::String& title, juce::Rectangle<float> area,
                     const CardColours& colours = CardColours::fromPublished());

// 0 for an empty hint, else at least 16.
float getKeyHintBadgeWidth (const juce::String& hint);

inline constexpr float keyHintBadgeHeight = 15.0f;

// The badge at `left`, vertically centred on `row`, outlined (not filled) in `colour`.
// Returns its width; an empty hint draws nothing and returns 0.
float drawKeyHintBadge (juce::Graphics& g, const juce::String& hint, juce::Rectangle<float> row, float left,
                        juce::Colour colour);

} // namespace qel::ui
