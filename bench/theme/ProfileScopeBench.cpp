// A switched-off probe must cost no more than a flag test: compare an instrumented call
// with a bare one.
#include "theme/ProfileScope.h"

#include <benchmark/benchmark.h>

namespace
{
int bareWork (int x)
{
    // Makes the compiler treat x as used and possibly changed, so the call can't be folded away.
    benchmark::DoNotOptimize (x);
    return x + 1;
}

// Apart from the probe this must stay identical to bareWork, or the difference between the timings
// stops being the probe's cost.
int probedWork (int x)
{
    QEL_PROFILE_SCOPE ("Bench::probedWork");
    benchmark::DoNotOptimize (x);
    return x + 1;
}

void BM_HandlerWithoutProbe (benchmark::State& state)
{
    int x = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize (x = bareWork (x));
}

void BM_HandlerWithProbeSwitchedOff (benchmark::State& state)
{
    // Set here explicitly, so the result doesn't depend on which benchmark ran before.
    qel::setProfilingSwitches (false, false, false);
    int x = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize (x = probedWork (x));
}

void BM_HandlerWithProbeRecording (benchmark::State& state)
{
    qel::setProfilingSwitches (true, true, false);
    int x = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize (x = probedWork (x));
    // The switches outlive this function, so they are put back for whatever runs next.
    qel::setProfilingSwitches (false, false, false);
}
} // namespace

BENCHMARK (BM_HandlerWithoutProbe);
BENCHMARK (BM_HandlerWithProbeSwitchedOff);
BENCHMARK (BM_HandlerWithProbeRecording);
