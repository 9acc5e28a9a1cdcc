/*
 * Lays out, paints and hit-tests a grid of theme tiles. Painting, tooltips and clicks share one
 * geometry function, so a tile is hit where it is drawn. A click maps its point to a list index
 * and hands that theme to the callback, which has to do any switching, since nothing here sets the
 * current id.
 */
#include "theme/ThemeSwatches.h"

#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "theme/ThemeFonts.h"
#include "theme/ThemeRegistry.h"

namespace qel::ui
{
// Rounds up to whole rows of 50 plus a gap of 8, without the last gap. Nine themes give (9 + 3) /
// 4 = 3 rows, so 3 * 58 - 8 = 166.
int ThemeSwatches::getPreferredHeight() const
{
    const int rows = ((int) getThemeList().size() + 3) / 4;
    return rows > 0 ? rows * 58 - 8 : 0;
}

// The lower limits of 1 prevent division by zero without columns or themes. At width 424 with four
// columns a tile is (424 - 24) / 4 = 100 wide, so index 5 starts at x 108 in the second row.
juce::Rectangle<float> ThemeSwatches::tileBounds (int index) const
{
    const int c = std::max (1, columns);
    const int count = (int) getThemeList().size();
    const int rows = std::max (1, (count + c - 1) / c);
    const float w = (float) getWidth(), h = (float) getHeight();
    const float tileWidth = (w - 8.0f * (float) (c - 1)) / (float) c;
    const float tileHeight = std::min (50.0f, (h - 8.0f * (float) (rows - 1)) / (float) rows);
    return { (tileWidth + 8.0f) * (float) (index % c), (tileHeight + 8.0f) * (float) (index / c), tileWidth, tileHeight };
}

int ThemeSwatches::tileAt (juce::Point<float> position) const
{
    const int count = (int) getThemeList().size();
    for (int i = 0; i < count; ++i)
    {
        const auto tile = tileBounds (i);
        // Right and bottom edges are excluded, and a point in a gap matches no tile.
        if (position.x >= tile.getX() && position.y >= tile.getY() && position.x < tile.getRight()
            && position.y < tile.getBottom())
            return i;
    }
    return -1;
}

juce::String ThemeSwatches::getTooltip()
{
    const auto mouse = getMouseXYRelative().toFloat();
    const int index = tileAt (mouse);
    return index >= 0 ? getThemeList()[(size_t) index].name : juce::String();
}

void ThemeSwatches::mouseUp (const juce::MouseEvent& event)
{
    QEL_PROFILE_SCOPE ("ThemeSwatches::mouseUp");
    if (event.mouseWasDraggedSinceMouseDown())
        return;
    const int index = tileAt (event.position);
    if (index < 0)
        return;
    const auto info = getThemeList()[(size_t) index]; // the callback may change the list
    if (onSelect)
        onSelect (info);
    // The selected border is worked out in paint, so a new choice needs a repaint to show.
    repaint();
}

void ThemeSwatches::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("ThemeSwatches::paint");
    const auto& list = getThemeList();
    const auto& p = published();
    const auto first = tileBounds (0);
    // Tiles share one size, so the first decides for all whether names fit.
    const bool large = first.getHeight() >= 44.0f && first.getWidth() >= 64.0f;

    for (int i = 0; i < (int) list.size(); ++i)
    {
        const auto& info = list[(size_t) i];
        const auto tile = tileBounds (i);
        const bool selected = info.id == getCurrentThemeId();

        g.setColour (p.shellElevated);
        g.fillRect (tile);
        g.setColour (p.shellBorder);
        g.drawRect (tile, selected ? 4.0f : 2.0f);

        const auto set = getLegacyColourSet (info.id);
        // The inset is the border thickness plus 4, so the thicker selected border keeps the same
        // clearance.
        const float inset = selected ? 8.0f : 6.0f;
        const juce::Rectangle<float> inner { tile.getX() + inset, tile.getY() + inset,
                                             std::max (0.0f, tile.getWidth() - 2.0f * inset),
                                             std::max (0.0f, tile.getHeight() - 2.0f * inset) };
        const auto bar = large ? inner.withHeight (std::min (16.0f, inner.getHeight())) : inner;

        const juce::Colour stripes[] = { set[LegacyField::shellWindow], set[LegacyField::shellAccent],
                                         set[LegacyField::shellAccentScale], set[LegacyField::shellText] };
        const float stripe = bar.getWidth() / 4.0f;
        for (int s = 0; s < 4; ++s)
        {
            g.setColour (stripes[s]);
            g.fillRect (bar.getX() + stripe * (float) s, bar.getY(), stripe, bar.getHeight());
        }
        g.setColour (p.shellBorder);
        g.drawRect (bar, 1.0f);

        if (large)
        {
            g.setColour (p.shellText);
            g.setFont (getAppFont (11.0f).boldened());
            const auto nameArea = inner.withTrimmedTop (std::min (20.0f, inner.getHeight()));
            g.drawText (info.name, nameArea, juce::Justification::centredLeft, true);
        }
    }
}
} // namespace qel::ui
