/*
 * Holds what a chord card shows and draws it from those values alone. Setters store and ask for a
 * repaint; the numeral is then worked out from root, key and scale, the harmonic function from the
 * numeral, the fill from the function and the ink from the fill, so a new key recolours the card
 * with no further call. An empty root stands for an empty card. Mouse events change nothing here:
 * they pass the degree to the callbacks, and the owner answers with setters such as setPlaying.
 */
#include "pages/ChordCell.h"

#include "pages/ChordLabels.h"
#include "theme/AccidentalText.h"
#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "theme/Theme.h"
#include "theme/ThemeFonts.h"
#include "ui/CardDrawing.h"
#include "ui/ChordCellDrawing.h"
#include "ui/ChordHeader.h"

#include <algorithm>

namespace qel
{
namespace
{
// Used both to measure the name in chordCardName and to draw it in paint; with two different
// heights the fallback to jazz symbols would be decided for a size that is not the one drawn.
constexpr float nameHeight = 19.0f;
}

juce::String chordCardName (const juce::String& root, const juce::String& quality, bool useJazzSymbols,
                            int availableWidth)
{
    const auto rootText = withAccidentalGlyphsCompact (root);
    auto name = rootText + withAccidentalGlyphs (qualitySymbolText (quality, useJazzSymbols).trim());
    // The jazz form is not measured again, so the returned name can still be wider than
    // availableWidth; paint leaves that case to drawFittedLine.
    if (! useJazzSymbols && getAccidentalTextWidth (name, nameHeight, true) > availableWidth)
        name = rootText + withAccidentalGlyphs (qualitySymbolText (quality, true).trim());
    return name;
}

ChordCell::ChordCell()
{
    setSize (140, 90);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

ChordCell::~ChordCell() = default;

void ChordCell::setChord (const juce::String& newRoot, const juce::String& newQuality, const juce::StringArray& newNotes,
                          const juce::String& newKey, const juce::String& newScale, const juce::String& newAccidental)
{
    root = newRoot;
    quality = newQuality;
    notes = newNotes;
    key = newKey;
    scale = newScale;
    accidental = newAccidental;
    repaint();
}

void ChordCell::clear()
{
    // The empty root is what marks the card as empty. Quality, key, scale, degree and selection
    // keep their values until they are set again.
    root.clear();
    notes.clear();
    repaint();
}

void ChordCell::setDegree (int newDegree)
{
    degree = newDegree;
    repaint();
}

void ChordCell::setSelected (bool shouldBeSelected)
{
    selected = shouldBeSelected;
    repaint();
}

void ChordCell::setShowKeyHint (bool show)
{
    showKeyHint = show;
    repaint();
}

void ChordCell::setKeyHint (const juce::String& hint)
{
    keyHint = hint;
    repaint();
}

void ChordCell::setPlaying (bool isPlaying)
{
    playing = isPlaying;
    repaint();
}

void ChordCell::setUseJazzSymbols (bool useJazz)
{
    useJazzSymbols = useJazz;
    repaint();
}

void ChordCell::setCardStyle (bool shouldUseCardStyle)
{
    cardStyle = shouldUseCardStyle;
    repaint();
}

void ChordCell::setDiagramX (int x)
{
    diagramX = x;
    if (cardStyle)
        repaint();
}

juce::String ChordCell::getRomanNumeral() const
{
    return romanNumeralForRoot (root, key, scale);
}

int ChordCell::getHarmonicFunction() const
{
    return harmonicFunctionForNumeral (getRomanNumeral());
}

juce::Colour ChordCell::getFillColour() const
{
    // Same choice as in paint, which repeats it to reuse its numeral; change both together.
    return root.isEmpty() ? published().chordCellFill : ui::harmonyFunctionColour (getHarmonicFunction());
}

juce::Colour ChordCell::getTextColour() const
{
    // The 4.5 has to match the one in paint, or this would report another ink than the one drawn.
    return contrastingColour (published().shellText, getFillColour(), 4.5f);
}

ChordCell::TextLayout ChordCell::getTextLayout() const
{
    TextLayout layout;
    layout.face = getLocalBounds().toFloat();
    // Gives up 4 px at the right and bottom for the shadow, which paint draws shifted by the same
    // 4 px so that it ends at the card's edge.
    if (selected)
        layout.face.setSize (layout.face.getWidth() - 4.0f, layout.face.getHeight() - 4.0f);

    layout.textLeft = juce::roundToInt (layout.face.getX()) + 10;
    layout.nameWidth = juce::roundToInt (layout.face.getWidth()) - 20;
    layout.availableWidth = layout.nameWidth;
    // On an unselected 140 px card the text starts at 10 and has 120 px; a diagram at 100 cuts
    // that to 100 - 10 - 4 = 86.
    if (diagramX >= 0)
        layout.availableWidth = std::min (layout.availableWidth, diagramX - layout.textLeft - 4);
    return layout;
}

juce::String ChordCell::getChordName() const
{
    return chordCardName (root, quality, useJazzSymbols, getTextLayout().availableWidth);
}

void ChordCell::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("ChordCell::paint");

    const auto& colours = published();
    const auto layout = getTextLayout();
    const auto R = layout.face;

    if (selected)
    {
        // Drawn before the face, which then covers all of it but the strips at the right and
        // bottom.
        g.setColour (colours.shellBorder);
        g.fillRect (R.translated (4.0f, 4.0f));
    }

    const auto numeral = getRomanNumeral();
    const auto fill = root.isEmpty() ? colours.chordCellFill
                                     : ui::harmonyFunctionColour (harmonicFunctionForNumeral (numeral));
    g.setColour (fill);
    g.fillRect (R);
    g.setColour (colours.shellBorder);
    g.drawRect (R, selected ? 4.0f : 2.0f);

    // Stops after fill and border, so an empty card still shows its frame and its selection.
    if (root.isEmpty())
        return;

    const auto ink = contrastingColour (colours.shellText, fill, 4.5f);
    const int x0 = layout.textLeft;

    // Kept left of the diagram: a name too wide for that shrinks, then ends in an ellipsis.
    ui::drawFittedLine (g, getChordName(), juce::Rectangle<int> (x0, 8, layout.availableWidth, 24).toFloat(),
                        juce::Justification::topLeft, nameHeight, true, ink);

    const float hr = ui::fontHeightFor (R.getHeight(), false);
    ui::drawChordTextInRect (g, numeral, { x0, 33, layout.availableWidth, juce::roundToInt (hr + 4.0f) }, hr,
                             ink);

    float bx = R.getX() + 10.0f;
    const float by = R.getY() + R.getHeight() - 26.0f;
    if (showKeyHint)
    {
        // Degrees count from 0, so degree 0 without a hint of its own shows "1".
        const auto hint = keyHint.isNotEmpty() ? keyHint : juce::String (degree + 1);
        const juce::Rectangle<float> box (bx, by, 18.0f, 18.0f);
        g.setColour (ink);
        g.drawRect (box, 1.5f);
        g.setFont (getAppFont (14.0f));
        g.drawText (hint, box, juce::Justification::centred, false);
        // Moves the play marker past the 18 px box with a 7 px gap; without the box the marker
        // takes its place.
        bx += 25.0f;
    }

    if (playing)
    {
        const float cy = by + 9.0f;
        juce::Path marker;
        marker.addTriangle (bx, cy - 7.0f, bx, cy + 7.0f, bx + 11.9f, cy);
        g.setColour (ink);
        g.fillPath (marker);
    }
}

void ChordCell::mouseDown (const juce::MouseEvent& e)
{
    QEL_PROFILE_SCOPE ("ChordCell::mouseDown");
    if (e.mods.isLeftButtonDown() && onPress)
        onPress (degree);
}

void ChordCell::mouseUp (const juce::MouseEvent&)
{
    QEL_PROFILE_SCOPE ("ChordCell::mouseUp");
    // Not limited to the left button, so onRelease can arrive without an onPress before it. JUCE
    // sends the release to the component that was pressed, even when the pointer has left it by
    // then.
    if (onRelease)
        onRelease (degree);
}
} // namespace qel
