// The voices' cost at 1, 8 and 32 voices for the lean and the full load (VoiceLoad.h), in
// blocks of 256 at 48 kHz, in four SSE2 lanes and (where the CPU has AVX2, as chosen in use)
// in eight: the share of one core, ns per voice-sample, the worst block against the mean,
// and what render allocated and locked. The cpu_ counters take the thread's own CPU time
// instead of the wall clock: on a shared machine a block the scheduler parked counts as a
// slow block in wall time but not in CPU time. InstructionWindow/* render one fixed second for
// scripts/voice-instructions.sh, which counts its instructions under callgrind: at 0 to 32
// voices in blocks of 256, the lean load's 32 voices in blocks of 64 and 512 as well, and
// 8 and 32 voices of both loads at quality 2.
#include "RenderCounters.h"
#include "VoiceLoad.h"
#include "sound/SynthVoiceLanes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>

namespace
{
using namespace qel_chords;
using qel_chords::bench::VoiceLoad;
using qel_chords::bench::VoicePatch;

constexpr int kBlock = 256;

double threadCpuSeconds() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

// Holds a lane width for one benchmark.
struct LaneWidth
{
    explicit LaneWidth (int lanes) { setVoiceLaneWidth (lanes == 8 ? 0 : lanes); }
    ~LaneWidth() { setVoiceLaneWidth (0); }
};

void voiceLoad (benchmark::State& state, VoicePatch patch, int voices, int lanes)
{
    LaneWidth width (lanes);
    VoiceLoad load (patch, voices, kBlock);
    load.warmUp();

    double worst = 0.0, total = 0.0, cpuWorst = 0.0, cpuTotal = 0.0;
    std::uint64_t allocations = 0, locks = 0, blocks = 0;
    int minActive = SynthEngine::voiceCount, maxActive = 0;
    for (auto _ : state)
    {
        load.postDueChord();
        const std::uint64_t allocationsBefore = qel_chords::bench::threadAllocations();
        const std::uint64_t locksBefore = qel_chords::bench::threadLocks();
        const double cpu0 = threadCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        load.render();
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
        const double cpuSeconds = threadCpuSeconds() - cpu0;
        cpuWorst = std::max (cpuWorst, cpuSeconds);
        cpuTotal += cpuSeconds;
        allocations += qel_chords::bench::threadAllocations() - allocationsBefore;
        locks += qel_chords::bench::threadLocks() - locksBefore;
        worst = std::max (worst, seconds);
        total += seconds;
        ++blocks;
        const int active = load.activeVoices();
        minActive = std::min (minActive, active);
        maxActive = std::max (maxActive, active);
        benchmark::DoNotOptimize (load.left[0]);
    }
    const double n = (double) std::max<std::uint64_t> (blocks, 1);
    const double mean = total / n;
    state.counters["pct_core"] = 100.0 * mean / ((double) kBlock / VoiceLoad::rate);
    state.counters["ns_per_voice_sample"] = 1e9 * mean / ((double) voices * kBlock);
    state.counters["worst_over_mean"] = worst / mean;
    const double cpuMean = cpuTotal / n;
    state.counters["cpu_pct_core"] = 100.0 * cpuMean / ((double) kBlock / VoiceLoad::rate);
    state.counters["cpu_ns_per_voice_sample"] = 1e9 * cpuMean / ((double) voices * kBlock);
    state.counters["cpu_worst_over_mean"] = cpuMean > 0.0 ? cpuWorst / cpuMean : 0.0;
    state.counters["allocs_per_block"] = (double) allocations / n;
    state.counters["locks_per_block"] = (double) locks / n;
    state.counters["min_active"] = minActive;
    state.counters["max_active"] = maxActive;
}

// The measured second of the instruction count: the collection is switched on for this
// function alone (callgrind --toggle-collect), so construction and warm-up do not count.
[[gnu::noinline]] void measuredWindow (VoiceLoad& load, int blocks)
{
    for (int i = 0; i < blocks; ++i)
        load.renderBlock();
}

constexpr int kWindowFrames = 48128; // a little over one second, a whole number of blocks of 64 to 512

void instructionWindow (benchmark::State& state, VoicePatch patch, int voices, int lanes, int block, int quality)
{
    LaneWidth width (lanes);
    const int blocks = kWindowFrames / block;
    for (auto _ : state)
    {
        state.PauseTiming();
        VoiceLoad load (patch, voices, block, quality);
        load.warmUp();
        state.ResumeTiming();
        measuredWindow (load, blocks);
        benchmark::DoNotOptimize (load.left[0]);
    }
    state.SetLabel ("frames " + std::to_string (blocks * block));
}

const bool registered = [] {
    for (int lanes : { 4, 8 })
    {
        if (lanes == 8 && ! wideVoiceLanesAvailable())
            continue;
        for (VoicePatch patch : { VoicePatch::lean, VoicePatch::full })
        {
            const std::string patchName = qel_chords::bench::patchName (patch);
            const std::string laneName = "/lanes" + std::to_string (lanes);
            for (int voices : { 1, 8, 32 })
                benchmark::RegisterBenchmark (("VoiceLoad/" + patchName + "/" + std::to_string (voices) + laneName).c_str(), voiceLoad,
                                              patch, voices, lanes)
                    ->Unit (benchmark::kMicrosecond);
            // The instruction counts: the voice table, and the lean load's block sizes.
            for (int voices : { 0, 1, 2, 3, 4, 5, 8, 9, 16, 32 })
                for (int block : { 64, 256, 512 })
                {
                    if (block != kBlock && (patch != VoicePatch::lean || voices != 32))
                        continue;
                    const std::string blockName = block == kBlock ? "" : "/block" + std::to_string (block);
                    benchmark::RegisterBenchmark (
                        ("InstructionWindow/" + patchName + "/" + std::to_string (voices) + laneName + blockName).c_str(),
                        instructionWindow, patch, voices, lanes, block, 0)
                        ->Iterations (1)
                        ->Unit (benchmark::kMillisecond);
                }
            // Quality 2 (anti-aliased oscillators) beside quality 0, at 8 and 32 voices.
            for (int voices : { 8, 32 })
                benchmark::RegisterBenchmark (
                    ("InstructionWindow/" + patchName + "/" + std::to_string (voices) + laneName + "/quality2").c_str(),
                    instructionWindow, patch, voices, lanes, kBlock, 2)
                    ->Iterations (1)
                    ->Unit (benchmark::kMillisecond);
        }
    }
    return true;
}();
} // namespace
