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
// Decided once, before main: the audio thread only reads it.
const bool avx2Available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();

std::atomic<int> laneChoice { 0 };
} // namespace

bool wideVoiceLanesAvailable() noexcept { return avx2Available; }

void setVoiceLaneWidth (int lanes) noexcept { laneChoice.store (lanes, std::memory_order_relaxed); }

int voiceLaneWidth() noexcept
{
    const int choice = laneChoice.load (std::memory_order_relaxed);
    return (choice == 4 || ! avx2Available) ? 4 : 8;
}

void renderVoiceLanes (SynthVoice* const* voices, int count, float* left, float* right, int numSamples) noexcept
{
    if (voiceLaneWidth() == 8)
        voice_lanes_avx2::render (voices, count, left, right, numSamples);
    else
        voice_lanes_sse2::render (voices, count, left, right, numSamples);
}
} // namespace qel_chords
