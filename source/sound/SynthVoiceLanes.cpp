// The voice loop in one lane and in four SSE2 lanes, and the plan that sends the sounding
// voices to them or to eight AVX2 lanes.
#include "SynthVoiceLanes.h"

#include "SimdLanes.h"
#include "SimdLanes1.h"
#include "SynthVoice.h"

#include <atomic>

// Renders the sounding voices of a block by splitting them into groups and running each group
// through one of three builds of the same kernel source, reached through a table of function
// pointers. Over a stretch of sub-blocks the first call begins the groups in a store, later calls
// resume them while the same voices sound, and each call ends by pausing them or, on the last,
// ending them. A change in the voices flushes the store and plans anew. The overload without a
// store does the whole course in one kernel call per group.
#define QEL_LANE_FAMILY simd1
#define QEL_LANE_KERNEL voice_lanes_single
#include "SynthVoiceLaneKernel.h"
#undef QEL_LANE_KERNEL
#undef QEL_LANE_FAMILY

#define QEL_LANE_FAMILY simd
#define QEL_LANE_KERNEL voice_lanes_sse2
#include "SynthVoiceLaneKernel.h"
#undef QEL_LANE_KERNEL
#undef QEL_LANE_FAMILY

namespace qel_chords
{
namespace voice_lanes_avx2
{
// Only declared here, because the AVX2 kernel needs its own target options and is built in another
// source file. The signatures must match the members of Kernel.
std::size_t groupStateBytes() noexcept;
void beginGroup (void* storage, SynthVoice* const* voices, const VoiceBlock* blocks, int lanes) noexcept;
void renderGroup (void* storage, float* left, float* right, int count) noexcept;
void pauseGroup (void* storage, const VoiceBlock* blocks) noexcept;
void resumeGroup (void* storage, const VoiceBlock* blocks) noexcept;
void endGroup (void* storage, const VoiceBlock* blocks) noexcept;
void flushGroup (void* storage) noexcept;
void renderGroupOnce (SynthVoice* const* voices, const VoiceBlock* blocks, int lanes, float* left, float* right, int count) noexcept;
} // namespace voice_lanes_avx2

namespace
{
// 1 and 4 hold that width; other values, 0 included, leave the choice to the CPU. Relaxed order is
// enough because the value guards no other data.
std::atomic<int> laneChoice { 0 };
// 0 until asked, then 1 or 2 (no AVX2, AVX2); racing first readers compute the same answer.
std::atomic<int> avx2State { 0 };

// One kernel's operations on a group (KernelId indexes them).
struct Kernel
{
    std::size_t (*bytes)() noexcept;
    void (*begin) (void*, SynthVoice* const*, const VoiceBlock*, int) noexcept;
    void (*render) (void*, float*, float*, int) noexcept;
    void (*pause) (void*, const VoiceBlock*) noexcept;
    void (*resume) (void*, const VoiceBlock*) noexcept;
    void (*end) (void*, const VoiceBlock*) noexcept;
    void (*flush) (void*) noexcept;
    void (*once) (SynthVoice* const*, const VoiceBlock*, int, float*, float*, int) noexcept;
};

#define QEL_KERNEL_OPS(ns)                                                                                                   \
    Kernel                                                                                                                   \
    {                                                                                                                        \
        ns::groupStateBytes, ns::beginGroup, ns::renderGroup, ns::pauseGroup, ns::resumeGroup, ns::endGroup, ns::flushGroup, \
            ns::renderGroupOnce                                                                                              \
    }
// The order must match kernelFor: one lane, four, eight. Building the table only takes addresses;
// entry 2 is called only after voiceLaneWidth has returned 8, which requires AVX2.
const Kernel kernels[3] = { QEL_KERNEL_OPS (voice_lanes_single), QEL_KERNEL_OPS (voice_lanes_sse2), QEL_KERNEL_OPS (voice_lanes_avx2) };
#undef QEL_KERNEL_OPS

int kernelFor (int width) noexcept
{
    return width == 8 ? 2 : (width == 4 ? 1 : 0);
}

// Groups of `width` in index order. A voice left over renders alone: a group would compute
// mostly empty lanes; from two voices on a group costs about as much as they would alone.
int planGroups (int voiceCount, int width, VoiceLaneStore::Group* groups) noexcept
{
    // At width 8, eleven voices give groups of 8 and 3, both on kernel 2, while nine give a group
    // of 8 and a single voice on kernel 0. At width 1 each voice is its own group.
    int count = 0;
    uint32_t offset = 0;
    for (int first = 0; first < voiceCount;)
    {
        const int left = voiceCount - first;
        const int lanes = left >= width ? width : (left == 1 ? 1 : left);
        const int kernel = lanes == 1 && left == 1 ? 0 : kernelFor (width);
        VoiceLaneStore::Group& g = groups[count++];
        g.kernel = (uint8_t) kernel;
        g.lanes = (uint8_t) lanes;
        g.first = (uint16_t) first;
        g.offset = offset;
        // Rounds the size up to a multiple of 64, so 100 bytes take 128 and 128 stay 128. Storage
        // itself is aligned to 64, so every group then starts on such a boundary.
        offset += (uint32_t) ((kernels[kernel].bytes() + 63) & ~std::size_t (63));
        first += lanes;
    }
    return count;
}

// Collects the active voices in index order; the others publish that they are idle.
int collectActive (SynthVoice* const* voices, int count, SynthVoice** active) noexcept
{
    int n = 0;
    // Stopping at maxVoices keeps the writes inside the arrays of that size which both callers
    // pass.
    for (int i = 0; i < count && n < VoiceLaneStore::maxVoices; ++i)
    {
        SynthVoice* v = voices[i];
        if (v->isActive())
            active[n++] = v;
        else
            v->publishedActive.store (false, std::memory_order_relaxed);
    }
    return n;
}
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

// Groups already kept in a store carry their kernel index and go on with it; a new width counts
// from the next plan.
void setVoiceLaneWidth (int lanes) noexcept { laneChoice.store (lanes, std::memory_order_relaxed); }

int voiceLaneWidth() noexcept
{
    const int choice = laneChoice.load (std::memory_order_relaxed);
    if (choice == 1)
        return 1;
    // Holding 8 acts like the automatic choice, so a CPU without AVX2 still gets 4.
    return (choice == 4 || ! wideVoiceLanesAvailable()) ? 4 : 8;
}

void flushVoiceLanes (VoiceLaneStore& store) noexcept
{
    // Storage holds state owed to the voices only while live is set, so flushing twice, or
    // flushing an unused store, does nothing.
    if (! store.live)
        return;
    for (int k = 0; k < store.groupCount; ++k)
        kernels[store.groups[k].kernel].flush (store.storage + store.groups[k].offset);
    store.live = false;
}

void renderVoiceLanes (VoiceLaneStore& store, SynthVoice* const* voices, int count, float* left, float* right, int numSamples,
                       bool more) noexcept
{
    // With nothing to render, the kept groups are given back whatever `more` says, and the next
    // call that renders begins new ones.
    if (left == nullptr || numSamples <= 0)
    {
        flushVoiceLanes (store);
        for (int i = 0; i < count; ++i)
            voices[i]->publishedActive.store (voices[i]->isActive(), std::memory_order_relaxed);
        return;
    }

    SynthVoice* active[VoiceLaneStore::maxVoices];
    const int n = collectActive (voices, count, active);
    const bool stereo = right != nullptr;
    // Groups survive only if the same voices sound in the same order with the same channel layout.
    // If A, B and C were kept and B falls idle, the count differs; if D takes B's place, the count
    // matches but the pointer comparison fails.
    bool keep = store.live && n == store.voiceCount && stereo == store.stereo;
    for (int k = 0; k < n && keep; ++k)
        keep = active[k] == store.voices[k];
    // This must precede prepareBlock, which works on the voice itself and would otherwise start
    // from values still held in the lanes.
    if (! keep)
        flushVoiceLanes (store);

    // Every sub-block needs fresh blocks, kept groups included. Entry k belongs to voice k, so a
    // group's `first` indexes both arrays.
    for (int k = 0; k < n; ++k)
        active[k]->prepareBlock (right, numSamples, store.blocks[k]);
    if (keep)
    {
        for (int k = 0; k < store.groupCount; ++k)
        {
            const VoiceLaneStore::Group& g = store.groups[k];
            kernels[g.kernel].resume (store.storage + g.offset, store.blocks + g.first);
        }
    }
    else
    {
        // The list is copied because `active` ends with this call, while the next call compares
        // against it.
        for (int k = 0; k < n; ++k)
            store.voices[k] = active[k];
        store.voiceCount = n;
        store.stereo = stereo;
        store.groupCount = planGroups (n, voiceLaneWidth(), store.groups);
        for (int k = 0; k < store.groupCount; ++k)
        {
            const VoiceLaneStore::Group& g = store.groups[k];
            kernels[g.kernel].begin (store.storage + g.offset, store.voices + g.first, store.blocks + g.first, g.lanes);
        }
    }

    // Floating-point sums depend on their order, so the groups must add into the output in plan
    // order for the result to stay the same at every width.
    for (int k = 0; k < store.groupCount; ++k)
        kernels[store.groups[k].kernel].render (store.storage + store.groups[k].offset, left, right, numSamples);
    for (int k = 0; k < store.groupCount; ++k)
    {
        const VoiceLaneStore::Group& g = store.groups[k];
        // Pausing leaves the lanes' state in storage for the next resume; ending brings the voices
        // up to date, so nothing remains to flush.
        if (more)
            kernels[g.kernel].pause (store.storage + g.offset, store.blocks + g.first);
        else
            kernels[g.kernel].end (store.storage + g.offset, store.blocks + g.first);
    }
    // With no sounding voice there are no groups, and the store stays idle even when more
    // sub-blocks follow.
    store.live = more && store.groupCount > 0;
}

void renderVoiceLanes (SynthVoice* const* voices, int count, float* left, float* right, int numSamples) noexcept
{
    if (left == nullptr || numSamples <= 0)
    {
        for (int i = 0; i < count; ++i)
            voices[i]->publishedActive.store (voices[i]->isActive(), std::memory_order_relaxed);
        return;
    }
    SynthVoice* active[VoiceLaneStore::maxVoices];
    const int n = collectActive (voices, count, active);
    VoiceBlock blocks[VoiceLaneStore::maxVoices];
    for (int k = 0; k < n; ++k)
        active[k]->prepareBlock (right, numSamples, blocks[k]);
    VoiceLaneStore::Group groups[VoiceLaneStore::maxVoices];
    const int groupCount = planGroups (n, voiceLaneWidth(), groups);
    // Each group begins, renders and ends within this call, so the planned storage offsets go
    // unused.
    for (int k = 0; k < groupCount; ++k)
        kernels[groups[k].kernel].once (active + groups[k].first, blocks + groups[k].first, groups[k].lanes, left, right, numSamples);
}
} // namespace qel_chords
