// The voice loop in four SSE2 lanes, and the choice between it and eight AVX2 lanes.
#include "SynthVoiceLanes.h"

#include "SimdLanes.h"
#include "SynthVoice.h"

#include <atomic>

#define QEL_LANE_FAMILY simd
#define QEL_LANE_KERNEL voice_lanes_sse2
#include "SynthVoiceLaneKernel.h"
#undef QEL_LANE_KERNEL
#undef QEL_LANE_FAMILY

namespace qel_chords
{
namespace voice_lanes_avx2
{
void render (SynthVoice* const* voices, int count, float* left, float* right, int numSamples) noexcept;
}

namespace
{
std::atomic<int> laneChoice { 0 };
// 0 until asked, then 1 or 2 (no AVX2, AVX2); racing first readers compute the same answer.
std::atomic<int> avx2State { 0 };
} // namespace

bool wideVoiceLanesAvailable() noexcept
{
    int state = avx2State.load (std::memory_order_relaxed);
    if (state == 0)
    {
        __builtin_cpu_init(); // also safe before static construction has finished
        state = __builtin_cpu_supports ("avx2") ? 2 : 1;
        avx2State.store (state, std::memory_order_relaxed);
    }
    return state == 2;
}

void setVoiceLaneWidth (int lanes) noexcept { laneChoice.store (lanes, std::memory_order_relaxed); }

int voiceLaneWidth() noexcept
{
    const int choice = laneChoice.load (std::memory_order_relaxed);
    return (choice == 4 || ! wideVoiceLanesAvailable()) ? 4 : 8;
}

void renderVoiceLanes (SynthVoice* const* voices, int count, float* left, float* right, int numSamples) noexcept
{
    // Four voices or fewer fill one group of four lanes: eight would compute empty ones.
    int active = 0;
    for (int i = 0; i < count && active <= 4; ++i)
        active += voices[i]->isActive() ? 1 : 0;
    if (active > 4 && voiceLaneWidth() == 8)
        voice_lanes_avx2::render (voices, count, left, right, numSamples);
    else
        voice_lanes_sse2::render (voices, count, left, right, numSamples);
}
} // namespace qel_chords
