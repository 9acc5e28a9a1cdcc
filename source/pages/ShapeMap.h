#pragma once

#include "core/shapes/GuitarShape.h"
#include "ui/Fretboard.h"

#include <map>

// One guitar shape as the chord diagrams draw it: string index (0 = low E .. 5 = high e) to
// its fret and whether it sounds.
namespace qel
{
struct StringFret
{
    int fret = 0;        // 0: open string
    bool sounded = true; // false: muted

    bool operator== (const StringFret& other) const { return fret == other.fret && sounded == other.sounded; }
};

using ShapeMap = std::map<int, StringFret>;

inline constexpr int guitarStringCount = 6;

// Pitch class of each open string, low E first: E A D G B E.
inline constexpr int openStringPitchClasses[guitarStringCount] = { 4, 9, 2, 7, 11, 4 };

// Pitch class of a string at a fret.
int pitchClassAt (int string, int fret);

// The shape without entries for strings outside 0..5.
ShapeMap onGuitarStrings (const ShapeMap& shape);

// All six strings, each muted unless the shape sounds it.
ShapeMap shapeToStringMap (const shapes::GuitarShape& shape);

// The same shape for the shared fret views and their fret window: muted strings (and strings
// outside 0..5) have no fret.
ui::FretShape toFretShape (const ShapeMap& shape);
} // namespace qel
