/*
 * Collects and ranks chord candidates for one place in a progression. hc_suggest_next validates
 * the arguments, fills one HcSuggestInput and passes it to the strategies, which all append to the
 * caller's array through a shared count. Seven of them go through hc_suggest_candidate, which
 * measures the distance to the context, draws a bias and scores; the functional one rescores
 * ready-made colour chords. Both routes end in hc_suggestion_insert, which handles duplicates and
 * limits, and a final sort puts the lowest score first.
 */
#include "core/hc/HcSuggest.h"

#include "core/hc/HcNotes.h"

#include <initializer_list>

namespace
{
// These ids must match the numbering of HcQuality, since they are compared with qualities that
// other functions return.
constexpr HcQuality qM = 0, qMinor = 1, qDim = 2, q7 = 4, qM7 = 5, qMaj7 = 6, qDim7 = 7;

struct StrategyInfo
{
    const char* id;
    int weight;
    const char* label;
};
// Indexed by HcStrategy, so the rows must stay in the order of its values. A weight is added to
// the score and lower scores rank better, so a larger weight holds a strategy back.
constexpr StrategyInfo strategies[HC_STRATEGY_COUNT] = {
    { "functional", 0, nullptr },
    { "voice_leading", 24, "voice-leading" },
    { "circle", 10, "circle" },
    { "modal", 12, "modal" },
    { "leading_tone", 16, "LT/tritone" },
    { "relative", 14, "rel./mediant" },
    { "cadence", 6, "cadence" },
    { "extension", 18, "ext" },
};

// "M", "m", "dim", "aug", "7", "m7", "maj7", "m7b5", "dim7", "6", "m6", "sus4", "9", "maj9", "m9", "13"
constexpr HcQuality voiceLeadingQualities[16] = { 0, 1, 2, 3, 4, 5, 6, 8, 7, 14, 15, 13, 18, 19, 20, 24 };

struct OffsetQuality
{
    std::uint8_t offset;
    HcQuality quality;
};
// Offsets are semitones above the key: in C, { 10, qM } is B flat major and { 5, qMinor } is F
// minor.
constexpr OffsetQuality modalMajor[8] = { { 1, qM }, { 2, qM }, { 3, qM }, { 4, qMinor }, { 5, qMinor }, { 7, qMinor }, { 8, qM }, { 10, qM } };
constexpr OffsetQuality modalMinor[6] = { { 2, qDim }, { 4, qM }, { 5, qM }, { 9, qM }, { 10, qMinor }, { 11, qDim } };
constexpr OffsetQuality relatives[4] = { { 3, qM }, { 4, qMinor }, { 8, qM }, { 9, qMinor } };

// "6", "maj9", "9", "maj7" and "m6", "m9", "m7", "m11"
constexpr HcQuality majorExtensions[4] = { 14, 19, 18, 6 };
constexpr HcQuality minorExtensions[4] = { 15, 20, 5, 23 };

// Wraps upwards only, so offsets must not be negative: a semitone down is written as 11, which
// takes 0 to 11 and 7 to 6.
std::uint8_t above (int pc, int offset) noexcept { return static_cast<std::uint8_t> ((pc + offset) % 12); }

// The candidate's strategy fixes its weight and label.
void candidate (const HcSuggestInput* in, HcSuggestion* out, std::uint8_t* count, std::uint8_t capacity,
                std::uint8_t root, HcQuality quality, HcTier tier, HcStrategy strategy) noexcept
{
    // The strategy indexes the table unchecked; callers here pass the HC_STRATEGY_ constants.
    hc_suggest_candidate (out, count, capacity, root, quality, tier, strategy, strategies[strategy].weight,
                          in->context, in->contextCount, strategies[strategy].label, 0, in->generator,
                          in->randomness);
}

// Falls back to major for a note outside the scale, and for every note when the scale has no
// diatonic qualities, as with pentatonic triads.
HcQuality diatonicOrMajor (const HcSuggestInput* in, int pc) noexcept
{
    const HcQuality q = hc_diatonic_quality_of (pc, in->scaleNotes, in->qualities, in->qualityCount);
    return q == HC_NO_QUALITY ? qM : q;
}

// Shared guard of the strategies, which are public and can be called without hc_suggest_next. It
// does not look at the fields of the input.
bool usable (const HcSuggestInput* in, HcSuggestion* out, std::uint8_t* count, std::uint8_t capacity) noexcept
{
    return in != nullptr && out != nullptr && count != nullptr && capacity != 0;
}
} // namespace

const char* hc_strategy_id (HcStrategy strategy)
{
    return strategy >= 0 && strategy < HC_STRATEGY_COUNT ? strategies[strategy].id : nullptr;
}

int hc_strategy_weight (HcStrategy strategy)
{
    return strategy >= 0 && strategy < HC_STRATEGY_COUNT ? strategies[strategy].weight : 0;
}

const char* hc_strategy_label (HcStrategy strategy)
{
    return strategy >= 0 && strategy < HC_STRATEGY_COUNT ? strategies[strategy].label : nullptr;
}

std::uint8_t hc_rank_score (int weight, int distance, int toneCount, int bias)
{
    // Summed in 64 bits so extreme arguments reach the clamp without overflow. The 3 cancels the
    // tone count of a triad, and each further tone improves the score by one: weight 10, distance
    // 4, four tones and bias 2 give 10 + 8 - 4 + 3 + 2 = 19.
    const long long score = static_cast<long long> (weight) + 2LL * distance - toneCount + 3 + bias;
    return static_cast<std::uint8_t> (score < 0 ? 0 : (score > 255 ? 255 : score));
}

std::uint8_t hc_random_bias (HcRng* generator, std::uint8_t randomness)
{
    if (generator == nullptr || randomness == 0)
        return 0;
    // The draw is 0 to 8 and the division truncates: a draw of 7 at 50 percent gives 3. Up to 12
    // percent the result is 0 (8 * 12 = 96), though a number is still drawn.
    return static_cast<std::uint8_t> ((hc_rng_below (generator, 9) * randomness) / 100);
}

HcQuality hc_diatonic_quality_of (int pitchClass, const std::uint8_t* scaleNotes, const HcQuality* qualities,
                                  std::uint8_t count)
{
    if (scaleNotes == nullptr || qualities == nullptr)
        return HC_NO_QUALITY;
    // The two arrays run in parallel by degree. pitchClass is compared as it is, so it must
    // already be reduced to 0 to 11.
    for (std::uint8_t i = 0; i < count; ++i)
        if (scaleNotes[i] == pitchClass)
            return qualities[i];
    return HC_NO_QUALITY;
}

void hc_suggestion_insert (HcSuggestion* out, std::uint8_t* count, std::uint8_t capacity, std::uint8_t root,
                           HcQuality quality, HcTier tier, HcStrategy strategy, std::uint8_t distance,
                           std::uint8_t score, const char* label, std::uint8_t special)
{
    if (out == nullptr || count == nullptr || capacity == 0)
        return;
    // A count above the capacity is treated as a full list, which keeps the loops inside the
    // array.
    const std::uint8_t n = *count < capacity ? *count : capacity;

    int sameStrategy = 0;
    // One pass both looks for a duplicate and counts the strategy's entries. A duplicate returns
    // from inside the loop, so it can still improve its entry when the strategy has reached its
    // limit.
    for (std::uint8_t i = 0; i < n; ++i)
    {
        HcSuggestion& s = out[i];
        if (s.strategy != strategy)
            continue;
        // The strategy is part of the identity, so the same chord can be listed once per strategy,
        // each time with its own label and score.
        if (s.root == root && s.quality == quality)
        {
            if (score < s.score)
            {
                s.tier = tier;
                s.distance = distance;
                s.score = score;
                s.label = label;
                s.special = special;
            }
            return;
        }
        ++sameStrategy;
    }
    // The limit looks at the number of entries and not at their scores, so the order in which a
    // strategy generates its candidates decides which ones get in.
    if (sameStrategy >= HC_MAX_SUGGESTIONS_PER_STRATEGY)
        return;

    HcSuggestion* slot = nullptr;
    if (n < capacity)
    {
        slot = &out[n];
        *count = static_cast<std::uint8_t> (n + 1);
    }
    else
    {
        // The worst entry is sought across all strategies, so a candidate may push out one of
        // another strategy. The count stays as it is, and a tie leaves the list unchanged.
        std::uint8_t worst = 0;
        for (std::uint8_t i = 1; i < n; ++i)
            if (out[i].score > out[worst].score)
                worst = i;
        if (score >= out[worst].score)
            return;
        slot = &out[worst];
    }
    *slot = HcSuggestion { root, quality, tier, strategy, distance, score, special, label };
}

void hc_suggest_candidate (HcSuggestion* out, std::uint8_t* count, std::uint8_t capacity, std::uint8_t root,
                           HcQuality quality, HcTier tier, HcStrategy strategy, int weight, const HcChord* context,
                           std::uint8_t contextCount, const char* label, std::uint8_t special, HcRng* generator,
                           std::uint8_t randomness)
{
    std::uint8_t tones[HC_MAX_CHORD_TONES];
    std::uint8_t toneCount = 0;
    if (! hc_chord_tones (root, quality, tones, &toneCount))
        return;
    const std::uint8_t distance = hc_context_distance (tones, toneCount, context, contextCount);
    // Drawn before the insertion and whatever its outcome, so the number of draws does not depend
    // on what the list already holds.
    const std::uint8_t bias = hc_random_bias (generator, randomness);
    const std::uint8_t score = hc_rank_score (weight, distance, toneCount, bias);
    hc_suggestion_insert (out, count, capacity, root, quality, tier, strategy, distance, score, label, special);
}

void hc_strategy_functional (const HcSuggestInput* in, HcSuggestion* out, std::uint8_t* count, std::uint8_t capacity)
{
    if (! usable (in, out, count, capacity))
        return;
    HcSuggestion colours[40];
    std::uint8_t n = 0;
    hc_colour_chords (in->key, in->scale, in->context, in->contextCount, in->sevenths, colours, 40, &n);
    for (std::uint8_t i = 0; i < n; ++i)
    {
        const HcSuggestion& c = colours[i];
        const std::uint8_t toneCount = hc_quality_tone_count (c.quality);
        const std::uint8_t bias = hc_random_bias (in->generator, in->randomness);
        // Only the distance is taken over from the colour chord; its own score is replaced, so
        // that these entries compare with those of the other strategies. Tier, label and special
        // mark are kept.
        const std::uint8_t score = hc_rank_score (0, c.distance, toneCount, bias);
        hc_suggestion_insert (out, count, capacity, c.root, c.quality, c.tier, HC_STRATEGY_FUNCTIONAL, c.distance,
                              score, c.label, c.special);
    }
}

void hc_strategy_voice_leading (const HcSuggestInput* in, HcSuggestion* out, std::uint8_t* count,
                                std::uint8_t capacity)
{
    if (! usable (in, out, count, capacity))
        return;
    for (std::uint8_t root = 0; root < 12; ++root)
    {
        // The tier depends on the root alone: a chord on a scale tone counts as diatonic even if
        // its other tones leave the scale.
        const HcTier tier = hc_pc_in_set (root, in->scaleNotes, in->noteCount) ? HC_TIER_DIATONIC : HC_TIER_BORROWED;
        for (HcQuality quality : voiceLeadingQualities)
            candidate (in, out, count, capacity, root, quality, tier, HC_STRATEGY_VOICE_LEADING);
    }
}

void hc_strategy_circle (const HcSuggestInput* in, HcSuggestion* out, std::uint8_t* count, std::uint8_t capacity)
{
    if (! usable (in, out, count, capacity))
        return;
    // Takes the fourth and the fifth above every scale tone. In C Major the fifth above B is (11 +
    // 7) % 12 = 6, which is outside the scale and therefore becomes a major chord.
    for (std::uint8_t i = 0; i < in->noteCount; ++i)
        for (int step : { 5, 7 })
        {
            const std::uint8_t root = above (in->scaleNotes[i], step);
            candidate (in, out, count, capacity, root, diatonicOrMajor (in, root), HC_TIER_DIATONIC, HC_STRATEGY_CIRCLE);
        }
    // Adds major triads on the fourth and fifth of the key whatever the scale says. With C Major
    // triads they are duplicates that the insertion merges; in C natural minor they add F and G
    // major beside the minor chords.
    candidate (in, out, count, capacity, above (in->key, 5), qM, HC_TIER_DIATONIC, HC_STRATEGY_CIRCLE);
    candidate (in, out, count, capacity, above (in->key, 7), qM, HC_TIER_DIATONIC, HC_STRATEGY_CIRCLE);
}

void hc_strategy_modal (const HcSuggestInput* in, HcSuggestion* out, std::uint8_t* count, std::uint8_t capacity)
{
    if (! usable (in, out, count, capacity))
        return;
    if (in->majorLike)
    {
        for (const auto& e : modalMajor)
            candidate (in, out, count, capacity, above (in->key, e.offset), e.quality, HC_TIER_BORROWED, HC_STRATEGY_MODAL);
    }
    else
    {
        for (const auto& e : modalMinor)
            candidate (in, out, count, capacity, above (in->key, e.offset), e.quality, HC_TIER_BORROWED, HC_STRATEGY_MODAL);
    }
}

void hc_strategy_leading_tone (const HcSuggestInput* in, HcSuggestion* out, std::uint8_t* count,
                               std::uint8_t capacity)
{
    if (! usable (in, out, count, capacity))
        return;
    // Each scale tone is treated as a target, approached from a semitone below by a diminished
    // seventh and from a semitone above by a dominant seventh. For G (7) the roots are 6 and 8.
    for (std::uint8_t i = 0; i < in->noteCount; ++i)
    {
        candidate (in, out, count, capacity, above (in->scaleNotes[i], 11), qDim7, HC_TIER_SECONDARY_DOMINANT,
                   HC_STRATEGY_LEADING_TONE);
        candidate (in, out, count, capacity, above (in->scaleNotes[i], 1), q7, HC_TIER_SECONDARY_DOMINANT,
                   HC_STRATEGY_LEADING_TONE);
    }
}

void hc_strategy_relative (const HcSuggestInput* in, HcSuggestion* out, std::uint8_t* count, std::uint8_t capacity)
{
    if (! usable (in, out, count, capacity))
        return;
    // The offsets do not depend on the scale. In C they give E flat major, E minor, A flat major
    // and A minor.
    for (const auto& e : relatives)
        candidate (in, out, count, capacity, above (in->key, e.offset), e.quality, HC_TIER_BORROWED, HC_STRATEGY_RELATIVE);
}

void hc_strategy_cadence (const HcSuggestInput* in, HcSuggestion* out, std::uint8_t* count, std::uint8_t capacity)
{
    if (! usable (in, out, count, capacity))
        return;
    // Each context chord is answered by the chord a fourth above its root, as G (7) leads to C: (7
    // + 5) % 12 = 0. The null test serves direct callers, who may pass a count without a context.
    for (std::uint8_t i = 0; in->context != nullptr && i < in->contextCount; ++i)
    {
        const std::uint8_t root = above (in->context[i].root % 12, 5);
        candidate (in, out, count, capacity, root, diatonicOrMajor (in, root), HC_TIER_DIATONIC, HC_STRATEGY_CADENCE);
    }
    candidate (in, out, count, capacity, in->key, diatonicOrMajor (in, in->key), HC_TIER_DIATONIC, HC_STRATEGY_CADENCE);
    // Index 4 needs at least five tones. The indices count scale tones, not intervals, so in a
    // five-tone scale they are its last two.
    if (in->noteCount > 4)
        for (std::uint8_t degree : { 3, 4 })
        {
            // Scales without diatonic qualities get major chords here.
            const HcQuality quality = degree < in->qualityCount ? in->qualities[degree] : qM;
            candidate (in, out, count, capacity, in->scaleNotes[degree], quality, HC_TIER_DIATONIC, HC_STRATEGY_CADENCE);
        }
}

void hc_strategy_extension (const HcSuggestInput* in, HcSuggestion* out, std::uint8_t* count, std::uint8_t capacity)
{
    if (! usable (in, out, count, capacity))
        return;
    // Needs a quality for each degree, so a scale without them adds nothing. Triads of a major
    // scale give six degrees with four extensions each, 24 in all, which just fills the limit per
    // strategy; the diminished degree is skipped.
    for (std::uint8_t i = 0; i < in->noteCount && i < in->qualityCount; ++i)
    {
        const HcQuality q = in->qualities[i];
        const HcQuality* extensions = nullptr;
        if (q == qM || q == q7 || q == qMaj7)
            extensions = majorExtensions;
        else if (q == qMinor || q == qM7)
            extensions = minorExtensions;
        else
            continue;
        for (int e = 0; e < 4; ++e)
            candidate (in, out, count, capacity, in->scaleNotes[i], extensions[e], HC_TIER_DIATONIC,
                       HC_STRATEGY_EXTENSION);
    }
}

void hc_suggest_next (int key, HcScale scale, const HcChord* context, std::uint8_t contextCount, bool sevenths,
                      HcRng* generator, std::uint8_t randomness, HcSuggestion* out, std::uint8_t capacity,
                      std::uint8_t* outCount)
{
    // The count is zeroed before the other checks, so a rejected call still leaves the caller with
    // a valid empty list.
    if (outCount == nullptr)
        return;
    *outCount = 0;
    if (out == nullptr || capacity == 0 || key < 0 || key > 11 || ! hc_scale_is_valid (scale))
        return;
    if (capacity > HC_MAX_SUGGESTIONS)
        capacity = HC_MAX_SUGGESTIONS;

    HcSuggestInput in {};
    in.key = static_cast<std::uint8_t> (key);
    in.scale = scale;
    in.sevenths = sevenths;
    in.majorLike = hc_scale_is_major_like (scale);
    hc_scale_notes (scale, key, in.scaleNotes, HC_MAX_SCALE_TONES, &in.noteCount);
    // Either way qualities[i] must belong to scaleNotes[i], because the lookup and the extension
    // strategy read both by the same index.
    if (sevenths)
    {
        HcChord chords[HC_MAX_SCALE_TONES];
        hc_diatonic_chords (key, scale, true, chords, HC_MAX_SCALE_TONES, &in.qualityCount);
        for (std::uint8_t i = 0; i < in.qualityCount; ++i)
            in.qualities[i] = chords[i].quality;
    }
    else
        hc_scale_triad_qualities (scale, in.qualities, HC_MAX_SCALE_TONES, &in.qualityCount);
    in.context = context;
    // A null context gets count 0, so the pair stays consistent for the distance calculation and
    // the cadence strategy.
    in.contextCount = context != nullptr ? contextCount : 0;
    in.generator = generator;
    in.randomness = randomness;

    std::uint8_t count = 0;
    // The order of these calls matters: it settles ties in the final sort, the sequence of random
    // draws and, with a small capacity, which of two equal scores keeps its slot.
    hc_strategy_functional (&in, out, &count, capacity);
    hc_strategy_voice_leading (&in, out, &count, capacity);
    hc_strategy_circle (&in, out, &count, capacity);
    hc_strategy_modal (&in, out, &count, capacity);
    hc_strategy_leading_tone (&in, out, &count, capacity);
    hc_strategy_relative (&in, out, &count, capacity);
    hc_strategy_cadence (&in, out, &count, capacity);
    hc_strategy_extension (&in, out, &count, capacity);

    // Stable by score: equal scores keep strategy order, then generation order.
    for (int i = 1; i < count; ++i)
    {
        const HcSuggestion item = out[i];
        int j = i - 1;
        while (j >= 0 && out[j].score > item.score)
        {
            out[j + 1] = out[j];
            --j;
        }
        out[j + 1] = item;
    }
    *outCount = count;
}
