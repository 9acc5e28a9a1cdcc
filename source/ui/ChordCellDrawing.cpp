/*
 * Paints chord cards, empty slots and the image for a drag. The face sits at the top left of the
 * given area, and the strip left over at the right and bottom takes the shadow, so painting and
 * measuring both start from cellFaceRect. PaletteCell::paint draws in layers from the shadow up to
 * the grip, and dragGhost runs the same code into an image through paintWithShadow. The functions
 * keep no state; the caller passes it in on each call.
 */
#include "ui/ChordCellDrawing.h"

#include "theme/AccidentalText.h"
#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "theme/Theme.h"
#include "theme/ThemeFonts.h"
#include "ui/CardDrawing.h"

namespace qel::ui
{

namespace
{
// Serves both as the width of the strip kept free and as the shadow's offset, so the moved face
// ends exactly at the area's edge.
float insetFor (bool compact)
{
    return compact ? 3.0f : 4.0f;
}

void strokeDashed (juce::Graphics& g, juce::Rectangle<float> box, float thickness)
{
    juce::Path outline;
    outline.addRectangle (box);
    const float dashes[] = { 4.0f, 3.0f };
    juce::Path dashed;
    juce::PathStrokeType (thickness).createDashedStroke (dashed, outline, dashes, 2);
    g.fillPath (dashed);
}

juce::Rectangle<float> shrunk (juce::Rectangle<float> r, float by)
{
    // The size stops at 0, but the origin still moves by the full amount.
    return { r.getX() + by, r.getY() + by, juce::jmax (r.getWidth() - 2.0f * by, 0.0f),
             juce::jmax (r.getHeight() - 2.0f * by, 0.0f) };
}

float titleWidth (const juce::String& text, float height)
{
    // Picks the font by the same test as drawChordText, so a title with accidental signs is not
    // measured in the plain font.
    const auto font = needsAccidentalLayout (text) ? getUiFont (height, true) : getAppFont (height).boldened();
    return measureTextWidth (font, text);
}
} // namespace

juce::Rectangle<float> cellFaceRect (juce::Rectangle<float> area, bool compact)
{
    const float i = insetFor (compact);
    return { area.getX(), area.getY(), juce::jmax (area.getWidth() - i, 0.0f), juce::jmax (area.getHeight() - i, 0.0f) };
}

float fontHeightFor (float height, bool compact)
{
    // A face 40 px high gives 10 for the compact card and 13.2 for the normal one.
    return compact ? juce::jlimit (9.0f, 12.0f, height * 0.25f) : juce::jlimit (11.0f, 16.0f, height * 0.33f);
}

void drawChordText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float height, bool bold,
                    juce::Colour colour, float minimumScale)
{
    if (text.isEmpty())
        return;

    // Fitting comes before the accidental test because the ellipsis may have replaced the part
    // that held the sign.
    const auto line = fitLineToWidth (text, area.getWidth(), height, bold, minimumScale);
    if (needsAccidentalLayout (line.text))
    {
        drawAccidentalText (g, line.text, area.toNearestInt(), juce::Justification::centredLeft, line.height, bold,
                            colour);
        return;
    }

    auto font = getAppFont (line.height);
    if (bold)
        font = font.boldened();
    g.setColour (colour);
    g.setFont (font);
    g.drawText (line.text, area, juce::Justification::centredLeft, false);
}

void drawChordTextInRect (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float height,
                          juce::Colour colour)
{
    drawChordText (g, text, area.toFloat(), height, false, colour);
}

float fittedCellTitleHeight (const juce::String& text, juce::Rectangle<float> face, bool compact)
{
    // 10 and 14 are twice the text's left inset of 5 and 7. paint computes the same limit for its
    // title box, so the two have to change together.
    const float limit = compact ? juce::jmax (face.getWidth() - 10.0f, 0.0f) : juce::jmax (face.getWidth() - 14.0f, 0.0f);
    // A normal face 40 px high starts at 16.8, and a title that never fits goes down in steps of 1
    // to 8.8.
    float t = compact ? juce::jlimit (10.0f, 14.0f, face.getHeight() * 0.3f)
                      : juce::jlimit (13.0f, 20.0f, face.getHeight() * 0.42f);

    // The height after the last step is not measured again: very long titles end below 9.
    while (t > 9.0f && titleWidth (text, t) > limit)
        t -= 1.0f;
    return t;
}

void PaletteCell::paint (juce::Graphics& g, juce::Rectangle<float> area, const State& state) const
{
    QEL_PROFILE_SCOPE ("PaletteCell::paint");

    const auto& colours = published();
    const bool compact = state.compact;
    const float i = insetFor (compact);
    const auto face = cellFaceRect (area, compact);
    const float x = area.getX(), y = area.getY();

    // Dragging wins over the other flags: the placeholder shows no text, shadow or grip.
    if (state.dragging)
    {
        g.setColour (colour.withAlpha (0.3f));
        g.fillRect (face);
        g.setColour ((compact ? colours.pianoWhiteKey : colours.shellBorder).withAlpha (0.45f));
        strokeDashed (g, shrunk (face, 1.0f), 1.5f);
        return;
    }

    // The shadow has to be painted before the face, which then covers all of it but the strip at
    // the right and bottom.
    if (state.selected)
    {
        g.setColour (colours.shellBorder);
        g.fillRect (face.translated (i, i));
    }

    g.setColour (colour);
    g.fillRect (face);

    g.setColour (colours.shellBorder);
    // A stroke lies half on each side of its path, so shrinking by 1.25 keeps the 2.5 px dashes
    // inside the face. drawRect draws inwards by itself.
    if (state.dropTarget)
        strokeDashed (g, shrunk (face, 1.25f), 2.5f);
    else
        g.drawRect (face, state.hovered ? 4.0f : (state.selected ? 3.0f : 2.0f));

    const auto tc = contrastingColour (colours.shellText, colour, 4.5f);

    const float x0 = x + (compact ? 5.0f : 7.0f);
    const float y0 = y + (compact ? 4.0f : 5.0f);
    const float limit = compact ? juce::jmax (face.getWidth() - 10.0f, 0.0f) : juce::jmax (face.getWidth() - 14.0f, 0.0f);
    const float t = fittedCellTitleHeight (text, face, compact);
    // The title has shrunk in whole steps already; what still does not fit ends in an ellipsis.
    drawChordText (g, text, { x0, y0, limit, juce::jmax (t + 4.0f, 0.0f) }, t, true, tc, 1.0f);

    const float u = fontHeightFor (face.getHeight(), compact);
    const float c = compact ? 4.0f : 5.0f;
    const float a = compact ? 9.0f : 12.0f;
    // Left edge of the grip, which also ends the second line: a normal face 100 px wide at x = 0
    // has gx = 83, and the line gets 83 - 7 - 2 = 74 px.
    const float gx = x + face.getWidth() - c - a;
    drawChordText (g, secondText, { x0, y0 + t + 4.0f + 1.0f, gx - x0 - 2.0f, u + 4.0f }, u, false, tc);

    // Grip: a staircase of squares, one in the top row, three in the bottom.
    g.setColour (tc.withAlpha (0.55f));
    // Normal card: 12 px make three 4 px cells, each with a 2.2 px square set in by 0.9.
    const float d = a / 3.0f;
    const float q = juce::jmax (0.55f * d, 1.5f);
    const float e = (d - q) / 2.0f;
    for (int r = 0; r < 3; ++r)
    {
        const float gy = y + face.getHeight() - c - a + (float) r * d + e;
        for (int column = 2 - r; column <= 2; ++column)
            g.fillRect (gx + (float) column * d + e, gy, q, q);
    }
}

void PaletteCell::paintWithShadow (juce::Graphics& g, juce::Rectangle<float> area, bool compact) const
{
    const float i = insetFor (compact);
    g.setColour (published().shellBorder);
    g.fillRect (cellFaceRect (area, compact).translated (i, i));

    // The state stays unselected, so paint adds no second shadow and keeps the 2 px outline.
    State state;
    state.compact = compact;
    paint (g, area, state);
}

PaletteCell::DragImage PaletteCell::dragGhost (juce::Rectangle<float> area, bool compact, juce::Point<float> grabPoint,
                                               float scale) const
{
    QEL_PROFILE_SCOPE ("PaletteCell::dragGhost");

    const float s = juce::jlimit (0.25f, 8.0f, scale);
    // Just the size of the area is used; the card is drawn at (8, 8) in the image. The 8 px border
    // takes up the tilt: the ends of a 120 px card move by about 2 px.
    const float w = area.getWidth(), h = area.getHeight();
    const int imageWidth = juce::jmax (juce::roundToInt ((w + 16.0f) * s), 1);
    const int imageHeight = juce::jmax (juce::roundToInt ((h + 16.0f) * s), 1);

    juce::Image image (juce::Image::ARGB, imageWidth, imageHeight, true);
    const auto tilt = juce::AffineTransform::rotation (-0.035f, w / 2.0f + 8.0f, h / 2.0f + 8.0f);
    {
        juce::Graphics g (image);
        // Tilt first, then scale, so the rotation centre can be given in unscaled units.
        g.addTransform (tilt.scaled (s));
        paintWithShadow (g, { 8.0f, 8.0f, w, h }, compact);
    }

    // The grab point is relative to the card's corner and takes the tilt but not the scale,
    // because ScaledImage is placed in logical units. The centre of a 120 x 48 card is also the
    // rotation centre, so it gives the offset (-68, -32).
    auto grab = (grabPoint + juce::Point<float> (8.0f, 8.0f)).transformedBy (tilt);
    return { juce::ScaledImage (image, s), -grab.roundToInt() };
}

void paintEmptyCell (juce::Graphics& g, juce::Rectangle<float> area, const PaletteCell::State& state)
{
    const auto& colours = published();
    const bool compact = state.compact;
    const auto box = shrunk (cellFaceRect (area, compact), compact ? 2.0f : 1.0f);
    const auto base = compact ? colours.pianoWhiteKey : colours.shellBorder;
    const float alpha = state.dropTarget ? 1.0f : 0.35f;

    if (state.dropTarget)
    {
        g.setColour (base.withAlpha (0.14f));
        g.fillRect (box);
    }

    g.setColour (base.withAlpha (alpha));
    strokeDashed (g, box, state.dropTarget ? 2.5f : 1.5f);

    // The plus sign takes the colour and alpha still set for the dashes.
    g.setFont (getAppFont (compact ? 14.0f : 18.0f).boldened());
    g.drawText ("+", box, juce::Justification::centred, false);

    // While a drag hovers, the drop marking replaces the selection outline.
    if (state.selected && ! state.dropTarget)
    {
        g.setColour (base);
        g.drawRect (box, 3.0f);
    }
}

} // namespace qel::ui
