#pragma once

// The chords of a key and scale as spelled strings, and the roman numeral of any root.

#include "core/hc/HcQuality.h"

#include <string>
#include <vector>

namespace qel::theory
{
struct ScaleChord
{
    std::string root;                   // spelled for the whole scale
    std::string quality;                // quality key, "?" when the core names none
    std::string roman;                  // the degree's numeral (same for triads and sevenths)
    std::vector<std::string> noteNames; // chord tones in chord order, spelled like root
    std::vector<int> intervals;         // semitones above the root, 0 first
};

// The core's diatonic chords (at most 7); empty for an invalid key or scale id.
std::vector<HcChord> diatonicChords (int keyPitchClass, int scaleId, bool sevenths);

// One chord per scale degree (7, or 5 for the pentatonic scales and 6 for blues).
// Throws std::invalid_argument "Unknown note: " + key, then "Unknown scale type: " + scale.
std::vector<ScaleChord> scaleChords (const std::string& key, const std::string& scaleName, bool sevenths,
                                     const std::string& preference);

// Numeral of a chord root within the key and scale ("V", "♭VII", "♯IV", "♭vii°"); empty for a
// root that is no note or a scale that is not known. Throws "Unknown note: " + key.
std::string romanNumeralFor (const std::string& root, const std::string& key, const std::string& scaleName);
} // namespace qel::theory
