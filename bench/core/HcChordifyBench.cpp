#include "core/hc/HcChordify.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace
{
// Two keys alternating so every press voice-leads from the other chord.
void prepare (HcChordifySettings& settings, HcChordifyState& state, const std::uint8_t* intervals, std::uint8_t count)
{
    hc_chordify_settings_init (&settings);
    hc_chordify_state_init (&state, 1);
    for (int key : { 60, 65 })
    {
        HcChordifyKey& k = settings.keys[key];
        k.enabled = 1;
        k.root = static_cast<std::uint8_t> (key % 12);
        k.toneCount = count;
        std::memcpy (k.intervals, intervals, count);
        k.octave = 4;
    }
}

void run (benchmark::State& bench, const std::uint8_t* intervals, std::uint8_t count)
{
    HcChordifySettings settings;
    HcChordifyState state;
    prepare (settings, state, intervals, count);
    HcChordifyEvent event;
    int key = 60;
    for (auto _ : bench)
    {
        hc_chordify_key_down (&state, &settings, key, &event);
        benchmark::DoNotOptimize (event);
        bench.PauseTiming();
        hc_chordify_key_up (&state, &settings, key, &event);
        key = key == 60 ? 65 : 60;
        bench.ResumeTiming();
    }
}
} // namespace

// Key down of a triad with voice leading (target: at most 2 µs in Release).
static void BM_ChordifyKeyDownTriad (benchmark::State& bench)
{
    const std::uint8_t triad[] = { 0, 4, 7 };
    run (bench, triad, 3);
    bench.SetLabel ("triad, voice leading");
}
BENCHMARK (BM_ChordifyKeyDownTriad)->Unit (benchmark::kMicrosecond);

// Worst case: a 16-tone chord, voice leading over every candidate (target: at most 20 µs).
static void BM_ChordifyKeyDownSixteenTones (benchmark::State& bench)
{
    const std::uint8_t wide[] = { 0, 4, 7, 10, 14, 17, 21, 23, 26, 29, 33, 35, 38, 41, 45, 47 };
    run (bench, wide, 16);
    bench.SetLabel ("16 tones, voice leading");
}
BENCHMARK (BM_ChordifyKeyDownSixteenTones)->Unit (benchmark::kMicrosecond);
