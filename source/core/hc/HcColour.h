#pragma once

// Colour chords: what a key offers beyond its plain scale (diatonic, borrowed, secondary
// dominants, chromatic mediants, Neapolitan and augmented sixths), scored against the chords
// around the one being chosen. Also the suggestion record shared with the suggestion engine.

#include "core/hc/HcScale.h"

// Kind of a colour chord or suggestion.
using HcTier = std::int32_t;
enum : HcTier
{
    HC_TIER_DIATONIC = 0,
    HC_TIER_BORROWED = 1,
    HC_TIER_SECONDARY_DOMINANT = 2,
    HC_TIER_CHROMATIC_MEDIANT = 3,
    HC_TIER_SPECIAL = 4,
};
inline constexpr HcTier HC_TIER_COUNT = 5;

// Suggestion strategy; every colour chord is "functional".
using HcStrategy = std::int32_t;
enum : HcStrategy
{
    HC_STRATEGY_FUNCTIONAL = 0,
    HC_STRATEGY_VOICE_LEADING = 1,
    HC_STRATEGY_CIRCLE = 2,
    HC_STRATEGY_MODAL = 3,
    HC_STRATEGY_LEADING_TONE = 4,
    HC_STRATEGY_RELATIVE = 5,
    HC_STRATEGY_CADENCE = 6,
    HC_STRATEGY_EXTENSION = 7,
};
inline constexpr HcStrategy HC_STRATEGY_COUNT = 8;

struct HcSuggestion
{
    std::uint8_t root;     // pitch class
    std::int32_t quality;  // HcQuality
    std::int32_t tier;     // HcTier
    std::int32_t strategy; // HcStrategy
    std::uint8_t distance; // context distance
    std::uint8_t score;    // lower is better
    std::uint8_t special;  // 1 for the Neapolitan and augmented sixths
    const char* label;     // constant text (numeral or reason), or null
};

// The most colour chords one call can produce: 7 + 4 + 6 + 8 + 4.
inline constexpr std::uint8_t HC_MAX_COLOUR_CHORDS = 29;

// Text ids of the tiers ("safe", "borrowed", "secondary_dominant", "chromatic_mediant",
// "advanced"); null out of range.
const char* hc_tier_id (HcTier tier);

// Lists the colour chords of a key and scale, scored against up to 255 context chords,
// sorted by tier then distance. Nothing for an invalid key or scale.
void hc_colour_chords (int key, HcScale scale, const HcChord* context, std::uint8_t contextCount, bool sevenths,
                       HcSuggestion* out, std::uint8_t capacity, std::uint8_t* outCount);

// Sum over every context tone of its least circular distance to the candidate's tones,
// saturating at 255; 255 for a candidate without tones, 0 without context.
std::uint8_t hc_context_distance (const std::uint8_t* tones, std::uint8_t toneCount, const HcChord* context,
                                  std::uint8_t contextCount);

// Candidate generators, writing parallel arrays; *outCount is 0 when an output is null or
// the capacity is 0.
void hc_borrowed_roots (int key, HcScale scale, std::uint8_t* roots, HcQuality* qualities, std::uint8_t capacity,
                        std::uint8_t* outCount);
void hc_secondary_dominants (int key, HcScale scale, std::uint8_t* roots, HcQuality* qualities,
                             std::uint8_t* targets, std::uint8_t capacity, std::uint8_t* outCount);
void hc_chromatic_mediants (const HcChord* first, const HcChord* second, int key, HcScale scale,
                            std::uint8_t* roots, HcQuality* qualities, std::uint8_t capacity,
                            std::uint8_t* outCount);
void hc_special_chords (int key, std::uint8_t* roots, HcQuality* qualities, const char** labels,
                        std::uint8_t capacity, std::uint8_t* outCount);

// Label of a borrowed chord ("bVII", "IV" ...) by its root's offset above the key; null when
// the offset is not in the table of that kind.
const char* hc_borrowed_label (int root, int key, bool majorLike);

// True when one of the first count records has this root and quality.
bool hc_colour_list_contains (std::uint8_t count, const HcSuggestion* list, int root, HcQuality quality);

// Display text of one record: "Dmin", "A7 to ii", "N (Neapolitan)" ... truncated to capacity.
void hc_colour_chord_label (const HcSuggestion* record, char* out, std::size_t capacity);
