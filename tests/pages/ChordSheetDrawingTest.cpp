/*
 * Draws chord sheet cells, keyboards and whole pages into software images and checks pixels or
 * recorded glyphs at places worked out from the layout. Cell positions are in cell units, 120 wide
 * and 172 high, and become pixels at 5 per unit. Presence is judged by counting marked pixels,
 * wording by comparing with the same text drawn alone, and fitting by where the glyphs lie. The
 * page tests at the end need the fixture's page and measure in points, turned into pixels at 100
 * dpi.
 */
#include "ChordSheetTestSupport.h"
#include "ui/GlyphRecorder.h"

#include "ui/ChordHeader.h"

using namespace qel;
using namespace qel::test;

namespace
{
constexpr float scale = 5.0f; // pixels per cell unit
const auto ink = sheetColours::ink;
const auto paper = sheetColours::paper;
const auto grey = sheetColours::grey;

// String 0 is low E. Right-handed the strings run from 28 to 28 + 13.6 * 5 = 96, left-handed from
// 96 down to 28, so the two places of one string add up to 124 and mirror about x = 62.
float stringX (int string, bool leftHanded)
{
    return leftHanded ? 96.0f - 13.6f * (float) string : 28.0f + 13.6f * (float) string;
}

juce::Point<int> px (float x, float y)
{
    return { (int) std::floor (x * scale), (int) std::floor (y * scale) };
}

juce::Colour at (const juce::Image& image, float x, float y)
{
    const auto p = px (x, y);
    return image.getPixelAt (p.x, p.y);
}

// Text drawn alone on white the way the cell draws it: the reference for a label's pixels.
juce::Image textAlone (const juce::String& text, juce::Rectangle<float> area, juce::Justification just, float size)
{
    // Has to match the cell image in size and scaling, because callers compare the two at the same
    // pixel position.
    juce::Image image (juce::Image::RGB, (int) (120 * scale), (int) (172 * scale), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.setColour (ink);
    g.setFont (chordSheetFont (size, false));
    g.drawText (text, area, just, false);
    return image;
}

//==============================================================================
TEST (ChordSheetCellDrawing, AHighShapeStartsItsRowsAtItsLowestFretWithAFretLabel)
{
    // x,7,9,9,8,7 low E first: E minor from fret 7, its roots (E) on the A and G strings.
    const auto cell = shapeCell ("Em", "x79987", 4, "x13421");
    for (const bool left : { false, true })
    {
        SCOPED_TRACE (left ? "left-handed" : "right-handed");
        const auto image = renderCell (cell, left);
        savePng (image, left ? "sheet-cell-7fr-left" : "sheet-cell-7fr");

        // "7fr" beside the first row, on the side away from the strings' labels.
        const juce::Rectangle<float> label = left ? juce::Rectangle<float> { 105, 58, 14, 14 }
                                                  : juce::Rectangle<float> { 1, 58, 19, 14 };
        const juce::Rectangle<float> otherSide = left ? juce::Rectangle<float> { 1, 58, 19, 14 }
                                                      : juce::Rectangle<float> { 105, 58, 14, 14 };
        const auto reference = textAlone ("7fr", label, left ? juce::Justification::centredLeft : juce::Justification::centredRight, 7.0f);
        const auto labelPixels = unitsToPixels (label, scale);
        EXPECT_GT (countMarkedPixels (image, labelPixels), 40);
        EXPECT_LT (meanDifference (image, labelPixels, reference, labelPixels.getPosition()), 1.0) << "reads 7fr";
        // The control for the check above: a label that differs in one digit must stand out, or a
        // mean difference under 1.0 would prove little.
        const auto otherFret = textAlone ("9fr", label, left ? juce::Justification::centredLeft : juce::Justification::centredRight, 7.0f);
        EXPECT_GT (meanDifference (image, labelPixels, otherFret, labelPixels.getPosition()), 5.0);
        EXPECT_EQ (countMarkedPixels (image, unitsToPixels (otherSide, scale)), 0);

        // Rows of 14 units from fret 7: the A string's fret 7 is row 0, the G string's fret 9
        // row 2. Roots are squares: their corners are ink where a dot's would be paper.
        const float rh = 14.0f;
        const struct
        {
            int string, fret;
            bool root;
        } marks[] = { { 1, 7, true }, { 2, 9, false }, { 3, 9, true }, { 4, 8, false }, { 5, 7, false } };
        for (const auto& m : marks)
        {
            const float x = stringX (m.string, left);
            // The mark sits in the middle of its row: fret 9 gives 58 + 2.5 * 14 = 93.
            const float y = 58.0f + ((float) (m.fret - 7) + 0.5f) * rh;
            // This point is 4.2 units from the centre, inside a round dot as well as a square, and
            // off to the side of the finger number.
            EXPECT_EQ (at (image, x - 3.0f, y + 3.0f), ink) << "dot of string " << m.string;
            // This one is 5.5 units from the centre, beyond a round dot but still within a square.
            const auto corner = at (image, x - 3.9f, y - 3.9f);
            if (m.root)
                EXPECT_LT (colourDistance (corner, ink), 30) << "root square on string " << m.string;
            else
                EXPECT_LT (colourDistance (corner, paper), 30) << "round dot on string " << m.string;
            // The finger number in paper inside the mark.
            EXPECT_GT (countPixelsNear (image, unitsToPixels ({ x - 3.0f, y - 3.5f, 6.0f, 7.0f }, scale), paper), 10)
                << "finger on string " << m.string;
        }
        // No nut: the top line is thin.
        EXPECT_LT (colourDistance (at (image, 62.0f, 58.0f - 1.0f), paper), 30);
        // The muted low E string: an X above it.
        EXPECT_GT (countMarkedPixels (image, unitsToPixels ({ stringX (0, left) - 2.0f, 49, 4, 4 }, scale)), 20);
    }
}

TEST (ChordSheetCellDrawing, ALowShapeShowsTheNutAndNoFretLabel)
{
    const auto image = renderCell (shapeCell ("C", "x32010", 0), false);
    savePng (image, "sheet-cell-open-c");
    EXPECT_EQ (countMarkedPixels (image, unitsToPixels ({ 1, 58, 19, 14 }, scale)), 0);
    EXPECT_EQ (countMarkedPixels (image, unitsToPixels ({ 105, 58, 14, 14 }, scale)), 0);
    // A nut 3 units thick and centred on 58 covers 56.5 to 59.5, so both 56.8 and 59.2 are ink.
    // The cell that starts at fret 7 has paper at 57.
    EXPECT_EQ (at (image, 62.0f, 58.0f - 1.2f), ink) << "the nut is 3 units thick";
    EXPECT_EQ (at (image, 62.0f, 58.0f + 1.2f), ink);
    // The open strings: circles, the open string that is no root: G (string 3) and e (5).
    for (int s : { 3, 5 })
        EXPECT_LT (colourDistance (at (image, stringX (s, false), 51.0f), paper), 30) << "an outline, open inside";
}

TEST (ChordSheetCellDrawing, ALeftHandedCellMirrorsTheDiagram)
{
    // An uneven shape without fingers, so that the whole diagram is a picture.
    const auto cell = shapeCell ("G", "320003", 7);
    const auto right = renderCell (cell, false);
    const auto left = renderCell (cell, true);
    savePng (left, "sheet-cell-left-g");

    // Strings, frets, dots and string marks from y 45 to the grid's bottom, x 20 to 104:
    // mirrored about x = 62, pixel column c meets column 124 * scale - 1 - c.
    const auto area = unitsToPixels ({ 20, 45, 84, 58 + 70 - 45 }, scale);
    int differing = 0, total = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x, ++total)
            differing += colourDistance (right.getPixelAt (x, y), left.getPixelAt ((int) (124 * scale) - 1 - x, y)) > 60;
    // 84 x 83 units are about 420 x 415 = 174300 pixels, so fewer than some 348 may differ, which
    // leaves room for softened edges.
    EXPECT_LT (differing, total / 500) << differing << " of " << total << " pixels differ from the mirror image";

    // The same columns again without mirroring. A symmetric picture would satisfy the check above
    // even if the left-handed flag did nothing.
    int unmirrored = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            unmirrored += colourDistance (right.getPixelAt (x, y), left.getPixelAt (x, y)) > 60;
    EXPECT_GT (unmirrored, 1000) << "the shape is uneven, so mirroring shows";
}

TEST (ChordSheetCellDrawing, ACellWithoutShapeSaysSoAndHasNoStringMarks)
{
    auto cell = makeChordSheetCell ("H", "M", 0, "H", "", "Outside", {}, "sharp");
    // Gives the bottom line a known text, so that it can be looked for below although the cell has
    // no shape.
    cell.tones = { "H" };
    const auto image = renderCell (cell, false);
    savePng (image, "sheet-cell-no-shape");

    EXPECT_GT (countPixelsNear (image, unitsToPixels ({ 40, 86, 44, 14 }, scale), grey, 40), 30) << "No Shape";
    EXPECT_EQ (at (image, 62.0f, 58.0f - 1.2f), ink) << "a nut over an empty grid of 5 rows";
    // x = 30 lies between the strings at 28 and 41.6, so a string cannot be taken for a fret line.
    // The lines are at y 72, 86, 100, 114 and 128, and the wide tolerance allows for a thin line
    // that covers its pixel only in part.
    for (int i = 1; i <= 5; ++i)
        EXPECT_LT (colourDistance (at (image, 30.0f, 58.0f + 14.0f * (float) i), ink), 120) << "fret line " << i;
    EXPECT_EQ (countMarkedPixels (image, unitsToPixels ({ 20, 45, 84, 10 }, scale)), 0) << "no string marks";
    EXPECT_EQ (countMarkedPixels (image, unitsToPixels ({ 20, 131, 84, 18 }, scale)), 0) << "no string labels";
    EXPECT_GT (countMarkedPixels (image, unitsToPixels ({ 8, 153, 104, 14 }, scale)), 20) << "the tones";
    EXPECT_EQ (countMarkedPixels (image, unitsToPixels ({ 70, 9, 44, 17 }, scale)), 0) << "no numeral, no chip";
}

TEST (ChordSheetCellDrawing, TheChipTakesItsColourAndTheTextThatReadsOnIt)
{
    // An opaque colour is used as it is. Alpha 0 counts as no colour and falls back to the rule
    // grey, so the red in 0x00ff0000 must not show.
    const struct
    {
        const char* what;
        juce::Colour colour, fill, text;
    } cases[] = {
        { "transparent: rule grey with ink", juce::Colour (0x00ff0000), sheetColours::rule, ink },
        { "dark: white text", juce::Colour (0xff203060), juce::Colour (0xff203060), paper },
        { "light: ink text", juce::Colour (0xffffe080), juce::Colour (0xffffe080), ink },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto cell = shapeCell ("C", "x32010", 0);
        cell.roman = "IV";
        cell.colour = c.colour;
        const auto image = renderCell (cell, false);
        // The chip is as wide as its text plus 10 units and its right end stays at 112, so a
        // longer numeral makes it grow to the left.
        const float pw = chordSheetFont (8.5f, true).getStringWidthFloat ("IV") + 10.0f;
        EXPECT_LT (colourDistance (at (image, 112.0f - 2.5f, 17.5f), c.fill), 12) << "the chip's fill";
        // Trims 4 of the 5 units of padding on either side. For the dark chip the text colour is
        // the paper colour, so paper outside the chip would otherwise be counted as text.
        const auto textArea = unitsToPixels ({ 112.0f - pw + 4.0f, 12.0f, pw - 8.0f, 11.0f }, scale);
        EXPECT_GT (countPixelsNear (image, textArea, c.text, 40), 30) << "the numeral's colour";
    }
}

//==============================================================================
TEST (ChordSheetKeyboardDrawing, KeysShowMarksLabelsAndTheBlackKeysInPlace)
{
    // A from 69: A B C C# D with C# marked without a label, A labelled, B marked.
    ChordSheetData sheet;
    // Key i stands for note 69 + i, so index 1 is A#, index 4 is C#, and index 3, the C, keeps its
    // defaults.
    sheet.firstKeyNote = 69;
    sheet.keys.resize (6);
    sheet.keys[0] = { "Am", "i", juce::Colour (0xff203060), true };
    sheet.keys[2] = { {}, {}, {}, true };  // B: shaded
    sheet.keys[4] = { {}, {}, {}, true };  // C#: grey
    sheet.keys[1] = { {}, {}, {}, false }; // A#: ink

    // Four white keys of 40 in 160 x 80, drawn at 5 pixels per point.
    juce::Image image (juce::Image::RGB, 800, 400, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        g.addTransform (juce::AffineTransform::scale (scale));
        drawChordSheetKeyboard (g, sheet, { 0, 0, 160, 80 });
    }
    savePng (image, "sheet-keyboard");

    // The white keys span 0 to 40 (A), 40 to 80 (B), 80 to 120 (C) and 120 to 160 (D), with the
    // black keys centred on shared edges.
    EXPECT_EQ (at (image, 20, 50), paper) << "A: paper above its label box";
    EXPECT_LT (colourDistance (at (image, 8, 70), juce::Colour (0xff203060)), 12) << "A's label box";
    EXPECT_EQ (at (image, 60, 70), sheetColours::shade) << "B marked, no label";
    EXPECT_EQ (at (image, 100, 70), paper) << "C";
    EXPECT_EQ (at (image, 40, 20), ink) << "A# on the edge between A and B";
    EXPECT_EQ (at (image, 120, 20), grey) << "C# on the edge between C and D, marked";
    EXPECT_EQ (at (image, 78, 20), sheetColours::shade) << "no black key between B and C";
    EXPECT_EQ (at (image, 82, 20), paper);
    // At 0.58 of a white key C# is 23.2 wide and spans 108.4 to 131.6, and it ends at 0.6 * 80 =
    // 48. So x = 125 is within its width, and it is y = 60 that puts the sample on white.
    EXPECT_EQ (at (image, 125, 60), paper) << "below the black keys: D's white";
    EXPECT_EQ (at (image, 120, 60), ink) << "the outline between C and D";
}

TEST (ChordSheetText, KeyLabelsAndCellNamesShrinkThenEndInAnEllipsisInsideTheirBoxes)
{
    // Two octaves from middle C on the width of a Letter page, as the chords page prints them.
    ChordSheetData sheet;
    sheet.firstKeyNote = 60;
    sheet.keys.resize (24);
    const juce::Colour box (0xffd8e8f8);
    sheet.keys[0] = { "Cmaj7", "I", box, true };
    sheet.keys[4] = { "EminMaj7", "i", box, true };
    sheet.keys[6] = { "F#min7b5", "iim7b5", box, true };
    sheet.keys[16] = { "Eaug(add9)", "III+", box, true };
    const juce::Rectangle<float> strip (0, 0, 528, 74);

    juce::Image image (juce::Image::RGB, 528 * 4, 74 * 4, true, juce::SoftwareImageType());
    // Drawing goes through the recorder, which keeps the glyphs, because a shortened name could
    // not be read back from pixels.
    GlyphRecorder recorder (image);
    {
        juce::Graphics g (recorder);
        g.fillAll (juce::Colours::white);
        g.addTransform (juce::AffineTransform::scale (4.0f));
        drawChordSheetKeyboard (g, sheet, strip);
    }
    savePng (image, "sheet-keyboard-long-names");

    // 24 keys hold 14 white ones, so a white key is 528 / 14 = 37.7 wide and a black one 21.9 wide
    // and 44.4 high.
    const float ww = 528.0f / 14.0f, bw = 0.58f * ww, bh = 0.6f * 74.0f;
    struct Key
    {
        int index;
        float left, width, top;
    };
    // Index 4 is E, the third white key, and starts at 2 * ww. Index 16 is the E an octave up, 7 +
    // 2 = 9 white keys along. Index 6, F#, is centred on the edge between F and G at 4 * ww. Text
    // keeps 4 points from the sides of a white key and 3 from those of a black one.
    const Key keys[] = {
        { 0, 0 * ww + 4.0f, ww - 8.0f, 74.0f - 25.0f },
        { 4, 2 * ww + 4.0f, ww - 8.0f, 74.0f - 25.0f },
        { 6, 4 * ww - bw / 2.0f + 3.0f, bw - 6.0f, bh - 24.0f },
        { 16, 9 * ww + 4.0f, ww - 8.0f, 74.0f - 25.0f },
    };
    for (const auto& k : keys)
    {
        const auto& key = sheet.keys[(size_t) k.index];
        SCOPED_TRACE (key.label);
        const auto label = recorder.within ({ k.left, k.top, k.width, 12.8f });
        EXPECT_TRUE (drawnWholeOrShortened (label, withAccidentalGlyphs (key.label)));
        EXPECT_TRUE (allInside (label, k.left, k.left + k.width));
        const auto numeral = recorder.within ({ k.left, k.top + 12.8f, k.width, 9.3f });
        EXPECT_TRUE (allInside (numeral, k.left, k.left + k.width));
    }

    // A cell's name beside its chip.
    auto cell = shapeCell ("C#", "x43121", 0);
    cell.name = "C#minMaj7(add11)";
    cell.roman = "bVII";
    juce::Image cellImage (juce::Image::RGB, (int) (120 * scale), (int) (172 * scale), true, juce::SoftwareImageType());
    GlyphRecorder cellRecorder (cellImage);
    {
        juce::Graphics g (cellRecorder);
        g.fillAll (juce::Colours::white);
        g.addTransform (juce::AffineTransform::scale (scale));
        drawChordSheetCell (g, cell, false);
    }
    savePng (cellImage, "sheet-cell-long-name");
    const float pw = chordSheetFont (8.5f, true).getStringWidthFloat ("bVII") + 10.0f;
    // The chip's left edge is at 112 - pw and the name must end 4 units before it, at 108 - pw,
    // which leaves 100 - pw from x = 8.
    const auto name = cellRecorder.within ({ 8.0f, 7.0f, 100.0f - pw, 22.0f });
    EXPECT_TRUE (drawnWholeOrShortened (name, withAccidentalGlyphs (cell.name)));
    EXPECT_TRUE (allInside (name, 8.0f, 108.0f - pw));
}

//==============================================================================
class ChordSheetPages : public ChordsPaneTest
{
protected:
    void SetUp() override { makePage(); }
};

TEST_F (ChordSheetPages, OnlyASheetOfSeveralPagesNumbersThem)
{
    // The footer's right half, where "Page 1 of 3" goes, on Letter at 100 dpi.
    const auto footerRight = juce::Rectangle<float> { 42 + 264, 792 - 42 - 12, 264, 12 } * (100.0f / 72.0f);
    const struct
    {
        int cells;
        bool numbered;
    } cases[] = { { 0, false }, { 7, false }, { 40, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.cells);
        const auto sheet = sheetOfCells (c.cells, true);
        const auto image = renderChordSheetPage (sheet, 0, false, 100);
        EXPECT_EQ (image.getWidth(), 850);
        EXPECT_EQ (image.getHeight(), 1100);
        EXPECT_EQ (countMarkedPixels (image, footerRight.getSmallestIntegerContainer()) > 0, c.numbered);
    }
}

TEST_F (ChordSheetPages, AnUntitledSheetIsHeadedChordSheet)
{
    auto sheet = sheetOfCells (1, false);
    sheet.title = {};
    const auto untitled = renderChordSheetPage (sheet, 0, true, 100);
    sheet.title = "Chord Sheet";
    const auto titled = renderChordSheetPage (sheet, 0, true, 100);
    const auto header = juce::Rectangle<int> (0, 0, untitled.getWidth(), 140);
    // Two blank headers would also equal each other, so the heading must first be seen to have
    // marks.
    EXPECT_GT (countMarkedPixels (untitled, { 58, 40, 300, 42 }), 100);
    EXPECT_EQ (meanDifference (untitled, header, titled, {}), 0.0);
}

// The sheets of both pages on both papers, for review under build/test-output/ui.
TEST_F (ChordSheetPages, RendersForReview)
{
    page->getKeyScaleToolbar().setKey (10, true); // B flat: flats in names and tones
    const auto scaleSheet = page->buildChordSheet();

    PaletteSheetSource palette;
    palette.keyName = "D";
    palette.scaleName = "Dorian";
    palette.accidentalName = "sharp";
    palette.keys.resize (17);
    const char* chords[][2] = { { "D", "m7" }, { "G", "7" }, { "C", "maj7" }, { "A", "m7" }, { "F", "M" }, { "E", "m7b5" }, { "Bb", "M" }, { "F#", "dim" }, { "B", "m" }, { "C#", "7" }, { "G", "sus4" }, { "A", "7" }, { "E", "m" }, { "D", "M" }, { "Eb", "maj7" }, { "G#", "m7b5" }, { "D", "m7" } };
    for (size_t i = 0; i < 17; ++i)
    {
        palette.keys[i].slot.rootName = chords[i][0];
        palette.keys[i].slot.qualityKey = chords[i][1];
    }
    // Entry 16 repeats entry 0, D with m7, under another function label, so the two can share a
    // cell only if the label does not count.
    palette.keys[16].slot.functionLabel = "i!";
    const auto paletteSheet = buildPaletteChordSheet (palette);
    EXPECT_EQ (paletteSheet.cells.size(), 16u) << "the second D minor 7 shares the first one's cell";

    for (const bool a4 : { false, true })
    {
        const juce::String paperName = a4 ? "a4" : "letter";
        savePng (renderChordSheetPage (scaleSheet, 0, a4, 100), "sheet-scale-" + paperName);
        savePng (renderChordSheetPage (paletteSheet, 0, a4, 100), "sheet-palette-" + paperName);

        // As a viewer shows the written file.
        const auto pdf = sheetOutputFolder().getChildFile ("palette-" + paperName + ".pdf");
        ASSERT_TRUE (writeChordSheetPdf (paletteSheet, pdf, a4));
        // With -singlefile the tool writes the first page alone, without a page number in the
        // name. Where the tool is missing, the PDF is still written and checked.
        if (haveTool ("pdftoppm"))
            runTool ({ "pdftoppm", "-r", "100", "-png", "-singlefile", pdf.getFullPathName(),
                       sheetOutputFolder().getChildFile ("palette-" + paperName + "-viewed").getFullPathName() });
    }
}
} // namespace
