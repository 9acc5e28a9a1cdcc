#pragma once

#include "sound/FxChain.h"

#include <atomic>
#include <cstdint>

namespace qel_chords
{
class SynthCore;

// What decides how long a sound rings after its last note-off: the amplitude release, the
// effects rack as the message thread last set it, and the largest LFO swing routed to the
// reverb's mix and decay.
struct SoundTailInputs
{
    float release = 0.15f; // s
    std::uint32_t rackOrder = 0;
    float rackSlots[FxChain::slotCount] {};
    float reverbMixSwing = 0.0f;
    float reverbDecaySwing = 0.0f; // exponent of the decay's factor 4
    float sampleRate = 48000.0f;

    // Bit for bit, so that a NaN in a slot compares equal to itself.
    bool sameAs (const SoundTailInputs& other) const noexcept;
};

// Message thread: reads the core's mirror and the rack's slots. A rate of 0 or less counts
// as 48 kHz.
SoundTailInputs readSoundTailInputs (const SynthCore& core, double sampleRate) noexcept;

// Seconds from the last note-off until the output stays below -80 dBFS, for the loudest the
// sound can be played: a full-scale signal into the rack. The rack's units are followed as
// power envelopes (echoes, the plate's decay, the chorus taps) in their order; the result is
// infinite when a loop never dies away (a frozen or self-oscillating analog delay) or rings
// longer than five minutes. Pure; allocates (message thread: a few milliseconds at most).
double soundTailSeconds (const SoundTailInputs& inputs);

// The tail of the core's current sound, recomputed on the message thread when the sound
// changed and readable from any thread.
class SoundTail
{
public:
    // Message thread. True when the tail changed.
    bool update (const SynthCore& core, double sampleRate);
    // Any thread; 0 until the first update.
    double seconds() const noexcept { return value.load (std::memory_order_relaxed); }

private:
    SoundTailInputs last;
    bool computed = false;
    std::atomic<double> value { 0.0 };
};
} // namespace qel_chords
