/*
 * Checks how chord sheets are put together before they are drawn: the grid arithmetic, the making
 * of a single cell, and the sheets of the chords page and the palette. The grid and palette tests
 * pass plain values to free functions, while the chords page tests set up a real page and read its
 * column back. Expected shapes come from the same guitar shape search, run again in the test, and
 * are compared by fret key. The order of that search's results therefore matters, since voicing
 * indices point into it.
 */
#include "ChordSheetTestSupport.h"

#include "core/shapes/ShapeSearch.h"
#include "core/theory/TheoryTables.h"
#include "pages/ChordLabels.h"
#include "pages/HarmonicFunction.h"
#include "stores/Preferences.h"
#include "ui/ChordHeader.h"

using namespace qel;
using namespace qel::test;

namespace
{
//==============================================================================
// The grid and the page count.
struct GridCase
{
    const char* what;
    int cells;
    // Paper and strip change the room for cells: a4 sets the page width, 595.28 instead of 612,
    // and a strip of keys takes height from the rows.
    bool a4, strip;
    // The rows that fit on a page, not the rows in use: 7 cells in 4 columns fill two rows, yet
    // the A4 case without a strip expects 3.
    int columns, rowsPerPage;
    double scale;
    int pages;
};

TEST (ChordSheetGrid, ColumnsScaleRowsAndPagesFollowTheCellCount)
{
    // Scales are relative to a cell of 120 by 172, with 84 of the page width lost to margins and
    // gaps of 12. On Letter, 5 columns give (612 - 84 - 48) / 5 = 96, and 96 / 120 = 0.8. Three
    // columns would give 168 / 120 = 1.4, which the cap cuts to 1.35. With a strip, 538 is left
    // for rows: three rows at 0.8 take 3 * 137.6 + 24 = 436.8, a fourth would need 586.4, so 40
    // cells at 15 a page make 3 pages.
    const GridCase cases[] = {
        { "6 cells: 3 columns, no wider than 1.35", 6, false, false, 3, 2, 1.35, 1 },
        { "7 with a strip on Letter: 4 columns at 123 / 120, 2 rows", 7, false, true, 4, 2, 123.0 / 120.0, 1 },
        { "12 cells: still 4 columns, shrunk to fit 3 rows", 12, false, true, 4, 3, (538.0 - 24.0) / 3.0 / 172.0, 1 },
        { "13 cells: 5 columns", 13, false, false, 5, 4, 0.8, 1 },
        // The width gives 0.8; all four rows fit at the fit scale, which is above 0.68.
        { "17 with a strip on Letter shrink to fit 4 rows", 17, false, true, 5, 4, (538.0 - 36.0) / 4.0 / 172.0, 1 },
        // Fitting 8 rows would need 0.33: too small, so the width's scale holds and pages follow.
        { "40 with a strip on Letter take 3 pages", 40, false, true, 5, 3, 0.8, 3 },
        { "0 cells: one page", 0, true, true, 3, 2, 1.35, 1 },
        { "7 on A4 without a strip", 7, true, false, 4, 3, (595.28 - 84.0 - 36.0) / 4.0 / 120.0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto grid = layoutChordSheetGrid (c.cells, c.a4, c.strip);
        EXPECT_EQ (grid.columns, c.columns);
        EXPECT_EQ (grid.rowsPerPage, c.rowsPerPage);
        EXPECT_NEAR (grid.scale, c.scale, 1e-12);
        EXPECT_NEAR (grid.cellHeight, 172.0 * c.scale, 1e-9);
        // Columns share the full width even where the scale is capped or shrunk. Six cells on
        // Letter get columns of 168, although a cell at 1.35 is 162 wide.
        EXPECT_NEAR (grid.columnWidth,
                     ((c.a4 ? 595.28 : 612.0) - 84.0 - (c.columns - 1) * 12.0) / c.columns, 1e-9);

        // The page count takes no strip argument, so the sheet itself has to be built with or
        // without one to match the grid above.
        auto sheet = sheetOfCells (c.cells, c.strip);
        EXPECT_EQ (sheet.getPageCount (c.a4), c.pages);
    }
}

//==============================================================================
// One cell.
TEST (ChordSheetCell, TonesShapeAndStringNamesComeFromTheChord)
{
    const auto shapes = shapes::findGuitarShapes ("C", "M", theory::intervalsForQuality ("M"), 10);
    ASSERT_GE (shapes.size(), 3u);

    // Index 1 rather than 0, so that a cell which ignored the index and took the first shape would
    // fail.
    const auto cell = makeChordSheetCell ("C", "M", 1, "C", "I", "Home", juce::Colours::red, "sharp");
    EXPECT_EQ (cell.name, "C");
    EXPECT_EQ (cell.roman, "I");
    EXPECT_EQ (cell.functionLabel, "Home");
    EXPECT_EQ (cell.colour, juce::Colours::red);
    EXPECT_EQ (cell.tones, juce::StringArray ({ "C", "E", "G" }));
    EXPECT_EQ (cell.rootPitchClass, 0);
    ASSERT_TRUE (cell.hasShape);
    EXPECT_EQ (shapes::fretKey ({ cell.frets, {}, {}, {}, {} }), shapes::fretKey (shapes[1])) << "the chosen shape";
    EXPECT_EQ (cell.shapeName, shapes[1].name);
    EXPECT_EQ (cell.sources, shapes[1].sources);

    // Each string's sounded note, low E first; a muted string has none.
    const auto& frets = cell.frets;
    // Pitch classes of the open strings E A D G B E, counted from C = 0.
    const int open[6] = { 4, 9, 2, 7, 11, 4 };
    ASSERT_EQ (cell.stringNoteNames.size(), 6);
    for (int s = 0; s < 6; ++s)
    {
        // Frets are stored high string first while the names run low string first, hence 5 - s.
        // Fret 3 on the A string is s = 1, read from frets[4], and gives (9 + 3) % 12 = 0, a C.
        const auto& fret = frets[(size_t) (5 - s)];
        EXPECT_EQ (cell.stringNoteNames[s],
                   fret.has_value() ? juce::String (theory::noteName ((open[s] + *fret) % 12, "sharp")) : juce::String())
            << "string " << s;
    }
}

TEST (ChordSheetCell, TheShapeIndexIsClampedAndFlatsAreSpelledForFlatSheets)
{
    const auto shapes = shapes::findGuitarShapes ("Bb", "m7", theory::intervalsForQuality ("m7"), 10);
    // An empty list would make shapes.size() - 1 below wrap round to a huge index.
    ASSERT_FALSE (shapes.empty());

    const struct
    {
        // Indices outside the list land on its nearest end: -3 takes the first shape and 99 the
        // last.
        int index;
        size_t expected;
    } cases[] = { { -3, 0 }, { 99, shapes.size() - 1 } };
    for (const auto& c : cases)
    {
        const auto cell = makeChordSheetCell ("Bb", "m7", c.index, "Bbm7", "", "", {}, "flat");
        EXPECT_EQ (shapes::fretKey ({ cell.frets, {}, {}, {}, {} }), shapes::fretKey (shapes[c.expected])) << c.index;
        // Bb is pitch class 10, and the minor seventh chord adds 3, 7 and 10 semitones: 1, 5 and 8
        // modulo 12, spelled Db, F and Ab.
        EXPECT_EQ (cell.tones, juce::StringArray ({ "Bb", "Db", "F", "Ab" }));
        for (const auto& name : cell.stringNoteNames)
            EXPECT_FALSE (name.containsChar ('#')) << "flat spelling: " << name;
    }
}

TEST (ChordSheetCell, ARootThatIsNoNoteGivesAnEmptyCellWithoutShape)
{
    // The shape search throws "Unknown note: " for it; the cell shows "No Shape".
    for (const char* root : { "H", "", "C##x" })
    {
        ChordSheetCell cell;
        ASSERT_NO_THROW (cell = makeChordSheetCell (root, "M", 0, "H", "", "Outside", {}, "sharp")) << root;
        EXPECT_FALSE (cell.hasShape) << root;
        // Zero is also the pitch class of C, so hasShape and the empty tones are what tell this
        // cell from a real C chord.
        EXPECT_EQ (cell.rootPitchClass, 0);
        EXPECT_TRUE (cell.tones.isEmpty());
        // Six empty names, not an empty array, so code that walks the strings can still index one
        // entry per string.
        EXPECT_EQ (cell.stringNoteNames, juce::StringArray ({ "", "", "", "", "", "" }));
    }
}

TEST (ChordSheetCell, DuplicatesOfNameAndShapeAreDroppedInOrder)
{
    ChordSheetData sheet;
    sheet.cells = { shapeCell ("C", "x32010", 0), shapeCell ("Am", "x02210", 9), shapeCell ("C", "x32010", 0),
                    shapeCell ("C", "x35553", 0), shapeCell ("Am", "x02210", 9) };
    // Marks the repeated C so that the result shows which copy survived. The first one stays, with
    // its numeral I, and the C at x35553 stays too because its frets differ.
    sheet.cells[2].roman = "second";
    sheet.removeDuplicateCells();

    juce::StringArray kept;
    for (const auto& cell : sheet.cells)
        kept.add (cell.name + " " + shapes::fretKey ({ cell.frets, {}, {}, {}, {} }) + " " + cell.roman);
    EXPECT_EQ (kept, juce::StringArray ({ "C x32010 I", "Am x02210 I", "C x35553 I" }));
}

//==============================================================================
// The chords page's sheet.
class ChordsPaneSheet : public ChordsPaneTest
{
protected:
    void SetUp() override { makePage(); }

    ChordSheetData sheetIn (int key, const juce::String& scale)
    {
        // The sheet is read from the page at the end, so sevenths, jazz symbols, voicings and
        // handedness have to be set before this helper is called.
        auto& toolbar = page->getKeyScaleToolbar();
        toolbar.setScale (scale, true);
        toolbar.setKey (key, true);
        return page->buildChordSheet();
    }
};

TEST_F (ChordsPaneSheet, CMajorGivesSevenCellsAndAnOctaveOfKeysFromMiddleC)
{
    // With sevenths off the tonic chord is named plain C, which the checks on cells[0] and the
    // outer keys rely on.
    page->getKeyScaleToolbar().setSevenths (false, true);
    const auto sheet = sheetIn (0, "Major");
    EXPECT_EQ (sheet.title, "Scale Chords");
    EXPECT_EQ (sheet.subtitle, "C Major");
    EXPECT_EQ (sheet.firstKeyNote, 60);

    const char* numerals[] = { "I", "ii", "iii", "IV", "V", "vi", "vii°" };
    const int groups[] = { harmonicHome, harmonicLift, harmonicHome, harmonicLift, harmonicTension, harmonicHome,
                           harmonicTension };
    const int roots[] = { 0, 2, 4, 5, 7, 9, 11 };
    ASSERT_EQ (sheet.cells.size(), 7u);
    auto& column = page->getColumn();
    // Names are compared with what the column reports for the same degree, so sheet and page
    // cannot drift apart. Roots, numerals, groups and colours are checked against the fixed tables
    // above.
    for (int d = 0; d < 7; ++d)
    {
        SCOPED_TRACE (d);
        const auto& cell = sheet.cells[(size_t) d];
        EXPECT_EQ (cell.name, chordSheetChordName (column.getDegreeRoot (d), column.getDegreeQuality (d), false));
        EXPECT_EQ (cell.rootPitchClass, roots[d]);
        EXPECT_EQ (cell.roman, juce::String::fromUTF8 (numerals[d]));
        EXPECT_EQ (cell.functionLabel, harmonicFunctionName (groups[d]));
        EXPECT_EQ (cell.colour, ui::harmonyFunctionColour (groups[d]));
        EXPECT_TRUE (cell.hasShape);
    }
    EXPECT_EQ (sheet.cells[0].name, "C");

    // An octave with both ends, from 60 to 72, so the tonic appears twice.
    ASSERT_EQ (sheet.keys.size(), 13u);
    for (int i = 0; i < 13; ++i)
    {
        // The remainder folds the upper C, key 12, back to 0, so it counts as a scale tone like
        // the lower one.
        const bool white = juce::Array<int> ({ 0, 2, 4, 5, 7, 9, 11 }).contains (i % 12);
        EXPECT_EQ (sheet.keys[(size_t) i].marked, white) << "key " << 60 + i;
        EXPECT_EQ (sheet.keys[(size_t) i].label.isNotEmpty(), white) << "every scale tone carries its chord";
    }
    for (int i : { 0, 12 })
    {
        EXPECT_EQ (sheet.keys[(size_t) i].label, "C") << i;
        EXPECT_EQ (sheet.keys[(size_t) i].sublabel, "I") << i;
        EXPECT_EQ (sheet.keys[(size_t) i].colour, sheet.cells[0].colour) << i;
    }
    // Keys count semitones and cells count degrees: key 2 is D, the second degree, and key 11 is
    // B, the seventh.
    EXPECT_EQ (sheet.keys[2].label, sheet.cells[1].name);
    EXPECT_EQ (sheet.keys[11].sublabel, juce::String::fromUTF8 ("vii°"));
}

TEST_F (ChordsPaneSheet, TheStripStartsOnTheTonicAndMarksItsScale)
{
    // The first key is 60 plus the key number: 60 + 9 = 69 for A and 60 + 7 = 67 for G. Offset 12
    // is marked in both rows because it repeats the tonic.
    const struct
    {
        int key;
        const char* scale;
        int firstNote;
        std::vector<int> marked; // offsets from the first key
        const char* subtitle;
    } cases[] = {
        { 9, "Natural Minor", 69, { 0, 2, 3, 5, 7, 8, 10, 12 }, "A Natural Minor" },
        { 7, "Mixolydian", 67, { 0, 2, 4, 5, 7, 9, 10, 12 }, "G Mixolydian" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.subtitle);
        const auto sheet = sheetIn (c.key, c.scale);
        EXPECT_EQ (sheet.firstKeyNote, c.firstNote);
        EXPECT_EQ (sheet.subtitle, c.subtitle);
        ASSERT_EQ (sheet.keys.size(), 13u);
        for (int i = 0; i < 13; ++i)
            EXPECT_EQ (sheet.keys[(size_t) i].marked, std::find (c.marked.begin(), c.marked.end(), i) != c.marked.end())
                << i;
        EXPECT_EQ (sheet.cells.size(), 7u);
        EXPECT_EQ (sheet.keys[0].label, sheet.cells[0].name);
        EXPECT_EQ (sheet.keys[12].label, sheet.cells[0].name);
    }
}

TEST_F (ChordsPaneSheet, CellsTakeTheColumnsShapeJazzSymbolsAndHandedness)
{
    // Degree 4 counts from 0, so in C major it is the G chord, and its cell has to show the shape
    // at index 2.
    page->getColumn().setVoicingIndex (4, 2, false);
    page->setUseJazzSymbols (true);
    setFretboardOrientation ({ 0, 1 });
    const auto sheet = sheetIn (0, "Major");

    // The quality is asked of the column rather than written out, so the expected shapes and
    // symbol hold whether or not the page is showing sevenths.
    const auto quality = page->getColumn().getDegreeQuality (4);
    const auto shapes = shapes::findGuitarShapes ("G", quality.toStdString(),
                                                  theory::intervalsForQuality (quality.toStdString()), 10);
    ASSERT_GT (shapes.size(), 2u);
    ASSERT_EQ (sheet.cells.size(), 7u);
    EXPECT_EQ (shapes::fretKey ({ sheet.cells[4].frets, {}, {}, {}, {} }), shapes::fretKey (shapes[2]));
    EXPECT_EQ (sheet.cells[4].name, "G" + qualitySymbolText (quality, true));
    EXPECT_TRUE (sheet.leftHanded);
}

//==============================================================================
// The palette's sheet.
PaletteSheetKey chordKey (const char* root, const char* quality, const char* functionLabel = "")
{
    // Fills in the slot alone. Tests that need a saved bit, a locked bit, a voicing or a pick set
    // them on the returned key.
    PaletteSheetKey key;
    key.slot.rootName = root;
    key.slot.qualityKey = quality;
    key.slot.functionLabel = functionLabel;
    return key;
}

PaletteSheetSource emptyPalette (const char* keyName = "C", const char* scale = "Major")
{
    PaletteSheetSource source;
    // Resizing makes 17 keys with no root name, which the builder treats as empty. Tests then fill
    // in the positions they need.
    source.keys.resize (17);
    source.keyName = keyName;
    source.scaleName = scale;
    source.accidentalName = "flat";
    return source;
}

TEST (PaletteChordSheet, AnEmptyPaletteGivesSeventeenEmptyKeysAndNoCells)
{
    auto source = emptyPalette ("D", "Dorian");
    const auto sheet = buildPaletteChordSheet (source);
    EXPECT_EQ (sheet.title, "") << "no preset selected: the sheet's own title applies";
    EXPECT_EQ (sheet.subtitle, "D Dorian");
    // The tonic is D, yet the strip starts at 60: unlike the chords page, the palette does not
    // shift its strip to the tonic.
    EXPECT_EQ (sheet.firstKeyNote, 60);
    EXPECT_FALSE (sheet.leftHanded);
    EXPECT_TRUE (sheet.cells.empty());
    ASSERT_EQ (sheet.keys.size(), 17u);
    for (const auto& key : sheet.keys)
    {
        EXPECT_TRUE (key.label.isEmpty() && key.sublabel.isEmpty());
        // An ARGB value of 0 is fully transparent, the value of a default juce::Colour, so an
        // empty key carries no function colour.
        EXPECT_EQ (key.colour.getARGB(), 0u);
        EXPECT_FALSE (key.marked);
    }

    source.keys.clear(); // a scale of other than seven notes has no palette keys
    const auto none = buildPaletteChordSheet (source);
    EXPECT_TRUE (none.keys.empty());
    EXPECT_TRUE (none.cells.empty());
}

TEST (PaletteChordSheet, KeysWithChordsGiveStripEntriesAndCellsInKeyOrder)
{
    auto source = emptyPalette();
    source.presetName = "Pop Loop";
    source.leftHanded = true;
    source.keys[0] = chordKey ("C", "M");
    source.keys[4] = chordKey ("A", "m7");
    source.keys[7] = chordKey ("C", "M"); // the same chord and shape again
    // The third argument is the slot's own label, which replaces the numeral worked out from the
    // key.
    source.keys[9] = chordKey ("F", "maj7", "IV!");
    source.keys[12] = chordKey ("Bb", "M");
    const auto sheet = buildPaletteChordSheet (source);

    EXPECT_EQ (sheet.title, "Pop Loop");
    EXPECT_TRUE (sheet.leftHanded);
    ASSERT_EQ (sheet.keys.size(), 17u);

    // Without a label of its own, a key's numeral comes from its root's distance to the tonic. A
    // lies 9 semitones above C, the sixth degree, so vi. Bb lies 10 above, between the sixth and
    // seventh degrees, so it gets a flat sign and falls into the Outside group.
    const struct
    {
        int key;
        const char* label;
        const char* numeral;
        int group;
    } filled[] = {
        { 0, "C", "I", harmonicHome },
        { 4, "Am7", "vi", harmonicHome },
        { 7, "C", "I", harmonicHome },
        { 9, "FMaj7", "IV!", harmonicLift }, // the key's label is its numeral, whatever the key
        { 12, "Bb", "♭vii°", harmonicOutside },
    };
    for (const auto& f : filled)
    {
        SCOPED_TRACE (f.key);
        const auto& key = sheet.keys[(size_t) f.key];
        EXPECT_EQ (key.label, chordSheetChordName (source.keys[(size_t) f.key].slot.rootName,
                                                   source.keys[(size_t) f.key].slot.qualityKey, false));
        EXPECT_EQ (key.sublabel, juce::String::fromUTF8 (f.numeral));
        EXPECT_EQ (key.colour, ui::harmonyFunctionColour (f.group));
        // Marks belong to the chords page, where they show scale tones. A palette key stays
        // unmarked even when it holds a chord.
        EXPECT_FALSE (key.marked);
    }
    EXPECT_EQ (sheet.keys[4].label, "A" + qualitySymbolText ("m7", false));
    EXPECT_TRUE (sheet.keys[1].label.isEmpty());

    // Two keys with one chord and shape share a cell.
    juce::StringArray cells;
    // Joining name, numeral and function lets one comparison check content and order together.
    // Five filled keys give four cells, as key 7 repeats key 0.
    for (const auto& cell : sheet.cells)
        cells.add (cell.name + " " + cell.roman + " " + cell.functionLabel);
    juce::StringArray expected;
    expected.add ("C I Home");
    expected.add (sheet.keys[4].label + " vi Home");
    expected.add (sheet.keys[9].label + " IV! Lift");
    expected.add (juce::String::fromUTF8 ("Bb ♭vii° Outside"));
    EXPECT_EQ (cells, expected);
    EXPECT_EQ (sheet.cells.back().tones, juce::StringArray ({ "Bb", "D", "F" })) << "the toolbar's flat spelling";
}

TEST (PaletteChordSheet, TheShapeIsTheStoredVoicingsThenThePicksThenTheFirst)
{
    const auto shapes = shapes::findGuitarShapes ("G", "M", theory::intervalsForQuality ("M"), 10);
    // Index 3 is the highest used below, so four shapes are needed.
    ASSERT_GE (shapes.size(), 4u);

    // Stored voicing, pick and default use the indices 3, 2 and 0, so the resulting shape tells
    // which source won. A stored voicing counts when its own flag is set and the key is saved or
    // locked. Otherwise the pick counts if it is set, and failing that the first shape.
    const struct
    {
        const char* what;
        bool savedBit, lockedBit, voicingSaved, pickSet;
        size_t expected;
    } cases[] = {
        { "saved key with a stored voicing", true, false, true, true, 3 },
        { "locked key with a stored voicing", false, true, true, true, 3 },
        { "saved bit without a stored voicing: the pick", true, false, false, true, 2 },
        { "stored voicing without a bit: the pick", false, false, true, true, 2 },
        { "nothing stored or picked: the first", false, false, true, false, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto source = emptyPalette();
        auto key = chordKey ("G", "M");
        key.saved = c.savedBit;
        key.locked = c.lockedBit;
        key.voicing.saved = c.voicingSaved;
        key.voicing.guitarVoicingIndex = 3;
        key.pickSet = c.pickSet;
        // Set in the last case too, where pickSet is false, to show that the number alone has no
        // effect.
        key.pickedGuitarVoicing = 2;
        source.keys[0] = key;
        const auto sheet = buildPaletteChordSheet (source);
        ASSERT_EQ (sheet.cells.size(), 1u);
        EXPECT_EQ (shapes::fretKey ({ sheet.cells[0].frets, {}, {}, {}, {} }), shapes::fretKey (shapes[c.expected]));
    }
}

TEST (PaletteChordSheet, AKeyNameThatIsNoNoteLeavesTheNumeralEmptyAndTheChordOutside)
{
    // The slot's root is still a real note, so the cell is built. What is missing is a tonic to
    // measure it from, so it gets no numeral and counts as Outside.
    auto source = emptyPalette ("?", "Major");
    source.keys[0] = chordKey ("C", "M");
    auto sheet = buildPaletteChordSheet (source);
    ASSERT_EQ (sheet.cells.size(), 1u);
    EXPECT_EQ (sheet.cells[0].roman, "");
    EXPECT_EQ (sheet.cells[0].functionLabel, "Outside");

    // A valid tonic is not enough either: with an unknown scale there are no degrees to number, so
    // the numeral is empty again.
    source = emptyPalette ("C", "No Such Scale");
    source.keys[0] = chordKey ("C", "M");
    sheet = buildPaletteChordSheet (source);
    EXPECT_EQ (sheet.cells[0].roman, "");
}
} // namespace
