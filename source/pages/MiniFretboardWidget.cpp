/*
 * Draws a small guitar chord diagram whose size follows the component's bounds. The setters store
 * the shape, colour and handedness and ask for a repaint. Nothing derived is cached: paint() calls
 * getGeometry(), which takes the fret window from the stored shape and the spacings from the
 * current size, so a resize or a new shape needs no further bookkeeping.
 */
#include "pages/MiniFretboardWidget.h"

#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "theme/ThemeFonts.h"

#include <algorithm>

namespace qel
{
MiniFretboardWidget::MiniFretboardWidget()
{
    setSize (115, 90);
}

MiniFretboardWidget::~MiniFretboardWidget() = default;

void MiniFretboardWidget::setShape (const ShapeMap& newShape, int root)
{
    shape = onGuitarStrings (newShape);
    rootPitchClass = root;
    // Set even if no string is left after the conversion, so hasShape() tells a shape that was set
    // from a cleared widget.
    shapeSet = true;
    repaint();
}

void MiniFretboardWidget::clear()
{
    shape.clear();
    shapeSet = false;
    repaint();
}

void MiniFretboardWidget::setColour (std::optional<juce::Colour> newColour)
{
    if (newColour == colour)
        return;
    colour = newColour;
    repaint();
}

void MiniFretboardWidget::setCardStyle (bool shouldUseCardStyle)
{
    if (cardStyle == shouldUseCardStyle)
        return;
    cardStyle = shouldUseCardStyle;
    repaint();
}

void MiniFretboardWidget::setFretLayout (FretLayout layout)
{
    // Any value other than 1 counts as right-handed. Left-handed mirrors the columns, so string 0
    // moves to column 5.
    const bool left = layout.leftHanded == 1;
    if (left == leftHanded)
        return;
    leftHanded = left;
    repaint();
}

juce::Colour MiniFretboardWidget::getDrawingColour() const
{
    return colour.value_or (published().shellText);
}

ui::FretWindow MiniFretboardWidget::getFretWindow() const
{
    return ui::computeFretWindow (toFretShape (shape), maxFrets);
}

MiniFretboardWidget::Geometry MiniFretboardWidget::getGeometry() const
{
    Geometry geometry;
    const auto window = getFretWindow();
    geometry.firstFret = window.firstFret;
    geometry.fretCount = window.fretCount;
    // At least three rows share the height, so a short window is not stretched: at 90 high, two
    // frets get 75 / 3 = 25 pixels each instead of 37.5.
    geometry.rows = std::max (window.fretCount, 3);
    geometry.fretSpacing = ((float) getHeight() - 15.0f) / (float) geometry.rows;
    geometry.stringSpacing = ((float) getWidth() - 18.0f) / 5.0f;
    geometry.scale = std::max (geometry.fretSpacing / 15.0f, 1.0f);
    return geometry;
}

void MiniFretboardWidget::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("MiniFretboardWidget::paint");

    const auto geo = getGeometry();
    const float u = geo.fretSpacing, o = geo.stringSpacing, s = geo.scale, lw = s;
    // A height up to 15 or a width up to 18 leaves no room between the margins.
    if (u <= 0.0f || o <= 0.0f)
        return;

    g.setColour (getDrawingColour());
    const float left = geo.stringX (0), right = geo.stringX (5);

    // Fret lines; the top one is the nut when the window starts at the open strings.
    for (int i = 0; i <= geo.fretCount; ++i)
    {
        const float thickness = i == 0 && geo.firstFret == 0 ? 3.0f * s : lw;
        const float y = geo.lineY (i);
        g.fillRect (juce::Rectangle<float> (left - lw / 2.0f, y - thickness / 2.0f, right - left + lw, thickness));
    }

    for (int k = 0; k < guitarStringCount; ++k)
    {
        const float x = geo.stringX (k);
        g.fillRect (juce::Rectangle<float> (x - lw / 2.0f, geo.top - lw / 2.0f, lw, (float) geo.fretCount * u + lw));
    }

    const auto markerFont = getAppFont (8.0f * s);
    g.setFont (markerFont);
    const float radius = 0.42f * std::min (u, o);
    // Fret 0 has no row of its own, so a window from 0 has fret 1 in its top row. With firstFret 5
    // and 15 pixel rows, fret 7 is centred at 12 + 2 * 15 + 7.5 = 49.5.
    const int firstRow = std::max (geo.firstFret, 1);
    for (const auto& [string, entry] : shape)
    {
        const float x = geo.stringX (columnOf (string));
        // Sounded is tested first, so a muted string shows X whatever its fret says.
        if (! entry.sounded || entry.fret == 0)
        {
            g.drawSingleLineText (entry.sounded ? "O" : "X", juce::roundToInt (x - 3.0f * s), 9);
            continue;
        }

        if (entry.fret < geo.firstFret || entry.fret > geo.firstFret + geo.fretCount - 1)
            continue;
        const float y = geo.top + (float) (entry.fret - firstRow) * u + u / 2.0f;
        g.fillEllipse (x - radius, y - radius, 2.0f * radius, 2.0f * radius);
    }

    // The first fret's number in the margin left of the strings, level with the first row.
    if (geo.firstFret > 0)
    {
        g.setFont (getAppFont (10.0f * s));
        // Two digits squeeze rather than lose one.
        const float width = left - lw / 2.0f - 1.0f;
        g.drawFittedText (juce::String (geo.firstFret), juce::Rectangle<float> (0.0f, geo.top, width, u).toNearestInt(),
                          juce::Justification::centredRight, 1, 0.6f);
    }
}
} // namespace qel
