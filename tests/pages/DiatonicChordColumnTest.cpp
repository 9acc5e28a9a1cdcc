/*
 * Checks a row of seven chord cards built from a key and a scale: where they sit, which chords and
 * guitar shapes they hold, how their text fits, what is painted, and which callbacks fire. Tests
 * set up a Column, whose callbacks are recorded, change it through its setters, then read the
 * result back from the rows or from a rendered picture. The flag that ends many setter calls says
 * whether the callback may fire, so false is used wherever a step is only preparation. The
 * shape-wrapping and name-fitting rules are also called directly, without a column. The last
 * fixture puts the column in a real window for mouse presses, so it needs a display.
 */
#include "ui/GlyphRecorder.h"
#include "ui/UiTestSupport.h"

#include "pages/ChordLabels.h"
#include "pages/DiatonicChordColumn.h"
#include "theme/AccidentalText.h"
#include "ui/ChordCellDrawing.h"
#include "ui/ChordHeader.h"

using namespace qel;
using namespace qel::test;

namespace
{
// The symbols below are written as escaped bytes, and juce::String's plain char constructor takes
// ASCII only, so they have to be read as UTF-8 explicitly.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// A column as the chords page sets it up: cards side by side.
struct Column
{
    explicit Column (int width = 1065, int height = 96)
    {
        column.setCardLayout (true);
        column.setBounds (0, 0, width, height);
        // The callbacks hold this, so a Column has to stay where it was built. They are set after
        // the layout calls, which leaves the counts to what a test does.
        column.onChange = [this] { ++changes; };
        column.onDegreePressed = [this] (int d) { pressed.push_back (d); };
        column.onDegreeReleased = [this] (int d) { released.push_back (d); };
    }

    // The bounds are relative to the column, so they also serve as pixel positions in a picture of
    // the whole column.
    juce::Rectangle<int> card (int degree) { return column.getRow (degree).getBounds(); }

    DiatonicChordColumn column;
    int changes = 0;
    std::vector<int> pressed, released;
};

juce::StringArray chordsOf (DiatonicChordColumn& column)
{
    juce::StringArray chords;
    for (int d = 0; d < 7; ++d)
        chords.add (column.getDegreeRoot (d) + " " + column.getDegreeQuality (d));
    return chords;
}

//==============================================================================
TEST (DiatonicChordColumnLayout, SevenCardsWithTenPixelGapsTheLastTakingTheRest)
{
    // Six gaps of 10 px come off the width first. 760 - 60 = 700 divides into seven cards of 100;
    // 765 - 60 = 705 leaves 5 over, and the last card grows to 105.
    for (const auto& [width, last] : { std::pair { 760, 100 }, { 765, 105 } })
    {
        Column c (width, 96);
        for (int d = 0; d < 6; ++d)
            EXPECT_EQ (c.card (d), juce::Rectangle<int> (110 * d, 0, 100, 96)) << width << " card " << d;
        // Only the width of the last card varies: it starts at 6 * 110 = 660 in both cases,
        // because the remainder is not spread over the other cards.
        EXPECT_EQ (c.card (6), juce::Rectangle<int> (660, 0, last, 96)) << width;
        EXPECT_EQ (c.column.getLayoutArea(), juce::Rectangle<int> (0, 0, width, 96));
    }
}

TEST (DiatonicChordColumnLayout, DiagramSitsAtTheRightOfEachCard)
{
    Column c;
    auto& row = c.column.getRow (2);
    const auto diagram = row.getDiagram().getBounds();
    EXPECT_EQ (diagram, juce::Rectangle<int> (143 - 68 - 10, 6, 68, 76)); // (1065 - 60) / 7 = 143 wide cards
    EXPECT_EQ (row.getCell().getBounds(), row.getLocalBounds());
    // The cell covers the whole card, the diagram included, so it has to know where the diagram
    // begins (x 65 here) to end its text before it.
    EXPECT_EQ (row.getCell().getDiagramX(), diagram.getX());
    // Both start as true, so a false afterwards can only have come from the call.
    bool self = true, children = true;
    row.getDiagram().getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children) << "presses on the diagram reach the card";
}

//==============================================================================
TEST (DiatonicChordColumnRows, ChordsOfTheKeyInDegreeOrder)
{
    Column c;
    // A new column stands in C major with sevenths on. Turning them off drops the fourth note of
    // each chord, so degree 4 goes from G 7 to the triad G B D.
    EXPECT_EQ (chordsOf (c.column).joinIntoString (","), "C maj7,D m7,E m7,F maj7,G 7,A m7,B m7b5");
    c.column.setSevenths (false, false);
    EXPECT_EQ (chordsOf (c.column).joinIntoString (","), "C M,D m,E m,F M,G M,A m,B dim");
    EXPECT_EQ (c.column.getDegreeNotes (4), juce::StringArray ({ "G", "B", "D" }));

    // The scale's own spelling wins over the sharp preference.
    c.column.setKey ("F", false);
    c.column.setAccidentalStyle ("sharp", false);
    EXPECT_EQ (c.column.getDegreeRoot (3), "Bb");

    // Degrees count from 0 but the hints from 1, as on the number keys: degree 0 shows "1" and
    // degree 6 shows "7".
    for (int d = 0; d < 7; ++d)
        EXPECT_EQ (c.column.getRow (d).getCell().getKeyHint(), juce::String (d + 1));

    // Reading a degree outside 0..6 is allowed and answers as an empty card does, on both sides of
    // the range.
    EXPECT_TRUE (c.column.isDegreeEmpty (7));
    EXPECT_TRUE (c.column.isDegreeEmpty (-1));
    EXPECT_EQ (c.column.getDegreeRoot (9), "");
    EXPECT_TRUE (c.column.getDegreeNotes (-3).isEmpty());
}

TEST (DiatonicChordColumnRows, UnknownScaleOrKeyEmptiesEveryCardAndTheColumnRecovers)
{
    Column c;
    c.column.setScale ("Foo", true);
    for (int d = 0; d < 7; ++d)
        EXPECT_TRUE (c.column.isDegreeEmpty (d)) << d;
    // One call gives one notification, however many cards it emptied.
    EXPECT_EQ (c.changes, 1);

    // A known scale refills the cards without the key being set again. C Dorian has Eb and Bb, so
    // its first seventh chord is C Eb G Bb, a minor seventh.
    c.column.setScale ("Dorian", false);
    EXPECT_EQ (c.column.getDegreeRoot (0), "C");
    EXPECT_EQ (c.column.getDegreeQuality (0), "m7");

    // The scale is valid again at this point, so only the key can be what empties the cards.
    c.column.setKey ("H", false);
    for (int d = 0; d < 7; ++d)
        EXPECT_TRUE (c.column.isDegreeEmpty (d)) << d;
    // The shapes and the diagram have to go along with the chord, or the card would keep showing
    // the fingering of the previous key.
    EXPECT_TRUE (c.column.getRow (0).getShapes().empty());
    EXPECT_FALSE (c.column.getRow (0).getDiagram().hasShape());

    c.column.setKey ("D", false);
    EXPECT_EQ (c.column.getDegreeRoot (0), "D");
    EXPECT_FALSE (c.column.getRow (0).getShapes().empty());
}

TEST (DiatonicChordColumnRows, FewerChordsLeaveTheLastRowsEmpty)
{
    // A five-note scale fills degrees 0 to 4. The rows themselves stay seven, so 5 and 6 are
    // checked as empty, not as absent.
    Column c;
    c.column.setScale ("Pentatonic Major", false);
    EXPECT_FALSE (c.column.isDegreeEmpty (4));
    EXPECT_TRUE (c.column.isDegreeEmpty (5));
    EXPECT_TRUE (c.column.isDegreeEmpty (6));
}

//==============================================================================
TEST (DiatonicChordColumnShapes, PerDegreeIndicesStepWrapAndResetWithTheKey)
{
    Column c;
    // With a single shape each step would land on 0 again and the wrap could not be seen.
    const int count = (int) c.column.getRow (0).getShapes().size();
    ASSERT_GE (count, 2);

    // A step moves the shape of the selected degree, which is 0 on a new column. Selecting degree
    // 4 further down sends the next step there.
    c.column.stepGuitarVoicing (-1, true);
    EXPECT_EQ (c.column.getVoicingIndex (0), count - 1) << "0 - 1 wraps to the last";
    EXPECT_EQ (c.changes, 1);
    c.column.stepGuitarVoicing (1, false);
    EXPECT_EQ (c.column.getVoicingIndex (0), 0) << "the last + 1 wraps to 0";

    c.column.selectDegree (4, false);
    c.column.stepGuitarVoicing (2, false);
    // Setting an index names its degree, so degree 1 changes while 4 stays selected. Two degrees
    // now hold different indices, which shows that each keeps its own.
    c.column.setVoicingIndex (1, 1, false);
    ASSERT_EQ (c.column.getVoicingIndex (4), 2);
    EXPECT_EQ (c.column.getRow (1).getShapeIndex(), 1);

    // The same key, and a new spelling, keep them; the rebuild shows the kept shape.
    c.column.setKey ("C", true);
    c.column.setAccidentalStyle ("sharp", false);
    EXPECT_EQ (c.column.getVoicingIndex (4), 2);
    EXPECT_EQ (c.column.getVoicingIndex (1), 1);
    EXPECT_EQ (c.column.getRow (4).getShapeIndex(), 2);
    EXPECT_EQ (c.changes, 1) << "an unchanged key notifies nothing";

    // The column's index and the one its row shows are read separately. A reset that reached only
    // the column would leave the old shape on the card.
    auto expectReset = [&] (const char* what) {
        for (int d = 0; d < 7; ++d)
            EXPECT_EQ (c.column.getVoicingIndex (d), 0) << what << " degree " << d;
        EXPECT_EQ (c.column.getRow (4).getShapeIndex(), 0) << what;
    };
    // Moves degree 4 off 0 before each change, since a reset from 0 would prove nothing. A failed
    // ASSERT in here leaves the lambda only, not the whole test.
    auto step = [&] {
        c.column.setVoicingIndex (4, 3, false);
        ASSERT_EQ (c.column.getRow (4).getShapeIndex(), 3);
    };

    step();
    c.column.setKey ("G", false);
    expectReset ("key");
    step();
    c.column.setScale ("Natural Minor", false);
    expectReset ("scale");
    // Sevenths are still on at this point, so turning them off is a real change and not a repeated
    // value.
    step();
    c.column.setSevenths (false, false);
    expectReset ("sevenths");

    c.column.setVoicingIndex (9, 3, false);
    EXPECT_EQ (c.column.getVoicingIndex (9), 0) << "degrees outside 0..6 are ignored";
    // Setting an index clamps where stepping wraps: 99 shows the last shape, not 99 modulo the
    // count.
    c.column.setVoicingIndex (2, 99, false);
    EXPECT_EQ (c.column.getRow (2).getShapeIndex(), (int) c.column.getRow (2).getShapes().size() - 1) << "clamped";
}

TEST (ChordMiniRowShapes, StepsWrapAroundTheList)
{
    // The cases include sums more than one round away. 0 - 4 = -4 leaves -1 with C++'s % 3, which
    // has to be lifted by 3 to give 2; 2 + 7 = 9 comes out at 0.
    const std::tuple<int, int, int, int> cases[] = {
        // index, delta, count, expected
        { 2, 1, 3, 0 },
        { 0, -1, 3, 2 },
        { 1, 1, 3, 2 },
        { 0, -4, 3, 2 },
        { 2, 7, 3, 0 },
        { 0, 0, 1, 0 },
        { 9, 1, 10, 0 },
    };
    for (const auto& [index, delta, count, expected] : cases)
        EXPECT_EQ (ChordMiniRow::wrapShapeIndex (index, delta, count), expected) << index << " + " << delta << " of " << count;

    ChordMiniRow row;
    row.setChord ("G", "M", { "G", "B", "D" }, "C", "Major", "flat");
    const int n = (int) row.getShapes().size();
    // With only two shapes, a step back and a step forward from 0 would land on the same index.
    ASSERT_GE (n, 3);
    row.stepShape (-1);
    EXPECT_EQ (row.getShapeIndex(), n - 1);
    EXPECT_EQ (row.getDiagram().getShape(), shapeToStringMap (row.getShapes()[(size_t) n - 1]));
    // Pitch classes count semitones up from C, so G is 7.
    EXPECT_EQ (row.getDiagram().getRootPitchClass(), 7);
    row.stepShape (1);
    EXPECT_EQ (row.getShapeIndex(), 0);

    row.setChord ("H", "M", {}, "C", "Major", "flat");
    EXPECT_TRUE (row.getShapes().empty()) << "a root that is no note has no shapes";
    // An empty list gives no count to wrap around, so the step has to leave the index at 0 instead
    // of dividing by zero.
    row.stepShape (1);
    EXPECT_EQ (row.getShapeIndex(), 0);
    EXPECT_FALSE (row.getDiagram().hasShape());
}

TEST (ChordCardName, LongPlainSymbolsGiveWayToJazzOnANarrowCard)
{
    const auto minus = utf8 ("\xe2\x88\x92"), triangle = utf8 ("\xe2\x96\xb3");
    // The last argument is the width in pixels left for the name. At 200 the plain symbol stays;
    // at 40 it does not fit, and the jazz form is taken although the jazz flag is off.
    EXPECT_EQ (chordCardName ("C", "mmaj7", false, 200), "CminMaj7");
    EXPECT_EQ (chordCardName ("C", "mmaj7", false, 40), "C" + minus + triangle + "7");
    EXPECT_EQ (chordCardName ("C", "mmaj7", true, 200), "C" + minus + triangle + "7");
    // The root's accidental becomes a glyph whether or not jazz symbols are on, and a major triad
    // is named by its root alone.
    EXPECT_EQ (chordCardName ("Bb", "m7", true, 200), "B" + flatGlyph() + minus + "7");
    EXPECT_EQ (chordCardName ("F#", "M", false, 200), "F" + sharpGlyph());

    // On the page's 1065 px column a card leaves 51 px beside its diagram: enough for "Dmin",
    // not for the minor-major seventh of harmonic minor.
    Column c;
    ASSERT_EQ (c.column.getRow (1).getCell().getTextLayout().availableWidth, 51);
    c.column.setSevenths (false, false);
    EXPECT_EQ (c.column.getRow (1).getCell().getChordName(), "Dmin");
    c.column.setScale ("Harmonic Minor", false);
    c.column.setSevenths (true, false);
    // C harmonic minor keeps Eb but raises the seventh to B, so its first chord is C Eb G B. The
    // name check below depends on getting exactly this chord.
    ASSERT_EQ (c.column.getDegreeQuality (0), "mmaj7");
    EXPECT_EQ (c.column.getRow (0).getCell().getChordName(), "C" + minus + triangle + "7");
    c.column.setUseJazzSymbols (true, false);
    // A dominant seventh reads the same in both styles, so the jazz switch must leave G7 as it is.
    EXPECT_EQ (c.column.getRow (4).getCell().getChordName(), "G7");
}

TEST (ChordCardName, NamesAndNumeralsStayLeftOfTheDiagramShrinkingBeforeTheyShorten)
{
    Column c;
    c.column.setScale ("Harmonic Minor", false);
    c.column.setSevenths (true, false);
    // Two of the keys carry an accidental, which makes the names wider in the same space.
    for (const char* key : { "C", "F#", "Bb" })
    {
        c.column.setKey (key, false);
        render (c.column, juce::String ("chord_column_harmonic_minor_") + key);
        for (int degree = 0; degree < 7; ++degree)
        {
            auto& cell = c.column.getRow (degree).getCell();
            const auto layout = cell.getTextLayout();
            const auto name = cell.getChordName();
            SCOPED_TRACE (name);
            juce::Image image (juce::Image::ARGB, cell.getWidth(), cell.getHeight(), true);
            // The cell's paint is called directly with the recorder as its target. It draws no
            // other component, so the glyphs caught are the cell's own text and nothing from the
            // diagram.
            GlyphRecorder recorder (image);
            {
                juce::Graphics g (recorder);
                cell.paint (g);
            }

            // The text has to stay between these two edges, which come from the cell's own layout
            // and so follow the card's width.
            const float left = (float) layout.textLeft, right = left + (float) layout.availableWidth;
            const auto drawnName = recorder.within ({ left, 8.0f, (float) layout.availableWidth, 24.0f });
            EXPECT_TRUE (drawnWholeOrShortened (drawnName, name));
            EXPECT_TRUE (allInside (drawnName, left, right));
            // The two bands read do not overlap: the name's runs from y 8 to 32, and the numeral's
            // starts at 33 and is as high as its font plus 4 px.
            const float hr = ui::fontHeightFor (layout.face.getHeight(), false);
            const auto numeral = recorder.within ({ left, 33.0f, (float) layout.availableWidth, hr + 4.0f });
            EXPECT_TRUE (drawnWholeOrShortened (numeral, cell.getRomanNumeral()));
            EXPECT_TRUE (allInside (numeral, left, right));
        }
    }
}

//==============================================================================
struct Probe
{
    const char* name;
    juce::Point<int> point;
};

TEST (DiatonicChordColumnRender, FunctionFillsAndTheSelectedCardsOutlineAndShadow)
{
    for (const auto& theme : testThemes)
    {
        // Made before the column, so the column is built under this theme and is gone before the
        // theme's scope ends.
        ScopedTheme scoped (theme.make());
        Column c;
        // The pixel checks below read this picture, taken while sevenths are on; the triads
        // rendered next are not probed.
        const auto image = render (c.column, juce::String ("chord_column_C_sevenths_") + theme.name);
        c.column.setSevenths (false, false);
        render (c.column, juce::String ("chord_column_C_triads_") + theme.name);

        // A spot that shows bare fill: on card 0 it is (50, 86), left of the diagram, which starts
        // at x 65, and below its lower edge at y 82.
        auto fillAt = [&] (int degree) {
            const auto card = c.card (degree);
            return juce::Point<int> (card.getX() + 50, card.getBottom() - 10);
        };
        const std::pair<int, const char*> fills[] = {
            { 0, "harmony.tonic" },
            { 1, "harmony.predominant" },
            { 2, "harmony.tonic" },
            { 4, "harmony.dominant" },
            { 6, "harmony.dominant" },
        };
        for (const auto& [degree, token] : fills)
        {
            const auto p = fillAt (degree);
            EXPECT_TRUE (pixelIsOpaque (image, p.x, p.y, ThemeTokens::getInstance().getColour (token)))
                << theme.name << " degree " << degree;
        }

        const auto border = published().shellBorder;
        const auto tonic = ThemeTokens::getInstance().getColour ("harmony.tonic");
        // Card I is selected: a 4 px outline inside 139 x 92, and the shadow 4 px lower right.
        EXPECT_TRUE (pixelIsOpaque (image, 3, 50, border)) << theme.name;
        EXPECT_TRUE (pixelIsOpaque (image, 5, 50, tonic)) << theme.name;
        // The card's body ends at x 139 and y 92, so 141 and 94 lie outside the outline and only
        // the shadow can colour them.
        EXPECT_TRUE (pixelIsOpaque (image, 141, 50, border)) << theme.name << " shadow";
        EXPECT_TRUE (pixelIsOpaque (image, 70, 94, border)) << theme.name << " shadow";
        EXPECT_TRUE (isTransparent (image, 141, 2)) << theme.name << " the shadow starts 4 px down";
        // Card II is not: 2 px.
        const int x1 = c.card (1).getX();
        // Pixels 0 and 1 of the card are border and pixel 2 is already fill, which pins the width
        // to exactly 2 px.
        EXPECT_TRUE (pixelIsOpaque (image, x1 + 1, 50, border)) << theme.name;
        EXPECT_TRUE (pixelIsOpaque (image, x1 + 2, 50, ThemeTokens::getInstance().getColour ("harmony.predominant")))
            << theme.name;
        EXPECT_TRUE (isTransparent (image, c.card (1).getRight() + 2, 50)) << theme.name << " no shadow";
    }
}

TEST (DiatonicChordColumnRender, TextInTheReadableInkOfEachFill)
{
    for (const auto& theme : testThemes)
    {
        ScopedTheme scoped (theme.make());
        Column c;
        for (int d = 0; d < 7; ++d)
        {
            auto& cell = c.column.getRow (d).getCell();
            const auto fill = cell.getFillColour();
            const auto ink = cell.getTextColour();
            const auto text = published().shellText;
            // 4.5 to 1 is the contrast WCAG asks of normal text. A fill that reaches it with the
            // theme's text colour must keep that colour; below it the ink has to differ.
            if (contrastRatio (text, fill) >= 4.5f)
            {
                EXPECT_EQ (ink, text) << theme.name << " " << d;
            }
            else
            {
                EXPECT_NE (ink, text) << theme.name << " " << d << ": one of the fill's contrasting variants";
            }
        }

        const auto image = render (c.column, juce::String ("chord_column_ink_") + theme.name);
        const auto& cell = c.column.getRow (1).getCell();
        const auto card = c.card (1);
        // The two areas run from 8 to 58 px across the card, short of the diagram at 65, so the
        // ink found is text and not diagram lines.
        EXPECT_FALSE (inkColumns (image, cell.getTextColour(), cell.getFillColour(), { card.getX() + 8, 8, 50, 22 }).isEmpty())
            << "the chord name";
        EXPECT_FALSE (inkColumns (image, cell.getTextColour(), cell.getFillColour(), { card.getX() + 8, 33, 50, 18 }).isEmpty())
            << "the numeral";
        // The diagram is drawn in the same ink over the fill.
        const auto diagram = c.column.getRow (1).getDiagram().getBounds() + card.getPosition();
        EXPECT_FALSE (inkColumns (image, cell.getTextColour(), cell.getFillColour(), diagram).isEmpty());
    }
}

TEST (DiatonicChordColumnRender, DiagramInkFollowsAThemeChange)
{
    // Sets a known starting theme, whatever an earlier test left active. The same column then
    // lives through the change, so any colour it had kept from before would show.
    activateTheme (defaultTheme());
    Column c;
    auto& row = c.column.getRow (0);
    render (c.column, "chord_column_before_theme_change");
    const auto before = row.getCell().getTextColour();
    ASSERT_EQ (row.getDiagram().getDrawingColour(), before);

    ScopedTheme light (lightTheme());
    const auto image = render (c.column, "chord_column_after_theme_change");
    const auto after = row.getCell().getTextColour();
    ASSERT_NE (after, before) << "the themes give card I different inks";
    // The diagram has a drawing colour of its own, which has to follow the cell's ink; if it
    // stayed behind, the lines would be in the old theme's ink on the new fill.
    EXPECT_EQ (row.getDiagram().getDrawingColour(), after);
    EXPECT_FALSE (inkColumns (image, after, row.getCell().getFillColour(), row.getDiagram().getBounds()).isEmpty());
}

TEST (DiatonicChordColumnRender, EmptyCardIsThePlainCellFill)
{
    Column c;
    c.column.setScale ("Foo", false);
    const auto image = render (c.column, "chord_column_unknown_scale");
    EXPECT_TRUE (pixelIsOpaque (image, c.card (3).getCentreX(), 50, published().chordCellFill));
    // The row keeps its function number without a chord, so that number cannot be used to tell an
    // empty card from a filled one.
    EXPECT_EQ (c.column.getRow (3).getCell().getHarmonicFunction(), 3);
}

TEST (DiatonicChordColumnRender, PlayMarkerAndKeyHintBox)
{
    Column c; // at 1065 px the diagram leaves the bottom line free
    const auto card = c.card (2);
    const auto& cell = c.column.getRow (2).getCell();
    const juce::Point<int> marker (card.getX() + 38, 96 - 17);
    const juce::Point<int> box (card.getX() + 10, 96 - 17); // the hint box's left edge

    auto image = render (c.column, "chord_column_not_playing");
    EXPECT_TRUE (pixelIsOpaque (image, box.x, box.y, cell.getTextColour(), 40));
    // The marker's place must be bare first, or the ink found there after setPlayingDegree would
    // prove nothing.
    EXPECT_TRUE (pixelIsOpaque (image, marker.x, marker.y, cell.getFillColour()));

    c.column.setPlayingDegree (2, false);
    image = render (c.column, "chord_column_playing_III");
    EXPECT_TRUE (pixelIsOpaque (image, marker.x, marker.y, cell.getTextColour()));

    // Without the hint box the marker moves to the box's place.
    c.column.setShowKeybindHints (false, false);
    image = render (c.column, "chord_column_playing_no_hints");
    // The marker moves 25 px left, from 38 to 13. Its old place is checked too, so a marker drawn
    // twice would fail.
    EXPECT_TRUE (pixelIsOpaque (image, card.getX() + 13, 96 - 17, cell.getTextColour()));
    EXPECT_TRUE (pixelIsOpaque (image, marker.x, marker.y, cell.getFillColour()));
}

TEST (DiatonicChordColumnRender, NonHeptatonicNoticeReplacesTheCards)
{
    Column c;
    c.column.setNonHeptatonic (true);
    for (int d = 0; d < 7; ++d)
        EXPECT_FALSE (c.column.getRow (d).isVisible());
    const auto image = render (c.column, "chord_column_non_heptatonic");
    const auto dim = published().shellTextDim;
    // The area runs from x 300 to 765, centred on the 1065 px column. With the cards hidden
    // nothing lies behind the notice, hence the transparent background.
    EXPECT_FALSE (inkColumns (image, dim, juce::Colours::transparentBlack, { 300, 20, 465, 60 }).isEmpty());

    // The index can be stepped while the notice hides the cards. No row shows it yet, so turning
    // the flag off has to bring the row up to date.
    c.column.stepGuitarVoicing (1, false);
    c.column.setNonHeptatonic (false);
    for (int d = 0; d < 7; ++d)
        EXPECT_TRUE (c.column.getRow (d).isVisible());
    EXPECT_EQ (c.column.getRow (0).getShapeIndex(), 1) << "turning the flag off rebuilds with the kept index";
    c.column.stepGuitarVoicing (1, false);
    // The indices are dropped on the way into the notice and not on the way out: a step made under
    // it survives, one made before it is lost.
    c.column.setNonHeptatonic (true);
    EXPECT_EQ (c.column.getVoicingIndex (0), 0) << "turning it on forgets the indices";
}

//==============================================================================
TEST (DiatonicChordColumnNotify, SettersFireOnlyOnRealChanges)
{
    Column c;
    // Any degree outside 0..6 means no marker, so -1 and 7 both ask a new column for what it
    // already has.
    c.column.setPlayingDegree (-1, true);
    c.column.setPlayingDegree (7, true);
    EXPECT_EQ (c.changes, 0) << "no marker was shown";

    c.column.setPlayingDegree (3, true);
    EXPECT_EQ (c.changes, 1);
    EXPECT_TRUE (c.column.getRow (3).getCell().isPlaying());
    // The same 7 is a change now, because it takes the marker off degree 3. It is stored as -1, so
    // repeating the request as -1 notifies nothing.
    c.column.setPlayingDegree (7, true);
    EXPECT_EQ (c.changes, 2);
    EXPECT_EQ (c.column.getPlayingDegree(), -1);
    for (int d = 0; d < 7; ++d)
        EXPECT_FALSE (c.column.getRow (d).getCell().isPlaying()) << d;
    c.column.setPlayingDegree (-1, true);
    EXPECT_EQ (c.changes, 2);
    c.column.setPlayingDegree (2, false);
    EXPECT_EQ (c.changes, 2) << "quiet";

    c.column.setUseJazzSymbols (true, true);
    c.column.setUseJazzSymbols (true, true);
    EXPECT_EQ (c.changes, 3);
    EXPECT_TRUE (c.column.getRow (6).getCell().isUsingJazzSymbols());

    c.column.selectDegree (0, true);
    EXPECT_TRUE (c.pressed.empty()) << "already selected";
    // Selecting clamps where the play marker clears: 12 selects degree 6 and -5 selects degree 0,
    // so one card stays selected. The press is reported with the clamped degree.
    c.column.selectDegree (12, true);
    EXPECT_EQ (c.column.getSelectedDegree(), 6);
    EXPECT_EQ (c.pressed, std::vector<int> ({ 6 }));
    EXPECT_TRUE (c.column.getRow (6).getCell().isSelected());
    EXPECT_FALSE (c.column.getRow (0).getCell().isSelected());
    c.column.selectDegree (-5, false);
    EXPECT_EQ (c.column.getSelectedDegree(), 0);
    EXPECT_EQ (c.pressed.size(), 1u);
}

//==============================================================================
class DiatonicChordColumnWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        QEL_REQUIRE_DISPLAY();
        window = std::make_unique<DesktopWindow> (c.column, 760, 96);
        pump (30);
    }

    // The window shows c.column, so it has to go while c is alive. Resetting an empty pointer does
    // nothing, which covers a SetUp that stopped before making the window.
    void TearDown() override { window.reset(); }

    // The offset counts from the card's own corner: card 3 of this 760 px column starts at 330, so
    // the default point is (360, 50).
    juce::Point<float> on (int degree, juce::Point<float> offset = { 30.0f, 50.0f })
    {
        return c.card (degree).getPosition().toFloat() + offset;
    }

    Column c { 760, 96 };
    std::unique_ptr<DesktopWindow> window;
};

TEST_F (DiatonicChordColumnWindow, PressesSelectAndReportReleasesReportForAnyButton)
{
    window->press (c.column, on (3));
    EXPECT_EQ (c.pressed, std::vector<int> ({ 3 }));
    EXPECT_EQ (c.column.getSelectedDegree(), 3);
    EXPECT_TRUE (c.column.getRow (3).getCell().isSelected());
    EXPECT_FALSE (c.column.getRow (0).getCell().isSelected());
    // A press is reported as soon as the button goes down and the release only when it comes up,
    // so a sound can last as long as the button is held.
    EXPECT_TRUE (c.released.empty());
    window->releaseAt (c.column, on (3));
    EXPECT_EQ (c.released, std::vector<int> ({ 3 }));
    window->pause();

    // The selected card again: it plays again.
    window->click (c.column, on (3));
    EXPECT_EQ (c.pressed, std::vector<int> ({ 3, 3 }));
    window->pause();
    // Selecting the selected degree from code reports nothing, unlike the mouse press above, so
    // the count stays at 2.
    c.column.selectDegree (3, true);
    EXPECT_EQ (c.pressed.size(), 2u);

    // The diagram is part of the card.
    const auto diagram = c.column.getRow (5).getDiagram().getBounds().getCentre().toFloat();
    window->click (c.column, on (5, diagram));
    EXPECT_EQ (c.pressed.back(), 5);
    window->pause();

    // A right press selects and reports nothing; its release still reports.
    window->press (c.column, on (1), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (c.pressed.size(), 3u);
    EXPECT_EQ (c.column.getSelectedDegree(), 5);
    window->releaseAt (c.column, on (1));
    EXPECT_EQ (c.released.back(), 1);
    // The releases are 3, 3, 5 and 1, one more than the presses. A handler for releases therefore
    // has to cope with one that had no reported press before it.
    EXPECT_EQ (c.released.size(), 4u);
    EXPECT_EQ (c.changes, 0) << "presses are no settings changes";
}
} // namespace
