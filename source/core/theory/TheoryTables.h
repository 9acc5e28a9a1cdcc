#pragma once

// The string-level face of the harmony core: lookup tables between note, quality and scale
// names and the core's ids, note parsing, sharp/flat spelling and scale notes.
// Message-thread code; the audio thread uses the hc_ functions directly.

#include "core/hc/HcCore.h"

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

namespace qel::theory
{
struct ScaleInfo
{
    std::string name;       // display name of the scale
    std::vector<int> notes; // pitch classes of the scale on C
};

// Read-only tables, built before first use and kept until exit.
const std::unordered_map<int, std::string>& qualityKeysById(); // 35 entries, id -> "m7b5"
const std::unordered_map<std::string, int>& qualityIdsByKey(); // 36 entries, "minMaj7" aliases id 9
const std::unordered_map<int, std::string>& scaleNamesById();  // 12 display names
const std::unordered_map<std::string, int>& scaleIdsByName();  // display names and 5 aliases
const std::array<std::string, 12>& sharpNoteNames();
const std::array<std::string, 12>& flatNoteNames();
const std::unordered_map<std::string, ScaleInfo>& scaleInfoByName(); // every name of scaleIdsByName

// Pitch class 0 to 11 of a note name (trimmed, case-sensitive).
// Throws std::invalid_argument "Unknown note: " + name.
int pitchClassOf (const std::string& name);

// Name of any pitch class (wrapped into 0 to 11); flats only for the preference "flat".
std::string noteName (int pitchClass, const std::string& preference);

// Sharp name plus octave, C4 for 60 and C-1 for 0, whatever the user's accidental style.
std::string noteNameWithOctave (int note);

// "flat" or "sharp": the key's own habit (C counts as a flat key).
std::string keySpellingName (const std::string& key);

// True for flats: a non-empty preference is taken literally, an empty one follows the key.
bool accidentalPreference (const std::string& key, const std::string& preference);

// The spelling that gives the scale the more distinct letters; the fallback on a tie.
HcSpelling chooseScaleSpelling (int keyPitchClass, int scaleId, HcSpelling fallback);

// Pitch classes of a scale in scale order; empty for an invalid scale id or key.
std::vector<int> scaleNotes (int scaleId, int keyPitchClass);
std::vector<int> scaleNotesByName (const std::string& scaleName, int keyPitchClass);

// Note names of a scale, spelled by chooseScaleSpelling.
// Throws std::invalid_argument "Unknown note: " + key, then "Unknown scale type: " + scale.
std::vector<std::string> scaleNoteNames (const std::string& key, const std::string& scaleName,
                                         const std::string& preference);

// Semitones above the root; the major triad {0, 4, 7} for an unknown id or key.
std::vector<int> qualityIntervalsById (int qualityId);
std::vector<int> intervalsForQuality (const std::string& qualityKey);

// Names of (root + interval) mod 12 in interval order; flats only for the preference "flat".
std::vector<std::string> chordNoteNamesFromIntervals (int rootPitchClass, const std::vector<int>& intervals,
                                                      const std::string& preference);
} // namespace qel::theory
