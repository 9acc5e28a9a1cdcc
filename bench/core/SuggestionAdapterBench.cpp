#include "core/theory/SuggestionAdapter.h"

#include <benchmark/benchmark.h>

// suggestChords for one palette cell with both neighbours, as the progression page calls it
// (target: at most 200 µs in Release).
static void BM_SuggestChordsForOneCell (benchmark::State& state)
{
    std::vector<qel::theory::SuggestionCell> cells (17);
    cells[7] = qel::theory::SuggestionCell { std::string ("D"), std::string ("m7") };
    cells[9] = qel::theory::SuggestionCell { std::string ("G"), std::string ("7") };
    const std::map<std::string, bool> sides { { "left", true }, { "right", true } };
    const bool sevenths = state.range (0) != 0;
    for (auto _ : state)
        benchmark::DoNotOptimize (qel::theory::suggestChords (cells, 8, "C", "Major", sevenths, sides, 17));
    state.SetLabel (sevenths ? "sevenths" : "triads");
}
BENCHMARK (BM_SuggestChordsForOneCell)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
