#pragma once

// Guitar shapes for any chord: database shapes, generated barre shapes and a fret-window
// search, filtered to shapes that sound only chord tones and the root, ranked for playability.

#include "core/shapes/GuitarShape.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qel::shapes
{
// Up to maxShapes shapes, best first. Throws std::invalid_argument "Unknown note: " + root.
std::vector<GuitarShape> findGuitarShapes (const std::string& root, const std::string& qualityKey,
                                           const std::vector<int>& intervals, int maxShapes);

// Six characters low E first: "0"-"9", "a" = 10, "b" = 11 ..., "x" for a muted string.
std::string fretKey (const GuitarShape& shape);

// (string, fret) per sounded string, string 0 = low E to 5 = high e.
std::vector<std::pair<int, int>> soundedStrings (const GuitarShape& shape);

// Pitch classes the shape sounds in standard tuning.
std::set<int> shapePitchClasses (const GuitarShape& shape);

// The pieces of the search, open for tests.
struct ShapeCandidate
{
    GuitarShape shape;
    int score = 0;         // lower is better
    std::set<int> missing; // chord pitch classes the shape does not sound
};

std::vector<GuitarShape> barreShapes (int rootPitchClass, const std::string& qualityKey);
std::vector<GuitarShape> searchFretWindows (const std::set<int>& chordPitchClasses);
void makeGeneratedShape (std::vector<GuitarShape>& into, const std::array<std::optional<std::int32_t>, 6>& lowEFirst,
                         std::vector<std::int32_t> barres, std::string name, std::string source = "generated-caged");
ShapeCandidate scoreShape (const GuitarShape& shape, int rootPitchClass, const std::set<int>& chordPitchClasses);
bool candidateLess (const ShapeCandidate& a, const ShapeCandidate& b);
std::vector<int> soundedFrets (const GuitarShape& shape); // low E first
std::vector<int> frettedFrets (const GuitarShape& shape); // sounded frets above 0, low E first
} // namespace qel::shapes
