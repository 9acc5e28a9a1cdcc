#pragma once

namespace qel_chords
{
struct SynthVoice;

// Renders the active voices among `count` (in index order) over one block, four at a time
// in SIMD lanes: each voice's block prologue and epilogue run on the voice itself, the
// per-sample loop (oscillators, filter, distortion, envelopes, smoothers) in lanes. Lane
// by lane the result is what the voice computes on its own, and every voice adds itself
// into left (and right, when given) in index order. Audio thread; no allocation.
void renderVoiceLanes (SynthVoice* const* voices, int count, float* left, float* right, int numSamples) noexcept;
} // namespace qel_chords
