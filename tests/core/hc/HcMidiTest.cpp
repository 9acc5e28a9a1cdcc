/*
 * Exercises the MIDI helpers for note numbers and names, status bytes, message records and the set
 * of held notes. Most tests walk a table of inputs and compare against exact expected values, with
 * messages flattened to four integers. Message builders return 0 on success and 1 on refusal,
 * while adding or removing a held note returns whether it was held before the call. The two areas
 * meet when the set is released, which writes note-off records into a caller's array and drops
 * those notes from the set.
 */
#include "core/hc/HcMidi.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Fills the buffer with 'Z' and no terminator, so the returned string ends only where the function
// under test wrote its own zero. The capacity must therefore lie between 1 and 16: with 0 nothing
// is written and the string would have no end.
std::string noteName (int note, HcSpelling spelling, std::size_t capacity = 8)
{
    char buffer[16];
    std::memset (buffer, 'Z', sizeof (buffer));
    hc_midi_note_name (static_cast<std::int16_t> (note), spelling, buffer, capacity);
    return std::string (buffer);
}

// Returns ints so that a record compares with a plain list and a mismatch prints as numbers. The
// length comes last, after the three bytes.
std::vector<int> bytes (const HcMidiMessage& m)
{
    return { m.status, m.data1, m.data2, m.length };
}

// A record filled with garbage, so a test sees whether a failing builder clears it.
HcMidiMessage dirtyMessage()
{
    // No field is zero, so a builder that failed without clearing would differ from the expected
    // zeros in each of them.
    return HcMidiMessage { 0x12, 0x34, 0x56, 3 };
}
} // namespace

TEST (HcMidiNotes, NoteNumberFromPitchClassAndOctave)
{
    struct Case
    {
        int pitchClass;
        int octave;
        int note;
    };
    // The note is (octave + 1) * 12 + pitch class: 9 in octave 4 gives 69, and 8 in octave 9 gives
    // 128, one past the end. The octaves 127 and -128 guard against narrow arithmetic: 128 * 12 =
    // 1536 would wrap to 0 in eight bits and pass for a valid note.
    const Case cases[] = {
        { 0, -1, 0 },
        { 0, 4, 60 },
        { 9, 4, 69 },
        { 7, 9, 127 },
        { 8, 9, -1 },
        { 11, -2, -1 },
        { 0, 127, -1 },
        { 0, -128, -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (hc_midi_note (static_cast<std::uint8_t> (c.pitchClass), static_cast<std::int8_t> (c.octave)), c.note)
            << "pc " << c.pitchClass << " octave " << c.octave;
}

TEST (HcMidiNotes, SplitIsTheInverseOfNoteForEveryValidNote)
{
    for (int note = 0; note < 128; ++note)
    {
        // 99 is no pitch class and no usable octave, so an output left unwritten makes the round
        // trip below fail.
        std::uint8_t pc = 99;
        std::int8_t octave = 99;
        ASSERT_TRUE (hc_midi_note_split (static_cast<std::int16_t> (note), &pc, &octave));
        EXPECT_EQ (hc_midi_note (pc, octave), note);
    }
    std::uint8_t pc = 0;
    std::int8_t octave = 0;
    EXPECT_FALSE (hc_midi_note_split (128, &pc, &octave));
    EXPECT_FALSE (hc_midi_note_split (-1, &pc, &octave));
    // Both outputs are required: one null pointer is enough for a refusal, although note 60 itself
    // is valid.
    EXPECT_FALSE (hc_midi_note_split (60, nullptr, &octave));
    EXPECT_FALSE (hc_midi_note_split (60, &pc, nullptr));
}

TEST (HcMidiNotes, NamesCarryTheOctaveWithMiddleCAsC4)
{
    struct Case
    {
        int note;
        int spelling;
        const char* name;
    };
    // The octave number changes between B and C, so 11 is still in octave -1 and 12 opens octave
    // 0. Spelling 1 gives flats, while 7 falls back on sharps, hence "A#4". Notes outside 0 to 127
    // give an empty name.
    const Case cases[] = {
        { 0, 0, "C-1" },
        { 11, 0, "B-1" },
        { 12, 0, "C0" },
        { 60, 0, "C4" },
        { 61, 0, "C#4" },
        { 61, 1, "Db4" },
        { 70, 1, "Bb4" },
        { 70, 7, "A#4" },
        { 127, 0, "G9" },
        { 128, 0, "" },
        { -1, 0, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (noteName (c.note, c.spelling), c.name) << "note " << c.note;
}

TEST (HcMidiNotes, SmallBufferTruncatesAndStaysTerminated)
{
    // The capacity includes the terminator and a long name is cut, not dropped: "C#-1" needs five
    // bytes, so four keep "C#-". "Db4" needs exactly four and stays whole.
    EXPECT_EQ (noteName (1, 0, 4), "C#-");
    EXPECT_EQ (noteName (1, 0, 3), "C#");
    EXPECT_EQ (noteName (1, 0, 1), "");
    EXPECT_EQ (noteName (61, 1, 4), "Db4");

    // With capacity 0 not even a terminator may be written, which is why this case reads the raw
    // buffer instead of going through noteName.
    char untouched[2] = { 'Q', 'Q' };
    hc_midi_note_name (60, 0, untouched, 0);
    EXPECT_EQ (untouched[0], 'Q');
    hc_midi_note_name (60, 0, nullptr, 8); // must not crash
}

TEST (HcMidiNotes, ChordNotesKeepRootPositionAboveTheRoot)
{
    HcChord g {};
    g.root = 7;
    g.quality = 0;
    g.toneCount = 3;
    const std::uint8_t tones[] = { 7, 11, 2 };
    std::memcpy (g.tones, tones, 3);

    std::int16_t notes[8] = {};
    std::uint8_t count = 99;
    // Tones are pitch classes, so one below the root has to move up an octave. G in octave 4 is 5
    // * 12 + 7 = 67 and B is 71, but D would be 62 and becomes 74.
    hc_chord_midi_notes (&g, 4, notes, 8, &count);
    ASSERT_EQ (count, 3);
    EXPECT_EQ (std::vector<int> (notes, notes + 3), (std::vector<int> { 67, 71, 74 }));

    hc_chord_midi_notes (&g, 4, notes, 2, &count);
    EXPECT_EQ (count, 2) << "capacity limits the notes written";

    // In octave 9 the D above G9 would be 134: skipped, the others stay.
    hc_chord_midi_notes (&g, 9, notes, 8, &count);
    // The root is 10 * 12 + 7 = 127 and just fits. B would be 131 and D 134, so the root is the
    // only note left.
    ASSERT_EQ (count, 1);
    EXPECT_EQ (notes[0], 127);

    // The count is reset to 42 before each bad call, so a result of 0 can only come from the
    // function writing it.
    count = 42;
    hc_chord_midi_notes (nullptr, 4, notes, 8, &count);
    EXPECT_EQ (count, 0);
    count = 42;
    hc_chord_midi_notes (&g, 4, nullptr, 8, &count);
    EXPECT_EQ (count, 0);
}

TEST (HcMidiStatus, TypeChannelAndMake)
{
    // The type is the high four bits and the channel the low four, so 0x9A splits into 0x90 and
    // 10. From 0xF0 upwards the messages belong to no channel, and the low bits must not be
    // reported as one.
    EXPECT_EQ (hc_midi_status_type (0x9A), 0x90);
    EXPECT_EQ (hc_midi_status_channel (0x9A), 10);
    EXPECT_EQ (hc_midi_status_type (0xF8), 0xF0);
    EXPECT_EQ (hc_midi_status_channel (0xF8), -1);
    EXPECT_EQ (hc_midi_status_type (0xEF), 0xE0);
    EXPECT_EQ (hc_midi_status_channel (0xEF), 15);
    EXPECT_EQ (hc_midi_status_make (0xB0, 3), 0xB3);
    EXPECT_EQ (hc_midi_status_make (0x90, 0x1F), 0x9F) << "the channel is masked to four bits";
}

TEST (HcMidiMessages, BuildersWriteExactBytes)
{
    using Build = int (*) (HcMidiMessage*);
    struct Case
    {
        const char* what;
        // Each lambda captures nothing and so converts to a plain function pointer. It also fixes
        // the arguments, which lets builders with different parameters share one table.
        Build build;
        int result;
        std::vector<int> bytes;
    };
    const std::vector<int> cleared { 0, 0, 0, 0 };
    // Channels, note numbers and controller numbers out of range are refused, while velocities,
    // controller values and song positions are clamped. Note on raises velocity 0 to 1 because
    // MIDI reads a note on with velocity 0 as a note off. A song position goes low seven bits
    // first: 0x1234 gives 0x34, then 0x1234 >> 7 = 0x24, and 20000 is limited to 16383, which is
    // 0x7F twice.
    const Case cases[] = {
        { "note on", [] (HcMidiMessage* m) { return hc_midi_note_on (0, 60, 100, m); }, 0, { 0x90, 60, 100, 3 } },
        { "note on velocity 0 becomes 1", [] (HcMidiMessage* m) { return hc_midi_note_on (15, 127, 0, m); }, 0, { 0x9F, 127, 1, 3 } },
        { "note on velocity 200 becomes 127", [] (HcMidiMessage* m) { return hc_midi_note_on (1, 0, 200, m); }, 0, { 0x91, 0, 127, 3 } },
        { "note on channel 16", [] (HcMidiMessage* m) { return hc_midi_note_on (16, 60, 100, m); }, 1, cleared },
        { "note on note 128", [] (HcMidiMessage* m) { return hc_midi_note_on (0, 128, 100, m); }, 1, cleared },
        { "note on note -1", [] (HcMidiMessage* m) { return hc_midi_note_on (0, -1, 100, m); }, 1, cleared },
        { "note off keeps velocity 0", [] (HcMidiMessage* m) { return hc_midi_note_off (2, 64, 0, m); }, 0, { 0x82, 64, 0, 3 } },
        { "note off velocity clamps", [] (HcMidiMessage* m) { return hc_midi_note_off (2, 64, 130, m); }, 0, { 0x82, 64, 127, 3 } },
        { "note off channel 16", [] (HcMidiMessage* m) { return hc_midi_note_off (16, 64, 0, m); }, 1, cleared },
        { "controller value clamps", [] (HcMidiMessage* m) { return hc_midi_control_change (9, 7, 200, m); }, 0, { 0xB9, 7, 127, 3 } },
        { "controller 127", [] (HcMidiMessage* m) { return hc_midi_control_change (0, 127, 0, m); }, 0, { 0xB0, 127, 0, 3 } },
        { "controller 128", [] (HcMidiMessage* m) { return hc_midi_control_change (0, 128, 0, m); }, 1, cleared },
        { "song position clamps to 14 bits", [] (HcMidiMessage* m) { return hc_midi_song_position (20000, m); }, 0, { 0xF2, 0x7F, 0x7F, 3 } },
        { "song position splits 7 + 7 bits", [] (HcMidiMessage* m) { return hc_midi_song_position (0x1234, m); }, 0, { 0xF2, 0x34, 0x24, 3 } },
        { "clock", [] (HcMidiMessage* m) { return hc_midi_realtime (0xF8, m); }, 0, { 0xF8, 0, 0, 1 } },
        { "start", [] (HcMidiMessage* m) { return hc_midi_realtime (0xFA, m); }, 0, { 0xFA, 0, 0, 1 } },
        { "continue", [] (HcMidiMessage* m) { return hc_midi_realtime (0xFB, m); }, 0, { 0xFB, 0, 0, 1 } },
        { "stop", [] (HcMidiMessage* m) { return hc_midi_realtime (0xFC, m); }, 0, { 0xFC, 0, 0, 1 } },
        { "0xF9 is no real-time message here", [] (HcMidiMessage* m) { return hc_midi_realtime (0xF9, m); }, 1, cleared },
        { "active sensing is refused", [] (HcMidiMessage* m) { return hc_midi_realtime (0xFE, m); }, 1, cleared },
    };
    for (const auto& c : cases)
    {
        HcMidiMessage m = dirtyMessage();
        EXPECT_EQ (c.build (&m), c.result) << c.what;
        EXPECT_EQ (bytes (m), c.bytes) << c.what;
    }
}

TEST (HcMidiMessages, BuildersRejectAMissingRecord)
{
    // The other arguments are valid in these calls, so the missing record alone must cause the 1.
    EXPECT_EQ (hc_midi_note_on (0, 60, 100, nullptr), 1);
    EXPECT_EQ (hc_midi_note_off (0, 60, 0, nullptr), 1);
    EXPECT_EQ (hc_midi_control_change (0, 1, 1, nullptr), 1);
    EXPECT_EQ (hc_midi_song_position (0, nullptr), 1);
    EXPECT_EQ (hc_midi_realtime (0xF8, nullptr), 1);
    EXPECT_EQ (hc_midi_message_set (nullptr, 0x90, 60, 100, 3), 1);
    EXPECT_EQ (hc_midi_message_clear (nullptr), 1);
    EXPECT_EQ (hc_midi_clamp7 (127), 127);
    EXPECT_EQ (hc_midi_clamp7 (128), 127);
}

TEST (HcHeldNotes, AddRemoveReportTheEarlierStateAndIgnoreInvalidInput)
{
    HcHeldNotes held;
    // Sets every bit first, so the count of 0 below proves that the reset clears the set.
    std::memset (&held, 0xFF, sizeof (held));
    hc_held_notes_reset (&held);
    EXPECT_EQ (hc_held_notes_count (&held), 0);

    EXPECT_FALSE (hc_held_notes_add (&held, 0, 60));
    EXPECT_TRUE (hc_held_notes_add (&held, 0, 60)) << "the second add finds it held";
    EXPECT_FALSE (hc_held_notes_add (&held, 15, 127));
    // 63 and 64 lie on either side of a 64-bit word boundary, so a slip in choosing the word or
    // the bit shows here.
    EXPECT_FALSE (hc_held_notes_add (&held, 15, 63));
    EXPECT_FALSE (hc_held_notes_add (&held, 15, 64));
    EXPECT_EQ (hc_held_notes_count (&held), 4);
    EXPECT_TRUE (hc_held_notes_contains (&held, 15, 63));
    EXPECT_TRUE (hc_held_notes_contains (&held, 15, 64));
    EXPECT_FALSE (hc_held_notes_contains (&held, 14, 64)) << "channels are separate";

    // False here means refused, yet a fresh add also returns false. The unchanged count of 4 is
    // what tells the two apart.
    EXPECT_FALSE (hc_held_notes_add (&held, 16, 60));
    EXPECT_FALSE (hc_held_notes_add (&held, 0, 128));
    EXPECT_FALSE (hc_held_notes_add (&held, 0, -1));
    EXPECT_FALSE (hc_held_notes_add (nullptr, 0, 60));
    EXPECT_FALSE (hc_held_notes_contains (&held, 16, 60));
    EXPECT_EQ (hc_held_notes_count (&held), 4) << "invalid input changes nothing";
    EXPECT_EQ (hc_held_notes_count (nullptr), 0);

    EXPECT_TRUE (hc_held_notes_remove (&held, 0, 60));
    EXPECT_FALSE (hc_held_notes_remove (&held, 0, 60));
    EXPECT_FALSE (hc_held_notes_remove (&held, 16, 60));
    EXPECT_EQ (hc_held_notes_count (&held), 3);

    // The mask is 1 shifted by the note modulo 64, so notes 0 and 64 share a mask and differ only
    // in the word it applies to.
    EXPECT_EQ (hc_held_notes_bit (0), 1u);
    EXPECT_EQ (hc_held_notes_bit (64), 1u);
    EXPECT_EQ (hc_held_notes_bit (127), std::uint64_t { 1 } << 63);
}

TEST (HcHeldNotes, ReleaseAllRespectsCapacityAndContinuesOnTheNextCall)
{
    HcHeldNotes held {};
    // Added out of order on purpose: the release must go by channel and then by note, giving 40
    // and 100 on channel 0 before 50 on channel 3.
    hc_held_notes_add (&held, 3, 50);
    hc_held_notes_add (&held, 0, 100);
    hc_held_notes_add (&held, 0, 40);

    HcMidiMessage out[4];
    std::memset (out, 0xEE, sizeof (out));
    // Only the notes written out leave the set. The third stays held for the next call, so a
    // caller with a small array repeats the call until it returns 0.
    ASSERT_EQ (hc_held_notes_release_all (&held, out, 2), 2);
    EXPECT_EQ (bytes (out[0]), (std::vector<int> { 0x80, 40, 0, 3 }));
    EXPECT_EQ (bytes (out[1]), (std::vector<int> { 0x80, 100, 0, 3 }));
    EXPECT_EQ (out[2].status, 0xEE) << "nothing written past the capacity";
    EXPECT_EQ (hc_held_notes_count (&held), 1);
    EXPECT_TRUE (hc_held_notes_contains (&held, 3, 50));

    ASSERT_EQ (hc_held_notes_release_all (&held, out, 4), 1);
    EXPECT_EQ (bytes (out[0]), (std::vector<int> { 0x83, 50, 0, 3 }));
    EXPECT_EQ (hc_held_notes_count (&held), 0);
    EXPECT_EQ (hc_held_notes_release_all (&held, out, 4), 0);

    hc_held_notes_add (&held, 0, 1);
    EXPECT_EQ (hc_held_notes_release_all (&held, out, 0), 0);
    EXPECT_EQ (hc_held_notes_count (&held), 1) << "capacity 0 releases nothing";
    EXPECT_EQ (hc_held_notes_release_all (&held, nullptr, 4), 0);
    EXPECT_EQ (hc_held_notes_release_all (nullptr, out, 4), 0);
}

TEST (HcHeldNotes, AllNotesOfAllChannelsReleaseInOrder)
{
    HcHeldNotes held {};
    for (std::uint8_t ch = 0; ch < 16; ++ch)
        for (std::int16_t n = 0; n < 128; ++n)
            hc_held_notes_add (&held, ch, n);
    ASSERT_EQ (hc_held_notes_count (&held), 2048);

    std::vector<HcMidiMessage> out (2048);
    ASSERT_EQ (hc_held_notes_release_all (&held, out.data(), 2048), 2048);
    for (int i = 0; i < 2048; ++i)
    {
        // Entry i belongs to channel i / 128 and note i % 128, so entry 300 is note 44 on channel
        // 2. The fatal check stops at the first wrong entry instead of reporting up to 2048.
        ASSERT_EQ (out[i].status, 0x80 | (i / 128)) << i;
        ASSERT_EQ (out[i].data1, i % 128) << i;
    }
    EXPECT_EQ (hc_held_notes_count (&held), 0);
}

TEST (HcMidi, HelpersDoNotAllocate)
{
    HcHeldNotes held {};
    HcMidiMessage messages[8];
    char name[8];
    qel::test::ScopedAllocationCount count;
    for (std::int16_t n = 0; n < 128; ++n)
    {
        hc_midi_note_name (n, 1, name, sizeof (name));
        hc_midi_note_on (0, n, 64, &messages[0]);
        hc_held_notes_add (&held, 1, n);
    }
    // Ends only because each call removes what it wrote: 128 notes leave in 16 batches of 8, and
    // the next call returns 0.
    while (hc_held_notes_release_all (&held, messages, 8) > 0)
    {
    }
    EXPECT_EQ (count.allocations(), 0u);
}
