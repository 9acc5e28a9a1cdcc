/*
 * Draws a six-string, twelve-fret neck with a chord shape, scale markers and hover rings, and
 * turns mouse positions back into a string and a fret. Positions are worked out along the neck and
 * across the strings, and toPoint() turns them into x and y, so painting and hit testing share the
 * same formulas in both orientations. They are computed afresh from the current size, which is why
 * resizing or turning the neck drops the stored hover. A click reports its note first and then,
 * when shape editing is on, changes the shape.
 */
#include "ui/Fretboard.h"

#include "theme/AccidentalText.h"
#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "theme/ThemeFonts.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qel::ui
{

// Semitones above C for each open string, low E first; octaves are not kept. The note at a fret is
// the sum modulo 12: string 1 at fret 3 is (9 + 3) % 12 = 0, a C.
const int Fretboard::openPitchClasses[Fretboard::stringCount] = { 4, 9, 2, 7, 11, 4 };
const char* const Fretboard::stringNames[Fretboard::stringCount] = { "E", "A", "D", "G", "B", "e" };

namespace
{
constexpr float edge = 14.0f;         // room beside the outer strings
constexpr float endRoom = 20.0f;      // room after the twelfth fret
constexpr float tieTolerance = 1e-3f; // a point midway between two lines belongs to the lower one

int pitchClassOf (int value)
{
    // In C++ the remainder of a negative number is negative, so -1 gives -1 + 12 = 11.
    return ((value % 12) + 12) % 12;
}

bool isFlatStyle (const juce::String& style)
{
    // Any other style counts as sharp; case does not matter.
    return style.equalsIgnoreCase ("flat");
}
} // namespace

// Chooses the frets a chord diagram has to show, as the first fret and a count of at most
// maxFrets. When the shape is wider than that, the highest fret is kept and the low end is cut.
FretWindow computeFretWindow (const FretShape& shape, int maxFrets)
{
    const int n = maxFrets;
    std::vector<int> fretted;
    bool open = false;
    for (const auto& [string, fret] : shape)
    {
        // A muted string has no fret and does not affect the window; a negative fret is passed
        // over too.
        if (! fret.has_value())
            continue;
        if (*fret > 0)
            fretted.push_back (*fret);
        else if (*fret == 0)
            open = true;
    }

    // Without fretted notes the window starts at the nut. Returning here also matters for the next
    // step, because minmax_element() on an empty vector gives iterators that must not be read.
    if (fretted.empty())
        return { 0, n };

    const auto [lo, hi] = std::minmax_element (fretted.begin(), fretted.end());
    int first = 0;
    // An open string keeps the window at the nut while the highest fret fits. With five frets, a
    // shape using 0 to 3 starts at 0; one reaching fret 7 starts at 3.
    if (open)
        first = *hi <= n - 1 ? 0 : *hi - n + 1;
    else
    {
        const int low = std::max (*lo, 1);
        // Without open strings the window starts at the lowest fret if the span fits. With five
        // frets, 5 to 7 starts at 5, but 2 to 9 starts at 5 as well, to keep 9 in view.
        first = *hi - low + 1 <= n ? low : std::max (*hi - n + 1, 1);
    }

    // Short spans are widened to four frets, or to maxFrets if that is smaller: frets 5 to 7 give
    // a count of 4, so 5 to 8 are shown.
    const int count = std::min (std::max ({ std::min (n, 4), 1, *hi - first + 1 }), n);
    return { first, count };
}

void drawFittedGlyphText (juce::Graphics& g, const juce::Font& font, const juce::String& text, juce::Point<float> centre,
                          juce::Colour colour)
{
    if (text.isEmpty())
        return;

    const float h = font.getHeight();
    // Text that needs accidental layout has its own drawing routine, which takes an integer box.
    // The box is 4 px larger than the text each way and rounded around the centre: text 20 wide
    // and 12 high at (50, 50) gets a box from (38, 42), 24 by 16.
    if (needsAccidentalLayout (text))
    {
        const int w = getAccidentalTextWidth (text, h, font.isBold());
        const int boxHeight = juce::roundToInt (h) + 4;
        const juce::Rectangle<int> box (juce::roundToInt (centre.x - (float) (w + 4) / 2.0f),
                                        juce::roundToInt (centre.y - (float) boxHeight / 2.0f), w + 4, boxHeight);
        drawAccidentalText (g, text, box, juce::Justification::centred, h, font.isBold(), colour);
        return;
    }

    // Optical centring: the glyphs' own box, not the font's ascent and descent.
    juce::GlyphArrangement glyphs;
    // Laid out at the origin first, because the glyphs' box is known only afterwards; the
    // translation then moves its centre onto the wanted point.
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    const auto box = glyphs.getBoundingBox (0, -1, true);
    g.setColour (colour);
    glyphs.draw (g, juce::AffineTransform::translation (centre.x - box.getCentreX(), centre.y - box.getCentreY()));
}

//==============================================================================
Fretboard::Fretboard()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

Fretboard::~Fretboard() = default;

void Fretboard::clearNotes()
{
    // Clears the scale markers alone; the shape and its root stay.
    markers.clear();
    repaint();
}

void Fretboard::showPitchClasses (const std::vector<int>& pitchClasses)
{
    // Adds to the markers already there, so call clearNotes() first to replace a scale. The given
    // classes must lie in 0..11, since they are compared without wrapping.
    for (int string = 0; string < stringCount; ++string)
        for (int fret = 0; fret <= fretCount; ++fret)
        {
            const int pc = (fret + openPitchClasses[string]) % 12;
            if (std::find (pitchClasses.begin(), pitchClasses.end(), pc) != pitchClasses.end())
                markers.insert ({ string, fret });
        }
    repaint();
}

void Fretboard::setShape (const FretShape& newShape, int root)
{
    shape.clear();
    // Strings outside the neck are dropped here because painting uses the keys of the shape to
    // index the tuning table. A string that is left out is drawn as muted.
    for (const auto& [string, fret] : newShape)
        if (string >= 0 && string < stringCount)
            shape[string] = fret;
    rootPitchClass = root;
    hasRoot = true;
    repaint();
}

void Fretboard::clearShape()
{
    shape.clear();
    // Without this flag the old root would still colour the scale markers.
    hasRoot = false;
    repaint();
}

void Fretboard::setLabelMode (const juce::String& mode)
{
    if (mode != "fret" && mode != "note")
        return;
    labelMode = mode;
    repaint();
}

void Fretboard::setAccidentalStyle (const juce::String& style)
{
    // Stored in one spelling, so "FLAT" after "flat" counts as no change.
    const juce::String stored = isFlatStyle (style) ? "flat" : "sharp";
    if (stored == accidentalStyle)
        return;
    accidentalStyle = stored;
    // The pointer has not moved, but the hovered note may now be spelt differently, Db instead of
    // C#.
    notifyHover();
    repaint();
}

void Fretboard::setChordColour (juce::Colour colour)
{
    if (colour == chordColour)
        return;
    chordColour = colour;
    repaint();
}

void Fretboard::setInteractive (bool shouldBeInteractive)
{
    if (interactive == shouldBeInteractive)
        return;
    interactive = shouldBeInteractive;
    setMouseCursor (interactive ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void Fretboard::setOrientation (int newOrientation, int newHandedness)
{
    if (newOrientation == orientation && newHandedness == handedness)
        return;

    // Compared before the new value is stored. Changing the hand alone mirrors the strings and
    // needs no new layout from the parent.
    const bool orientationChanged = newOrientation != orientation;
    orientation = newOrientation;
    handedness = newHandedness;

    // The hovered string and fret were found with the old geometry, so they are dropped, and the
    // listener then gets an empty name.
    if (clearHoverState())
        repaint();
    notifyHover();

    // The two orientations need different space: let the owner lay out again.
    if (orientationChanged)
        if (auto* parent = getParentComponent())
            parent->resized();
    repaint();
}

//==============================================================================
float Fretboard::along() const
{
    // Orientation 1 runs the neck down the component; other values run it from left to right.
    return (float) (orientation == 1 ? getHeight() : getWidth());
}

float Fretboard::across() const
{
    return (float) (orientation == 1 ? getWidth() : getHeight());
}

float Fretboard::nutPosition() const
{
    // Leaves room before the nut for the open-string column: 0.95 of a string gap, but at least 60
    // px. With 280 px across, the gap is 42 and the minimum applies; with 448 it is 70 and the nut
    // lies at 66.5.
    return std::max ((across() - 2.0f * edge) / 6.0f * 0.95f, 60.0f);
}

juce::Point<float> Fretboard::toPoint (float alongPosition, float acrossPosition) const
{
    return orientation == 1 ? juce::Point<float> (acrossPosition, alongPosition) : juce::Point<float> (alongPosition, acrossPosition);
}

float Fretboard::getFretLinePosition (int fret) const
{
    const float nut = nutPosition();
    if (fret <= 0)
        return nut;
    // Equal-tempered spacing: fret n lies at 1 - 2^(-n/12) of the string length. The length is
    // twice the space available, so the twelfth fret, at half the string, ends exactly at endRoom
    // from the edge. With 680 px along and the nut at 60, fret 1 lies at about 127 and fret 12 at
    // 660.
    return nut + 2.0f * (along() - nut - endRoom) * (1.0f - std::pow (2.0f, -(float) fret / 12.0f));
}

float Fretboard::getNoteCentre (int fret) const
{
    if (fret <= 0)
        return nutPosition();
    // Midway between the fret's two lines, so fret 1 in that example is centred at about 94.
    return (getFretLinePosition (fret - 1) + getFretLinePosition (fret)) / 2.0f;
}

float Fretboard::getOpenStringPosition() const
{
    return 0.45f * nutPosition();
}

float Fretboard::getStringPosition (int string) const
{
    const float s = (across() - 2.0f * edge) / 6.0f;
    // A left-handed neck mirrors the strings by counting from the other end.
    const int k = handedness != 0 ? 5 - string : string;
    if (orientation == 1)
        return edge + ((float) k + 0.5f) * s;
    // A horizontal neck counts upwards from the bottom, so the low E is lowest on screen. With 280
    // px across and right-handed, string 0 lies at 245 and string 5 at 35.
    return 5.5f * s + edge - (float) k * s;
}

std::vector<std::pair<int, float>> Fretboard::getInlayPositions() const
{
    std::vector<std::pair<int, float>> positions;
    positions.reserve ((size_t) fretCount);
    // Gives the centre of each fret, not just those with inlay dots, because hitTest() uses the
    // list as its candidates.
    for (int fret = 1; fret <= fretCount; ++fret)
        positions.emplace_back (fret, getNoteCentre (fret));
    return positions;
}

Fretboard::Layout Fretboard::layout() const
{
    QEL_PROFILE_SCOPE ("Fretboard::layout");
    const float s = (across() - 2.0f * edge) / 6.0f;
    // The mean fret width, used for sizes and not for positions. A component too short for the nut
    // and end room makes it 0 or less, and hitTest() and paint() then do nothing.
    const float fw = (along() - nutPosition() - endRoom) / 12.0f;
    if (fw <= 0.0f)
        return {};
    return { s, fw };
}

std::pair<int, int> Fretboard::getFretSpan() const
{
    // Measured along a horizontal neck of this width, whatever the orientation.
    const float width = (float) getWidth(), height = (float) getHeight();
    const float nut = std::max ((height - 2.0f * edge) / 6.0f * 0.95f, 60.0f);
    // The factor 0.5 is 1 - 2^(-12/12), so this comes to the width less endRoom. In a very narrow
    // component it falls before the nut: a width of 70 gives 50 against 60, hence the ordering
    // below.
    const float twelfth = nut + 2.0f * (width - nut - endRoom) * 0.5f;
    const int a = juce::roundToInt (nut), b = juce::roundToInt (twelfth);
    return { std::min (a, b), std::max (a, b) };
}

juce::Point<float> Fretboard::getPositionCentre (int string, int fret) const
{
    // An open string is centred in the column before the nut, where getNoteCentre (0) would give
    // the nut itself.
    const float alongPosition = fret <= 0 ? getOpenStringPosition() : getNoteCentre (fret);
    return toPoint (alongPosition, getStringPosition (string));
}

juce::String Fretboard::noteName (int pitchClass, const juce::String& style)
{
    static const char* const flats[] = { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
    static const char* const sharps[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const int pc = pitchClassOf (pitchClass);
    return withAccidentalGlyphsCompact (isFlatStyle (style) ? flats[pc] : sharps[pc]);
}

//==============================================================================
Fretboard::Hit Fretboard::hitTest (juce::Point<float> point) const
{
    const auto [s, fw] = layout();
    // The string and the fret are found separately, and either can stay empty.
    Hit hit;
    if (fw <= 0.0f)
        return hit;

    const float a = orientation == 1 ? point.y : point.x;
    const float c = orientation == 1 ? point.x : point.y;

    int nearest = 1;
    float distance = std::numeric_limits<float>::max();
    for (const auto& [fret, centre] : getInlayPositions())
    {
        const float d = std::abs (a - centre);
        // A later fret has to be closer by more than the tolerance, so rounding cannot make a
        // midpoint flip between two frets.
        if (d < distance - tieTolerance)
        {
            distance = d;
            nearest = fret;
        }
    }

    // Despite the name this is a whole fret width, the mean of the nearest fret's and the next
    // one's. The last fret has no next one and uses the overall mean.
    float halfWidth = fw;
    if (nearest == 1)
        halfWidth = (getFretLinePosition (2) - nutPosition()) / 2.0f;
    else if (nearest < fretCount)
        halfWidth = (getFretLinePosition (nearest + 1) - getFretLinePosition (nearest - 1)) / 2.0f;
    const float tolerance = juce::jlimit (4.0f, 12.0f, 0.12f * halfWidth);

    // The catch zone leaves a dead strip near the fret lines. With 680 px along and the nut at 60,
    // fret 1 takes about 63 to 124, so a point at 61 has no fret. This comes before the
    // open-string test, so where the zone reaches past the nut, fret 1 wins.
    if (distance <= 0.35f * halfWidth + tolerance)
        hit.fret = nearest;
    else if (a < nutPosition())
        hit.fret = 0;

    if (s > 0.0f)
    {
        int nearestString = 0;
        float stringDistance = std::numeric_limits<float>::max();
        for (int string = 0; string < stringCount; ++string)
        {
            const float d = std::abs (c - getStringPosition (string));
            if (d < stringDistance - tieTolerance)
            {
                stringDistance = d;
                nearestString = string;
            }
        }
        // With a gap of 42 px and a tolerance of 7.9 this reaches 26.8 px, more than half the gap,
        // so only points beyond the outer strings miss.
        if (stringDistance <= 0.45f * s + tolerance)
            hit.string = nearestString;
    }

    return hit;
}

bool Fretboard::clearHoverState()
{
    // Tells the caller whether anything was cleared, so a repaint is needed only then.
    const bool wasSet = hoverString.has_value() || hoverFret.has_value();
    hoverString.reset();
    hoverFret.reset();
    return wasSet;
}

void Fretboard::notifyHover()
{
    if (! onHoverNote)
        return;

    // Both a string and a fret are needed for a note; otherwise the listener gets an empty name.
    // The mouse handlers call this without checking for a change, so the same name can arrive many
    // times.
    if (hoverString && hoverFret && *hoverString >= 0 && *hoverString < stringCount && *hoverFret >= 0)
        onHoverNote (noteName ((openPitchClasses[*hoverString] + *hoverFret) % 12, accidentalStyle));
    else
        onHoverNote ({});
}

void Fretboard::mouseMove (const juce::MouseEvent& e)
{
    QEL_PROFILE_SCOPE ("Fretboard::mouseMove");

    const auto hit = hitTest (e.position);
    // An interactive neck shows no hover while a button is held; paint() applies the same rule to
    // the rings.
    if (interactive && e.mods.isAnyMouseButtonDown())
    {
        if (clearHoverState())
            repaint();
    }
    else if (hit.string != hoverString || hit.fret != hoverFret)
    {
        // Reached only when the pointer enters another string or fret, since two empty optionals
        // compare equal. Moves within one position cause no repaint.
        hoverString = hit.string;
        hoverFret = hit.fret;
        repaint();
    }
    notifyHover();
}

void Fretboard::mouseExit (const juce::MouseEvent&)
{
    if (clearHoverState())
        repaint();
    notifyHover();
}

void Fretboard::resized()
{
    QEL_PROFILE_SCOPE ("Fretboard::resized");
    // The stored position was found at the old size and may no longer be under the pointer.
    if (clearHoverState())
        repaint();
    notifyHover();
}

void Fretboard::mouseDown (const juce::MouseEvent& e)
{
    QEL_PROFILE_SCOPE ("Fretboard::mouseDown");

    if (! interactive)
        return;

    clearHoverState();
    const auto hit = hitTest (e.position);
    if (e.mods.isLeftButtonDown() && hit.string && hit.fret)
    {
        const int string = *hit.string, fret = *hit.fret;
        // Called before the shape is edited. If the handler sets a new shape, the lookup below
        // sees that one and the edit applies to it.
        if (onNoteClicked)
            onNoteClicked (string, fret, (fret + openPitchClasses[string]) % 12);

        if (shapeEditing)
        {
            const auto it = shape.find (string);
            const bool hasFret = it != shape.end() && it->second.has_value();
            if (fret > 0)
            {
                // Clicking the fret already held mutes the string; any other fret replaces it, so
                // a string holds one note at most.
                if (hasFret && *it->second == fret)
                    shape.erase (string);
                else
                    shape[string] = fret;
            }
            else
            {
                // Before the nut a click switches between open and muted: a string at fret 3
                // becomes open, and a second click mutes it. An empty value and a missing key are
                // both drawn as muted.
                shape[string] = (hasFret && *it->second == 0) ? std::optional<int>() : std::optional<int> (0);
            }
        }
    }
    repaint();
}

//==============================================================================
void Fretboard::drawNoteDot (juce::Graphics& g, juce::Point<float> centre, float r, const juce::String& text, bool isRoot,
                             const juce::Font& font) const
{
    const auto& colours = published();
    // The root swaps colours: filled in the text colour, with its label in the neck's colour.
    g.setColour (isRoot ? colours.shellText : chordColour);
    g.fillEllipse (centre.x - r, centre.y - r, 2.0f * r, 2.0f * r);

    // The ring is 2 px thick, so a diameter 2 px smaller puts its outer edge exactly on the edge
    // of the dot.
    const float inner = std::max (2.0f * r - 2.0f, 0.0f);
    g.setColour (colours.shellText);
    g.drawEllipse (centre.x - inner / 2.0f, centre.y - inner / 2.0f, inner, inner, 2.0f);

    drawFittedGlyphText (g, font, text, centre, isRoot ? colours.shellCard : colours.shellText);
}

void Fretboard::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("Fretboard::paint");

    const auto [s, fw] = layout();
    if (fw <= 0.0f)
        return;

    const auto& colours = published();
    const float nut = nutPosition();
    const float end = getFretLinePosition (fretCount);
    // The centres of the two outer strings and the middle of the neck: 35, 245 and 140 with 280 px
    // across.
    const float outerLow = edge + 0.5f * s, outerHigh = edge + 5.5f * s, middle = 3.0f * s + edge;

    const float wire = juce::jlimit (1.5f, 2.5f, 0.025f * fw);
    const float nutThickness = std::max (2.5f * wire, 4.0f);
    const float stringBase = juce::jlimit (0.9f, 1.6f, 0.025f * s);
    const float labelFont = (float) juce::jlimit (11, 30, juce::roundToInt (0.52f * s));
    // Dots are sized by the smaller of the mean fret width and the string gap. With 50 and 42 the
    // radius is 16.8, so dots on neighbouring strings, 33.6 px wide, do not touch.
    const float e = 0.4f * std::min (fw, s);
    const float dotFont = (float) juce::jlimit (7, 22, juce::roundToInt (e));
    const float R = juce::jlimit (4.0f, 40.0f, e);

    auto line = [&] (float along0, float across0, float along1, float across1, float thickness) {
        g.drawLine (juce::Line<float> (toPoint (along0, across0), toPoint (along1, across1)), thickness);
    };
    auto circle = [&] (juce::Point<float> c, float radius) { g.fillEllipse (c.x - radius, c.y - radius, 2.0f * radius, 2.0f * radius); };

    // 1. Neck
    g.setColour (colours.shellCard);
    // Built from two opposite corners, so the same line serves both orientations.
    g.fillRect (juce::Rectangle<float> (toPoint (nut, outerLow), toPoint (end, outerHigh)));

    // 2. Inlays
    g.setColour (colours.shellText.withAlpha (0.14f));
    for (const int fret : { 3, 5, 7, 9 })
        circle (toPoint (getNoteCentre (fret), middle), 0.45f * R);
    // The twelfth fret has two dots, one string gap to each side of the middle.
    circle (toPoint (getNoteCentre (12), middle - s), 0.45f * R);
    circle (toPoint (getNoteCentre (12), middle + s), 0.45f * R);

    // 3. Fret numbers
    g.setColour (colours.shellTextDim);
    g.setFont (getMonoFont (12.0f));
    for (const int fret : { 3, 5, 7, 9, 12 })
    {
        const float c = getNoteCentre (fret);
        // The numbers go just beyond the outer string. On a horizontal neck 280 px high they take
        // 263 to 277, with the last string at 245.
        const auto box = orientation == 1 ? juce::Rectangle<float> (6.0f * s + 5.0f, c - 7.0f, 30.0f, 14.0f)
                                          : juce::Rectangle<float> (c - 15.0f, 6.0f * s + 11.0f, 30.0f, 14.0f);
        g.drawText (juce::String (fret), box, juce::Justification::centred, false);
    }

    // 4. Fret lines, the nut first
    g.setColour (colours.shellText);
    line (nut, outerLow, nut, outerHigh, nutThickness);
    g.setColour (colours.shellText.withAlpha (0.35f));
    for (int fret = 1; fret <= fretCount; ++fret)
    {
        const float p = getFretLinePosition (fret);
        line (p, outerLow, p, outerHigh, wire);
    }

    // 5. Strings, the low E thickest
    g.setColour (colours.shellText);
    for (int string = 0; string < stringCount; ++string)
    {
        const float p = getStringPosition (string);
        // Each string is 16 % of the base thicker than the next higher one, from 1.0 for the high
        // e to 1.8 for the low E.
        line (nut, p, end, p, (1.0f + 0.16f * (float) (5 - string)) * stringBase);
    }

    // 6. Open-string column
    const auto nameFont = getAppFont (labelFont).boldened();
    const float openAt = getOpenStringPosition();
    for (int string = 0; string < stringCount; ++string)
    {
        const auto centre = toPoint (openAt, getStringPosition (string));
        const auto it = shape.find (string);
        // A missing string, an empty value and a negative fret all count as muted and get an X.
        const bool hasFret = it != shape.end() && it->second.has_value() && *it->second >= 0;
        if (! hasFret)
        {
            drawFittedGlyphText (g, nameFont, "X", centre, colours.shellTextDim);
            continue;
        }
        // Only an open string gets the ring; a fretted one shows its name alone.
        if (*it->second == 0)
        {
            const float d = 1.7f * R;
            g.setColour (colours.shellText);
            g.drawEllipse (centre.x - d / 2.0f, centre.y - d / 2.0f, d, d, 2.0f);
        }
        drawFittedGlyphText (g, nameFont, stringNames[string], centre, colours.shellText);
    }

    // 7. Scale markers (open strings excepted)
    for (const auto& [string, fret] : markers)
    {
        // Fret 0 is skipped because the open-string column already shows that string's state.
        if (fret <= 0 || string < 0 || string >= stringCount)
            continue;
        const int pc = (fret + openPitchClasses[string]) % 12;
        // The root is wrapped here because setShape() stores it as given.
        const bool root = hasRoot && pc == pitchClassOf (rootPitchClass);
        g.setColour (root ? chordColour.withAlpha (0.45f) : colours.shellText.withAlpha (0.16f));
        // Smaller than a shape dot, so a dot drawn later on the same position covers the marker.
        circle (getPositionCentre (string, fret), 0.72f * R);
    }

    // 8. The shape's fretted dots
    const auto dotLabelFont = getAppFont (dotFont).boldened();
    for (const auto& [string, fret] : shape)
    {
        // Open and muted strings were already drawn in the column before the nut.
        if (! fret.has_value() || *fret <= 0)
            continue;
        const int pc = (*fret + openPitchClasses[string]) % 12;
        const auto text = labelMode == "note" ? noteName (pc, accidentalStyle) : juce::String (*fret);
        drawNoteDot (g, getPositionCentre (string, *fret), R, text, hasRoot && pc == pitchClassOf (rootPitchClass), dotLabelFont);
    }

    // 9. Rings round every position of the hovered pitch class
    if (isMouseOver (true) && ! (interactive && isMouseButtonDown (true)) && hoverString && hoverFret
        && *hoverString >= 0 && *hoverString < stringCount && *hoverFret >= 0)
    {
        // Matches by pitch class, so all octaves light up: hovering string 1 at fret 3, a C, also
        // rings fret 8 on both E strings, fret 10 on D, 5 on G and 1 on B.
        const int hovered = (openPitchClasses[*hoverString] + *hoverFret) % 12;
        const float thickness = juce::jlimit (1.5f, 4.0f, 0.03f * fw);
        g.setColour (colours.shellText.withAlpha (0.7f));
        for (int string = 0; string < stringCount; ++string)
            for (int fret = 0; fret <= fretCount; ++fret)
                if ((fret + openPitchClasses[string]) % 12 == hovered)
                {
                    // For fret 0 this gives the open-string column, so a hovered E rings the open
                    // E strings as well as their twelfth frets.
                    const auto c = getPositionCentre (string, fret);
                    g.drawEllipse (c.x - R, c.y - R, 2.0f * R, 2.0f * R, thickness);
                }
    }
}

} // namespace qel::ui
