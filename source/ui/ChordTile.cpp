/*
 * Shows one chord as a card that can be clicked or dragged. A palette cell built from the chord
 * draws both the card and the image that follows a drag, while the label is added as a badge on
 * the card alone. The mouse handlers share one flag, set when a drag begins and cleared on
 * release, so that a press ends as a drag or a click but not both.
 */
#include "ui/ChordTile.h"

#include "theme/ProfileScope.h"
#include "theme/ThemeFonts.h"
#include "ui/CardDrawing.h"
#include "ui/ChordCellDrawing.h"
#include "ui/ChordHeader.h"

namespace qel::ui
{

namespace
{
// Used both to measure and to draw the label, so the badge width keeps matching its text.
juce::Font badgeFont()
{
    return getAppFont (10.0f);
}

PaletteCell cellFor (const LaneChord& chord)
{
    return { chord.symbol, chord.roman, harmonyFunctionColour (chord.function) };
}
} // namespace

ChordTile::ChordTile (LaneChord chordIn, juce::String labelIn) : chord (std::move (chordIn)), label (std::move (labelIn))
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

ChordTile::~ChordTile() = default;

void ChordTile::setSelected (bool shouldBeSelected)
{
    if (selected == shouldBeSelected)
        return;
    selected = shouldBeSelected;
    repaint();
}

juce::Rectangle<float> ChordTile::getBadgeBounds() const
{
    if (label.isEmpty())
        return {};

    const auto face = cellFaceRect (getLocalBounds().toFloat(), false);
    // Three pixels of padding on each side of the text, but at least 16 wide: a label measuring 7
    // would give 13 and gets 16.
    const float bw = juce::jmax (measureTextWidth (badgeFont(), label) + 6.0f, 16.0f);
    return { face.getRight() - 6.0f - bw, face.getY() + 6.0f, bw, 15.0f };
}

void ChordTile::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("ChordTile::paint");

    PaletteCell::State state;
    state.selected = selected;
    state.hovered = hovered;
    const auto cell = cellFor (chord);
    cell.paint (g, getLocalBounds().toFloat(), state);

    if (label.isEmpty())
        return;

    const auto badge = getBadgeBounds();
    g.setColour (cell.colour);
    g.fillRect (badge);

    // Dark ink on bright function colours and white on the others keeps the label readable.
    const auto ink = cell.colour.getPerceivedBrightness() > 0.48f ? juce::Colour (0xff121212) : juce::Colours::white;
    g.setColour (ink);
    g.drawRect (badge, 1.5f);
    g.setFont (badgeFont());
    g.drawText (label, badge, juce::Justification::centred, false);
}

void ChordTile::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void ChordTile::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void ChordTile::mouseDrag (const juce::MouseEvent& e)
{
    QEL_PROFILE_SCOPE ("ChordTile::mouseDrag");

    // Small movements within 4 pixels still count as a click.
    if (! draggable || e.getDistanceFromDragStart() <= 4)
        return;

    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    // Drag events keep arriving after the drag has begun; this check stops a second one from
    // starting.
    if (container == nullptr || container->isDragAndDropActive())
        return;

    dragStarted = true;
    const auto ghost = cellFor (chord).dragGhost (getLocalBounds().toFloat(), false, e.mouseDownPosition,
                                                  juce::Component::getApproximateScaleFactorForComponent (this));
    auto offset = ghost.offset;
    container->startDragging (laneChordToJson (chord), this, ghost.image, false, &offset, &e.source);
}

void ChordTile::mouseUp (const juce::MouseEvent& e)
{
    QEL_PROFILE_SCOPE ("ChordTile::mouseUp");

    // Cleared before any return, or the next plain click would be taken for the end of a drag.
    const bool wasDragged = dragStarted;
    dragStarted = false;
    if (wasDragged || ! e.mouseWasClicked())
        return;

    if (e.mods.isRightButtonDown() && onRightClick)
        onRightClick (chord);
    else if (onClick)
        onClick (chord);
}

} // namespace qel::ui
