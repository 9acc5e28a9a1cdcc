/*
 * Measures and draws the text, panels, shadows and badges that cards are made of. Text helpers
 * come in pairs, one giving a width and one drawing with the same font, so that layout and
 * painting agree. Colours come from the published set, from a CardColours the caller passes, or as
 * a plain colour argument. The functions keep no state of their own, but they leave the Graphics
 * colour, and often its font, changed.
 */
#include "ui/CardDrawing.h"

#include "theme/AccidentalText.h"
#include "theme/LegacyColourSet.h"
#include "theme/ThemeFonts.h"
#include "theme/ThemeTokens.h"

namespace qel::ui
{

float measureTextWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // -1 takes all glyphs, and true counts whitespace, so trailing spaces add to the width.
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

// Shrinks the text first, down to minimumScale of the height, and cuts it only if that isn't
// enough. Empty text or text that already fits comes back unchanged.
FittedLine fitLineToWidth (const juce::String& text, float width, float height, bool bold, float minimumScale)
{
    FittedLine line { text, height };
    const auto widthAt = [&] (const juce::String& t, float h) { return measureAccidentalText (t, h, bold); };
    const float natural = widthAt (text, height);
    if (text.isEmpty() || natural <= width)
        return line;

    // Widths grow nearly in proportion to the height: start from that guess and step down.
    const float floor = height * juce::jlimit (0.0f, 1.0f, minimumScale);
    // Text 110 wide at height 16, for a width of 100, starts at 14.5 and loses 0.25 per round
    // while still too wide. The guess is limited to the floor, so a large overflow goes straight
    // to cutting.
    float h = juce::jlimit (floor, height, natural > 0.0f ? height * width / natural : floor);
    while (h > floor && widthAt (text, h) > width)
        h = juce::jmax (floor, h - 0.25f);
    line.height = h;
    if (widthAt (text, h) <= width)
        return line;

    // The longest beginning that fits with the ellipsis; at least the first letter.
    const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
    const auto shortened = [&] (int length) { return text.substring (0, length).trimEnd() + ellipsis; };
    // Binary search over the lengths from 2 to one less than the whole text. Length 1 is the
    // fallback and is never measured, so in a very narrow box one letter and the ellipsis may
    // still overflow.
    int best = 1, lo = 2, hi = text.length() - 1;
    while (lo <= hi)
    {
        const int mid = (lo + hi) / 2;
        if (widthAt (shortened (mid), h) <= width)
        {
            best = mid;
            lo = mid + 1;
        }
        else
        {
            hi = mid - 1;
        }
    }
    line.text = shortened (best);
    return line;
}

float drawFittedLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                      juce::Justification justification, float height, bool bold, juce::Colour colour,
                      float minimumScale)
{
    const auto box = area.toNearestInt();
    // Fitted to the rounded box that is also drawn into; the original area could be a fraction
    // wider. The height returned tells the caller how far the text shrank.
    const auto line = fitLineToWidth (text, (float) box.getWidth(), height, bold, minimumScale);
    drawAccidentalText (g, line.text, box, justification, line.height, bold, colour);
    return line.height;
}

juce::Font getCaptionFont()
{
    return getAppFont (11.0f).withExtraKerningFactor (0.08f);
}

float getCaptionWidth (const juce::String& text)
{
    // Upper case as in drawCaption, since capitals are wider; the 4 is slack.
    return measureTextWidth (getCaptionFont(), text.toUpperCase()) + 4.0f;
}

void drawCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area)
{
    g.setColour (published().shellTextDim);
    g.setFont (getCaptionFont());
    g.drawText (text.toUpperCase(), area, juce::Justification::centredLeft, false);
}

CardColours CardColours::fromPublished()
{
    const auto& p = published();
    return { p.shellCard, p.shellBorder, p.shellText, p.shellElevated };
}

CardColours CardColours::fromTokens()
{
    const auto& tokens = ThemeTokens::getInstance();
    return { tokens.getColour ("surface.card"), tokens.getColour ("border.default"), tokens.getColour ("text.primary"),
             tokens.getColour ("surface.elevated") };
}

void drawCardBackground (juce::Graphics& g, juce::Rectangle<float> area, const CardColours& colours)
{
    g.setColour (colours.card);
    g.fillRect (area);
    g.setColour (colours.border);
    g.drawRect (area, 3.0f); // lies inside the area
}

void drawInsetPanel (juce::Graphics& g, juce::Rectangle<float> area, const CardColours& colours)
{
    g.setColour (colours.elevated);
    g.fillRect (area);
    g.setColour (colours.border);
    g.drawRect (area, 2.0f);
}

void drawCardShadow (juce::Graphics& g, juce::Rectangle<int> card, juce::Colour colour)
{
    if (card.isEmpty())
        return;

    g.setColour (colour);
    g.fillRect (card.translated (cardShadowOffset, cardShadowOffset));
}

void drawChildCardShadows (juce::Graphics& g, const juce::Component& parent, juce::Colour colour)
{
    // Child bounds are in the parent's coordinates, as this Graphics has to be. JUCE paints
    // children after their parent, so shadows drawn from the parent's paint end up beneath the
    // cards. A child opts out by setting its "noShadow" property to true.
    for (auto* child : parent.getChildren())
        if (child->isVisible() && ! (bool) child->getProperties().getWithDefault ("noShadow", false))
            drawCardShadow (g, child->getBounds(), colour);
}

void drawMonoText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                   juce::Justification justification)
{
    g.setColour (published().shellTextDim);
    g.setFont (getMonoFont (11.0f));
    g.drawText (text, area, justification, false);
}

juce::Font getCardTitleFont()
{
    return getAppFont (18.0f).boldened();
}

float drawCardTitle (juce::Graphics& g, const juce::String& title, juce::Rectangle<float> area,
                     const CardColours& colours)
{
    const auto font = getCardTitleFont();
    const float width = measureTextWidth (font, title) + 2.0f;

    g.setColour (colours.text);
    g.setFont (font);
    // The box takes the measured width, not the area's, so a long title runs past the area instead
    // of being squeezed. The width returned lets the caller place something after it.
    g.drawText (title, juce::Rectangle<float> (area.getX(), area.getY(), juce::jmax (width, 0.0f), area.getHeight()),
                juce::Justification::centredLeft, false);
    return width;
}

float getKeyHintBadgeWidth (const juce::String& hint)
{
    if (hint.isEmpty())
        return 0.0f;

    // Padding of 8 with a minimum of 16: a hint 5 wide gets 16, one 20 wide gets 28. Zero is kept
    // for an empty hint, which drawKeyHintBadge takes as nothing to draw.
    return juce::jmax (measureTextWidth (getAppFont (10.0f), hint) + 8.0f, 16.0f);
}

float drawKeyHintBadge (juce::Graphics& g, const juce::String& hint, juce::Rectangle<float> row, float left,
                        juce::Colour colour)
{
    const float width = getKeyHintBadgeWidth (hint);
    if (width <= 0.0f)
        return 0.0f;

    const juce::Rectangle<float> badge (left, row.getCentreY() - keyHintBadgeHeight * 0.5f, width, keyHintBadgeHeight);
    g.setColour (colour);
    g.drawRect (badge, 1.5f);
    g.setFont (getAppFont (10.0f));
    g.drawText (hint, badge, juce::Justification::centred, false);
    return width;
}

} // namespace qel::ui
