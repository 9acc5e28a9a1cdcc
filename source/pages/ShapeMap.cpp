/*
 * Converts guitar shapes between the map, search and fret-view forms, dropping strings the guitar
 * does not have.
 */
#include "pages/ShapeMap.h"

#include "core/shapes/ShapeSearch.h"

namespace qel
{
int pitchClassAt (int string, int fret)
{
    if (string < 0 || string >= guitarStringCount)
        return 0;
    // The second modulo lifts negative results: string 0 at fret -5 gives 4 - 5 = -1, then 11.
    return (((openStringPitchClasses[string] + fret) % 12) + 12) % 12;
}

ShapeMap onGuitarStrings (const ShapeMap& shape)
{
    ShapeMap kept;
    for (const auto& [string, entry] : shape)
        if (string >= 0 && string < guitarStringCount)
            kept[string] = entry;
    return kept;
}

ShapeMap shapeToStringMap (const shapes::GuitarShape& shape)
{
    ShapeMap map;
    // Every string starts muted; the loop below overwrites the sounded ones.
    for (int string = 0; string < guitarStringCount; ++string)
        map[string] = { 0, false };
    for (const auto& [string, fret] : shapes::soundedStrings (shape))
        map[string] = { fret, true };
    return map;
}

ui::FretShape toFretShape (const ShapeMap& shape)
{
    ui::FretShape frets;
    for (const auto& [string, entry] : shape)
        if (string >= 0 && string < guitarStringCount)
            frets[string] = entry.sounded ? std::optional<int> (entry.fret) : std::nullopt;
    return frets;
}
} // namespace qel
