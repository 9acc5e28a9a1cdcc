/*
 * Turns a key, a scale, a sevenths flag and an accidental style into seven chord cards and reports
 * what the user does with them. A setter that sees a new value stores it, passes it to the rows or
 * rebuilds them from theory::scaleChords, then calls onChange if asked to. Presses take another
 * path, from the row through rowPressed() to onDegreePressed. The shape index of a degree is held
 * here as well as in its row, because a rebuild has to hand it back to the row.
 */
#include "pages/DiatonicChordColumn.h"

#include "core/theory/ScaleChords.h"
#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "theme/ThemeFonts.h"

#include <stdexcept>

namespace qel
{
namespace
{
bool isDegree (int degree)
{
    return degree >= 0 && degree < DiatonicChordColumn::degreeCount;
}

// The names are decoded as UTF-8 because JUCE's plain const char* constructor expects ASCII only.
juce::StringArray toStringArray (const std::vector<std::string>& names)
{
    juce::StringArray result;
    for (const auto& name : names)
        result.add (juce::String::fromUTF8 (name.c_str()));
    return result;
}
} // namespace

DiatonicChordColumn::DiatonicChordColumn()
{
    for (int i = 0; i < degreeCount; ++i)
    {
        auto& row = rows[(size_t) i];
        row.setDegree (i);
        row.setShowKeyHint (true);
        // The lambdas capture this, which is sound because the rows are members and the column
        // can't be copied: no row outlives the object it calls.
        row.onPress = [this] (int degree) { rowPressed (degree); };
        row.onRelease = [this] (int degree) {
            if (onDegreeReleased)
                onDegreeReleased (degree);
        };
        addAndMakeVisible (row);
    }
    // Fills the cards from the member defaults, so the column shows chords before the first setter
    // call. Setters return early on an equal value, so setKey ("C") on a new column would not do
    // it.
    rebuildRows (false);
}

DiatonicChordColumn::~DiatonicChordColumn() = default;

void DiatonicChordColumn::fireChange (bool notify)
{
    if (notify && onChange)
        onChange();
}

void DiatonicChordColumn::setKey (const juce::String& newKey, bool notify)
{
    if (newKey == key)
        return;
    key = newKey;
    // An index counts through the shapes of one particular chord and means nothing for the next
    // one. It must be zeroed before rebuildRows(), which passes the indices on to the rows.
    voicingIndex.fill (0);
    rebuildRows (false);
    fireChange (notify);
}

void DiatonicChordColumn::setScale (const juce::String& newScale, bool notify)
{
    if (newScale == scale)
        return;
    scale = newScale;
    voicingIndex.fill (0);
    rebuildRows (false);
    fireChange (notify);
}

void DiatonicChordColumn::setSevenths (bool newSevenths, bool notify)
{
    if (newSevenths == sevenths)
        return;
    sevenths = newSevenths;
    voicingIndex.fill (0);
    rebuildRows (false);
    fireChange (notify);
}

// Unlike a change of key, scale or sevenths, a new spelling keeps the shape indices, so each card
// is rebuilt with the shape index stored for it.
void DiatonicChordColumn::setAccidentalStyle (const juce::String& style, bool notify)
{
    if (style == accidental)
        return;
    accidental = style;
    rebuildRows (false);
    fireChange (notify);
}

// Hides the cards and lets paint() show its message instead. Going back rebuilds the rows, since
// the indices were zeroed on the way in. There is no notify argument: onChange stays silent here.
void DiatonicChordColumn::setNonHeptatonic (bool shouldBeNonHeptatonic)
{
    if (shouldBeNonHeptatonic == nonHeptatonic)
        return;
    nonHeptatonic = shouldBeNonHeptatonic;
    for (auto& row : rows)
        row.setVisible (! nonHeptatonic);
    if (nonHeptatonic)
        voicingIndex.fill (0);
    else
        rebuildRows (false);
    repaint();
}

void DiatonicChordColumn::setCardLayout (bool shouldUseCardLayout)
{
    if (shouldUseCardLayout == cardLayout)
        return;
    cardLayout = shouldUseCardLayout;
    for (auto& row : rows)
        row.setCardStyle (cardLayout);
    // Called directly because the bounds stay the same, and JUCE calls resized() by itself only
    // when the size changes.
    resized();
}

// There is no comparison with the layout in use, so with notify set onChange fires even when the
// same layout is given again.
void DiatonicChordColumn::setFretLayout (FretLayout layout, bool notify)
{
    for (auto& row : rows)
        row.setFretLayout (layout);
    fireChange (notify);
}

void DiatonicChordColumn::setShowKeybindHints (bool show, bool notify)
{
    if (show == showKeyHints)
        return;
    showKeyHints = show;
    for (auto& row : rows)
        row.setShowKeyHint (show);
    fireChange (notify);
}

void DiatonicChordColumn::setUseJazzSymbols (bool useJazz, bool notify)
{
    if (useJazz == useJazzSymbols)
        return;
    useJazzSymbols = useJazz;
    for (auto& row : rows)
        row.setUseJazzSymbols (useJazz);
    fireChange (notify);
}

void DiatonicChordColumn::markSelection()
{
    for (int i = 0; i < degreeCount; ++i)
        rows[(size_t) i].setSelected (i == selectedDegree);
}

// Clamps instead of rejecting: 9 selects degree 6 and -1 selects degree 0. Selecting the current
// degree does nothing, whereas a press on its card goes through rowPressed() and is reported each
// time.
void DiatonicChordColumn::selectDegree (int degree, bool notify)
{
    const int clamped = juce::jlimit (0, degreeCount - 1, degree);
    if (clamped == selectedDegree)
        return;
    selectedDegree = clamped;
    // State and marks are updated before the callback, so a handler that reads getSelectedDegree()
    // gets the new degree.
    markSelection();
    if (notify && onDegreePressed)
        onDegreePressed (clamped);
}

void DiatonicChordColumn::rowPressed (int degree)
{
    const int clamped = juce::jlimit (0, degreeCount - 1, degree);
    if (clamped != selectedDegree)
    {
        selectedDegree = clamped;
        markSelection();
    }
    // Pressing the selected card again plays it again.
    if (onDegreePressed)
        onDegreePressed (degree);
}

void DiatonicChordColumn::setPlayingDegree (int degree, bool notify)
{
    // Every degree out of range becomes -1. A call with 9 after one with -3 is therefore no
    // change, and -1 matches no row in the loop below.
    const int newPlaying = isDegree (degree) ? degree : -1;
    if (newPlaying == playingDegree)
        return;
    playingDegree = newPlaying;
    for (int i = 0; i < degreeCount; ++i)
        rows[(size_t) i].setPlaying (i == playingDegree);
    fireChange (notify);
}

// The row does the stepping and this method copies back the index it arrived at. If that equals
// the stored index, nothing is reported.
void DiatonicChordColumn::stepGuitarVoicing (int delta, bool notify)
{
    auto& row = rows[(size_t) selectedDegree];
    row.stepShape (delta);
    const int index = row.getShapeIndex();
    if (index == voicingIndex[(size_t) selectedDegree])
        return;
    voicingIndex[(size_t) selectedDegree] = index;
    fireChange (notify);
}

int DiatonicChordColumn::getVoicingIndex (int degree) const
{
    return isDegree (degree) ? voicingIndex[(size_t) degree] : 0;
}

void DiatonicChordColumn::setVoicingIndex (int degree, int index, bool notify)
{
    if (! isDegree (degree))
        return;
    const bool changed = voicingIndex[(size_t) degree] != index;
    // Stored even when the card is empty; the next rebuildRows() hands it to the row together with
    // its chord.
    voicingIndex[(size_t) degree] = index;
    auto& row = rows[(size_t) degree];
    if (! row.isEmpty())
        row.selectShape (index);
    if (changed)
        fireChange (notify);
}

// Clears the stored numbers only. The cards keep the shape they show until rebuildRows() runs.
void DiatonicChordColumn::resetVoicingIndices()
{
    voicingIndex.fill (0);
}

juce::String DiatonicChordColumn::getDegreeRoot (int degree) const
{
    return isDegree (degree) ? rows[(size_t) degree].getRoot() : juce::String();
}

juce::String DiatonicChordColumn::getDegreeQuality (int degree) const
{
    return isDegree (degree) ? rows[(size_t) degree].getQuality() : juce::String();
}

juce::StringArray DiatonicChordColumn::getDegreeNotes (int degree) const
{
    return isDegree (degree) ? rows[(size_t) degree].getNotes() : juce::StringArray();
}

// A degree out of range counts as empty, in line with the getters above, which return empty values
// for it.
bool DiatonicChordColumn::isDegreeEmpty (int degree) const
{
    return ! isDegree (degree) || rows[(size_t) degree].isEmpty();
}

void DiatonicChordColumn::rebuildRows (bool notify)
{
    QEL_PROFILE_SCOPE ("DiatonicChordColumn::rebuildRows");

    std::vector<theory::ScaleChord> chords;
    try
    {
        chords = theory::scaleChords (key.toStdString(), scale.toStdString(), sevenths, accidental.toStdString());
    }
    catch (const std::invalid_argument&)
    {
        // An unknown scale or a key that is no note: every card empty, the column still usable.
        chords.clear();
    }

    for (int i = 0; i < degreeCount; ++i)
    {
        auto& row = rows[(size_t) i];
        // The result may be shorter or longer than seven. Five chords fill rows 0 to 4 and clear
        // rows 5 and 6; chords past the seventh are ignored.
        if (i < (int) chords.size())
        {
            const auto& chord = chords[(size_t) i];
            row.setChord (juce::String::fromUTF8 (chord.root.c_str()), juce::String::fromUTF8 (chord.quality.c_str()),
                          toStringArray (chord.noteNames), key, scale, accidental, voicingIndex[(size_t) i]);
            if (showKeyHints)
                row.setKeyHint (juce::String (i + 1));
        }
        else
        {
            row.clear();
        }
    }

    markSelection();
    fireChange (notify);
}

void DiatonicChordColumn::resized()
{
    QEL_PROFILE_SCOPE ("DiatonicChordColumn::resized");

    const auto bounds = getLocalBounds();
    if (! cardLayout)
    {
        // Stacked, one row per degree; the chords page always uses the cards.
        layoutArea = {};
        auto area = bounds;
        // Integer division leaves the remainder free at the bottom: a height of 100 gives rows of
        // 14 and 2 unused pixels.
        const int h = bounds.getHeight() / degreeCount;
        for (auto& row : rows)
            row.setBounds (area.removeFromTop (h));
        return;
    }

    const int c = (bounds.getWidth() - 6 * cardGap) / degreeCount;
    for (int i = 0; i < degreeCount; ++i)
    {
        const int x = bounds.getX() + i * (c + cardGap);
        // The last card takes up the rounding remainder, so the cards end flush with the right
        // edge. At a width of 770, c is (770 - 60) / 7 = 101, the last card starts at 6 * 111 =
        // 666 and gets 104 pixels.
        const int w = i == degreeCount - 1 ? bounds.getRight() - x : c;
        rows[(size_t) i].setBounds (x, bounds.getY(), w, bounds.getHeight());
    }
    layoutArea = bounds;
    repaint();
}

void DiatonicChordColumn::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("DiatonicChordColumn::paint");

    // With a heptatonic scale the row components do all the drawing.
    if (! nonHeptatonic)
        return;

    const auto area = getLocalBounds().reduced (12, 8);
    if (area.isEmpty())
        return;
    g.setColour (published().shellTextDim);
    g.setFont (getAppFont (14.0f));
    g.drawFittedText (juce::String::fromUTF8 ("Non-heptatonic scale \xe2\x80\x94 diatonic chords are not available.")
                          + "\n" + "Select a heptatonic scale (Major, Natural minor, Dorian, etc.) for chord display.",
                      area, juce::Justification::centred, 3);
}
} // namespace qel
