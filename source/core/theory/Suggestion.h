#pragma once

#include <string>

namespace qel
{
// One next-chord candidate as the progression page shows it.
struct Suggestion
{
    std::string root;     // spelled root name
    std::string quality;  // quality key, "?" when the engine's id has none
    std::string tier;     // "safe", "borrowed", "secondary_dominant", "chromatic_mediant", "advanced"
    std::string roman;    // numeral, or the engine's colour-chord label for functional results
    int distance = 0;     // distance to the context chords
    std::string target;   // what a secondary dominant resolves to ("ii" of "V/ii"); else empty
    bool special = false; // Neapolitan and augmented sixths
    std::string strategy; // "functional", "voice_leading", "circle", "modal", "leading_tone", ...
    int score = 0;        // lower is better
};
} // namespace qel
