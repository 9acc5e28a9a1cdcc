/*
 * Keeps a chord card and the guitar diagram lying over it in step. The card holds the chord, and
 * the shape search and the diagram's root read it back from there, so the card must be set before
 * the shapes are refreshed. A refresh fills the shape list and picks an index; selecting or
 * stepping then moves that index and redraws without a new search.
 */
#include "pages/ChordMiniRow.h"

#include "core/shapes/ShapeSearch.h"
#include "core/theory/TheoryTables.h"
#include "pages/ChordLabels.h"
#include "theme/ProfileScope.h"

#include <algorithm>
#include <stdexcept>

namespace qel
{
ChordMiniRow::ChordMiniRow()
{
    // The diagram is added after the card so that it lies in front of it.
    addAndMakeVisible (cell);
    addAndMakeVisible (diagram);
    // The callback is looked up at each press, so an owner may set or replace it after
    // construction; the test matters because calling an empty std::function throws.
    cell.onPress = [this] (int degree) {
        if (onPress)
            onPress (degree);
    };
    cell.onRelease = [this] (int degree) {
        if (onRelease)
            onRelease (degree);
    };
    setChord ("C", "M", { "C4", "E4", "G4" }, "C", "Major", {});
}

ChordMiniRow::~ChordMiniRow() = default;

void ChordMiniRow::setChord (const juce::String& root, const juce::String& quality, const juce::StringArray& notes,
                             const juce::String& key, const juce::String& scale, const juce::String& accidental,
                             int index)
{
    cell.setChord (root, quality, notes, key, scale, accidental);
    refreshShapes (index);
    updateDiagramColour();
}

void ChordMiniRow::clear()
{
    cell.clear();
    refreshShapes (0);
    updateDiagramColour();
}

void ChordMiniRow::setDegree (int degree)
{
    cell.setDegree (degree);
}

void ChordMiniRow::setKeyHint (const juce::String& hint)
{
    cell.setKeyHint (hint);
}

void ChordMiniRow::setSelected (bool selected)
{
    cell.setSelected (selected);
}

void ChordMiniRow::setShowKeyHint (bool show)
{
    cell.setShowKeyHint (show);
}

void ChordMiniRow::setPlaying (bool playing)
{
    cell.setPlaying (playing);
}

void ChordMiniRow::setUseJazzSymbols (bool useJazz)
{
    cell.setUseJazzSymbols (useJazz);
}

void ChordMiniRow::setFretLayout (FretLayout layout)
{
    diagram.setFretLayout (layout);
}

void ChordMiniRow::setCardStyle (bool shouldUseCardStyle)
{
    cardStyle = shouldUseCardStyle;
    cell.setCardStyle (cardStyle);
    diagram.setCardStyle (cardStyle);
    // The card is one click target: presses on the diagram reach the card beneath.
    diagram.setInterceptsMouseClicks (! cardStyle, ! cardStyle);
    updateDiagramColour();
    resized();
}

void ChordMiniRow::refreshShapes (int index)
{
    // Old shapes go first, so the early returns below leave an empty list and index 0, never a
    // stale shape.
    shapes.clear();
    shapeIndex = 0;
    if (isEmpty())
    {
        diagram.clear();
        return;
    }

    const auto root = cell.getRoot().toStdString(), quality = cell.getQuality().toStdString();
    try
    {
        // Before "::" the name means the namespace, not the member vector that is being filled.
        shapes = shapes::findGuitarShapes (root, quality, theory::intervalsForQuality (quality), maxShapes);
    }
    catch (const std::invalid_argument&)
    {
        // A root that is no note has no shapes; the card still shows its text.
        shapes.clear();
    }

    if (shapes.empty())
    {
        diagram.clear();
        return;
    }
    // Clamping needs a non-empty list, hence the return above. With 4 shapes, index 7 shows shape
    // 3 and index -1 shows shape 0.
    shapeIndex = juce::jlimit (0, (int) shapes.size() - 1, index);
    showShape();
}

void ChordMiniRow::selectShape (int index)
{
    if (shapes.empty())
        return;
    shapeIndex = juce::jlimit (0, (int) shapes.size() - 1, index);
    showShape();
}

int ChordMiniRow::wrapShapeIndex (int index, int delta, int count)
{
    // C++ remainders keep the sign of the dividend, so count is added before the second one. With
    // count 4, index 0 and delta -1 the steps give -1, then 3; index 3 and delta 1 give 0.
    return (count + (delta + index) % count) % count;
}

void ChordMiniRow::stepShape (int delta)
{
    if (shapes.empty())
        return;
    shapeIndex = wrapShapeIndex (shapeIndex, delta, (int) shapes.size());
    showShape();
}

// Callers make sure that the list is not empty and shapeIndex lies inside it, as the access here
// is unchecked.
void ChordMiniRow::showShape()
{
    const int pc = pitchClassOfNoteName (cell.getRoot());
    diagram.setShape (shapeToStringMap (shapes[(size_t) shapeIndex]), pc < 0 ? 0 : pc);
}

void ChordMiniRow::updateDiagramColour()
{
    diagram.setColour (cell.getTextColour());
}

void ChordMiniRow::paint (juce::Graphics&)
{
    // The card's ink follows the theme, which may have changed since the chord was set; the
    // diagram, painted after this, then draws in the same ink.
    updateDiagramColour();
}

void ChordMiniRow::resized()
{
    QEL_PROFILE_SCOPE ("ChordMiniRow::resized");

    const auto bounds = getLocalBounds();
    cell.setBounds (bounds);
    // The diagram's size follows the row's height: a row 300 wide and 100 high gives h 80 and w
    // 72, placed at x 218. Rows of 20 or less give it no size instead of a negative one.
    const int h = std::max (bounds.getHeight() - 20, 0);
    const int w = juce::roundToInt (0.9f * (float) h);
    diagram.setBounds (bounds.getRight() - w - 10, bounds.getY() + 6, w, h);
    // Passed on after the diagram is placed, so the card gets its new left edge.
    cell.setDiagramX (diagram.getX());
}
} // namespace qel
