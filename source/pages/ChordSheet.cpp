/*
 * Builds the cells of a chord sheet and works out how they fall on the paper. makeChordSheetCell
 * turns a root and quality into a cell with tones, one guitar shape and the notes it sounds.
 * layoutChordSheetGrid picks columns, scale and rows per page from the cell count, paper and key
 * strip, and getPageCount divides by its result. Dropping duplicate cells changes the count, so a
 * grid or page number worked out earlier no longer holds.
 */
#include "pages/ChordSheet.h"

#include "core/shapes/ShapeSearch.h"
#include "core/theory/TheoryTables.h"
#include "pages/ChordLabels.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>
#include <utility>

namespace qel
{
namespace
{
constexpr int maxSheetShapes = 10;
constexpr int openStringPitchClasses[6] = { 4, 9, 2, 7, 11, 4 }; // low E first

shapes::GuitarShape shapeOf (const ChordSheetCell& cell)
{
    shapes::GuitarShape shape;
    shape.frets = cell.frets;
    return shape;
}
} // namespace

ChordSheetPaper chordSheetPaper (bool a4)
{
    return a4 ? ChordSheetPaper { 595.28, 841.89 } : ChordSheetPaper { 612.0, 792.0 };
}

// The key pairs the name with the frets, so one chord in two shapes keeps both cells, and so does
// one shape under two names. The order of the kept cells is unchanged.
void ChordSheetData::removeDuplicateCells()
{
    std::set<std::pair<juce::String, std::string>> seen;
    std::vector<ChordSheetCell> kept;
    kept.reserve (cells.size());
    for (auto& cell : cells)
        if (seen.insert ({ cell.name, shapes::fretKey (shapeOf (cell)) }).second)
            kept.push_back (std::move (cell));
    cells = std::move (kept);
}

int ChordSheetData::getPageCount (bool a4) const
{
    if (cells.empty())
        return 1;
    const auto grid = layoutChordSheetGrid ((int) cells.size(), a4, ! keys.empty());
    const int perPage = grid.columns * grid.rowsPerPage;
    // Rounds up: 21 cells at 20 a page give (21 + 19) / 20 = 2 pages.
    return ((int) cells.size() + perPage - 1) / perPage;
}

ChordSheetGrid layoutChordSheetGrid (int cellCount, bool a4, bool hasKeys)
{
    const auto paper = chordSheetPaper (a4);
    ChordSheetGrid grid;
    grid.columns = cellCount <= 6 ? 3 : (cellCount <= 12 ? 4 : 5);
    grid.columnWidth = (paper.width - 84.0 - (grid.columns - 1) * 12.0) / grid.columns;
    // Letter with 3 columns gives (612 - 84 - 24) / 3 = 168 points, a scale of 1.4 that the cap
    // cuts to 1.35.
    grid.scale = std::min (grid.columnWidth / 120.0, 1.35);

    const int rowsNeeded = (std::max (0, cellCount) + grid.columns - 1) / grid.columns;
    // Margins, header, footer and key strip: drawChordSheetPage must use the same heights, or the
    // last row would run into the footer.
    const double availableHeight = paper.height - 84.0 - 50.0 - 30.0 - (hasKeys ? 90.0 : 0.0);
    if (rowsNeeded > 0)
    {
        // The cells shrink so that all rows fit on one page, but never below 0.68: smaller
        // diagrams are hard to read, so the sheet takes more pages instead.
        const double fitScale = (availableHeight - (rowsNeeded - 1) * 12.0) / rowsNeeded / 172.0;
        // With 12 cells on Letter and a key strip, 4 columns allow 1.025, but 3 rows need (538 -
        // 24) / 3 / 172 = 0.996, so the cells shrink.
        if (grid.scale > fitScale && fitScale >= 0.68)
            grid.scale = fitScale;
    }

    grid.cellHeight = 172.0 * grid.scale;
    // A fit scale makes the rows fill the height exactly; the tolerance keeps a rounding error
    // from costing the last row.
    const double rows = (availableHeight + 12.0) / (grid.cellHeight + 12.0);
    // At least one row, which keeps the divisor in getPageCount above zero.
    grid.rowsPerPage = std::max (1, (int) std::floor (rows + 1.0e-9));
    return grid;
}

ChordSheetCell makeChordSheetCell (const std::string& rootName, const std::string& qualityKey, int voicingIndex,
                                   const juce::String& name, const juce::String& roman,
                                   const juce::String& functionLabel, juce::Colour colour,
                                   const std::string& spelling)
{
    ChordSheetCell cell;
    cell.name = name;
    cell.roman = roman;
    cell.functionLabel = functionLabel;
    cell.colour = colour;

    const auto intervals = theory::intervalsForQuality (qualityKey);
    try
    {
        cell.rootPitchClass = theory::pitchClassOf (rootName);
        for (const auto& tone : theory::chordNoteNamesFromIntervals (cell.rootPitchClass, intervals, spelling))
            cell.tones.add (juce::String::fromUTF8 (tone.c_str()));
    }
    catch (const std::invalid_argument&)
    {
        // The root may already be set when spelling the tones throws, so it goes back to 0.
        cell.rootPitchClass = 0;
    }

    std::vector<shapes::GuitarShape> found;
    try
    {
        found = shapes::findGuitarShapes (rootName, qualityKey, intervals, maxSheetShapes);
    }
    catch (const std::invalid_argument&)
    {
        // "Unknown note: ": a root that is no note has no shape; the cell says so.
    }

    if (! found.empty())
    {
        // Index 7 with 3 shapes takes the last one, and a negative index the first. The list must
        // not be empty here, or the upper bound would be -1.
        const auto& shape = found[(size_t) std::clamp (voicingIndex, 0, (int) found.size() - 1)];
        for (size_t i = 0; i < cell.frets.size(); ++i)
            if (shape.frets[i].has_value())
                cell.frets[i] = (int) *shape.frets[i];
        cell.fingers = shape.fingers;
        cell.barres.assign (shape.barres.begin(), shape.barres.end());
        cell.sources = shape.sources;
        cell.shapeName = shape.name;
        cell.hasShape = true;
    }

    for (int s = 0; s < 6; ++s)
    {
        // s counts from low E while frets start at high e. Fret 3 on the A string gives (9 + 3) %
        // 12 = 0, a C; a muted string adds an empty name so that the indices stay aligned.
        const auto& fret = cell.frets[(size_t) (5 - s)];
        cell.stringNoteNames.add (
            fret.has_value()
                ? juce::String::fromUTF8 (theory::noteName ((openStringPitchClasses[s] + *fret) % 12, spelling).c_str())
                : juce::String());
    }
    return cell;
}

juce::String chordSheetChordName (const juce::String& root, const juce::String& qualityKey, bool jazz)
{
    if (qualityKey.isEmpty() || qualityKey == "M")
        return root;
    return root + qualitySymbolText (qualityKey, jazz);
}
} // namespace qel
