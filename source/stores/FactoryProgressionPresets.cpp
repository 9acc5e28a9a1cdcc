/*
 * Builds the seven built-in chord presets as plain values that the caller owns.
 * makeFactoryProgressionPreset sets the fields they share and places the colour chords;
 * buildFactoryProgressionPresets calls it once per preset with a key, a scale and the chord cells,
 * and returns the results in a fixed order. A preset that departs from the shared fields is
 * changed after that call and before it joins the list.
 */
#include "stores/FactoryProgressionPresets.h"

namespace qel
{
ProgressionPreset makeFactoryProgressionPreset (std::string name, std::string keyName, std::string scaleName,
                                                std::vector<ProgressionCell> colourCells)
{
    ProgressionPreset p;
    p.name = std::move (name);
    p.factory = true;
    p.surface = 0;
    p.key = std::move (keyName);
    p.scale = std::move (scaleName);
    p.sevenths = false;
    p.layout = 1;
    p.white_count = 10;
    p.diatonic_whites = true;
    p.follow_sevenths = true;
    // Colour chords start at cell 10, right after the ten white cells counted above, so seven
    // chords fill cells 10 to 16. The second condition keeps the index inside p.cells: surplus
    // chords are dropped without notice. An empty list leaves those cells as the preset's
    // constructor made them.
    for (std::size_t i = 0; i < colourCells.size() && 10 + i < p.cells.size(); ++i)
        p.cells[10 + i] = std::move (colourCells[i]);
    return p;
}

std::vector<ProgressionPreset> buildFactoryProgressionPresets()
{
    using C = ProgressionCell;
    const char* halfDiminished = "\xc3\xb8"; // ø
    const char* diminished = "\xc2\xb0";     // °
    // Returns a std::string so that a further + can join more text; two plain char pointers can't
    // be added. Keeping the symbol apart from what follows matters too: a hex escape takes every
    // hex digit after it, so \xb0 written directly before a 7 would be read as one longer escape.
    const auto with = [] (const char* a, const char* b) { return std::string (a) + b; };

    std::vector<ProgressionPreset> list;
    list.push_back (makeFactoryProgressionPreset ("Default", "C", "", {}));
    list.push_back (makeFactoryProgressionPreset ("Borrowed Chords", "C", "Major",
                                                  { C ("Db", "M", "bII"), C ("Eb", "M", "bIII"), C ("F", "m", "iv"), C ("Ab", "M", "bVI"),
                                                    C ("Bb", "M", "bVII"), C ("C", "m", "i"), C ("D", "m7b5", with ("ii", halfDiminished)) }));
    list.push_back (makeFactoryProgressionPreset ("Secondary Dominants", "C", "Major",
                                                  { C ("A", "7", "V/ii"), C ("B", "7", "V/iii"), C ("D", "7", "V/V"), C ("E", "7", "V/vi"),
                                                    C ("C", "7", "V/IV"), C ("C#", "dim7", with ("vii", diminished) + "/ii"),
                                                    C ("D#", "dim7", with ("vii", diminished) + "/iii") }));
    auto jazz = makeFactoryProgressionPreset ("Jazz Colours", "C", "Major",
                                              { C ("C#", "dim7", with ("#i", diminished) + "7"), C ("D#", "dim7", with ("#ii", diminished) + "7"),
                                                C ("F#", "m7b5", with ("#iv", halfDiminished)), C ("Ab", "7", "subV/V"), C ("Bb", "7", "bVII7"),
                                                C ("Db", "7", "subV"), C ("Eb", "7", "subV/ii") });
    // Jazz keeps its sevenths whatever the page's switch says.
    jazz.sevenths = true;
    jazz.follow_sevenths = false;
    list.push_back (std::move (jazz));
    list.push_back (makeFactoryProgressionPreset ("Blues And Rock", "C", "Major",
                                                  { C ("C", "7", "I7"), C ("Eb", "M", "bIII"), C ("F", "7", "IV7"), C ("Ab", "M", "bVI"),
                                                    C ("Bb", "M", "bVII"), C ("C", "7#9", "I7#9"), C ("G", "7", "V7") }));
    list.push_back (makeFactoryProgressionPreset ("Cinematic Mediants", "C", "Major",
                                                  { C ("Db", "M", "bII"), C ("Eb", "M", "bIII"), C ("E", "M", "III"), C ("Ab", "M", "bVI"),
                                                    C ("A", "M", "VI"), C ("Ab", "m", "bvi"), C ("Eb", "m", "biii") }));
    list.push_back (makeFactoryProgressionPreset ("Minor Colours", "A", "Natural Minor",
                                                  { C ("Bb", "M", "bII"), C ("B", "m", "ii"), C ("D", "M", "IV"), C ("E", "M", "V"),
                                                    C ("G#", "dim7", with ("vii", diminished) + "7"), C ("A", "M", "I"), C ("E", "7", "V7") }));
    return list;
}
} // namespace qel
