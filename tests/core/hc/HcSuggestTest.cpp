/*
 * Checks the ranked list of next chords that hc_suggest_next writes, then the smaller functions
 * that insert, score, randomise and look up suggestions. Most tests fill a Request, run it and
 * compare the result as keys of root, quality and strategy, the same triple that
 * hc_suggestion_insert treats as one entry. A lower score ranks first, so expected lists start
 * with the strategies of the lowest weight. The static buffer in Request::run is the one piece of
 * state the tests share, and each result is copied out of it before the next call.
 */
#include "HcChordFixture.h"
#include "core/hc/HcSuggest.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using hc_test::chord;

// The defaults ask for key 0 in major with no context, no sevenths and no generator, so a test
// sets just the fields it is about. Assigning Request {} restores them between cases.
struct Request
{
    int key = 0;
    HcScale scale = HC_SCALE_MAJOR;
    std::vector<HcChord> context;
    bool sevenths = false;
    HcRng* generator = nullptr;
    std::uint8_t randomness = 0;
    std::uint8_t capacity = HC_MAX_SUGGESTIONS;

    std::vector<HcSuggestion> run() const
    {
        // Capacity is an 8-bit value, so 255 entries are enough for whatever a test asks for. The
        // buffer is static and reused, hence the copy into a vector on return.
        static HcSuggestion out[255];
        // A start value other than 0 exposes a call that leaves the count alone: run would then
        // return 99 entries and the emptiness checks would fail.
        std::uint8_t count = 99;
        // An empty context is passed as a null pointer with length 0. The length is narrowed to 8
        // bits, so a test context must stay at 255 chords or fewer.
        hc_suggest_next (key, scale, context.empty() ? nullptr : context.data(),
                         static_cast<std::uint8_t> (context.size()), sevenths, generator, randomness, out, capacity,
                         &count);
        return std::vector<HcSuggestion> (out, out + count);
    }
};

using Key = std::tuple<int, std::string, int>; // root, quality key, strategy

// Score, distance, tier and label are not part of the key, so tests that depend on them compare
// them separately.
Key keyOf (const HcSuggestion& s) { return { s.root, hc_quality_key (s.quality), s.strategy }; }

// The range stops at the end of the list. Asking for 255 keys from 0 therefore takes the whole
// list, and a list that is too short gives fewer keys and a failed comparison, not a read past the
// end.
std::vector<Key> keysOf (const std::vector<HcSuggestion>& list, int first, int count)
{
    std::vector<Key> keys;
    for (int i = first; i < first + count && i < static_cast<int> (list.size()); ++i)
        keys.push_back (keyOf (list[i]));
    return keys;
}

// Entries keep their ranking order, so the result can be compared directly with an ordered list of
// keys.
std::vector<HcSuggestion> ofStrategy (const std::vector<HcSuggestion>& list, HcStrategy strategy)
{
    std::vector<HcSuggestion> result;
    for (const auto& s : list)
        if (s.strategy == strategy)
            result.push_back (s);
    return result;
}

TEST (HcSuggestNext, NothingForBadArguments)
{
    // Keys run from 0 to 11, so 12 and -1 are the nearest values outside the range on either side.
    Request r;
    r.key = 12;
    EXPECT_TRUE (r.run().empty());
    r.key = -1;
    EXPECT_TRUE (r.run().empty());
    r = Request {};
    r.capacity = 0;
    EXPECT_TRUE (r.run().empty());
    r = Request {};
    r.scale = 12;
    EXPECT_TRUE (r.run().empty());
    // The count starts at 7 to show that a null output buffer still gets the count reset to 0.
    std::uint8_t count = 7;
    hc_suggest_next (0, 0, nullptr, 0, false, nullptr, 0, nullptr, 10, &count);
    EXPECT_EQ (count, 0);
    // A null count has no result to check; the case passes when the call returns.
    HcSuggestion out[4];
    hc_suggest_next (0, 0, nullptr, 0, false, nullptr, 0, out, 4, nullptr); // accepted
}

TEST (HcSuggestNext, CapacityAbove192BehavesAs192)
{
    Request full;
    Request over;
    // The buffer in run holds 255 entries, so this capacity is true to its size and the limit of
    // 192 has to come from hc_suggest_next itself.
    over.capacity = 255;
    for (auto* r : { &full, &over })
        r->context = { chord (7, 4), chord (9, 1) };
    const auto a = full.run();
    const auto b = over.run();
    ASSERT_EQ (a.size(), b.size());
    EXPECT_LE (b.size(), 192u);
    EXPECT_EQ (keysOf (a, 0, 255), keysOf (b, 0, 255));
}

TEST (HcSuggestNext, CMajorWithoutContextRanksByStrategyWeight)
{
    const auto list = Request {}.run();

    // Functional entries first, in colour order, all scoring 0.
    HcSuggestion colours[40];
    // The functional block must equal what hc_colour_chords gives for the same key, scale and
    // context, so the expected entries are computed here and not listed by hand.
    std::uint8_t colourCount = 0;
    hc_colour_chords (0, HC_SCALE_MAJOR, nullptr, 0, false, colours, 40, &colourCount);
    ASSERT_EQ (colourCount, 20);
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_EQ (keyOf (list[i]), keyOf (colours[i])) << i;
        EXPECT_EQ (list[i].score, 0);
        EXPECT_STREQ (list[i].label, colours[i].label);
        EXPECT_EQ (list[i].tier, colours[i].tier);
        EXPECT_EQ (list[i].special, colours[i].special);
    }

    // The third number of a key is the strategy. Cadence is 6 and has weight 6, and a triad at
    // distance 0 scores just the weight, which puts it right after the functional entries.
    const std::vector<Key> cadence = { { 0, "M", 6 }, { 5, "M", 6 }, { 7, "M", 6 } };
    EXPECT_EQ (keysOf (list, 20, 3), cadence);
    for (int i = 20; i < 23; ++i)
        EXPECT_EQ (list[i].score, 6);

    // The order is that of taking the degrees 0 2 4 5 7 9 11 in turn, adding 5 and then 7
    // semitones, and skipping repeats: 0 gives 5 and 7, 2 gives 7 again and 9, 4 gives 9 again and
    // 11, 5 gives 10 and 0. Roots outside the scale, 10 and 6, come out as major. Equal scores
    // leave this order intact.
    const std::vector<Key> circle = { { 5, "M", 2 }, { 7, "M", 2 }, { 9, "m", 2 }, { 11, "dim", 2 }, { 10, "M", 2 }, { 0, "M", 2 }, { 2, "m", 2 }, { 4, "m", 2 }, { 6, "M", 2 } };
    EXPECT_EQ (keysOf (list, 23, 9), circle);
    for (int i = 23; i < 32; ++i)
    {
        EXPECT_EQ (list[i].score, 10);
        EXPECT_STREQ (list[i].label, "circle");
    }

    const std::vector<Key> modal = { { 1, "M", 3 }, { 2, "M", 3 }, { 3, "M", 3 }, { 4, "m", 3 }, { 5, "m", 3 }, { 7, "m", 3 }, { 8, "M", 3 }, { 10, "M", 3 } };
    EXPECT_EQ (keysOf (list, 32, 8), modal);
    const std::vector<Key> relative = { { 3, "M", 5 }, { 4, "m", 5 }, { 8, "M", 5 }, { 9, "m", 5 } };
    EXPECT_EQ (keysOf (list, 40, 4), relative);
    EXPECT_EQ (list[40].score, 14);

    // Then leading tones and extensions (15 to 17), then voice leading (20 to 24).
    EXPECT_EQ (list.size(), 106u);
    for (std::size_t i = 44; i < list.size(); ++i)
    {
        const auto& s = list[i];
        EXPECT_LE (list[i - 1].score, s.score);
        if (s.strategy == HC_STRATEGY_VOICE_LEADING)
        {
            // The weight is 24, less one for each tone beyond three, so a triad scores 24 and a
            // chord of seven tones 20.
            EXPECT_GE (s.score, 20);
            EXPECT_LE (s.score, 24);
        }
        else
        {
            EXPECT_TRUE (s.strategy == HC_STRATEGY_LEADING_TONE || s.strategy == HC_STRATEGY_EXTENSION) << i;
            // Leading tones start from weight 16 and extensions from 18, so their ranges meet once
            // the extra tones are taken off: a four-tone extension scores 17, a four-tone leading
            // chord 15.
            EXPECT_GE (s.score, 15);
            EXPECT_LE (s.score, 17);
        }
        // Equal scores keep strategy order.
        if (list[i - 1].score == s.score)
        {
            EXPECT_LE (list[i - 1].strategy, s.strategy);
        }
    }
    // The groups account for the full size: 20 + 3 + 9 + 8 + 4 is 44, and 14 + 24 + 24 more makes
    // 106.
    EXPECT_EQ (ofStrategy (list, HC_STRATEGY_LEADING_TONE).size(), 14u);
    EXPECT_EQ (ofStrategy (list, HC_STRATEGY_EXTENSION).size(), 24u);
    for (const auto& s : ofStrategy (list, HC_STRATEGY_LEADING_TONE))
    {
        EXPECT_STREQ (s.label, "LT/tritone");
        EXPECT_EQ (s.tier, HC_TIER_SECONDARY_DOMINANT);
    }
}

TEST (HcSuggestNext, VoiceLeadingKeepsTheFirst24Candidates)
{
    const auto voiceLeading = ofStrategy (Request {}.run(), HC_STRATEGY_VOICE_LEADING);
    ASSERT_EQ (voiceLeading.size(), 24u);
    std::vector<Key> kept;
    for (const auto& s : voiceLeading)
        kept.push_back (keyOf (s));
    // Ranking moves chords with more tones ahead of triads, so both lists are sorted by key and
    // the test compares which candidates were kept, not their order.
    std::sort (kept.begin(), kept.end());

    std::vector<Key> expected;
    const char* qualities[16] = { "M", "m", "dim", "aug", "7", "m7", "maj7", "m7b5",
                                  "dim7", "6", "m6", "sus4", "9", "maj9", "m9", "13" };
    // Candidates run through the 16 qualities of one root before the next root starts. The limit
    // of 24 therefore keeps all of root 0 and the first eight qualities of root 1.
    for (int i = 0; i < 16; ++i)
        expected.push_back ({ 0, qualities[i], 1 });
    for (int i = 0; i < 8; ++i)
        expected.push_back ({ 1, qualities[i], 1 });
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (kept, expected);

    for (const auto& s : voiceLeading)
    {
        // The tier here depends on the root alone: 0 lies in C major and 1 does not, so even an
        // augmented chord on 0 counts as diatonic.
        EXPECT_EQ (s.tier, s.root == 0 ? HC_TIER_DIATONIC : HC_TIER_BORROWED);
        EXPECT_STREQ (s.label, "voice-leading");
    }
}

TEST (HcSuggestNext, LeftDominantMakesTheCadenceResolveAFourthAbove)
{
    Request r;
    r.context = { chord (7, 4) }; // G7
    const auto list = r.run();
    const auto cadence = ofStrategy (list, HC_STRATEGY_CADENCE);
    ASSERT_FALSE (cadence.empty());
    // The G7 resolves to 7 + 5 = 12, which wraps to root 0. That is also the tonic of the key, and
    // both candidates share one key triple, so they end up as a single entry.
    std::vector<Key> keys;
    for (const auto& s : cadence)
        keys.push_back (keyOf (s));
    EXPECT_NE (std::find (keys.begin(), keys.end(), Key { 0, "M", 6 }), keys.end());
    EXPECT_EQ (keys.size(), 3u); // C (from G7 and from the key), F, G

    // Scores now rest on the distance to G7: G itself is nearer than C.
    for (const auto& s : list)
    {
        // Distance and score are recomputed from the public functions for the whole list, so an
        // entry scored with another context or weight shows up. The bias is 0 because the request
        // has no generator.
        std::uint8_t tones[7], n = 0;
        ASSERT_TRUE (hc_chord_tones (s.root, s.quality, tones, &n));
        const HcChord g7 = chord (7, 4);
        EXPECT_EQ (s.distance, hc_context_distance (tones, n, &g7, 1));
        EXPECT_EQ (s.score, hc_rank_score (hc_strategy_weight (s.strategy), s.distance, n, 0));
    }
    // Chromatic mediants of a dominant seventh are minor.
    for (const auto& s : ofStrategy (list, HC_STRATEGY_FUNCTIONAL))
        if (s.tier == HC_TIER_CHROMATIC_MEDIANT)
        {
            EXPECT_EQ (s.quality, 1);
        }
}

TEST (HcSuggestNext, SeventhsFeedTheCadenceAndExtensions)
{
    Request r;
    r.sevenths = true;
    const auto list = r.run();
    std::vector<Key> cadence;
    for (const auto& s : ofStrategy (list, HC_STRATEGY_CADENCE))
        cadence.push_back (keyOf (s));
    // With sevenths on, the cadence takes the seventh chord of each degree, so root 7 becomes a
    // dominant seventh while 0 and 5 become major sevenths.
    EXPECT_EQ (cadence, (std::vector<Key> { { 0, "maj7", 6 }, { 5, "maj7", 6 }, { 7, "7", 6 } }));
    // B m7b5 has no extensions; six degrees with four each.
    EXPECT_EQ (ofStrategy (list, HC_STRATEGY_EXTENSION).size(), 24u);
    for (const auto& s : ofStrategy (list, HC_STRATEGY_EXTENSION))
        EXPECT_NE (s.root, 11);

    // Pentatonic sevenths are unnamed: the degrees 4 and 5 drop out of the cadence.
    r.scale = HC_SCALE_PENTATONIC_MAJOR;
    // The vector is reused for the next request, so the earlier keys must go first.
    cadence.clear();
    for (const auto& s : ofStrategy (r.run(), HC_STRATEGY_CADENCE))
        cadence.push_back (keyOf (s));
    EXPECT_EQ (cadence, (std::vector<Key> { { 0, "M", 6 } }));
    // Without sevenths they count as major triads.
    r.sevenths = false;
    // Cadence degrees are counted within the scale. Major pentatonic is 0 2 4 7 9, so its fourth
    // and fifth degrees are the roots 7 and 9, not 5 and 7.
    cadence.clear();
    for (const auto& s : ofStrategy (r.run(), HC_STRATEGY_CADENCE))
        cadence.push_back (keyOf (s));
    EXPECT_EQ (cadence, (std::vector<Key> { { 0, "M", 6 }, { 7, "M", 6 }, { 9, "M", 6 } }));
}

// Wraps a seeded generator and counts how often it is drawn from. Tests hand out rng, whose
// callback forwards to inner, so the numbers are those of the seed.
struct CountingRng
{
    HcRng rng {};
    HcRng inner {};
    int calls = 0;

    CountingRng (std::uint32_t seed)
    {
        hc_rng_init (&inner, seed);
        rng.next = [] (void* user) {
            auto* self = static_cast<CountingRng*> (user);
            ++self->calls;
            return hc_rng_next (&self->inner);
        };
        // The callback finds its object through this pointer. A copied CountingRng would still
        // count on the original, so an instance has to stay where it was built.
        rng.user = this;
    }
};

TEST (HcSuggestNext, RandomnessIsReproducibleAndBounded)
{
    // Two generators with the same seed but separate state: sharing one would give the second run
    // the later draws and different scores.
    CountingRng a (2024), b (2024);
    Request ra, rb;
    ra.context = rb.context = { chord (2, 1) };
    ra.generator = &a.rng;
    rb.generator = &b.rng;
    ra.randomness = rb.randomness = 100;
    const auto first = ra.run();
    const auto second = rb.run();
    ASSERT_EQ (first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i)
    {
        EXPECT_EQ (keyOf (first[i]), keyOf (second[i]));
        EXPECT_EQ (first[i].score, second[i].score);
    }
    EXPECT_GT (a.calls, 0);
    EXPECT_EQ (a.calls, b.calls);

    // Against the plain ranking every entry moves up by 0 to 8.
    Request plain;
    plain.context = ra.context;
    const auto base = plain.run();
    ASSERT_EQ (base.size(), first.size());
    bool anyMoved = false;
    for (const auto& s : first)
    {
        // A key occurs once in a list, so the first match is the counterpart of the entry. Looking
        // it up by key is needed because the bias may have changed its position.
        const auto it = std::find_if (base.begin(), base.end(), [&] (const HcSuggestion& p) { return keyOf (p) == keyOf (s); });
        ASSERT_NE (it, base.end());
        EXPECT_GE (s.score, it->score);
        EXPECT_LE (s.score, it->score + 8);
        // The bounds above would also hold if randomness were ignored, so at least one score has
        // to differ.
        anyMoved |= s.score != it->score;
    }
    EXPECT_TRUE (anyMoved);
}

TEST (HcSuggestNext, GeneratorUntouchedWithRandomnessZero)
{
    CountingRng counting (5);
    Request r;
    r.generator = &counting.rng;
    r.randomness = 0;
    const auto withGenerator = r.run();
    // With randomness 0 a caller's generator must not advance, or its later draws would depend on
    // whether suggestions were requested.
    EXPECT_EQ (counting.calls, 0);
    r.generator = nullptr;
    EXPECT_EQ (keysOf (withGenerator, 0, 255), keysOf (r.run(), 0, 255));
}

TEST (HcSuggestNext, SmallCapacityKeepsTheBestFunctionalEntries)
{
    Request r;
    r.capacity = 10;
    const auto list = r.run();
    ASSERT_EQ (list.size(), 10u);
    HcSuggestion colours[40];
    std::uint8_t n = 0;
    hc_colour_chords (0, HC_SCALE_MAJOR, nullptr, 0, false, colours, 40, &n);
    // Functional entries score 0 and fill the ten places first. Nothing can score lower and an
    // equal score replaces nothing, so the first ten colour chords remain.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (keyOf (list[i]), keyOf (colours[i]));

    // With a context, later candidates replace the worst entries: nothing kept scores worse
    // than the eleventh entry of the full ranking.
    Request small, full;
    small.capacity = 10;
    small.context = full.context = { chord (7, 4), chord (4, 1) };
    const auto few = small.run();
    const auto all = full.run();
    ASSERT_EQ (few.size(), 10u);
    EXPECT_LE (few.back().score, all[10].score);
    for (std::size_t i = 1; i < few.size(); ++i)
        EXPECT_LE (few[i - 1].score, few[i].score);
}

TEST (HcSuggestionInsert, DuplicatesLimitsAndReplacement)
{
    HcSuggestion out[3] {};
    std::uint8_t count = 0;
    // After the capacity come root, quality, tier, strategy, distance, score, label and special
    // flag. The three calls fill the list with scores 20, 30 and 30, which leaves a tie for the
    // worst entry.
    hc_suggestion_insert (out, &count, 3, 0, 0, 0, 1, 5, 20, "a", 0);
    hc_suggestion_insert (out, &count, 3, 2, 1, 0, 1, 5, 30, "b", 0);
    hc_suggestion_insert (out, &count, 3, 4, 1, 0, 2, 5, 30, "c", 0);
    ASSERT_EQ (count, 3);

    // Same root, quality and strategy: an equal score changes nothing, a lower one updates in place.
    hc_suggestion_insert (out, &count, 3, 2, 1, 3, 1, 1, 30, "x", 1);
    EXPECT_STREQ (out[1].label, "b");
    hc_suggestion_insert (out, &count, 3, 2, 1, 3, 1, 1, 25, "x", 1);
    EXPECT_EQ (count, 3);
    EXPECT_STREQ (out[1].label, "x");
    EXPECT_EQ (out[1].tier, 3);
    EXPECT_EQ (out[1].distance, 1);
    EXPECT_EQ (out[1].special, 1);
    EXPECT_EQ (out[1].score, 25);

    // Full: the first entry with the highest score (30, index 2) is replaced only by a lower score.
    hc_suggestion_insert (out, &count, 3, 9, 0, 0, 5, 0, 30, "equal", 0);
    // By now the scores are 20, 25 and 30, so index 2 is the one to go. A newcomer at 30 is
    // refused and one at 29 gets in.
    EXPECT_STREQ (out[2].label, "c");
    hc_suggestion_insert (out, &count, 3, 9, 0, 0, 5, 0, 29, "better", 0);
    EXPECT_STREQ (out[2].label, "better");
    EXPECT_EQ (out[2].strategy, 5);

    // The per-strategy limit drops a candidate even when the list has room.
    HcSuggestion big[40] {};
    count = 0;
    // Root i % 12 with quality i / 12 makes 30 different keys, so none is merged as a duplicate
    // and the stop at 24 comes from the strategy limit.
    for (std::uint8_t i = 0; i < 30; ++i)
        hc_suggestion_insert (big, &count, 40, static_cast<std::uint8_t> (i % 12), i / 12, 0, 4, 0, 50, "lt", 0);
    EXPECT_EQ (count, 24);
    // Even a score of 0 against entries at 50 does not get past a full strategy: the limit drops
    // the candidate and does not replace a worse one. The same chord under strategy 5 is accepted.
    hc_suggestion_insert (big, &count, 40, 0, 30, 0, 4, 0, 0, "best", 0);
    EXPECT_EQ (count, 24);
    hc_suggestion_insert (big, &count, 40, 0, 30, 0, 5, 0, 0, "other", 0);
    EXPECT_EQ (count, 25);

    hc_suggestion_insert (nullptr, &count, 3, 0, 0, 0, 0, 0, 0, nullptr, 0);
    hc_suggestion_insert (out, nullptr, 3, 0, 0, 0, 0, 0, 0, nullptr, 0);
}

TEST (HcSuggestCandidate, InvalidQualityAddsNothingAndDrawsNothing)
{
    CountingRng counting (9);
    HcSuggestion out[4];
    std::uint8_t count = 0;
    // A refused candidate must not use up a draw, otherwise it would shift the random bias of the
    // candidates after it.
    hc_suggest_candidate (out, &count, 4, 0, HC_NO_QUALITY, 0, 1, 24, nullptr, 0, "vl", 0, &counting.rng, 100);
    hc_suggest_candidate (out, &count, 4, 0, -1, 0, 1, 24, nullptr, 0, "vl", 0, &counting.rng, 100);
    EXPECT_EQ (count, 0);
    EXPECT_EQ (counting.calls, 0);
    hc_suggest_candidate (out, &count, 4, 0, 0, 0, 1, 24, nullptr, 0, "vl", 0, &counting.rng, 100);
    EXPECT_EQ (count, 1);
    EXPECT_EQ (counting.calls, 1);
}

TEST (HcRankScore, FormulaClampsToEightBits)
{
    struct Case
    {
        int weight, distance, tones, bias, expected;
    };
    // The values fit weight + 2 * distance - (tones - 3) + bias, held within 0 to 255. So 10 + 10
    // - 0 + 2 is 22, 24 with seven tones is 20, 0 with four tones stays at 0 instead of -1, and
    // 200 + 200 stops at 255.
    const Case cases[] = {
        { 0, 0, 3, 0, 0 },
        { 0, 0, 4, 0, 0 },
        { 0, 0, 7, 0, 0 },
        { 24, 0, 3, 0, 24 },
        { 24, 0, 7, 0, 20 },
        { 10, 5, 3, 2, 22 },
        { 200, 100, 3, 0, 255 },
        { 0, 255, 3, 20, 255 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (hc_rank_score (c.weight, c.distance, c.tones, c.bias), c.expected);
}

TEST (HcRandomBias, ScalesTheDrawByThePercentage)
{
    // A generator that returns the number its user pointer refers to, so assigning value sets the
    // next draw.
    struct Fixed
    {
        static std::uint32_t next (void* user) { return *static_cast<std::uint32_t*> (user); }
    };
    std::uint32_t value = 8;
    HcRng rng { Fixed::next, &value, 0 };
    EXPECT_EQ (hc_random_bias (&rng, 100), 8);
    // The draw is taken modulo 9 and scaled by the percentage with the fraction dropped: 8 * 255 /
    // 100 is 20.4 and gives 20. Percentages above 100 are not cut back.
    EXPECT_EQ (hc_random_bias (&rng, 255), 20);
    EXPECT_EQ (hc_random_bias (&rng, 50), 4);
    EXPECT_EQ (hc_random_bias (&rng, 0), 0);
    EXPECT_EQ (hc_random_bias (nullptr, 100), 0);
    value = 17; // 17 mod 9
    EXPECT_EQ (hc_random_bias (&rng, 100), 8);
}

TEST (HcDiatonicQualityOf, FirstMatchingDegreeWithinTheQualities)
{
    const std::uint8_t notes[] = { 0, 2, 4, 5, 7, 9, 11 };
    const HcQuality qualities[] = { 0, 1, 1, 0, 0, 1, 2 };
    EXPECT_EQ (hc_diatonic_quality_of (9, notes, qualities, 7), 1);
    EXPECT_EQ (hc_diatonic_quality_of (11, notes, qualities, 7), 2);
    // Root 11 sits at index 6, so with a count of 6 it lies outside the search and is not found,
    // although the arrays contain it.
    EXPECT_EQ (hc_diatonic_quality_of (11, notes, qualities, 6), HC_NO_QUALITY);
    EXPECT_EQ (hc_diatonic_quality_of (1, notes, qualities, 7), HC_NO_QUALITY);
    EXPECT_EQ (hc_diatonic_quality_of (0, nullptr, qualities, 7), HC_NO_QUALITY);
}

TEST (HcStrategyTable, IdsWeightsAndLabels)
{
    // The position in both arrays is the strategy number used in the keys above. Changing a weight
    // moves whole groups in the ranked lists, so those expectations have to change with it.
    const char* ids[8] = { "functional", "voice_leading", "circle", "modal", "leading_tone", "relative", "cadence",
                           "extension" };
    const int weights[8] = { 0, 24, 10, 12, 16, 14, 6, 18 };
    for (int s = 0; s < 8; ++s)
    {
        EXPECT_STREQ (hc_strategy_id (s), ids[s]);
        EXPECT_EQ (hc_strategy_weight (s), weights[s]);
    }
    EXPECT_EQ (hc_strategy_id (8), nullptr);
    EXPECT_EQ (hc_strategy_id (-1), nullptr);
    EXPECT_STREQ (hc_tier_id (4), "advanced");
    EXPECT_EQ (hc_tier_id (5), nullptr);
}

TEST (HcSuggestAllocation, RankingAllocatesNothing)
{
    const HcChord context[2] = { chord (7, 4), chord (9, 1) };
    HcRng rng;
    hc_rng_init (&rng, 11);
    HcSuggestion out[HC_MAX_SUGGESTIONS];
    // Counting starts here, after the context, generator and output buffer have been set up, so
    // the loop is what gets measured.
    qel::test::ScopedAllocationCount count;
    int sink = 0;
    for (HcScale scale = 0; scale < HC_SCALE_COUNT; ++scale)
    {
        std::uint8_t n = 0;
        // The scale number doubles as the key and its parity switches sevenths, so one loop varies
        // all three. This needs scale numbers that are also valid keys.
        hc_suggest_next (scale, scale, context, 2, scale % 2 == 1, &rng, 60, out, HC_MAX_SUGGESTIONS, &n);
        // The counts are summed and checked after the loop, which shows that the calls did produce
        // suggestions and did not pass by returning early.
        sink += n;
    }
    EXPECT_EQ (count.allocations(), 0u);
    EXPECT_GT (sink, 0);
}
} // namespace
