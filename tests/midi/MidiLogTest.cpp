/*
 * Checks how MIDI messages are written as monitor text and how the engine keeps and announces its
 * log. The formatter tests pass raw bytes or whole JUCE messages in and compare complete strings,
 * so padding and letter case count too. The log tests run a MidiEngine on test ports with a clock
 * they set by hand. They compare two views of the same entries: the engine's bounded store and a
 * listener that keeps what it hears.
 */
#include "midi/MidiEngine.h"
#include "midi/MidiLog.h"
#include "support/MidiTestPorts.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

using namespace qel_chords;

namespace
{
// Takes a vector so that a case can be written as a braced byte list, then passes it on as pointer
// and length, the form the formatter expects.
std::string monitor (std::vector<juce::uint8> bytes)
{
    return formatMonitorLine (bytes.data(), (int) bytes.size()).toStdString();
}

std::string raw (std::vector<juce::uint8> bytes)
{
    return formatRawMonitorLine (bytes.data(), (int) bytes.size()).toStdString();
}

struct LogRecorder : MidiEngineListener
{
    std::vector<MidiLogEntry> entries;
    void logEntryAdded (const MidiLogEntry& e) override { entries.push_back (e); }
};
} // namespace

struct MonitorCase
{
    std::vector<juce::uint8> bytes;
    std::string decoded;
};

// GoogleTest finds this by argument-dependent lookup and prints the expected text for a failing
// case instead of a dump of the struct's bytes.
[[maybe_unused]] static void PrintTo (const MonitorCase& c, std::ostream* os) { *os << c.decoded; }

class MonitorLineTable : public ::testing::TestWithParam<MonitorCase>
{};

TEST_P (MonitorLineTable, DecodesBytesIntoTheMonitorText)
{
    EXPECT_EQ (monitor (GetParam().bytes), GetParam().decoded);
}

// The number in front is the low four bits of the status byte, counted from 0, so 0x81 gives [1];
// statuses from 0xF0 up carry no channel and give [-]. Two-byte values arrive low seven bits
// first: the bend 0x00, 0x40 is 64 * 128 = 8192, and the song position 0x7F, 0x7F is 127 + 127 *
// 128 = 16383.
INSTANTIATE_TEST_SUITE_P (
    Messages, MonitorLineTable,
    ::testing::Values (
        MonitorCase { { 0x90, 0x3C, 0x64 }, "[0] | Note On    [90] | Note:  60 (C4) | Vel: 100" },
        MonitorCase { { 0x81, 0x3D, 0x00 }, "[1] | Note Off   [81] | Note:  61 (Db4) | Vel:   0" },
        MonitorCase { { 0xB0, 0x07, 0x64 }, "[0] | Control    [b0] | CC: 7 (Vol) | Val: 100" },
        MonitorCase { { 0xB0, 0x14, 0x05 }, "[0] | Control    [b0] | CC: 20 | Val:   5" },
        MonitorCase { { 0xB0, 0x40, 0x7F }, "[0] | Control    [b0] | CC: 64 (Sus) | Val: 127" },
        MonitorCase { { 0xE0, 0x00, 0x40 }, "[0] | Pitch Bend [e0] | Bend:  8192" },
        MonitorCase { { 0xF8 }, "[-] | Clock      [f8] | Sync" },
        MonitorCase { { 0xFA }, "[-] | Start      [fa] | Sync" },
        MonitorCase { { 0xFB }, "[-] | Continue   [fb] | Sync" },
        MonitorCase { { 0xFC }, "[-] | Stop       [fc] | Sync" },
        MonitorCase { { 0xC0, 0x09 }, "[0] | Program    [c0]" },
        MonitorCase { { 0xCF, 0x09 }, "[15] | Program    [cf]" },
        MonitorCase { { 0xA0, 0x3C, 0x20 }, "[0] | 0xa0       [a0]" },
        MonitorCase { { 0xD3, 0x20 }, "[3] | 0xd3       [d3]" },
        MonitorCase { { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7 }, "[-] | 0xf0       [f0]" },
        MonitorCase { { 0xF1, 0x10 }, "[-] | 0xf1       [f1]" },
        MonitorCase { { 0xFE }, "[-] | 0xfe       [fe]" },
        MonitorCase { { 0xF2, 0x25, 0x00 }, "[-] | Song Pos   [f2] | Pos:    37" },
        MonitorCase { { 0xF2, 0x7F, 0x7F }, "[-] | Song Pos   [f2] | Pos: 16383" },
        // Missing data bytes read as 0.
        MonitorCase { { 0x9F }, "[15] | Note On    [9f] | Note:   0 (C-1) | Vel:   0" },
        MonitorCase { { 0x90, 0x7F, 0x01 }, "[0] | Note On    [90] | Note: 127 (G9) | Vel:   1" },
        MonitorCase { {}, "" }),
    [] (const ::testing::TestParamInfo<MonitorCase>& info) {
        // Test names may hold only letters, digits and underscores and must be unique and not
        // empty. The bytes 0x90, 0x3C, 0x64 become "90_3C_64", so two rows with the same bytes
        // would clash.
        std::string name;
        for (const auto byte : info.param.bytes)
        {
            if (! name.empty())
                name += '_';
            // Without the padding 0x00 would shrink to a single digit; with it each byte takes
            // two.
            name += juce::String::toHexString ((int) byte).paddedLeft ('0', 2).toUpperCase().toStdString();
        }
        return name.empty() ? std::string ("no_bytes") : name;
    });

TEST (MonitorLine, RawFormListsEveryByteInLowerCaseHex)
{
    EXPECT_EQ (raw ({ 0x90, 0x3C, 0x64 }), "[0] | Msg: [90, 3c, 64]");
    // The channel is decimal although the bytes are hexadecimal: 0x8A is channel 10, not "a".
    EXPECT_EQ (raw ({ 0x8A, 0x00, 0x00 }), "[10] | Msg: [8a, 00, 00]");
    EXPECT_EQ (raw ({ 0xF8 }), "[-] | Msg: [f8]");
    EXPECT_EQ (raw ({ 0xF0, 0x43, 0x10, 0xF7 }), "[-] | Msg: [f0, 43, 10, f7]");
    EXPECT_EQ (raw ({}), "");
}

TEST (MonitorLine, EngineFormsTakeWholeMessages)
{
    // JUCE numbers channels from 1 while the text counts from 0, so noteOn on channel 1 prints as
    // [0].
    EXPECT_EQ (MidiEngine::formatMonitorLine (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)).toStdString(),
               "[0] | Note On    [90] | Note:  60 (C4) | Vel: 100");
    EXPECT_EQ (MidiEngine::formatRawMonitorLine (juce::MidiMessage::midiClock()).toStdString(), "[-] | Msg: [f8]");
}

TEST (MonitorLine, SongPositionTextCountsBarBeatSixteenthFromOne)
{
    // A position counts sixteenths, 16 to a bar and 4 to a beat. 37 is 2 * 16 + 1 * 4 + 1, which
    // counted from one reads 3.2.2; the largest, 16383, is 1023 * 16 + 15 and reads 1024.4.4.
    const std::vector<std::pair<int, std::string>> cases { { 0, "0 (1.1.1)" }, { 37, "37 (3.2.2)" }, { 64, "64 (5.1.1)" }, { 15, "15 (1.4.4)" }, { 16, "16 (2.1.1)" }, { 16383, "16383 (1024.4.4)" } };
    for (const auto& [position, text] : cases)
        EXPECT_EQ (formatSongPosition (position).toStdString(), text);
}

TEST (MonitorLine, NoteNamesUseFlatsWithOctaves)
{
    // The octave is the note divided by 12, less 1: 60 / 12 - 1 gives C4, and 127 is 10 * 12 + 7,
    // hence G9.
    const std::vector<std::pair<int, std::string>> cases { { 0, "C-1" }, { 1, "Db-1" }, { 59, "B3" }, { 60, "C4" }, { 61, "Db4" }, { 63, "Eb4" }, { 66, "Gb4" }, { 68, "Ab4" }, { 70, "Bb4" }, { 127, "G9" } };
    for (const auto& [note, name] : cases)
        EXPECT_EQ (monitorNoteName (note).toStdString(), name) << note;
}

TEST (MonitorLine, ControllerNamesCoverTheFourteenCommonControllers)
{
    EXPECT_EQ (midiCcNames.size(), 14u);
    EXPECT_EQ (midiCcName (74), "Bright");
    EXPECT_EQ (midiCcName (120), "SndOff");
    EXPECT_EQ (midiCcName (123), "NoteOff");
    // A controller without a name gives an empty string; the CC 20 row of the table above shows
    // the matching line, with no brackets after the number.
    EXPECT_TRUE (midiCcName (2).isEmpty());
}

class MidiLogStore : public ::testing::Test
{
protected:
    qel::platform::MidiTestPorts ports;
    // Held by value and built from ports, which therefore has to stay declared above it.
    MidiEngine engine { ports };
    LogRecorder recorder;
    double clock = 100.0;

    void SetUp() override
    {
        engine.clockForTesting = [this] { return clock; };
        engine.addListener (&recorder);
    }
    void TearDown() override { engine.removeListener (&recorder); }
};

TEST_F (MidiLogStore, KeepsTheLatestTwoHundredWhileListenersHearEveryEntry)
{
    for (int i = 0; i < 250; ++i)
        engine.addLogEntry ("SYS", "line " + juce::String (i), MidiLogCategory::System);

    ASSERT_EQ (engine.getLog().size(), MidiEngine::maxLogEntries);
    EXPECT_EQ (engine.getLog().getFirst().text, "line 50");
    EXPECT_EQ (engine.getLog().getLast().text, "line 249");
    EXPECT_EQ (recorder.entries.size(), 250u);
}

TEST_F (MidiLogStore, DisabledCategoriesAreNeitherStoredNorAnnounced)
{
    // Clock entries are switched off from the start, without any set-up by the test.
    engine.addLogEntry ("Rx", "clock", MidiLogCategory::Clock);
    EXPECT_EQ (engine.getLog().size(), 0);
    EXPECT_TRUE (recorder.entries.empty());

    // Every other category is on, and one the map does not know counts as enabled.
    for (int category : { 0, 1, 2, 4, 5, 6, 7, 42 })
        engine.addLogEntry ("Rx", "x", category);
    // Seven known categories plus the unknown 42 make 8; the clock entry above added nothing.
    EXPECT_EQ (engine.getLog().size(), 8);
}

TEST_F (MidiLogStore, EntryTimesCountFromInitialisation)
{
    // Set before initialise(), because that call fixes the zero point: an entry at 12.5 is then
    // stamped 12.5 - 10.0 = 2.5.
    clock = 10.0;
    engine.initialise();
    clock = 12.5;
    engine.addLogEntry ("SYS", "later", MidiLogCategory::System);

    // Only a lower bound, so the engine may log further lines while starting; the checks use the
    // first and the last entry.
    ASSERT_GE (engine.getLog().size(), 2);
    EXPECT_EQ (engine.getLog()[0].text, "MIDI engine initialised.");
    EXPECT_EQ (engine.getLog()[0].tag, "SYS");
    EXPECT_DOUBLE_EQ (engine.getLog()[0].time, 0.0);
    EXPECT_DOUBLE_EQ (engine.getLog().getLast().time, 2.5);
    engine.shutdown();
}

TEST_F (MidiLogStore, SentNotesAreLoggedAsTxNoteLinesInEitherForm)
{
    engine.logSentMessage (0x92, 61, 90);
    // Switched between the two calls, so the recorder ends up with one decoded line and one raw
    // line. Note 61 is 3d in the raw form.
    engine.hexDisplay = true;
    engine.logSentMessage (0x82, 61, 0);

    ASSERT_EQ (recorder.entries.size(), 2u);
    EXPECT_EQ (recorder.entries[0].tag, "Tx");
    EXPECT_EQ (recorder.entries[0].category, MidiLogCategory::Note);
    EXPECT_EQ (recorder.entries[0].text, "[2] | Note On    [92] | Note:  61 (Db4) | Vel:  90");
    EXPECT_EQ (recorder.entries[1].text, "[2] | Msg: [82, 3d, 00]");
}
