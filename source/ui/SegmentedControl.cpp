/*
 * Shows a row of choices, or a drop-down in its place when the row is too narrow. Clicks, the left
 * and right keys and picks from the drop-down all end in setSelectedIndex, which keeps the row and
 * the drop-down in step and then reports through onChange. layoutSegments turns the items, the
 * font and the size into rectangles that both painting and hit testing read, so a change to any of
 * these needs a new layout. The free functions at the end translate between segments and a
 * caller's table of values.
 */
#include "ui/SegmentedControl.h"

#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "theme/ThemeFonts.h"
#include "theme/ThemeTokens.h"
#include "ui/CardDrawing.h"

#include <cmath>

namespace qel::ui
{

namespace
{
constexpr float gap = 2.0f; // between segments and round the row
}

SegmentedControl::SegmentedControl (const juce::StringArray& initialItems, int selected)
{
    selectBox.onChange = [this] { selectBoxChanged(); };
    // Added hidden; resized decides when it replaces the row.
    addChildComponent (selectBox);

    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);

    // The items must come first, because setSelectedIndex checks its index against them. With
    // items present this call selects the first one, and the next line then applies the requested
    // index, or clears the selection if that is out of range.
    setItems (initialItems);
    setSelectedIndex (selected, juce::dontSendNotification);
}

juce::Font SegmentedControl::getFont() const
{
    return getAppFont (compact ? 13.0f : 15.0f).boldened();
}

float SegmentedControl::getMargin() const
{
    return compact ? 10.0f : 14.0f;
}

void SegmentedControl::setItems (const juce::StringArray& newItems)
{
    items = newItems;

    // The old index is kept if it still fits. With three items, 5 becomes 2 and -1 becomes 0.
    // onChange is not called, even if the index moves.
    if (items.isEmpty())
        selectedIndex = -1;
    else
        selectedIndex = juce::jlimit (0, items.size() - 1, selectedIndex);

    hoverIndex = -1;

    // ComboBox keeps id 0 for "nothing selected", so each id is the segment index plus 1, and an
    // index of -1 maps to 0.
    selectBox.clear (juce::dontSendNotification);
    for (int i = 0; i < items.size(); ++i)
        selectBox.addItem (items[i], i + 1);

    layoutSegments();
    selectBox.setSelectedId (selectedIndex + 1, juce::dontSendNotification);
    repaint();
}

void SegmentedControl::setSelectedIndex (int index, juce::NotificationType notification)
{
    // Any index out of range means no selection.
    if (index < 0 || index >= items.size())
        index = -1;

    if (index == selectedIndex)
        return;

    selectedIndex = index;
    // Silent, because the change is reported once, by onChange below.
    selectBox.setSelectedId (selectedIndex + 1, juce::dontSendNotification);
    repaint();

    // Called last, so a callback that reads the control sees the new selection.
    if (notification != juce::dontSendNotification && onChange)
        onChange (selectedIndex);
}

void SegmentedControl::setCompact (bool shouldBeCompact)
{
    if (compact == shouldBeCompact)
        return;

    compact = shouldBeCompact;
    // The font and the margin both depend on the compact flag, so the natural widths change with
    // it.
    layoutSegments();
    repaint();
}

int SegmentedControl::getPreferredWidth() const
{
    const auto font = getFont();
    const float margin = getMargin();
    // Starts with the left gap; each item then adds its own right one. Texts 30 and 50 wide at the
    // normal margin of 14 give 2 + 60 + 80 = 142.
    float width = gap;

    for (const auto& item : items)
        width += measureTextWidth (font, item) + 2.0f * margin + gap;

    return (int) std::ceil (width);
}

void SegmentedControl::layoutSegments()
{
    QEL_PROFILE_SCOPE ("SegmentedControl::layoutSegments");

    segmentRects.clear();

    const int n = items.size();
    if (n == 0)
        return;

    const auto font = getFont();
    const float margin = getMargin();
    const float w = (float) getWidth(), h = (float) getHeight();

    std::vector<float> natural;
    float sum = 0.0f;
    for (const auto& item : items)
    {
        natural.push_back (measureTextWidth (font, item) + 2.0f * margin);
        sum += natural.back();
    }

    // Spare room (possibly negative) is shared out; the last segment absorbs the rounding.
    const float spare = (w - (float) (n + 1) * gap - sum) / (float) n;
    // With a width of 200 and natural widths of 58 and 78, spare is (200 - 6 - 136) / 2 = 29. The
    // first segment spans 2 to 89, and the second starts at 91 and takes the remaining 107.
    float x = gap;

    for (int i = 0; i < n; ++i)
    {
        const float width = i == n - 1 ? w - gap - x : natural[(size_t) i] + spare;
        // The limits at 0 keep a very small control from producing rectangles of negative size.
        segmentRects.emplace_back (x, gap, juce::jmax (width, 0.0f), juce::jmax (h - 2.0f * gap, 0.0f));
        x += width + gap;
    }
}

void SegmentedControl::resized()
{
    QEL_PROFILE_SCOPE ("SegmentedControl::resized");

    layoutSegments();

    const int w = getWidth();
    // A width of 0 means the control has not been laid out yet, and a single item leaves nothing
    // to choose from, so both keep the row.
    selectBox.setVisible (w >= 1 && w < getPreferredWidth() && items.size() >= 2);
    selectBox.setBounds (getLocalBounds());
    selectBox.setSelectedId (selectedIndex + 1, juce::dontSendNotification);
}

int SegmentedControl::segmentAt (juce::Point<float> position) const
{
    // The whole height counts, including the gaps above and below the segments.
    if (position.y < 0.0f || position.y >= (float) getHeight())
        return -1;

    for (size_t i = 0; i < segmentRects.size(); ++i)
    {
        const auto& r = segmentRects[i];
        // The gaps belong to the segments, so there is no dead spot between two of them.
        // Neighbours share a gap, and the left one gets it because it is tested first.
        if (position.x >= r.getX() - gap && position.x < r.getRight() + gap)
            return (int) i;
    }

    return -1;
}

void SegmentedControl::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("SegmentedControl::paint");

    // The drop-down covers the full bounds, so the row beneath needs no drawing.
    if (selectBox.isVisible())
        return;

    const auto& colours = published();
    const bool enabled = isEnabled();
    const float h = (float) getHeight();

    g.setColour (enabled ? colours.shellControlInactive : colours.chordCellFill);
    g.fillRect (getLocalBounds());

    const auto onActive = ThemeTokens::getInstance().getColour ("text.onActive");
    const auto separator = enabled ? colours.shellControlBorder : colours.chordCellOutline;
    g.setFont (getFont());

    for (size_t i = 0; i < segmentRects.size(); ++i)
    {
        const auto& r = segmentRects[i];
        const bool selected = (int) i == selectedIndex;

        if (selected)
        {
            g.setColour (enabled ? colours.shellControlActive : colours.chordCellFill);
            g.fillRect (r);
        }
        else if ((int) i == hoverIndex && enabled)
        {
            g.setColour (colours.shellElevated);
            g.fillRect (r);
        }

        if (! enabled)
            g.setColour (colours.shellTextDim);
        else
            g.setColour (selected ? onActive : colours.shellText);

        g.drawText (items[(int) i], r, juce::Justification::centred, false);

        if (i > 0)
        {
            // Fills the gap to the left of the segment; the first one is skipped since the outline
            // covers its gap.
            g.setColour (separator);
            g.fillRect (juce::Rectangle<float> (r.getX() - gap, 0.0f, gap, h));
        }
    }

    // The outline comes last so that it lies over the ends of the separators.
    if (hasKeyboardFocus (false))
        g.setColour (colours.shellAccent);
    else
        g.setColour (separator);

    g.drawRect (getLocalBounds().toFloat(), 2.0f);
}

void SegmentedControl::mouseMove (const juce::MouseEvent& e)
{
    QEL_PROFILE_SCOPE ("SegmentedControl::mouseMove");

    const int index = segmentAt (e.position);
    if (index != hoverIndex)
    {
        // Repainting only when the segment changes avoids a redraw on every mouse move.
        hoverIndex = index;
        repaint();
    }
}

void SegmentedControl::mouseExit (const juce::MouseEvent&)
{
    if (hoverIndex != -1)
    {
        hoverIndex = -1;
        repaint();
    }
}

void SegmentedControl::mouseDown (const juce::MouseEvent& e)
{
    QEL_PROFILE_SCOPE ("SegmentedControl::mouseDown");

    if (! isEnabled())
        return;

    const int index = segmentAt (e.position);
    if (index < 0)
        return;

    // A right click reports the segment but leaves the selection alone.
    if (e.mods.isRightButtonDown())
    {
        if (onSegmentRightClick)
            onSegmentRightClick (index);
    }
    else if (e.mods.isLeftButtonDown())
    {
        setSelectedIndex (index, juce::sendNotification);
    }
}

bool SegmentedControl::keyPressed (const juce::KeyPress& key)
{
    const int n = items.size();
    if (n == 0 || ! isEnabled())
        return false;

    const int code = key.getKeyCode();

    if (code == juce::KeyPress::rightKey)
    {
        // Wraps round: with three segments, right goes from 2 to 0, and from no selection to 0.
        setSelectedIndex (selectedIndex < 0 ? 0 : (selectedIndex + 1) % n, juce::sendNotification);
        return true;
    }

    if (code == juce::KeyPress::leftKey)
    {
        // No selection and the first segment both lead to the last one.
        setSelectedIndex (selectedIndex <= 0 ? n - 1 : selectedIndex - 1, juce::sendNotification);
        return true;
    }

    return false;
}

// An id of 0 means nothing is chosen and is ignored. Picking the current item again ends in
// setSelectedIndex without a report.
void SegmentedControl::selectBoxChanged()
{
    // The user's pick from the drop-down counts as a selection with notification.
    if (const int id = selectBox.getSelectedId(); id > 0)
        setSelectedIndex (id - 1, juce::sendNotification);
}

//==============================================================================
int valueOfSegment (std::span<const int> segmentValues, int segment)
{
    // The table must hold at least one value, as the fallback reads its first entry. With {4, 2,
    // 8}, segment 1 gives 2 and segment -1 gives 4.
    return segment >= 0 && segment < (int) segmentValues.size() ? segmentValues[(size_t) segment] : segmentValues[0];
}

int segmentOfValue (std::span<const int> segmentValues, int value)
{
    // If a value occurs twice, the first segment with it wins. With {4, 2, 8}, 8 gives 2 and 5
    // gives -1.
    for (size_t i = 0; i < segmentValues.size(); ++i)
        if (segmentValues[i] == value)
            return (int) i;

    return -1;
}

void selectSegmentOfValue (SegmentedControl& control, std::span<const int> segmentValues, int value,
                           juce::NotificationType notification)
{
    // The check matters because passing -1 on would clear the current selection.
    if (const int segment = segmentOfValue (segmentValues, value); segment >= 0)
        control.setSelectedIndex (segment, notification);
}

} // namespace qel::ui
