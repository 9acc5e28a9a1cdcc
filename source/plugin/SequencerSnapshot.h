#pragma once

#include "core/hc/HcChordify.h"

#include <cstdint>

namespace qel::plugin
{
// Everything the audio-thread sequencer plays with, published whole by the message thread.
struct SequencerSnapshot
{
    HcChordifySettings settings;
    std::uint8_t legato = 1;      // 1: notes common to two chords keep sounding
    std::int32_t midiChannel = 0; // 0-based output channel

    SequencerSnapshot() noexcept { hc_chordify_settings_init (&settings); }
};
} // namespace qel::plugin
