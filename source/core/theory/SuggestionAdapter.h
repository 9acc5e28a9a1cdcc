#pragma once

// Runs the core's next-chord engine for one cell of a chord grid, with the cell's neighbours
// as context, and returns spelled, labelled suggestions.

#include "core/theory/Suggestion.h"

#include <map>
#include <string>
#include <vector>

namespace qel::theory
{
// One grid cell. Cells are read row by row: cell i lies in row i / width, column i % width.
struct SuggestionCell
{
    std::string root;          // empty for an empty cell
    std::string quality = "M"; // quality key
    int rotation = 0;          // chord tones moved from the bottom to the top
    int baseOctave = 3;        // carried for the caller
    int voicingIndex = 0;      // carried for the caller
};

// Suggestions for cells[index], best first. sides switches "left", "right", "above" and
// "below" neighbours on. Empty for an index outside the cells, an unknown scale or a key that
// is no note; a neighbour whose root is no note is left out of the context.
std::vector<Suggestion> suggestChords (const std::vector<SuggestionCell>& cells, int index, const std::string& key,
                                       const std::string& scaleName, bool sevenths,
                                       const std::map<std::string, bool>& sides, int rowWidth);

// Note names of a cell's chord in rotation order; empty for an empty cell.
// Throws std::invalid_argument "Unknown note: " + root.
std::vector<std::string> chordNoteNames (const SuggestionCell& cell);

// The eight strategy ids in engine order.
const std::vector<std::string>& strategyIds();

// Display label of a strategy id ("Voice-Leading"); any other text comes back unchanged.
std::string strategyLabel (const std::string& strategyId);
} // namespace qel::theory
