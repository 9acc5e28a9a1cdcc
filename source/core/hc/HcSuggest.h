#pragma once

// Next-chord suggestions: eight strategies generate candidates for one position of a
// progression, each scored by its distance to the surrounding chords; the list is sorted
// by score. Deterministic unless a generator and a randomness percentage are given.

#include "core/hc/HcColour.h"
#include "core/hc/HcRandom.h"

inline constexpr std::uint8_t HC_MAX_SUGGESTIONS_PER_STRATEGY = 24;
inline constexpr std::uint8_t HC_MAX_SUGGESTIONS = 192; // 8 strategies x 24

// Text id ("functional", "voice_leading" ...), score weight and candidate label of a
// strategy; null or 0 out of range. The functional strategy's label is the colour chord's.
const char* hc_strategy_id (HcStrategy strategy);
int hc_strategy_weight (HcStrategy strategy);
const char* hc_strategy_label (HcStrategy strategy);

// Everything the strategies read, prepared once per call of hc_suggest_next.
struct HcSuggestInput
{
    std::uint8_t key;
    HcScale scale;
    bool sevenths;
    bool majorLike;
    std::uint8_t scaleNotes[HC_MAX_SCALE_TONES];
    std::uint8_t noteCount;
    HcQuality qualities[HC_MAX_SCALE_TONES]; // diatonic triads, or the qualities of the sevenths
    std::uint8_t qualityCount;
    const HcChord* context;
    std::uint8_t contextCount;
    HcRng* generator;        // may be null
    std::uint8_t randomness; // percentage
};

// Suggestions for one position, best (lowest score) first. capacity is clamped to 192.
void hc_suggest_next (int key, HcScale scale, const HcChord* context, std::uint8_t contextCount, bool sevenths,
                      HcRng* generator, std::uint8_t randomness, HcSuggestion* out, std::uint8_t capacity,
                      std::uint8_t* outCount);

// weight + 2 * distance - toneCount + 3 + bias, clamped to 0..255.
std::uint8_t hc_rank_score (int weight, int distance, int toneCount, int bias);

// (hc_rng_below (generator, 9) * randomness) / 100; 0, without drawing, for no generator or
// randomness 0.
std::uint8_t hc_random_bias (HcRng* generator, std::uint8_t randomness);

// Diatonic quality of the first of count degrees whose note is pitchClass, else HC_NO_QUALITY.
HcQuality hc_diatonic_quality_of (int pitchClass, const std::uint8_t* scaleNotes, const HcQuality* qualities,
                                  std::uint8_t count);

// Adds one suggestion: an equal root, quality and strategy keeps the better score in place;
// at most 24 per strategy; a full list replaces its first worst entry only with a lower score.
void hc_suggestion_insert (HcSuggestion* out, std::uint8_t* count, std::uint8_t capacity, std::uint8_t root,
                           HcQuality quality, HcTier tier, HcStrategy strategy, std::uint8_t distance,
                           std::uint8_t score, const char* label, std::uint8_t special);

// Scores one candidate against the context (drawing one bias) and inserts it; an invalid
// quality adds nothing and draws nothing.
void hc_suggest_candidate (HcSuggestion* out, std::uint8_t* count, std::uint8_t capacity, std::uint8_t root,
                           HcQuality quality, HcTier tier, HcStrategy strategy, int weight, const HcChord* context,
                           std::uint8_t contextCount, const char* label, std::uint8_t special, HcRng* generator,
                           std::uint8_t randomness);

// The eight strategies, each adding to the same list.
void hc_strategy_functional (const HcSuggestInput* input, HcSuggestion* out, std::uint8_t* count, std::uint8_t capacity);
void hc_strategy_voice_leading (const HcSuggestInput* input, HcSuggestion* out, std::uint8_t* count, std::uint8_t capacity);
void hc_strategy_circle (const HcSuggestInput* input, HcSuggestion* out, std::uint8_t* count, std::uint8_t capacity);
void hc_strategy_modal (const HcSuggestInput* input, HcSuggestion* out, std::uint8_t* count, std::uint8_t capacity);
void hc_strategy_leading_tone (const HcSuggestInput* input, HcSuggestion* out, std::uint8_t* count, std::uint8_t capacity);
void hc_strategy_relative (const HcSuggestInput* input, HcSuggestion* out, std::uint8_t* count, std::uint8_t capacity);
void hc_strategy_cadence (const HcSuggestInput* input, HcSuggestion* out, std::uint8_t* count, std::uint8_t capacity);
void hc_strategy_extension (const HcSuggestInput* input, HcSuggestion* out, std::uint8_t* count, std::uint8_t capacity);
