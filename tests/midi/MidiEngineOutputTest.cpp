/*
 * Compares the exact bytes the engine sends for chords, controllers, transport, program changes
 * and shutdown with the log lines and listener events that go with them. Most tests read the bytes
 * back from an in-process port opened during set-up; the last group starts with no output, and two
 * of its tests collect messages in a sink. Chord calls build on each other, because the engine
 * remembers the sounding chord and uses it to choose the next note-offs and note-ons. Tests
 * therefore play a first chord, clear what was sent, and then check the call of interest.
 */
#include "MidiEngineTestSupport.h"
#include "support/TestNames.h"

using namespace qel_chords;
using namespace qel_chords::test;

namespace
{
class MidiEngineOutput : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        ports.addOutput ("Synth");
        initialise();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its port. The clear that follows drops the connection line.
        ASSERT_TRUE (engine->openOutput ("Synth"));
        recorder.clear();
    }

    // Holds one entry per message in sending order, so comparisons cover the order as well as the
    // content.
    std::vector<Bytes> sent() const { return ports.bytesSentTo ("Synth"); }
};
} // namespace

TEST_F (MidiEngineOutput, LegatoChangeSwitchesOnlyTheNotesThatChanged)
{
    engine->playChordNotes ({ 60, 64, 67 }, { 100, 100, 100 }, true);
    ports.clearSent();
    recorder.clear();

    // Note 60 is common to both chords and keeps sounding. Velocities are matched by position: the
    // single 100 belongs to 60, which is not struck again, so 65 and 69 fall back to 64.
    engine->playChordNotes ({ 60, 65, 69 }, { 100 }, true);

    // Note-offs for the dropped notes go out before the note-ons for the new ones.
    EXPECT_EQ (sent(), (std::vector<Bytes> { { 0x80, 64, 0 }, { 0x80, 67, 0 }, { 0x90, 65, 64 }, { 0x90, 69, 64 } }));
    EXPECT_EQ (engine->getSoundingChord(), (juce::Array<int> { 60, 65, 69 }));
    EXPECT_EQ (recorder.lines ("Tx"),
               (std::vector<std::string> { "[0] | Note Off   [80] | Note:  64 (E4) | Vel:   0",
                                           "[0] | Note Off   [80] | Note:  67 (G4) | Vel:   0",
                                           "[0] | Note On    [90] | Note:  65 (F4) | Vel:  64",
                                           "[0] | Note On    [90] | Note:  69 (A4) | Vel:  64" }));
}

TEST_F (MidiEngineOutput, NonLegatoChangeRestrikesEveryNoteAndLogsOnlyTheNoteOns)
{
    engine->playChordNotes ({ 60, 64, 67 }, { 100, 100, 100 }, false);
    ports.clearSent();
    recorder.clear();

    engine->playChordNotes ({ 60, 65, 69 }, { 100 }, false);

    // Without legato the whole old chord is released first, including the shared 60, which is then
    // struck with its listed velocity of 100; the two notes without one get 64.
    EXPECT_EQ (sent(), (std::vector<Bytes> { { 0x80, 60, 0 }, { 0x80, 64, 0 }, { 0x80, 67, 0 }, { 0x90, 60, 100 }, { 0x90, 65, 64 }, { 0x90, 69, 64 } }));
    const auto lines = recorder.lines ("Tx");
    // Six messages were sent but three lines logged: the note-offs of a restrike leave no trace in
    // the log, unlike those of a legato change.
    ASSERT_EQ (lines.size(), 3u);
    EXPECT_EQ (lines[0], "[0] | Note On    [90] | Note:  60 (C4) | Vel: 100");
}

TEST_F (MidiEngineOutput, FirstLegatoChordAndEmptyChordsBehave)
{
    engine->playChordNotes ({}, {}, true); // nothing to do
    EXPECT_TRUE (sent().empty());

    // With no earlier chord to compare against, legato sends every note. The zero-based channel 9
    // goes into the low half of the status byte: 0x90 | 9 = 0x99.
    engine->outputChannel = 9;
    engine->playChordNotes ({ 48, 52 }, { 90, 91 }, true);
    EXPECT_EQ (sent(), (std::vector<Bytes> { { 0x99, 48, 90 }, { 0x99, 52, 91 } }));
}

TEST_F (MidiEngineOutput, NotesOutsideTheMidiRangeAreNeverSentWrappedNorKept)
{
    // Dropping a note must not shift the velocities: 60 is second in the list and keeps 20,
    // although -1 before it is discarded.
    engine->playChordNotes ({ -1, 60, 130 }, { 10, 20, 30 }, true);
    EXPECT_EQ (sent(), (std::vector<Bytes> { { 0x90, 60, 20 } }));
    EXPECT_EQ (engine->getSoundingChord(), (juce::Array<int> { 60 }));

    ports.clearSent();
    // 60 is already sounding and 128 is discarded, so this legato change has nothing to send.
    engine->playChordNotes ({ 60, 128 }, { 20, 20 }, true); // 128 would become note 0
    EXPECT_TRUE (sent().empty());

    // One note-off shows that the discarded notes never entered the sounding chord.
    engine->releaseChord();
    EXPECT_EQ (sent(), (std::vector<Bytes> { { 0x80, 60, 0 } }));

    ports.clearSent();
    // The single-note calls apply the same range check. Their last argument is the zero-based
    // channel.
    engine->sendNoteOn (-1, 100, 0);
    engine->sendNoteOff (200, 0, 0);
    EXPECT_TRUE (sent().empty());
}

TEST_F (MidiEngineOutput, ReleaseChordSendsLoggedNoteOffsOnce)
{
    engine->playChordNotes ({ 60, 64 }, { 100, 100 }, false);
    ports.clearSent();
    recorder.clear();

    engine->releaseChord();
    // The first release empties the sounding chord, so the second finds nothing to send. These
    // note-offs are logged, in contrast to those of a non-legato change.
    engine->releaseChord();
    EXPECT_EQ (sent(), (std::vector<Bytes> { { 0x80, 60, 0 }, { 0x80, 64, 0 } }));
    EXPECT_EQ (recorder.lines ("Tx").size(), 2u);
    EXPECT_TRUE (engine->getSoundingChord().isEmpty());
}

TEST_F (MidiEngineOutput, TransportSendsStartAndStopWithStateAndLog)
{
    engine->playChordNotes ({ 60 }, { 100 }, false);
    // A value other than 0 shows that sending a start leaves the tick count alone, whereas
    // receiving one resets it.
    engine->clockCount = 7;
    ports.clearSent();
    recorder.clear();

    engine->sendStart();
    EXPECT_EQ (engine->transportStatus, "Running");
    EXPECT_EQ (engine->clockCount, 7);
    engine->sendStop();
    EXPECT_EQ (engine->transportStatus, "Stopped");

    // Stop goes out before the note-off of the sounding chord, but the log below lists the
    // note-off first. The two orders differ, and both are pinned here.
    EXPECT_EQ (sent(), (std::vector<Bytes> { { 0xFA }, { 0xFC }, { 0x80, 60, 0 } }));
    EXPECT_EQ (recorder.lines ("Tx"), (std::vector<std::string> { "[-] | Start      [fa] | Sync",
                                                                  "[0] | Note Off   [80] | Note:  60 (C4) | Vel:   0",
                                                                  "[-] | Stop       [fc] | Sync" }));
    EXPECT_EQ (recorder.logEntries[0].category, MidiLogCategory::Transport);
    EXPECT_EQ (recorder.events, (std::vector<std::string> { "transport", "transport" }));
}

TEST_F (MidiEngineOutput, DeviceAndVirtualPortBothReceiveEveryMessage)
{
    ASSERT_TRUE (engine->createVirtualOutput ("Qel_Chords"));
    ports.clearSent();
    // The arguments are controller, value and zero-based channel, so channel 2 gives status 0xB0 |
    // 2 = 0xB2.
    engine->sendController (7, 100, 2);
    EXPECT_EQ (sent(), (std::vector<Bytes> { { 0xB2, 7, 100 } }));
    EXPECT_EQ (ports.bytesSentTo ("Qel_Chords"), (std::vector<Bytes> { { 0xB2, 7, 100 } }));
}

struct ProgramCase
{
    PCMode mode;
    // Stored zero-based, while the log line prints the program plus one: 9 appears as prog=10.
    int msb, lsb, program;
    int step; // 0 send, 1 next, -1 previous
    std::vector<Bytes> bytes;
    // Also supplies the test's name, so two cases with the same line would clash.
    std::string line;
    // There is no field for the LSB afterwards, because no step is expected to change it.
    int programAfter, msbAfter;
};

[[maybe_unused]] static void PrintTo (const ProgramCase& c, std::ostream* os) { *os << c.line; }

class ProgramChangeTable : public MidiEngineOutput, public ::testing::WithParamInterface<ProgramCase>
{};

TEST_P (ProgramChangeTable, SendsBankSelectAndProgramAndLogsIt)
{
    const auto& c = GetParam();
    engine->outputChannel = 0;
    engine->setProgramChangeMode (c.mode);
    engine->setBankMsb (c.msb);
    engine->setBankLsb (c.lsb);
    // Set directly, so nothing is sent before the step under test. The log must hold exactly one
    // "Tx" line, which means the setters above may not add any.
    engine->program = c.program;

    // Next and previous send the program change themselves after moving; no separate send follows.
    if (c.step > 0)
        engine->nextProgram();
    else if (c.step < 0)
        engine->previousProgram();
    else
        engine->sendProgramChange();

    EXPECT_EQ (sent(), c.bytes);
    EXPECT_EQ (recorder.lines ("Tx"), (std::vector<std::string> { c.line }));
    EXPECT_EQ (recorder.logEntries.back().category, MidiLogCategory::Other);
    EXPECT_EQ (engine->program, c.programAfter);
    EXPECT_EQ (engine->bankMsb, c.msbAfter);
    // Compared with the value set at the start: Roland sends 0 for controller 32, yet a stored LSB
    // of 5 stays 5.
    EXPECT_EQ (engine->bankLsb, c.lsb);
}

// GM sends the program alone. Roland and Yamaha put bank select in front, controller 0 then 32,
// because a receiver applies the bank at the next program change; Roland sends 0 as LSB, Yamaha
// the stored one. Stepping up from program 127 in Yamaha bank 3 gives bank 4, program 0, while
// Roland at bank 127 stays there. For the test name, substr (5) cuts the leading "PC | ".
INSTANTIATE_TEST_SUITE_P (
    Schemes, ProgramChangeTable,
    ::testing::Values (
        ProgramCase { PCMode::GM, 2, 5, 9, 0, { { 0xC0, 9 } }, "PC | mode=GM bank=2/5 prog=10", 9, 2 },
        ProgramCase { PCMode::Roland, 2, 5, 9, 0, { { 0xB0, 0, 2 }, { 0xB0, 32, 0 }, { 0xC0, 9 } }, "PC | mode=Roland bank=2/5 prog=10", 9, 2 },
        ProgramCase { PCMode::Yamaha, 2, 5, 9, 0, { { 0xB0, 0, 2 }, { 0xB0, 32, 5 }, { 0xC0, 9 } }, "PC | mode=Yamaha bank=2/5 prog=10", 9, 2 },
        // Wrap in GM leaves the bank alone; the bank schemes carry into the MSB, clamped.
        ProgramCase { PCMode::GM, 5, 0, 127, 1, { { 0xC0, 0 } }, "PC | mode=GM bank=5/0 prog=1", 0, 5 },
        ProgramCase { PCMode::GM, 5, 0, 0, -1, { { 0xC0, 127 } }, "PC | mode=GM bank=5/0 prog=128", 127, 5 },
        ProgramCase { PCMode::Roland, 127, 0, 127, 1, { { 0xB0, 0, 127 }, { 0xB0, 32, 0 }, { 0xC0, 0 } }, "PC | mode=Roland bank=127/0 prog=1", 0, 127 },
        ProgramCase { PCMode::Roland, 0, 3, 0, -1, { { 0xB0, 0, 0 }, { 0xB0, 32, 0 }, { 0xC0, 127 } }, "PC | mode=Roland bank=0/3 prog=128", 127, 0 },
        ProgramCase { PCMode::Yamaha, 3, 9, 127, 1, { { 0xB0, 0, 4 }, { 0xB0, 32, 9 }, { 0xC0, 0 } }, "PC | mode=Yamaha bank=4/9 prog=1", 0, 4 },
        ProgramCase { PCMode::Yamaha, 4, 9, 0, -1, { { 0xB0, 0, 3 }, { 0xB0, 32, 9 }, { 0xC0, 127 } }, "PC | mode=Yamaha bank=3/9 prog=128", 127, 3 },
        ProgramCase { PCMode::Yamaha, 4, 9, 41, 1, { { 0xB0, 0, 4 }, { 0xB0, 32, 9 }, { 0xC0, 42 } }, "PC | mode=Yamaha bank=4/9 prog=43", 42, 4 }),
    [] (const ::testing::TestParamInfo<ProgramCase>& info) { return qel::test::testName (info.param.line.substr (5)); });

TEST_F (MidiEngineOutput, BankValuesAreClampedWhenStored)
{
    // The setters limit to the 7-bit range 0 to 127 instead of masking, which would have turned
    // 200 into 72.
    engine->setBankMsb (200);
    engine->setBankLsb (-4);
    EXPECT_EQ (engine->bankMsb, 127);
    EXPECT_EQ (engine->bankLsb, 0);
}

TEST_F (MidiEngineOutput, ShutdownWithOnlyTheVirtualPortSendsTheThirtyTwoMessagePanic)
{
    // Closing the device opened in SetUp leaves the virtual port as the sole destination for the
    // panic.
    engine->closeOutput();
    ASSERT_TRUE (engine->createVirtualOutput ("Qel_Chords"));
    // Marks a key as held without going through the input path, to see whether the panic clears
    // it.
    engine->heldNotes[60] = { true, 100 };
    ports.clearSent();
    recorder.clear();

    engine->shutdown();

    std::vector<Bytes> expected;
    // Each channel gets controller 123 (all notes off) and then 120 (all sound off), so 16 * 2 =
    // 32 messages.
    for (int channel = 0; channel < 16; ++channel)
    {
        expected.push_back ({ (juce::uint8) (0xB0 | channel), 123, 0 });
        expected.push_back ({ (juce::uint8) (0xB0 | channel), 120, 0 });
    }
    EXPECT_EQ (ports.bytesSentTo ("Qel_Chords"), expected);
    EXPECT_FALSE (engine->heldNotes[60].on);
    EXPECT_TRUE (ports.virtualPortNames().isEmpty());
    EXPECT_EQ (recorder.lines(), (std::vector<std::string> { "Panic: all notes off on all 16 channels.", "MIDI engine shut down." }));
    // "held" comes from clearing the key and "devices" from removing the virtual port.
    EXPECT_EQ (recorder.events, (std::vector<std::string> { "held", "devices" }));
    EXPECT_FALSE (engine->isInitialised());
    // Synth is still available, so the refusal is due to the shut-down state.
    EXPECT_FALSE (engine->openOutput ("Synth"));
}

TEST_F (MidiEngineOutput, ShutdownClosesTheDeviceAfterThePanic)
{
    engine->shutdown();
    // The 32 messages need an open port, so the panic has to run before the device is closed; the
    // log lines confirm that order.
    EXPECT_EQ (sent().size(), 32u);
    EXPECT_EQ (recorder.lines(), (std::vector<std::string> { "Panic: all notes off on all 16 channels.",
                                                             "Output disconnected.", "MIDI engine shut down." }));
}

class MidiEngineWithoutOutput : public EngineFixture
{};

TEST_F (MidiEngineWithoutOutput, SendsAreDroppedAndTransportKeepsItsState)
{
    initialise();
    engine->playChordNotes ({ 60 }, { 100 }, false);
    engine->sendStart();
    engine->sendProgramChange();
    engine->shutdown();
    // With nowhere to send, a start does not claim "Running" and the chord is not remembered.
    // Shutdown also leaves out the panic and its log line.
    EXPECT_EQ (engine->transportStatus, "Stopped");
    EXPECT_TRUE (engine->getSoundingChord().isEmpty());
    EXPECT_EQ (recorder.lines(), (std::vector<std::string> { "MIDI engine shut down." }));
    EXPECT_TRUE (recorder.events.empty());
}

TEST_F (MidiEngineWithoutOutput, AnOutputSinkTakesEveryMessageOfAnUninitialisedEngine)
{
    std::vector<Bytes> sunk;
    // A sink counts as an output even though initialise() has not run, so transport state and the
    // sounding chord advance as they would with a device.
    engine->setOutputSink ([&] (const juce::MidiMessage& m) { sunk.push_back (bytesOf (m)); });

    engine->sendStart();
    EXPECT_EQ (engine->transportStatus, "Running");
    engine->playChordNotes ({ 60, 64 }, { 100, 90 }, true);
    engine->releaseChord();
    EXPECT_EQ (sunk, (std::vector<Bytes> { { 0xFA }, { 0x90, 60, 100 }, { 0x90, 64, 90 }, { 0x80, 60, 0 }, { 0x80, 64, 0 } }));

    EXPECT_FALSE (engine->createVirtualOutput ("Qel_Chords"));
    EXPECT_FALSE (engine->openOutput ("Synth"));
    EXPECT_FALSE (engine->openInput ("Keys"));

    // Even once initialised, a sink rules out the virtual port.
    initialise();
    EXPECT_FALSE (engine->createVirtualOutput ("Qel_Chords"));
    // Refusing because of the sink is not the same as lacking support, so this flag stays false;
    // it is set when the backend cannot make the port.
    EXPECT_FALSE (engine->virtualUnsupported);
    EXPECT_TRUE (ports.virtualPortNames().isEmpty());
}

TEST_F (MidiEngineWithoutOutput, ForgettingTheSoundingChordSendsNothingAndTheNextLegatoChordSendsEveryNote)
{
    std::vector<Bytes> sunk;
    engine->setOutputSink ([&] (const juce::MidiMessage& m) { sunk.push_back (bytesOf (m)); });
    engine->playChordNotes ({ 60, 64, 67 }, { 100, 100, 100 }, true);
    sunk.clear();

    // Empties the remembered chord without note-offs, so the engine treats the next chord as the
    // first one.
    engine->forgetSoundingChord();
    EXPECT_TRUE (sunk.empty());
    EXPECT_TRUE (engine->getSoundingChord().isEmpty());

    // Without the forget, 60 and 67 would be held over and only 65 sent.
    engine->playChordNotes ({ 60, 65, 67 }, { 100, 100, 100 }, true);
    EXPECT_EQ (sunk, (std::vector<Bytes> { { 0x90, 60, 100 }, { 0x90, 65, 100 }, { 0x90, 67, 100 } }));
    sunk.clear();
    engine->releaseChord();
    // Three note-offs show that the new chord was remembered in full after the reset.
    EXPECT_EQ (sunk.size(), 3u);
}
