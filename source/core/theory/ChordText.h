#pragma once

// Texts and note lists the pages show and play: note names with octave, chord-symbol
// suffixes in plain and jazz style, long quality names, and an added bass note.

#include <optional>
#include <string>
#include <vector>

namespace qel::theory
{
// C-1 for 0, C4 for 60, G9 for 127; empty outside 0 to 127.
std::string midiNoteName (int note);

// The note a bass of this pitch class adds: in the given octave, else the highest such note
// strictly below the lowest note; none when addBass is off, notes is empty or it would be < 0.
std::optional<int> bassNoteFor (int bassPitchClass, const std::vector<int>& notes, bool addBass,
                                std::optional<int> bassOctave);

// The notes with bassNoteFor's note inserted first; the rest keep their order.
std::vector<int> withBassNote (int bassPitchClass, const std::vector<int>& notes, bool addBass,
                               std::optional<int> bassOctave);

// Quality suffix of a chord symbol; keys the theory tables do not know pass through unchanged.
std::string qualitySymbol (const std::string& qualityKey, bool jazz);
std::string plainQualitySymbol (const std::string& qualityKey); // "Maj7", "min", "△9", "°"
std::string jazzQualitySymbol (const std::string& qualityKey);  // "△7", "−7", "ø"

// Long name with "Major" capitalised and "minor" not: "Major 7", "minor Major 7".
std::string qualityLongName (const std::string& qualityKey);

// Whole words only: "major"/"Major" -> "Major", "Minor" -> "minor".
std::string capitaliseMajorMinor (const std::string& text);
} // namespace qel::theory
