#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qel::shapes
{
// One fingering in standard tuning. frets[0] is string 1 (high e), frets[5] string 6 (low E);
// an empty fret is a muted string, 0 an open one.
struct GuitarShape
{
    std::array<std::optional<std::int32_t>, 6> frets;
    std::string fingers;              // six digits, low E first, as written in the data; empty when generated
    std::vector<std::int32_t> barres; // fret of each barre
    std::vector<std::string> sources; // source tags; their number counts in the ranking
    std::string name;                 // "open C", "A-shape barre", "search from fret 3"
};
} // namespace qel::shapes
