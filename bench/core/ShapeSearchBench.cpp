#include "core/shapes/ShapeSearch.h"

#include <benchmark/benchmark.h>

// One shape search after the database is built (target: at most 50 µs in Release).
static void BM_FindGuitarShapes (benchmark::State& state)
{
    const std::vector<int> intervals { 0, 3, 7, 10 };
    qel::shapes::findGuitarShapes ("C", "M", { 0, 4, 7 }, 10); // builds the database once
    for (auto _ : state)
        benchmark::DoNotOptimize (qel::shapes::findGuitarShapes ("F#", "m7", intervals, 10));
    state.SetLabel ("F# m7, limit 10");
}
BENCHMARK (BM_FindGuitarShapes)->Unit (benchmark::kMicrosecond);

static void BM_FindGuitarShapesDatabaseChord (benchmark::State& state)
{
    const std::vector<int> intervals { 0, 4, 7 };
    for (auto _ : state)
        benchmark::DoNotOptimize (qel::shapes::findGuitarShapes ("C", "M", intervals, 10));
    state.SetLabel ("C M, limit 10");
}
BENCHMARK (BM_FindGuitarShapesDatabaseChord)->Unit (benchmark::kMicrosecond);
