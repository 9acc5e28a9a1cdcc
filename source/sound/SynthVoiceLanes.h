#pragma once

#include "SynthVoice.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <new>

namespace qel_chords
{
// The voices' per-sample loop runs several voices at a time in SIMD lanes: groups of eight
// AVX2 lanes where the CPU has AVX2, of four SSE2 lanes otherwise, and a voice left over on
// its own in one lane (a group would mostly compute empty lanes). Lane by lane every path
// computes bit for bit what the voice computes alone, and every voice adds itself into left
// (and right, when given) in index order, so the plan never shows in the sound. Each voice's
// block prologue and epilogue run on the voice itself. Audio thread; no allocation.

// Where the engine keeps its lane groups over the sub-blocks of one block: a group is
// gathered at the first sub-block and kept while the same voices sound, only the values the
// voices' prologue and epilogue use crossing between sub-blocks.
struct VoiceLaneStore
{
    static constexpr int maxVoices = 32;
    static constexpr std::size_t storageBytes = 104 * 1024; // the largest plan, checked by each kernel

    struct Group
    {
        uint8_t kernel = 0;
        uint8_t lanes = 0;
        uint16_t first = 0; // index of its first voice in `voices`
        uint32_t offset = 0;
    };

    alignas (64) unsigned char storage[storageBytes];
    SynthVoice* voices[maxVoices] {};
    VoiceBlock blocks[maxVoices];
    Group groups[maxVoices];
    int voiceCount = 0;
    int groupCount = 0;
    bool live = false; // groups are kept for the next sub-block
    bool stereo = false;
};

// Renders the active voices among `count` (in index order) over one block or sub-block.
// With `more`, the next call renders the next sub-block of the same stretch and the groups
// are kept in `store` until then (nothing but the engine's modulation steps may touch the
// voices in between); the last sub-block passes false and leaves every voice up to date.
void renderVoiceLanes (VoiceLaneStore& store, SynthVoice* const* voices, int count, float* left, float* right, int numSamples,
                       bool more) noexcept;
// The same for a block on its own (the sub-oscillator voice), keeping nothing.
void renderVoiceLanes (SynthVoice* const* voices, int count, float* left, float* right, int numSamples) noexcept;
// Stores back what `store` keeps (for a stretch that ends without its last sub-block).
void flushVoiceLanes (VoiceLaneStore& store) noexcept;

// The width of the groups in use (8 or 4; 1 when every voice renders alone), whether 8 is
// available, and a way for tests and benchmarks to hold four lanes (4) or one (1), or to
// return to the automatic choice (0).
int voiceLaneWidth() noexcept;
bool wideVoiceLanesAvailable() noexcept;
void setVoiceLaneWidth (int lanes) noexcept;
} // namespace qel_chords
