#pragma once

// Hand-entered guitar shapes by root and quality, read from the embedded guitar_standard.json.

#include "core/shapes/GuitarShape.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qel::shapes
{
// Key: the root's sharp name, ":", the quality key as written ("C#:m7"). Shapes in file order.
using ShapeDatabase = std::unordered_map<std::string, std::vector<GuitarShape>>;

// Standard tuning, low E to high e.
inline constexpr int kOpenStringPitchClasses[6] = { 4, 9, 2, 7, 11, 4 };

// The text of the embedded database (generated into the build at configure time).
std::string_view embeddedShapeDatabaseText();

// The embedded database, or the first readable copy on disk when the build has none.
ShapeDatabase loadShapeDatabase();

// Reads database text. A text that does not parse gives an empty database; an entry that fails
// (bad root, bad frets) ends reading there and keeps what came before it.
ShapeDatabase parseShapeDatabase (std::string_view text);

// Pitch class of a note name; throws std::invalid_argument "Unknown note: " + name.
int rootPitchClass (const std::string& name);

// Six frets from a fret text written low E first ("x32010"), stored high e first.
// Throws "Expected six strings, got " + text, or parseFretToken's error.
std::array<std::optional<std::int32_t>, 6> parseFrets (const std::string& text);

// "x" or "-": muted; "0" to "9"; "a" (10) to "z" (35). Blanks around it and case are ignored.
// Throws "Unsupported fret token: " + token.
std::optional<std::int32_t> parseFretToken (const std::string& token);
} // namespace qel::shapes
