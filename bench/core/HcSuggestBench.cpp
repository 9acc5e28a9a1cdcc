/*
 * Times one call of hc_suggest_next in C major, with the same two neighbour chords every time; the
 * benchmark argument, 0 or 1, picks triads or sevenths.
 */
#include "core/hc/HcSuggest.h"

#include <benchmark/benchmark.h>

// One ranking for a palette cell with two neighbours (the adapter's call; its budget is 200 µs).
static void BM_HcSuggestNext (benchmark::State& state)
{
    HcChord context[2] {};
    context[0].root = 7;
    context[0].quality = 4;
    // Root and quality are repeated here because the tones must match the fields set above.
    hc_chord_tones (7, 4, context[0].tones, &context[0].toneCount);
    context[1].root = 9;
    context[1].quality = 1;
    hc_chord_tones (9, 1, context[1].tones, &context[1].toneCount);
    HcSuggestion out[HC_MAX_SUGGESTIONS];
    for (auto _ : state)
    {
        std::uint8_t count = 0;
        hc_suggest_next (0, HC_SCALE_MAJOR, context, 2, state.range (0) != 0, nullptr, 0, out, HC_MAX_SUGGESTIONS, &count);
        // Keeps the compiler from discarding the ranking.
        benchmark::DoNotOptimize (count);
        benchmark::DoNotOptimize (out);
    }
    state.SetLabel (state.range (0) != 0 ? "C Major sevenths, 2 neighbours" : "C Major triads, 2 neighbours");
}
BENCHMARK (BM_HcSuggestNext)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
