#pragma once

namespace qel_chords
{
struct SynthVoice;

// Renders the active voices among `count` (in index order) over one block, several at a
// time in SIMD lanes (eight with AVX2 where the CPU has it and more than four voices sound,
// four with SSE2 otherwise): each
// voice's block prologue and epilogue run on the voice itself, the per-sample loop
// (oscillators, filter, distortion, envelopes, smoothers) in lanes. Lane by lane the result
// is what the voice computes on its own, and every voice adds itself into left (and right,
// when given) in index order. Audio thread; no allocation.
void renderVoiceLanes (SynthVoice* const* voices, int count, float* left, float* right, int numSamples) noexcept;

// The wider lane width in use (4 or 8), whether 8 is available, and a way for tests and
// benchmarks to hold the narrower one (4) or return to the automatic choice (0).
int voiceLaneWidth() noexcept;
bool wideVoiceLanesAvailable() noexcept;
void setVoiceLaneWidth (int lanes) noexcept;
} // namespace qel_chords
