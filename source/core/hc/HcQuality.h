#pragma once

// The chord-quality vocabulary: 35 qualities with intervals, keys, symbols and long names,
// and the core's chord record.

#include "core/hc/HcCore.h"

// Chord-quality id 0 to 34 in table order; HC_NO_QUALITY (35) means none. Anything else
// (negative ids included) is invalid.
using HcQuality = std::int32_t;
inline constexpr HcQuality HC_QUALITY_COUNT = 35;
inline constexpr std::uint8_t HC_MAX_CHORD_TONES = 7;

// Flags of hc_quality_symbol_ex.
inline constexpr int HC_SYMBOL_TRIANGLE = 1;    // every "Δ" shown as "△"
inline constexpr int HC_SYMBOL_CAPITAL_MAJ = 2; // "maj" shown as "Maj" (standard symbols only)
// Flag of hc_quality_long_name_ex.
inline constexpr int HC_LONG_NAME_CAPITALISE = 2; // first letter a-z upper-cased

struct HcQualityInfo
{
    std::int32_t id;
    const char* key;                            // "M", "m", "7", "maj7", "m7b5" ...
    std::uint8_t intervals[HC_MAX_CHORD_TONES]; // semitones above the root, chord order
    std::uint8_t toneCount;                     // 3 to 7
    const char* symbol;                         // standard symbol ("" for "M")
    const char* jazzSymbol;
    const char* longName;
};

// A chord as the core passes it around; owned by the caller.
struct HcChord
{
    std::uint8_t root;                          // pitch class
    std::int32_t quality;                       // HcQuality, HC_NO_QUALITY when unnamed
    char roman[8];                              // terminated numeral, empty when none
    std::uint8_t tones[HC_MAX_CHORD_TONES];     // pitch classes in chord order
    std::uint8_t intervals[HC_MAX_CHORD_TONES]; // the same tones, 0 to 11 above the root
    std::uint8_t toneCount;                     // 0 marks an empty or invalid chord
};

// Constant table row, or null for an invalid id.
const HcQualityInfo* hc_quality_info (HcQuality id);

// Copies the intervals. HC_BAD_ARGUMENT for a null pointer or invalid id,
// HC_BUFFER_TOO_SMALL when capacity < tone count.
int hc_quality_intervals (HcQuality id, std::uint8_t* dst, std::uint8_t capacity, std::uint8_t* outCount);

std::uint8_t hc_quality_tone_count (HcQuality id); // 0 for an invalid id
const char* hc_quality_key (HcQuality id);         // "?" for an invalid id
HcQuality hc_quality_from_key (const char* key);   // exact match, else HC_NO_QUALITY

// Standard (jazz == 0) or jazz symbol. HC_BAD_ARGUMENT for null dst, zero capacity or an
// invalid id; HC_BUFFER_TOO_SMALL when the text and its terminator do not fit.
int hc_quality_symbol (HcQuality id, char* dst, std::size_t capacity, int jazz);
// As hc_quality_symbol, then applies HC_SYMBOL_* flags within the same capacity.
int hc_quality_symbol_ex (HcQuality id, char* dst, std::size_t capacity, int jazz, int flags);

int hc_quality_long_name (HcQuality id, char* dst, std::size_t capacity);
int hc_quality_long_name_ex (HcQuality id, char* dst, std::size_t capacity, int flags);

bool hc_quality_is_triad (HcQuality id);   // three tones
bool hc_quality_is_seventh (HcQuality id); // four tones ("6", "add9", "7sus4" included)

// Pitch classes (root + interval) mod 12 in table order. tones must hold seven entries.
// False, with *outCount = 0, for an invalid quality.
bool hc_chord_tones (std::uint8_t root, HcQuality quality, std::uint8_t* tones, std::uint8_t* outCount);

// Quality of a four-note chord given as intervals above its root (first interval 0), or
// HC_NO_QUALITY when the shape is not one of the eight named seventh chords.
HcQuality hc_seventh_quality (const std::uint8_t* intervals, std::uint8_t count);

// Rotates the tones into an inversion (inversion mod toneCount); root, quality, numeral and
// interval values are kept. Returns the rotation used. source and destination may be the
// same record. An empty or missing source clears destination->toneCount and returns 0.
std::uint8_t hc_chord_rotate (const HcChord* source, std::uint8_t inversion, HcChord* destination);
