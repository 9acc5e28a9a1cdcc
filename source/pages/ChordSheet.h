#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

// A printable chord sheet: chords as guitar diagrams with their names, numerals and functions,
// under a title and above an optional piano-key strip. The chord pages fill the record; the
// drawing and the files take it from there. Sizes are PDF points (1/72 inch).
namespace qel
{
// One key of the strip.
struct ChordSheetKey
{
    juce::String label;    // chord name on the key, empty for none
    juce::String sublabel; // its roman numeral
    juce::Colour colour;   // label box colour: the chord's function colour
    bool marked = false;   // highlighted on the strip
};

struct ChordSheetCell
{
    juce::String name;          // as shown: "Cmaj7"
    juce::String roman;         // chip text; empty: no chip
    juce::String functionLabel; // "Home", "Lift", "Tension", "Outside"
    juce::Colour colour;        // chip colour; fully transparent draws the rule grey
    juce::StringArray tones;    // spelled chord tones
    int rootPitchClass = 0;
    bool hasShape = false;
    std::array<std::optional<int>, 6> frets; // high e first, as the shape search gives them; empty = muted
    std::string fingers;                     // one character per string, low E first
    std::vector<int> barres;
    std::vector<std::string> sources;  // kept, not drawn
    std::string shapeName;             // kept, not drawn
    juce::StringArray stringNoteNames; // low E first: the note sounded, empty when muted
};

struct ChordSheetData
{
    juce::String title;    // empty: "Chord Sheet"
    juce::String subtitle; // key and scale
    std::vector<ChordSheetCell> cells;
    std::vector<ChordSheetKey> keys; // from firstKeyNote upward; empty: no strip
    int firstKeyNote = 60;
    bool leftHanded = false;

    // Keeps the first cell of each chord name and shape.
    void removeDuplicateCells();
    int getPageCount (bool a4) const;
};

struct ChordSheetPaper
{
    double width = 0, height = 0;
};

ChordSheetPaper chordSheetPaper (bool a4); // A4 595.28 x 841.89, Letter 612 x 792

struct ChordSheetGrid
{
    int columns = 3;
    int rowsPerPage = 1;
    double scale = 1.0; // of a cell's 120 x 172 units
    double columnWidth = 0;
    double cellHeight = 0;
};

ChordSheetGrid layoutChordSheetGrid (int cellCount, bool a4, bool hasKeys);

// A cell for a chord: its tones and the shape at voicingIndex (clamped to the shapes found). A
// root that is no note keeps root 0, no tones and no shape. spelling: "flat" or "sharp".
ChordSheetCell makeChordSheetCell (const std::string& rootName, const std::string& qualityKey, int voicingIndex,
                                   const juce::String& name, const juce::String& roman,
                                   const juce::String& functionLabel, juce::Colour colour,
                                   const std::string& spelling);

// The chord name of a root and quality key as the sheets show it: no suffix for "M" or none.
juce::String chordSheetChordName (const juce::String& root, const juce::String& qualityKey, bool jazz);
} // namespace qel
