/*
 * Draws a chord sheet page in points, or renders it to pixels at a given resolution.
 * renderChordSheetPage scales a graphics context and calls drawChordSheetPage, which lays down
 * header, footer and optional key strip and then the cells that belong to the page. Each cell is
 * drawn in its own fixed units under a transform taken from layoutChordSheetGrid, so the cell code
 * knows nothing of paper or scale. The heights used here have to match the ones that layout
 * subtracts.
 */
#include "pages/ChordSheetDrawing.h"

#include "platform/Platform.h"
#include "theme/AccidentalText.h"
#include "theme/ProfileScope.h"
#include "theme/ThemeFonts.h"
#include "theme/ThemeSettings.h"
#include "ui/CardDrawing.h"

#include <algorithm>
#include <cmath>

namespace qel
{
namespace
{
using namespace sheetColours;

// Twice this is the 84 points that layoutChordSheetGrid takes off the width and height.
constexpr float margin = 42.0f;
constexpr int openStringPitchClasses[6] = { 4, 9, 2, 7, 11, 4 }; // low E first

bool isBlackKey (int pitchClass)
{
    return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
}

// Picks white or dark text by the brightness of the box, since the chord colours come from the
// caller and may be either.
juce::Colour textOn (juce::Colour box)
{
    return box.getPerceivedBrightness() < 0.6f ? paper : ink;
}

// Draws the text as given, with no accidental glyphs and no shrinking, so it suits fixed strings,
// numbers and the title. Text that may hold sharps or flats goes through drawSheetText.
void drawPlain (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Justification just,
                const juce::Font& font, juce::Colour colour, bool ellipsis = false)
{
    g.setColour (colour);
    g.setFont (font);
    g.drawText (text, area, just, ellipsis);
}

// The label and numeral in a key's box: the label bottom-aligned over the numeral.
void drawKeyLabel (juce::Graphics& g, const ChordSheetKey& key, juce::Rectangle<float> box, float textX,
                   float textWidth, float labelHeight, float sublabelHeight, float fontSize)
{
    g.setColour (key.colour);
    g.fillRoundedRectangle (box, 2.5f);
    g.setColour (ink);
    g.drawRoundedRectangle (box, 2.5f, 0.6f);
    const auto textColour = textOn (key.colour);
    // The text strip is passed in apart from the box because it is a point narrower on each side.
    // The sublabel starts where the label's height ends, so the two heights together should equal
    // the box height.
    drawSheetText (g, key.label, { textX, box.getY(), textWidth, labelHeight },
                   juce::Justification::centredBottom, fontSize, true, textColour);
    drawSheetText (g, key.sublabel, { textX, box.getY() + labelHeight, textWidth, sublabelHeight },
                   juce::Justification::centredTop, 0.8f * fontSize, false, textColour);
}
} // namespace

juce::Font chordSheetFont (float size, bool bold)
{
    return juce::Font (getAppFontName(), bold ? "Bold" : "Regular", size);
}

juce::Font chordSheetMonoFont (float size)
{
    return juce::Font (monoFontName, size, juce::Font::plain);
}

void drawSheetText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                    juce::Justification justification, float height, bool bold, juce::Colour colour)
{
    ui::drawFittedLine (g, withAccidentalGlyphs (text), area, justification, height, bold, colour);
}

void drawChordSheetPage (juce::Graphics& g, const ChordSheetData& sheet, int page, bool a4)
{
    QEL_PROFILE_SCOPE ("drawChordSheetPage");

    const auto paperSize = chordSheetPaper (a4);
    const auto width = (float) paperSize.width, height = (float) paperSize.height;
    g.setColour (paper);
    g.fillRect (0.0f, 0.0f, width, height);

    const float cw = std::max (0.0f, width - 2 * margin);
    const float ch = std::max (0.0f, height - 2 * margin);

    // Header: title left, key and scale right, a rule under both.
    const float hh = std::min (ch, 50.0f);
    const float th = std::min (hh, 30.0f);
    const float sw = std::min (cw, 200.0f);
    // The subtitle has the right 200 points to itself and the title gets the rest, 328 points on
    // Letter, so the two cannot overlap.
    drawSheetText (g, sheet.subtitle, { margin + cw - sw, margin, sw, th }, juce::Justification::bottomRight, 13.0f,
                   false, grey);
    drawPlain (g, sheet.title.isEmpty() ? juce::String ("Chord Sheet") : sheet.title, { margin, margin, cw - sw, th },
               juce::Justification::bottomLeft, chordSheetFont (22.0f, true), ink, true);
    g.setColour (ink);
    g.fillRect (margin, margin + th + 6.0f, cw, 1.2f);

    // Footer.
    const float rest = ch - hh;
    // The footer reserves 30 points but its text fills just the bottom 12, which leaves a gap
    // under the last row of cells.
    const float fr = std::min (rest, 30.0f);
    const float fh = std::min (fr, 12.0f);
    const juce::Rectangle<float> footer { margin, margin + ch - fh, cw, fh };
    const auto footerFont = chordSheetFont (8.0f, false);
    drawPlain (g, "Qel Chords  " + platform::currentTime().formatted ("%Y-%m-%d"), footer,
               juce::Justification::centredLeft, footerFont, grey);
    // Counts with the same paper as the grid below, so the number shown agrees with the cells
    // drawn. A sheet of one page gets no page number.
    const int pages = sheet.getPageCount (a4);
    if (pages > 1)
        drawPlain (g, "Page " + juce::String (page + 1) + " of " + juce::String (pages), footer,
                   juce::Justification::centredRight, footerFont, grey);

    float gridTop = margin + hh;
    if (! sheet.keys.empty())
    {
        // The strip's 74 points and the 16 below it make up the 90 that the layout sets aside for
        // keys.
        const float kh = std::min (rest - fr, 74.0f);
        drawChordSheetKeyboard (g, sheet, { margin, margin + hh, cw, kh });
        gridTop = margin + hh + kh + std::min (rest - fr - kh, 16.0f);
    }

    // Worked out again for each page from the whole cell count, not from the cells on this page,
    // so that all pages share one scale and a short last page keeps its size.
    const auto grid = layoutChordSheetGrid ((int) sheet.cells.size(), a4, ! sheet.keys.empty());
    const int perPage = grid.columns * grid.rowsPerPage;
    const int first = page * perPage;
    // For 21 cells at 20 a page, page 1 starts at cell 20 and draws 1. A page past the end gives a
    // negative difference, which becomes 0 and draws no cells.
    const int count = std::clamp ((int) sheet.cells.size() - first, 0, perPage);
    for (int k = 0; k < count; ++k)
    {
        const int column = k % grid.columns, row = k / grid.columns;
        // The scale may be capped or reduced to fit, leaving the cell narrower than its column, so
        // the spare width is split evenly. At 168 points and scale 1.35 the cell is 162 wide and
        // moves in by 3.
        const double x = margin + column * (grid.columnWidth + 12.0) + (grid.columnWidth - 120.0 * grid.scale) / 2.0;
        const double y = gridTop + row * (grid.cellHeight + 12.0);
        // Restores the context after each cell; without it the transforms would pile up from one
        // cell to the next.
        juce::Graphics::ScopedSaveState saved (g);
        // Scales first and moves second, so x and y stay in page points.
        g.addTransform (juce::AffineTransform::scale ((float) grid.scale).translated ((float) x, (float) y));
        drawChordSheetCell (g, sheet.cells[(size_t) (first + k)], sheet.leftHanded);
    }
}

// Draws from top to bottom: frame, chip and name, the fret window, barres, string marks and the
// tones. The order matters where shapes overlap, since later drawing covers earlier.
void drawChordSheetCell (juce::Graphics& g, const ChordSheetCell& cell, bool leftHanded)
{
    // Horizontal place of a string, 0 being low E. Both hands span 28 to 96, and left-handed runs
    // from the right, so code that needs a left edge has to compare two strings instead of
    // assuming an order.
    const auto sx = [leftHanded] (int i) { return leftHanded ? 96.0f - 13.6f * (float) i : 28.0f + 13.6f * (float) i; };

    // Low E first.
    std::array<std::optional<int>, 6> frets;
    // After this the index matches the finger string, the note names and the open string table,
    // which all start at low E.
    for (int i = 0; i < 6; ++i)
        frets[(size_t) i] = cell.frets[(size_t) (5 - i)];

    g.setColour (ink);
    g.drawRoundedRectangle (0.4f, 0.4f, 119.2f, 171.2f, 5.0f, 0.8f);

    float pw = 0.0f;
    if (cell.roman.isNotEmpty())
    {
        // The name below gets 100 units less this width, so a gap of 4 stays between name and chip
        // however long the numeral is.
        pw = chordSheetFont (8.5f, true).getStringWidthFloat (cell.roman) + 10.0f;
        const juce::Rectangle<float> chip { 112.0f - pw, 10.0f, pw, 15.0f };
        const auto chipColour = cell.colour.getAlpha() == 0 ? rule : cell.colour;
        g.setColour (chipColour);
        g.fillRoundedRectangle (chip, 3.0f);
        g.setColour (ink);
        g.drawRoundedRectangle (chip, 3.0f, 0.6f);
        drawSheetText (g, cell.roman, chip, juce::Justification::centred, 8.5f, true, textOn (chipColour));
    }

    drawSheetText (g, cell.name, { 8.0f, 7.0f, 100.0f - pw, 22.0f }, juce::Justification::centredLeft, 17.0f, true, ink);
    if (cell.functionLabel.isNotEmpty())
        drawPlain (g, cell.functionLabel.toUpperCase(), { 8.0f, 29.0f, 80.0f, 10.0f }, juce::Justification::centredLeft,
                   chordSheetFont (7.0f, false), grey);

    // The fret window: from the nut unless the shape reaches fret 6 or higher.
    int maxFret = 0, minFret = 0;
    // Open and muted strings do not move the window. maxFret still at 0 marks the first fretted
    // string, so minFret has to be set before maxFret.
    for (const auto& f : frets)
        if (f.has_value() && *f > 0)
        {
            minFret = maxFret == 0 ? *f : std::min (minFret, *f);
            maxFret = std::max (maxFret, *f);
        }
    int start = 1, span = maxFret == 0 ? 5 : maxFret;
    // Frets 7 9 9 8 7 7 give start 7 and span 3, while a shape that ends at fret 5 is drawn from
    // the nut with start 1.
    if (maxFret >= 6)
    {
        start = minFret;
        span = maxFret - minFret + 1;
    }
    // With five rows or more, the rows share 70 units: 5 rows are 14 high and 7 rows are 10. The
    // grid therefore ends at 128 and the labels under it keep their place.
    const int rowsShown = std::max (5, span);
    const float rh = std::min (70.0f / (float) rowsShown, 14.0f);
    constexpr float gridY = 58.0f;
    const float gridBottom = gridY + (float) rowsShown * rh;
    // Middle of a fret's row. The first row shown has its centre at 58 + 7 = 65 when five rows are
    // drawn.
    const auto rowY = [&] (int fret) { return gridY + ((float) (fret - start) + 0.5f) * rh; };

    g.setColour (ink);
    for (int i = 0; i <= rowsShown; ++i)
    {
        // The thick top line stands for the nut, so it appears just when the window begins at fret
        // 1.
        const float thickness = (i == 0 && start == 1) ? 3.0f : 0.7f;
        // Reaches 0.35 past the outer strings on both sides, half a string's thickness, so the
        // corners close.
        g.fillRect (27.65f, gridY + (float) i * rh - thickness / 2.0f, 68.7f, thickness);
    }
    for (int i = 0; i < 6; ++i)
        g.fillRect (sx (i) - 0.35f, gridY, 0.7f, gridBottom - gridY);

    if (start > 1)
    {
        const auto label = juce::String (start) + "fr";
        // The label stands next to the low E string, which is on the right for left-handed sheets.
        if (leftHanded)
            drawPlain (g, label, { 105.0f, gridY, 14.0f, rh }, juce::Justification::centredLeft,
                       chordSheetFont (7.0f, false), ink);
        else
            drawPlain (g, label, { 1.0f, gridY, 19.0f, rh }, juce::Justification::centredRight,
                       chordSheetFont (7.0f, false), ink);
    }

    if (! cell.hasShape)
        drawPlain (g, "No Shape", { 28.0f, gridY, 68.0f, (float) rowsShown * rh }, juce::Justification::centred,
                   chordSheetFont (8.0f, false), grey);

    g.setColour (ink);
    // Drawn before the dots, because a bar laid over them would hide the finger numbers.
    for (const int barre : cell.barres)
    {
        if (barre < start || barre >= start + rowsShown)
            continue;
        // The bar runs from the first to the last string held at exactly this fret. For frets 1 3
        // 3 2 1 1 and barre 1 these are strings 0 and 5. A muted string never matches, and a
        // single match draws no bar.
        int firstString = -1, lastString = -1;
        for (int i = 0; i < 6; ++i)
            if (frets[(size_t) i] == barre)
            {
                if (firstString < 0)
                    firstString = i;
                lastString = i;
            }
        if (lastString > firstString)
        {
            const float left = std::min (sx (firstString), sx (lastString)) - 5.0f;
            const float right = std::max (sx (firstString), sx (lastString)) + 5.0f;
            const float y = rowY (barre);
            g.fillRoundedRectangle (left, y - 4.0f, right - left, 8.0f, 4.0f);
        }
    }

    if (cell.hasShape)
    {
        // Any other length could not be matched to the strings one by one, so the dots then stay
        // without numbers.
        const bool withFingers = cell.fingers.size() == 6;
        for (int i = 0; i < 6; ++i)
        {
            const float x = sx (i);
            const auto& fret = frets[(size_t) i];
            g.setColour (ink);
            if (! fret.has_value())
            {
                g.drawLine (x - 2.6f, 48.4f, x + 2.6f, 53.6f, 0.9f);
                g.drawLine (x - 2.6f, 53.6f, x + 2.6f, 48.4f, 0.9f);
            }
            else if (*fret == 0)
            {
                // Open strings and crosses share the centre height 51, above the grid. A square
                // marks the root and a circle any other note.
                const juce::Rectangle<float> mark { x - 2.8f, 48.2f, 5.6f, 5.6f };
                if (openStringPitchClasses[i] == cell.rootPitchClass)
                    g.drawRect (mark, 0.9f);
                else
                    g.drawEllipse (mark, 0.9f);
            }
            else
            {
                const float y = rowY (*fret) - 5.0f;
                // Fret 3 on the A string gives (9 + 3) % 12 = 0, so it is squared when the root is
                // C. The comparison needs rootPitchClass within 0 to 11.
                if ((openStringPitchClasses[i] + *fret) % 12 == cell.rootPitchClass)
                    g.fillRoundedRectangle (x - 4.7f, y + 0.3f, 9.4f, 9.4f, 1.6f);
                else
                    g.fillEllipse (x - 5.0f, y, 10.0f, 10.0f);

                const char finger = withFingers ? cell.fingers[(size_t) i] : ' ';
                // Blank, zero and x mean no finger. Going through unsigned char keeps a byte above
                // 127 from turning negative and then into a huge code point.
                if (finger != ' ' && finger != '0' && finger != 'X' && finger != 'x')
                    drawPlain (g, juce::String::charToString ((juce::juce_wchar) (unsigned char) finger),
                               { x - 5.0f, y, 10.0f, 10.0f }, juce::Justification::centred,
                               chordSheetFont (7.0f, true), paper);
            }

            // Fret number and the note it sounds, under the grid.
            const float labelX = x - 6.8f;
            // The real fret number, not its row in the window, so a shape high on the neck can be
            // read without the label.
            drawPlain (g, fret.has_value() ? juce::String (*fret) : juce::String ("x"),
                       { labelX, gridBottom + 4.0f, 13.6f, 10.0f }, juce::Justification::centred,
                       chordSheetMonoFont (8.0f), ink);
            // A cell that holds fewer than six names leaves the rest blank.
            const auto noteName = i < cell.stringNoteNames.size() ? cell.stringNoteNames[i] : juce::String();
            drawAccidentalText (g, withAccidentalGlyphs (noteName),
                                juce::Rectangle<float> { labelX, gridBottom + 14.0f, 14.0f, 10.0f }.toNearestInt(),
                                juce::Justification::centred, 6.5f, false, grey);
        }
    }

    g.setColour (rule);
    g.fillRect (8.0f, 150.0f, 104.0f, 0.6f);
    drawSheetText (g, cell.tones.joinIntoString ("  "), { 8.0f, 153.0f, 104.0f, 14.0f },
                   juce::Justification::centred, 8.5f, true, ink);
}

// White keys are drawn first and black keys in a second pass, since a black key overlaps the white
// keys on both sides of it.
void drawChordSheetKeyboard (juce::Graphics& g, const ChordSheetData& sheet, juce::Rectangle<float> area)
{
    const auto& keys = sheet.keys;
    // The second modulo brings negative notes into range: -1 % 12 is -1 in C++, and (-1 + 12) % 12
    // is 11.
    const auto pitchClassOf = [&] (size_t j) { return ((sheet.firstKeyNote + (int) j) % 12 + 12) % 12; };

    int whiteCount = 0;
    for (size_t j = 0; j < keys.size(); ++j)
        whiteCount += isBlackKey (pitchClassOf (j)) ? 0 : 1;
    // Covers an empty strip and one without white keys, and keeps the division below from dividing
    // by zero.
    if (whiteCount == 0)
        return;

    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const float ww = w / (float) whiteCount;
    const float bw = 0.58f * ww, bh = 0.6f * h;

    int white = 0;
    for (size_t j = 0; j < keys.size(); ++j)
    {
        if (isBlackKey (pitchClassOf (j)))
            continue;
        const auto& key = keys[j];
        const float kx = x + (float) white * ww;
        ++white;
        // A key with a label shows its mark through the coloured box, so the shading is left to
        // marked keys without one.
        g.setColour (key.marked && key.label.isEmpty() ? shade : paper);
        g.fillRect (kx, y, ww, h);
        g.setColour (ink);
        g.drawRect (kx, y, ww, h, 0.7f);
        // The box is 22 high and ends 3 above the key's edge; 12.76 and 9.24 add up to that
        // height. The font follows the key width up to 9 points, reached at a width of about 40.6.
        if (key.label.isNotEmpty())
            drawKeyLabel (g, key, { kx + 3.0f, y + h - 25.0f, ww - 6.0f, 22.0f }, kx + 4.0f, std::max (0.0f, ww - 8.0f),
                          12.76f, 9.24f, std::min ((ww - 6.0f) * 0.26f, 9.0f));
    }

    // Now counts the white keys to the left of the current one. After C it is 1, which centres C
    // sharp on the line between C and D.
    white = 0;
    for (size_t j = 0; j < keys.size(); ++j)
    {
        if (! isBlackKey (pitchClassOf (j)))
        {
            ++white;
            continue;
        }
        // Centred on the right edge of the white key before it.
        const auto& key = keys[j];
        const float bx = x + (float) white * ww - bw / 2.0f;
        g.setColour (key.marked && key.label.isEmpty() ? grey : ink);
        g.fillRect (bx, y, bw, bh);
        if (key.label.isNotEmpty())
            drawKeyLabel (g, key, { bx + 2.0f, y + bh - 24.0f, bw - 4.0f, 21.0f }, bx + 3.0f, std::max (0.0f, bw - 6.0f),
                          12.18f, 8.82f, std::min ((bw - 4.0f) * 0.26f, 9.0f));
    }

    g.setColour (ink);
    // Drawn last so that no key covers the frame.
    g.drawRect (area, 0.9f);
}

juce::Image renderChordSheetPage (const ChordSheetData& sheet, int page, bool a4, int dpi)
{
    const auto paperSize = chordSheetPaper (a4);
    const double s = dpi / 72.0;
    // Rounded to whole pixels: A4 at 200 dpi becomes 1654 x 2339. The software image type keeps
    // the pixels in plain memory, where they can be read back row by row.
    juce::Image image (juce::Image::RGB, (int) std::lround (paperSize.width * s), (int) std::lround (paperSize.height * s),
                       true, juce::SoftwareImageType());
    juce::Graphics g (image);
    // The page's points rarely end on a whole pixel (A4 at 200 dpi is 1653.6 wide): the last
    // column and row would blend paper with the cleared black.
    g.fillAll (paper);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // Set after the fill above, so that drawing from here on is in points while the fill covered
    // whole pixels.
    g.addTransform (juce::AffineTransform::scale ((float) s));
    drawChordSheetPage (g, sheet, page, a4);
    return image;
}
} // namespace qel
