#pragma once

// The twelve scales, their diatonic chords in any key and roman numerals of any note.

#include "core/hc/HcQuality.h"

// Scale id 0 to 11; anything else (negative ids included) is invalid.
using HcScale = std::int32_t;
inline constexpr HcScale HC_SCALE_COUNT = 12;
inline constexpr std::uint8_t HC_MAX_SCALE_TONES = 7;

enum : HcScale
{
    HC_SCALE_MAJOR = 0,
    HC_SCALE_NATURAL_MINOR = 1,
    HC_SCALE_HARMONIC_MINOR = 2,
    HC_SCALE_MELODIC_MINOR = 3,
    HC_SCALE_PENTATONIC_MAJOR = 4,
    HC_SCALE_PENTATONIC_MINOR = 5,
    HC_SCALE_BLUES = 6,
    HC_SCALE_DORIAN = 7,
    HC_SCALE_PHRYGIAN = 8,
    HC_SCALE_LYDIAN = 9,
    HC_SCALE_MIXOLYDIAN = 10,
    HC_SCALE_LOCRIAN = 11,
};

struct HcScaleInfo
{
    HcScale id;
    const char* name;                           // "Major", "Natural Minor" ...
    std::uint8_t toneCount;                     // 5 to 7
    std::uint8_t intervals[HC_MAX_SCALE_TONES]; // semitones above the key
};

const HcScaleInfo* hc_scale_info (HcScale scale); // null when invalid
bool hc_scale_is_valid (HcScale scale);
const char* hc_scale_name (HcScale scale);  // null when invalid
std::uint8_t hc_scale_size (HcScale scale); // 0 when invalid
bool hc_scale_is_heptatonic (HcScale scale);
bool hc_scale_is_major_like (HcScale scale); // Major, Lydian, Mixolydian

// Pitch classes of the scale's tones in scale order, as many as capacity holds.
// *outCount is 0 for an invalid scale, null out, zero capacity or a key not below 12.
void hc_scale_notes (HcScale scale, int key, std::uint8_t* out, std::uint8_t capacity, std::uint8_t* outCount);
void hc_scale_notes_for_key (int key, HcScale scale, std::uint8_t* out, std::uint8_t capacity, std::uint8_t* outCount);

// Diatonic triad qualities of a heptatonic scale; count 0 for pentatonic and blues scales.
void hc_scale_triad_qualities (HcScale scale, HcQuality* out, std::uint8_t capacity, std::uint8_t* outCount);

// Numerals per degree as constant texts: quality-marked ("ii", "vii°", "III+") for
// heptatonic scales, plain ("I" to "VII") otherwise.
void hc_scale_roman_numerals (HcScale scale, const char** out, std::uint8_t capacity, std::uint8_t* outCount);

// Quality-marked numerals of the first min(count, 7) degrees; false, writing nothing,
// for a scale without seven diatonic qualities.
bool hc_scale_roman_marked (HcScale scale, const char** out, std::uint8_t count);

// Diatonic triads (sevenths == false) or seventh chords of a key and scale.
void hc_diatonic_chords (int key, HcScale scale, bool sevenths, HcChord* out, std::uint8_t capacity,
                         std::uint8_t* outCount);

// Writes "♭" (flat != 0) or "♯" and the numeral when that fits, else the fallback
// (bounded), else the empty string.
void hc_prefix_accidental (const char* numeral, char* out, std::size_t capacity, int flat, const char* fallback);

// Roman numeral of a pitch class relative to a key and scale, with "♯"/"♭" for notes
// outside the scale. The buffer is untouched for null out, zero capacity, or a pitch
// class or key not below 12.
void hc_roman_for_pc (int pitchClass, int key, HcScale scale, HcSpelling spelling, char* out, std::size_t capacity);

// As hc_roman_for_pc for a note name; the name's own letter picks the degree, so in
// C Major "F#" gives "♯IV" and "Gb" gives "♭V".
void hc_roman_for_name (const char* name, int key, HcScale scale, HcSpelling spelling, char* out, std::size_t capacity);
