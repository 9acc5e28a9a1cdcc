/*
 * Draws a guitar chord shape on a short stretch of neck, upright or on its side, and turns mouse
 * positions back into string and fret. Geometry is worked out afresh from the component size, the
 * layout and the shape for every paint and hit test, so both agree and nothing has to be
 * invalidated. Its coordinates are "along" the neck and "across" the strings, which lets one set
 * of formulas serve both orientations. Mouse movement goes through hitTest() into the hover state
 * and on to onHoverNote; a left click goes to onFretClicked and, when editable, changes the shape.
 */
#include "pages/Fret5Widget.h"

#include "core/hc/HcNotes.h"
#include "theme/AccidentalText.h"
#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "theme/ThemeFonts.h"
#include "theme/ThemeTokens.h"
#include "ui/CardDrawing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qel
{
const char* const Fret5Widget::stringNames[guitarStringCount] = { "E", "A", "D", "G", "B", "e" };

namespace
{
bool isFlat (const juce::String& style)
{
    return style == "flat";
}

juce::Font nameFont (float height)
{
    return getAppFont (height).boldened();
}

struct Nearest
{
    int index;
    float distance;
};

// Of first..last, the one at the least distance; the first of equals wins.
template <typename Distance>
Nearest nearestOf (int first, int last, Distance distanceOf)
{
    // The distance starts at the largest float, so a range with last below first returns a result
    // that fails the tolerance checks in hitTest().
    Nearest nearest { first, std::numeric_limits<float>::max() };
    for (int i = first; i <= last; ++i)
    {
        const float d = distanceOf (i);
        if (d < nearest.distance)
            nearest = { i, d };
    }
    return nearest;
}
} // namespace

//==============================================================================
int Fret5Widget::Geometry::columnOf (int string) const
{
    // Upright the low E sits at the left (right-handed); on its side at the bottom.
    if (upright)
        return leftHanded ? 5 - string : string;
    return leftHanded ? string : 5 - string;
}

// At scale 1 the strings lie 28 apart, from 45 to 45 + 5 * 28 = 185. xOffset is added upright
// only, because there the position is an x; on its side it is a y, and the drawing area starts at
// y = 0.
float Fret5Widget::Geometry::stringAcross (int string) const
{
    const float k = (float) columnOf (string);
    return upright ? xOffset + 45.0f * scale + k * stringSpacing : 45.0f * scale + k * stringSpacing;
}

float Fret5Widget::Geometry::fretAlong (int fret) const
{
    if (fret <= 0)
        return nameCentre;
    // The centre of the fret's cell, not the fret wire. With firstFret 3, fret 5 lies 2.5 cells
    // past the nut line. The std::max makes windows starting at 0 and at 1 alike: fret 1 takes the
    // first cell, since open strings sit at nameCentre.
    return nut + (float) (fret - std::max (firstFret, 1)) * fretSpacing + fretSpacing / 2.0f;
}

juce::Point<float> Fret5Widget::Geometry::toPoint (float along, float across) const
{
    // Swaps the axes for drawing. hitTest() does the reverse on its own, so the two must change
    // together.
    return upright ? juce::Point<float> (across, along) : juce::Point<float> (along, across);
}

juce::Point<float> Fret5Widget::Geometry::positionOf (int string, int fret) const
{
    return toPoint (fretAlong (fret), stringAcross (string));
}

//==============================================================================
Fret5Widget::Fret5Widget()
{
    setSize (230, 220);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

Fret5Widget::~Fret5Widget() = default;

void Fret5Widget::setShape (const ShapeMap& newShape, int root)
{
    shape = onGuitarStrings (newShape);
    rootPitchClass = root;
    // Tells paint() that rootPitchClass is valid. clearShape() leaves the old root in place and
    // resets only this flag.
    shapeSet = true;
    repaint();
}

void Fret5Widget::clearShape()
{
    shape.clear();
    shapeSet = false;
    repaint();
}

// Adds to the markers already there: positions from an earlier call stay until
// clearScaleMarkers(). A default-constructed colour stands for the theme's chord colour.
void Fret5Widget::setScaleMarkers (const std::vector<int>& pitchClasses, juce::Colour colour)
{
    const auto markerColour = colour == juce::Colour() ? published().fretboardChord : colour;
    for (int string = 0; string < guitarStringCount; ++string)
        for (int fret = 0; fret <= 3; ++fret)
            if (std::find (pitchClasses.begin(), pitchClasses.end(), pitchClassAt (string, fret)) != pitchClasses.end())
                scaleMarkers[{ string, fret }] = markerColour;
    repaint();
}

void Fret5Widget::clearScaleMarkers()
{
    scaleMarkers.clear();
    repaint();
}

void Fret5Widget::setLabelMode (const juce::String& mode)
{
    // An unknown mode is ignored and the current one stays.
    if (mode != "fret" && mode != "note")
        return;
    labelMode = mode;
    repaint();
}

void Fret5Widget::setAccidentalStyle (const juce::String& style)
{
    // Whatever is not "flat" is stored as "sharp", so later comparisons deal with two values only.
    const juce::String stored = isFlat (style) ? "flat" : "sharp";
    if (stored == accidentalStyle)
        return;
    accidentalStyle = stored;
    // The hovered note may now be spelled differently, A# instead of Bb for instance, so the
    // listener is told again though the mouse has not moved.
    reportHover();
    repaint();
}

// Affects clicks, the cursor and hovering with a button held. Plain hovering is tracked and
// reported either way.
void Fret5Widget::setInteractive (bool shouldBeInteractive)
{
    interactive = shouldBeInteractive;
    setMouseCursor (interactive ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void Fret5Widget::setFretLayout (FretLayout layout)
{
    if (layout.vertical == orientation && layout.leftHanded == leftHanded)
        return;

    const bool turned = layout.vertical != orientation;
    orientation = layout.vertical;
    leftHanded = layout.leftHanded;

    // After a turn or a mirroring the same mouse point lies on another string or fret, so the old
    // hover no longer holds.
    if (clearHover())
        repaint();
    reportHover();

    // Turning swaps the proportions from 230 by 220 to 220 by 230, so the parent gets a chance to
    // lay this component out again. Mirroring for the left hand keeps them and skips this.
    if (turned)
        if (auto* parent = getParentComponent())
            parent->resized();
    repaint();
}

ui::FretWindow Fret5Widget::getFretWindow() const
{
    // Derived from the shape on each call, so an edit by mouse can move the window at the next
    // paint.
    return ui::computeFretWindow (toFretShape (shape), maxFrets);
}

//==============================================================================
Fret5Widget::Geometry Fret5Widget::getGeometry() const
{
    Geometry geo;
    geo.upright = orientation != 0;
    geo.leftHanded = leftHanded != 0;
    const float W = (float) getWidth(), H = (float) getHeight();

    // The smaller ratio keeps the whole drawing inside the component. Upright at 460 by 330 the
    // ratios are 1.5 and 2, so the scale is 1.5, the area 345 by 330 and xOffset 57.5. The area is
    // centred sideways but stays at the top.
    const float s = geo.upright ? std::min (H / 220.0f, W / 230.0f) : std::min (H / 230.0f, W / 220.0f);
    geo.scale = s;
    const float areaWidth = (geo.upright ? 230.0f : 220.0f) * s;
    const float areaHeight = (geo.upright ? 220.0f : 230.0f) * s;
    geo.xOffset = (W - areaWidth) / 2.0f;
    geo.area = { geo.xOffset, 0.0f, areaWidth, areaHeight };
    geo.stringSpacing = 28.0f * s;
    // At scale 1 half the string spacing is 14, the limit cuts it to 13, and 0.85 of that gives a
    // radius of 11.05.
    geo.dotRadius = 0.85f * juce::jlimit (4.0f * s, 13.0f * s, std::min (41.975f * s, 28.0f * s) / 2.0f);
    geo.dotFontHeight = (float) std::max (7, std::min (18, juce::roundToInt (0.85f * geo.dotRadius)));
    geo.nameFontHeight = (float) std::max (9, std::min (20, juce::roundToInt (16.0f * s)));

    const float halfE = ui::measureTextWidth (nameFont (geo.nameFontHeight), "E") / 2.0f;
    // Half the room a string name needs: the wider of the letter and the ring drawn around an open
    // string's name. Upright this leaves a margin of 4 * s both before the name and between it and
    // the nut.
    const float g = std::max (halfE, geo.dotRadius);

    if (geo.upright)
    {
        geo.nameCentre = 4.0f * s + g;
        geo.nut = 8.0f * s + 2.0f * g;
        geo.fretEnd = 210.0f * s;
    }
    else
    {
        geo.nameCentre = geo.xOffset + 10.0f * s + g;
        geo.nut = geo.xOffset + 42.1f * s;
        geo.fretEnd = geo.xOffset + 210.0f * s;
    }
    geo.fretSpacing = (geo.fretEnd - geo.nut) / (float) maxFrets;

    const auto window = getFretWindow();
    geo.firstFret = window.firstFret;
    geo.fretCount = window.fretCount;
    return geo;
}

// String and fret are found independently, so a hit can hold both, one or neither. Callers must
// check both before using them as a position.
Fret5Widget::Hit Fret5Widget::hitTest (juce::Point<float> point) const
{
    const auto geo = getGeometry();
    Hit hit;
    if (geo.scale <= 0.0f || ! geo.area.contains (point))
        return hit;

    const float along = geo.upright ? point.y : point.x;
    const float across = geo.upright ? point.x : point.y;
    const float areaStart = geo.upright ? geo.area.getY() : geo.area.getX();

    const float m = geo.stringSpacing;
    const auto string = nearestOf (0, guitarStringCount - 1, [&] (int s) { return std::abs (across - geo.stringAcross (s)); });
    // The reach is wider than half the spacing, so there is no dead strip between strings. At a
    // spacing of 28 it is 9.8 + 12.6 = 22.4, against 14 to the midpoint; beyond the outer strings
    // it decides where the hit ends.
    if (string.distance <= juce::jlimit (4.0f, 12.0f, 0.35f * m) + 0.45f * m)
        hit.string = string.index;

    // The whole strip before the nut, where the names stand, counts as fret 0.
    if (along >= areaStart && along < geo.nut)
    {
        hit.fret = 0;
        return hit;
    }

    const float f = geo.fretSpacing;
    const auto fret = nearestOf (std::max (geo.firstFret, 1), geo.firstFret + 4,
                                 [&] (int k) { return std::abs (along - geo.fretAlong (k)); });
    // With cells 40 long the reach is 4.8 + 14 = 18.8 from the centre, a little short of the fret
    // line at 20, so a point right on the line hits no fret.
    if (fret.distance <= juce::jlimit (4.0f, 12.0f, 0.12f * f) + 0.35f * f)
        hit.fret = fret.index;
    return hit;
}

//==============================================================================
juce::String Fret5Widget::dotLabel (int pitchClass, int fret) const
{
    if (labelMode != "note")
        return juce::String (fret);
    // Zeroed first, so the label is an empty string if nothing is written to it.
    char name[HC_NAME_BUFFER] = {};
    hc_note_name (pitchClass, isFlat (accidentalStyle) ? HC_FLATS : HC_SHARPS, name, sizeof (name));
    return withAccidentalGlyphsCompact (name);
}

// Paints in layers, and the order matters: grid and strings first, then names, scale tones, chord
// dots and the hover rings. A chord dot thus covers the scale tone at its position, and the rings
// stay visible on top of the dots.
void Fret5Widget::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("Fret5Widget::paint");

    const auto& colours = published();
    g.fillAll (colours.fretboardBackground);

    const auto geo = getGeometry();
    if (geo.scale <= 0.0f)
        return;

    const float s = geo.scale, m = geo.stringSpacing, r = geo.dotRadius;
    // Which outer string has the smaller coordinate depends on orientation and handedness, hence
    // the min and max.
    const float acrossLow = std::min (geo.stringAcross (0), geo.stringAcross (5));
    const float acrossHigh = std::max (geo.stringAcross (0), geo.stringAcross (5));
    auto line = [&] (float along0, float across0, float along1, float across1, float thickness) {
        g.drawLine (juce::Line<float> (geo.toPoint (along0, across0), geo.toPoint (along1, across1)), thickness);
    };
    auto disc = [&] (juce::Point<float> c, float radius) {
        g.fillEllipse (c.x - radius, c.y - radius, 2.0f * radius, 2.0f * radius);
    };

    // Top line: the nut when the window starts at the open strings.
    if (geo.firstFret == 0)
    {
        g.setColour (colours.fretboardNut);
        line (geo.nut, acrossLow, geo.nut, acrossHigh, juce::jlimit (2.0f, 5.0f, 0.18f * m));
    }
    else
    {
        g.setColour (colours.fretboardFret);
        line (geo.nut, acrossLow, geo.nut, acrossHigh, 1.0f);
    }
    g.setColour (colours.fretboardFret);
    for (int i = 1; i <= maxFrets; ++i)
        line (geo.fretLine (i), acrossLow, geo.fretLine (i), acrossHigh, 1.0f);

    // The window's first fret, level with the top fret line: left of the strings upright, above
    // them on its side (the string names take the room left of the grid there).
    if (geo.firstFret > 0)
    {
        const float fh = juce::jlimit (12.0f, 24.0f, 18.0f * s);
        const auto font = getAppFont (fh).boldened();
        const juce::String text (geo.firstFret);
        const float textWidth = ui::measureTextWidth (font, text);
        g.setColour (colours.fretboardLabelDim);
        g.setFont (font);
        if (geo.upright)
        {
            const float right = acrossLow - 18.0f * s;
            // Keeps a wide number from running past the left edge of the area; the width passed
            // below is then floored at zero.
            const float left = std::max (right - textWidth - 4.0f * s, geo.xOffset + s);
            g.drawText (text, juce::Rectangle<float> (left, geo.nut - 0.575f * fh, std::max (right - left, 0.0f), 1.15f * fh),
                        juce::Justification::centredLeft, false);
        }
        else
        {
            const float bottom = acrossLow - 18.0f * s;
            const float width = textWidth + 8.0f * s;
            g.drawText (text, juce::Rectangle<float> (geo.nut - width / 2.0f, bottom - 1.15f * fh, width, 1.15f * fh),
                        juce::Justification::centred, false);
        }
    }

    g.setColour (colours.fretboardString);
    for (int string = 0; string < guitarStringCount; ++string)
    {
        const float across = geo.stringAcross (string);
        line (geo.nut, across, geo.fretEnd, across, 1.0f);
    }

    // String names, or X for a muted string; a ring behind the name of an open one.
    const auto labelFont = nameFont (geo.nameFontHeight);
    for (int string = 0; string < guitarStringCount; ++string)
    {
        const auto centre = geo.positionOf (string, 0);
        const auto it = shape.find (string);
        // A missing entry and one with sounded false look the same, so erasing a string in
        // mouseDown() mutes it.
        if (it == shape.end() || ! it->second.sounded)
        {
            ui::drawFittedGlyphText (g, labelFont, "X", centre, colours.fretboardMuted);
            continue;
        }
        if (it->second.fret == 0)
        {
            g.setColour (colours.fretboardOpen.withAlpha (0.25f));
            disc (centre, r);
            g.setColour (colours.fretboardOpen);
            g.drawEllipse (centre.x - r, centre.y - r, 2.0f * r, 2.0f * r, 1.5f);
        }
        ui::drawFittedGlyphText (g, labelFont, stringNames[string], centre, colours.fretboardLabel);
    }

    // Scale tones in the window; the marker's own colour gives way to the root and the ink.
    const auto rootMarker = ThemeTokens::getInstance().getColour ("fretboard.scaleDotRoot").withAlpha (0.42f);
    const auto plainMarker = colours.shellText.withAlpha (0.16f);
    for (const auto& [position, colour] : scaleMarkers)
    {
        const auto [string, fret] = position;
        // Tones on open strings get no dot, because that place holds the string name.
        if (fret <= 0 || ! geo.showsFret (fret))
            continue;
        g.setColour (shapeSet && pitchClassAt (string, fret) == rootPitchClass ? rootMarker : plainMarker);
        disc (geo.positionOf (string, fret), 0.72f * r);
    }

    const auto dotFont = getAppFont (geo.dotFontHeight).boldened();
    for (const auto& [string, entry] : shape)
    {
        // Open strings were already marked by the ring around their name.
        if (! entry.sounded || entry.fret <= 0 || ! geo.showsFret (entry.fret))
            continue;
        const int pc = pitchClassAt (string, entry.fret);
        const bool isRoot = shapeSet && pc == rootPitchClass;
        const auto colour = ! isRoot ? colours.fretboardFret
                                     : (labelMode == "note" ? colours.fretboardRoot : colours.fretboardChord);
        const auto centre = geo.positionOf (string, entry.fret);
        g.setColour (colour);
        disc (centre, r);
        ui::drawFittedGlyphText (g, dotFont, dotLabel (pc, entry.fret), centre, colour.contrasting (0.9f));
    }

    // Rings every shown place with the hovered pitch class, open strings included. In standard
    // tuning, pointing at fret 3 of the A string, a C, also rings fret 1 of the B string if the
    // window shows it. An interactive widget drops the rings while a button is held.
    if (isMouseOver (true) && ! (interactive && isMouseButtonDown (true)) && hoverString && hoverFret)
    {
        const int hovered = pitchClassAt (*hoverString, *hoverFret);
        g.setColour (colours.fretboardChord);
        const float thickness = juce::jlimit (1.5f, 4.0f, 0.12f * m);
        for (int string = 0; string < guitarStringCount; ++string)
            for (int fret = 0; fret <= 12; ++fret)
                if (pitchClassAt (string, fret) == hovered && (fret == 0 || geo.showsFret (fret)))
                {
                    const auto c = geo.positionOf (string, fret);
                    g.drawEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r, thickness);
                }
    }
}

//==============================================================================
bool Fret5Widget::clearHover()
{
    // The return value tells the caller whether there was a hover to remove, so that it repaints
    // only when needed.
    const bool wasSet = hoverString.has_value() || hoverFret.has_value();
    hoverString.reset();
    hoverFret.reset();
    return wasSet;
}

// Sends an empty name unless both string and fret are known. It does not compare with the last
// report, so listeners get the same note again as the mouse moves within one cell.
void Fret5Widget::reportHover()
{
    if (! onHoverNote)
        return;
    if (hoverString && hoverFret)
        onHoverNote (ui::Fretboard::noteName (pitchClassAt (*hoverString, *hoverFret), accidentalStyle));
    else
        onHoverNote ({});
}

void Fret5Widget::updateHover (const juce::MouseEvent& e)
{
    // Holding a button on an interactive widget ends the hover; a display-only one goes on
    // tracking through a drag.
    if (interactive && e.mods.isAnyMouseButtonDown())
    {
        if (clearHover())
            repaint();
    }
    else
    {
        const auto hit = hitTest (e.position);
        if (hit.string != hoverString || hit.fret != hoverFret)
        {
            hoverString = hit.string;
            hoverFret = hit.fret;
            repaint();
        }
    }
    reportHover();
}

void Fret5Widget::mouseMove (const juce::MouseEvent& e)
{
    QEL_PROFILE_SCOPE ("Fret5Widget::mouseMove");
    updateHover (e);
}

// JUCE sends mouseDrag instead of mouseMove while a button is down, so the hover needs both.
void Fret5Widget::mouseDrag (const juce::MouseEvent& e)
{
    QEL_PROFILE_SCOPE ("Fret5Widget::mouseDrag");
    updateHover (e);
}

void Fret5Widget::mouseExit (const juce::MouseEvent&)
{
    QEL_PROFILE_SCOPE ("Fret5Widget::mouseExit");
    if (clearHover())
        repaint();
    reportHover();
}

void Fret5Widget::resized()
{
    QEL_PROFILE_SCOPE ("Fret5Widget::resized");
    // The strings and frets have moved under the pointer, so the stored hover is dropped until the
    // next mouse event.
    if (clearHover())
        repaint();
    reportHover();
}

void Fret5Widget::mouseDown (const juce::MouseEvent& e)
{
    QEL_PROFILE_SCOPE ("Fret5Widget::mouseDown");

    if (! interactive)
        return;

    clearHover();
    // The listener hears that the hover ended before onFretClicked fires.
    reportHover();
    if (! e.mods.isLeftButtonDown())
    {
        repaint();
        return;
    }

    const auto hit = hitTest (e.position);
    if (hit.string && hit.fret)
    {
        const int string = *hit.string, fret = *hit.fret;
        // Fires before the edit below, so a handler still finds the old shape. The entry is looked
        // up afterwards, so if the handler replaces the shape, the edit applies to the new one.
        if (onFretClicked)
            onFretClicked (string, fret, pitchClassAt (string, fret));

        if (editable)
        {
            const auto it = shape.find (string);
            const bool sounds = it != shape.end() && it->second.sounded;
            if (fret > 0)
            {
                // Clicking the sounding dot mutes the string; clicking another fret moves it
                // there. With a string at fret 3, a click on 3 removes the entry and a click on 2
                // stores fret 2.
                if (sounds && it->second.fret == fret)
                    shape.erase (string);
                else
                    shape[string] = { fret, true };
            }
            else
            {
                // At the nut a click toggles: a string sounding open becomes muted, while a muted
                // or fretted one becomes open.
                shape[string] = { 0, ! (sounds && it->second.fret == 0) };
            }
        }
    }
    repaint();
}
} // namespace qel
