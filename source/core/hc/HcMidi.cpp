/*
 * Converts between note numbers, pitch classes and names, builds short MIDI messages, and tracks
 * sounding notes as bits. The message builders check their arguments, then finish in
 * hc_midi_message_set, or in hc_midi_message_clear when something is out of range, so a refused
 * message never keeps old bytes. The held-note functions share a set owned by the caller, which
 * must be zeroed with hc_held_notes_reset before first use. hc_held_notes_release_all joins both
 * halves by emptying the set through the note-off builder. Nothing here locks, so threads that
 * share a set must take turns.
 */
#include "core/hc/HcMidi.h"

#include <bit>

namespace
{
// The channel messages leave their low four bits clear for the channel; song position has no
// channel and is sent as it stands.
constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kNoteOff = 0x80;
constexpr std::uint8_t kControlChange = 0xB0;
constexpr std::uint8_t kSongPosition = 0xF2;

// Appends one character while a byte remains for the terminator; keeps the text terminated.
void appendBounded (char* out, std::size_t capacity, std::size_t& length, char c)
{
    // A character that does not fit is dropped without notice. The caller must have terminated the
    // text first, because a full buffer is left untouched.
    if (length + 1 < capacity)
    {
        out[length++] = c;
        out[length] = '\0';
    }
}
} // namespace

std::int16_t hc_midi_note (std::uint8_t pitchClass, std::int8_t octave)
{
    // Worked out in int so that large octaves cannot wrap before the range test. Octave 4 with
    // pitch class 0 gives 5 * 12 = 60; octave 9 with pitch class 8 gives 128 and is refused.
    const int note = (static_cast<int> (octave) + 1) * 12 + static_cast<int> (pitchClass);
    return (note < 0 || note > 127) ? std::int16_t { -1 } : static_cast<std::int16_t> (note);
}

// Inverse of hc_midi_note: 60 splits into pitch class 0 and octave 60 / 12 - 1 = 4. On failure
// neither output is written.
bool hc_midi_note_split (std::int16_t note, std::uint8_t* pitchClass, std::int8_t* octave)
{
    if (pitchClass == nullptr || octave == nullptr || ! hc_midi_note_valid (note))
        return false;
    *pitchClass = static_cast<std::uint8_t> (note % 12);
    *octave = static_cast<std::int8_t> (note / 12 - 1);
    return true;
}

void hc_midi_note_name (std::int16_t note, HcSpelling spelling, char* out, std::size_t capacity)
{
    if (out == nullptr || capacity == 0)
        return;
    out[0] = '\0';
    if (! hc_midi_note_valid (note))
        return;

    // Room for the longest table name, two characters, and its terminator.
    char name[4] = {};
    hc_note_name (static_cast<std::uint8_t> (note % 12), spelling, name, sizeof (name));

    std::size_t length = 0;
    for (const char* c = name; *c != '\0'; ++c)
        appendBounded (out, capacity, length, *c);

    // Note 61 with flats becomes "Db4". Notes 0 to 11 lie in octave -1, so the sign is written
    // first and the digit afterwards, as in "C-1".
    int octave = note / 12 - 1;
    if (octave < 0)
    {
        appendBounded (out, capacity, length, '-');
        octave = -octave;
    }
    if (octave >= 10)
        appendBounded (out, capacity, length, static_cast<char> ('0' + octave / 10));
    appendBounded (out, capacity, length, static_cast<char> ('0' + octave % 10));
}

void hc_chord_midi_notes (const HcChord* chord, std::int8_t octave, std::int16_t* notes,
                          std::uint8_t capacity, std::uint8_t* outCount)
{
    // Cleared before the other checks, so the caller sees a zero count even when the chord or the
    // note array is null.
    if (outCount != nullptr)
        *outCount = 0;
    if (chord == nullptr || notes == nullptr || outCount == nullptr)
        return;

    const int count = chord->toneCount < 7 ? chord->toneCount : 7;
    std::uint8_t written = 0;
    for (int i = 0; i < count && written < capacity; ++i)
    {
        const std::uint8_t tone = chord->tones[i];
        // Tones below the root wrap into the next octave so the chord stays in root position.
        const int toneOctave = static_cast<int> (octave) + (tone < chord->root ? 1 : 0);
        // For A minor (9, 0, 4) in octave 4, the root gives 69, while 0 and 4 lie below 9 and move
        // up to 72 and 76.
        const int note = (toneOctave + 1) * 12 + static_cast<int> (tone);
        // A note outside the MIDI range is left out and the rest are kept, so an output index need
        // not match the tone index.
        if (note < 0 || note > 127)
            continue;
        notes[written++] = static_cast<std::int16_t> (note);
    }
    *outCount = written;
}

// Strips the channel from channel messages, so 0x93 becomes 0x90. System messages use their low
// bits for the message kind and are all reported as 0xF0.
std::uint8_t hc_midi_status_type (std::uint8_t status)
{
    return status < 0xF0 ? static_cast<std::uint8_t> (status & 0xF0) : std::uint8_t { 0xF0 };
}

// The low four bits are a channel only below 0xF0: 0x93 gives 3, while 0xF8 gives -1.
std::int8_t hc_midi_status_channel (std::uint8_t status)
{
    return status < 0xF0 ? static_cast<std::int8_t> (status & 0x0F) : std::int8_t { -1 };
}

// The channel is masked, so 16 wraps to 0; the builders reject such channels beforehand. type must
// arrive with its low four bits clear, or they would mix with the channel.
std::uint8_t hc_midi_status_make (std::uint8_t type, std::uint8_t channel)
{
    return static_cast<std::uint8_t> (type | (channel & 0x0F));
}

bool hc_midi_channel_valid (std::uint8_t channel)
{
    return channel < 16;
}

bool hc_midi_note_valid (std::int16_t note)
{
    return note >= 0 && note <= 127;
}

// Data bytes must keep their top bit clear, since a set top bit marks a status byte. 200 becomes
// 127.
std::uint8_t hc_midi_clamp7 (std::uint8_t value)
{
    return value >= 128 ? std::uint8_t { 127 } : value;
}

// Stores the bytes unchecked; ranges are the builders' concern.
int hc_midi_message_set (HcMidiMessage* message, std::uint8_t status, std::uint8_t data1,
                         std::uint8_t data2, std::uint8_t length)
{
    if (message == nullptr)
        return 1;
    message->status = status;
    message->data1 = data1;
    message->data2 = data2;
    message->length = length;
    return 0;
}

// Always returns 1, even for null, so a builder can clear the record and report failure in one
// return statement.
int hc_midi_message_clear (HcMidiMessage* message)
{
    if (message != nullptr)
        *message = HcMidiMessage {};
    return 1;
}

int hc_midi_note_on (std::uint8_t channel, std::int16_t note, std::uint8_t velocity, HcMidiMessage* message)
{
    if (message == nullptr || ! hc_midi_channel_valid (channel) || ! hc_midi_note_valid (note))
        return hc_midi_message_clear (message);
    // A note-on with velocity 0 would read as a note-off.
    const std::uint8_t v = velocity == 0 ? std::uint8_t { 1 } : hc_midi_clamp7 (velocity);
    return hc_midi_message_set (message, hc_midi_status_make (kNoteOn, channel), static_cast<std::uint8_t> (note), v, 3);
}

int hc_midi_note_off (std::uint8_t channel, std::int16_t note, std::uint8_t velocity, HcMidiMessage* message)
{
    if (message == nullptr || ! hc_midi_channel_valid (channel) || ! hc_midi_note_valid (note))
        return hc_midi_message_clear (message);
    // Velocity 0 is allowed here, unlike in a note-on, because the status byte already says
    // note-off.
    return hc_midi_message_set (message, hc_midi_status_make (kNoteOff, channel), static_cast<std::uint8_t> (note),
                                hc_midi_clamp7 (velocity), 3);
}

// An out-of-range controller is refused, since clamping would address a different controller,
// while the value is merely clamped.
int hc_midi_control_change (std::uint8_t channel, std::uint8_t controller, std::uint8_t value,
                            HcMidiMessage* message)
{
    if (message == nullptr || ! hc_midi_channel_valid (channel) || controller >= 128)
        return hc_midi_message_clear (message);
    return hc_midi_message_set (message, hc_midi_status_make (kControlChange, channel), controller,
                                hc_midi_clamp7 (value), 3);
}

int hc_midi_song_position (std::uint16_t position, HcMidiMessage* message)
{
    if (message == nullptr)
        return hc_midi_message_clear (message);
    // The position has 14 bits, sent as two 7-bit halves with the low one first: 1000 becomes 104
    // and 7, as 7 * 128 + 104 = 1000.
    const std::uint16_t p = position > 0x3FFF ? std::uint16_t { 0x3FFF } : position;
    return hc_midi_message_set (message, kSongPosition, static_cast<std::uint8_t> (p & 0x7F),
                                static_cast<std::uint8_t> ((p >> 7) & 0x7F), 3);
}

int hc_midi_realtime (std::uint8_t status, HcMidiMessage* message)
{
    // Clock, start, continue and stop; other status bytes are refused.
    const bool known = status == 0xF8 || status == 0xFA || status == 0xFB || status == 0xFC;
    if (message == nullptr || ! known)
        return hc_midi_message_clear (message);
    return hc_midi_message_set (message, status, 0, 0, 1);
}

void hc_held_notes_reset (HcHeldNotes* set)
{
    if (set != nullptr)
        *set = HcHeldNotes {};
}

// Gives the bit within a word, not the word itself: notes 6 and 70 both map to bit 6. The mask
// keeps the shift below 64, where it is defined.
std::uint64_t hc_held_notes_bit (std::int16_t note)
{
    return std::uint64_t { 1 } << (static_cast<unsigned> (note) & 63u);
}

namespace
{
// Does no checking; callers validate channel and note first, or the index would leave the array.
std::uint64_t* heldWord (HcHeldNotes* set, std::uint8_t channel, std::int16_t note)
{
    return &set->bits[channel][note < 64 ? 0 : 1];
}
} // namespace

bool hc_held_notes_add (HcHeldNotes* set, std::uint8_t channel, std::int16_t note)
{
    if (set == nullptr || ! hc_midi_channel_valid (channel) || ! hc_midi_note_valid (note))
        return false;
    std::uint64_t* word = heldWord (set, channel, note);
    // Read before the bit is set, since the result describes the earlier state. Adding a held note
    // again changes nothing, so a single remove releases it however often it was added.
    const bool wasHeld = (*word & hc_held_notes_bit (note)) != 0;
    *word |= hc_held_notes_bit (note);
    return wasHeld;
}

bool hc_held_notes_remove (HcHeldNotes* set, std::uint8_t channel, std::int16_t note)
{
    if (set == nullptr || ! hc_midi_channel_valid (channel) || ! hc_midi_note_valid (note))
        return false;
    std::uint64_t* word = heldWord (set, channel, note);
    const bool wasHeld = (*word & hc_held_notes_bit (note)) != 0;
    *word &= ~hc_held_notes_bit (note);
    return wasHeld;
}

bool hc_held_notes_contains (const HcHeldNotes* set, std::uint8_t channel, std::int16_t note)
{
    if (set == nullptr || ! hc_midi_channel_valid (channel) || ! hc_midi_note_valid (note))
        return false;
    // Picks the word itself because heldWord needs a writable set.
    return (set->bits[channel][note < 64 ? 0 : 1] & hc_held_notes_bit (note)) != 0;
}

std::uint16_t hc_held_notes_count (const HcHeldNotes* set)
{
    if (set == nullptr)
        return 0;
    unsigned count = 0;
    for (const auto& channel : set->bits)
        for (const std::uint64_t word : channel)
            count += static_cast<unsigned> (std::popcount (word));
    // At most 16 * 128 = 2048 notes, which fits the result.
    return static_cast<std::uint16_t> (count);
}

std::uint16_t hc_held_notes_release_all (HcHeldNotes* set, HcMidiMessage* messages, std::uint16_t capacity)
{
    if (set == nullptr || messages == nullptr)
        return 0;
    std::uint16_t written = 0;
    for (std::uint8_t channel = 0; channel < 16; ++channel)
    {
        for (std::int16_t note = 0; note < 128; ++note)
        {
            // Tested before the note is touched, so a full output leaves the remaining notes in
            // the set for the next call.
            if (written >= capacity)
                return written;
            if (! hc_held_notes_contains (set, channel, note))
                continue;
            hc_held_notes_remove (set, channel, note);
            hc_midi_note_off (channel, note, 0, &messages[written++]);
        }
    }
    return written;
}
