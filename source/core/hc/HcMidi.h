#pragma once

// MIDI note numbers, note names with octave, short MIDI messages and a set of held notes.
// Allocation-free and stateless: safe on the audio and MIDI threads.
// Octaves: note 0 lies in octave -1, middle C (60) is C4, octave n begins at 12n + 12.

#include "core/hc/HcNotes.h"
#include "core/hc/HcQuality.h"

#include <cstddef>
#include <cstdint>

// A short MIDI message: length 3 for channel messages and song position, 1 for real-time
// messages, 0 for a cleared (invalid) message.
struct HcMidiMessage
{
    std::uint8_t status;
    std::uint8_t data1;
    std::uint8_t data2;
    std::uint8_t length;
};

// Held notes of all 16 channels: word 0 holds notes 0 to 63, word 1 notes 64 to 127.
struct HcHeldNotes
{
    std::uint64_t bits[16][2];
};

// Note numbers and names.
std::int16_t hc_midi_note (std::uint8_t pitchClass, std::int8_t octave);
bool hc_midi_note_split (std::int16_t note, std::uint8_t* pitchClass, std::int8_t* octave);
void hc_midi_note_name (std::int16_t note, HcSpelling spelling, char* out, std::size_t capacity);
void hc_chord_midi_notes (const HcChord* chord, std::int8_t octave, std::int16_t* notes,
                          std::uint8_t capacity, std::uint8_t* outCount);

// Status bytes.
std::uint8_t hc_midi_status_type (std::uint8_t status);
std::int8_t hc_midi_status_channel (std::uint8_t status);
std::uint8_t hc_midi_status_make (std::uint8_t type, std::uint8_t channel);

// Shared by the builders.
bool hc_midi_channel_valid (std::uint8_t channel);
bool hc_midi_note_valid (std::int16_t note);
std::uint8_t hc_midi_clamp7 (std::uint8_t value);
// Writes the record and returns 0; 1 for a missing record.
int hc_midi_message_set (HcMidiMessage* message, std::uint8_t status, std::uint8_t data1,
                         std::uint8_t data2, std::uint8_t length);
int hc_midi_message_clear (HcMidiMessage* message);

// Builders: 0 when the message was written, 1 (and a cleared record) otherwise.
int hc_midi_note_on (std::uint8_t channel, std::int16_t note, std::uint8_t velocity, HcMidiMessage* message);
int hc_midi_note_off (std::uint8_t channel, std::int16_t note, std::uint8_t velocity, HcMidiMessage* message);
int hc_midi_control_change (std::uint8_t channel, std::uint8_t controller, std::uint8_t value,
                            HcMidiMessage* message);
int hc_midi_song_position (std::uint16_t position, HcMidiMessage* message);
int hc_midi_realtime (std::uint8_t status, HcMidiMessage* message);

// Held notes. add and remove return whether the note was held before the call.
void hc_held_notes_reset (HcHeldNotes* set);
bool hc_held_notes_add (HcHeldNotes* set, std::uint8_t channel, std::int16_t note);
bool hc_held_notes_remove (HcHeldNotes* set, std::uint8_t channel, std::int16_t note);
bool hc_held_notes_contains (const HcHeldNotes* set, std::uint8_t channel, std::int16_t note);
std::uint16_t hc_held_notes_count (const HcHeldNotes* set);
// Writes a note-off (velocity 0) for each held note, channel by channel, lowest note first, and
// removes it; stops after capacity messages, so a second call continues where this one stopped.
std::uint16_t hc_held_notes_release_all (HcHeldNotes* set, HcMidiMessage* messages, std::uint16_t capacity);
std::uint64_t hc_held_notes_bit (std::int16_t note);
