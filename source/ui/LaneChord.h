#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace qel::ui
{

// The chord a chord tile shows and carries when dragged.
struct LaneChord
{
    // Kept and copied for the pages that build and receive lane chords; never drawn or sent.
    std::int32_t index = 0;
    std::int64_t token = 0;

    double length = 4.0;
    juce::String symbol;
    juce::String roman;
    int function = 0; // 0 tonic, 1 predominant, 2 dominant, 3 outside
    float tension = -1.0f;

    bool flag = false; // kept and copied like index and token
};

// The drag description of a lane chord: an object marked "qelLaneChord" = true with its symbol,
// roman numeral, function, tension and length.
juce::var laneChordToJson (const LaneChord& chord);

} // namespace qel::ui
