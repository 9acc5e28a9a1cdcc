/*
 * Tests how the MIDI engine reacts when devices come and go, using test ports, a recorder for log
 * lines and events, and a clock the tests set. A test changes the ports and then calls tick, which
 * makes the engine compare the device lists, close what has gone and perhaps connect what is new.
 * The recorder is often cleared after the setup, so that the expected lines cover just the change.
 * The last test lets the engine's own timer do the work.
 */
#include "MidiEngineTestSupport.h"
#include "support/TestNames.h"

using namespace qel_chords;
using namespace qel_chords::test;

namespace
{
class MidiDeviceWatch : public EngineFixture
{
protected:
    // Runs one pass of the watch at once on the test's thread, so a test decides exactly which
    // changes a pass sees.
    void tick() { engine->timerCallback(); }
};
} // namespace

// A held note whose device is gone would never get its note-off, so closing the input has to clear
// it.
TEST_F (MidiDeviceWatch, UnpluggingTheOpenInputClosesItAndClearsHeldNotes)
{
    ports.addInput ("Keys");
    initialise();
    ASSERT_TRUE (engine->openInput ("Keys"));
    engine->processIncomingMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 1.0);
    recorder.clear();

    ports.removeInput ("Keys");
    tick();

    EXPECT_TRUE (engine->inputName.isEmpty());
    EXPECT_FALSE (engine->heldNotes[60].on);
    EXPECT_EQ (recorder.lines(), (std::vector<std::string> { "Input disconnected.", "Input disconnected (device removed)." }));
    // Held notes are reported as cleared before the changed device list is.
    EXPECT_EQ (recorder.events, (std::vector<std::string> { "held", "devices" }));
    EXPECT_EQ (ports.openInputCount(), 0);
}

// The lost output is closed before the search for a new one, so the pass that drops Synth can
// already connect Other.
TEST_F (MidiDeviceWatch, UnpluggingTheOpenOutputClosesIt)
{
    ports.addOutput ("Synth");
    ports.addOutput ("Other");
    initialise();
    ASSERT_TRUE (engine->openOutput ("Synth"));
    recorder.clear();

    ports.removeOutput ("Synth");
    tick();
    // One output remains, so it is connected in its place.
    EXPECT_EQ (recorder.lines(), (std::vector<std::string> { "Output disconnected.", "Output disconnected (device removed).",
                                                             "Output connected: Other" }));
    EXPECT_EQ (engine->outputName, "Other");
}

// One row of the table: the ports before and after a change, and what the engine should have open
// and have logged.
struct WatchCase
{
    const char* name;
    std::vector<const char*> inputsAtStart, outputsAtStart;
    std::vector<const char*> inputsAdded, outputsAdded;
    const char* openInputFirst; // opened before the devices change; empty for none
    // When true, the engine creates its own output port before the change.
    bool virtualPort;
    const char* expectedInput;
    const char* expectedOutput;
    std::vector<std::string> expectedLines;
};

[[maybe_unused]] static void PrintTo (const WatchCase& c, std::ostream* os) { *os << c.name; }

class DeviceWatchTable : public MidiDeviceWatch, public ::testing::WithParamInterface<WatchCase>
{};

// Ports added before initialise are the starting point and do not count as new, so a lone keyboard
// that was there from the start is not connected by a tick.
TEST_P (DeviceWatchTable, ConnectsOnlyWhenItIsSafeAndClear)
{
    const auto& c = GetParam();
    for (auto* n : c.inputsAtStart)
        ports.addInput (n);
    for (auto* n : c.outputsAtStart)
        ports.addOutput (n);
    initialise();
    if (c.virtualPort)
    {
        ASSERT_TRUE (engine->createVirtualOutput ("Qel_Chords"));
    }
    // Tests the first character, so an empty string opens nothing.
    if (*c.openInputFirst != 0)
    {
        ASSERT_TRUE (engine->openInput (c.openInputFirst));
    }
    recorder.clear();

    for (auto* n : c.inputsAdded)
        ports.addInput (n);
    for (auto* n : c.outputsAdded)
        ports.addOutput (n);
    tick();
    // A connection or message repeated on this pass would add lines and fail the comparison below.
    tick(); // a second tick with unchanged lists does nothing more

    EXPECT_EQ (engine->inputName.toStdString(), c.expectedInput);
    EXPECT_EQ (engine->outputName.toStdString(), c.expectedOutput);
    EXPECT_EQ (recorder.lines(), c.expectedLines);
}

// The lines logged when Keys is the first input port. With the engine's virtual port present, Keys
// becomes the second, and that row replaces the middle line with one for test-in-2.
static const std::string openKeys[] = { "Opening input: \"Keys\" (1 devices available)",
                                        "Calling openDevice for: \"Keys\" (identifier: test-in-1)", "Input connected: Keys" };

// Names are compared without regard to case: with input Dev open, the new output dev counts as the
// same device and is skipped. Several new inputs log a hint, while several new outputs are passed
// over silently.
INSTANTIATE_TEST_SUITE_P (
    Devices, DeviceWatchTable,
    ::testing::Values (
        WatchCase { "single new input connects", {}, {}, { "Keys" }, {}, "", false, "Keys", "", { openKeys[0], openKeys[1], openKeys[2] } },
        WatchCase { "single new output connects", {}, {}, {}, { "Synth" }, "", false, "", "Synth", { "Output connected: Synth" } },
        WatchCase { "several new inputs connect nothing", {}, {}, { "A", "B" }, {}, "", false, "", "", { "Multiple MIDI inputs available \xe2\x80\x94 auto-connect skipped; select one in the MIDI tab." } },
        WatchCase { "several new outputs connect nothing", {}, {}, {}, { "X", "Y" }, "", false, "", "", {} },
        WatchCase { "unchanged lists connect nothing", { "Keys" }, { "Synth" }, {}, {}, "", false, "", "", {} },
        WatchCase { "same name in and out is a thru loop", { "Dev" }, {}, {}, { "dev" }, "Dev", false, "Dev", "", { "Skipped auto-connect: output matches the input device (prevents MIDI thru feedback loop)." } },
        WatchCase { "virtual port blocks output auto-connect", {}, {}, {}, { "Synth" }, "", true, "", "", {} },
        // The engine's own port is listed as an input too, but is not counted: the keyboard is the one input.
        WatchCase { "own virtual port is not counted among the inputs", {}, {}, { "Keys" }, {}, "", true, "Keys", "", { openKeys[0], "Calling openDevice for: \"Keys\" (identifier: test-in-2)", openKeys[2] } }),
    qel::test::nameField);

// The input count goes from 2 to 3 and back to 2, with several to choose from each time. Each pass
// still reports the changed list, so just the hint is held back.
TEST_F (MidiDeviceWatch, TheMultipleInputsLineIsWrittenOnceInTheEnginesLife)
{
    initialise();
    ports.addInput ("A");
    ports.addInput ("B");
    tick();
    ports.addInput ("C");
    tick();
    ports.removeInput ("C");
    tick();
    int count = 0;
    // rfind with position 0 matches only at the start of the line.
    for (auto& line : recorder.lines())
        count += line.rfind ("Multiple MIDI inputs", 0) == 0 ? 1 : 0;
    EXPECT_EQ (count, 1);
    EXPECT_EQ (recorder.events, (std::vector<std::string> (3, "devices")));
}

TEST_F (MidiDeviceWatch, NeverListensToItsOwnVirtualPort)
{
    initialise();
    ASSERT_TRUE (engine->createVirtualOutput ("Qel_Chords"));
    recorder.clear();
    // Without a change in the lists the pass would have no reason to connect anything, and the
    // test would prove nothing.
    ports.addOutput ("Synth"); // a change, with the engine's own port the only input
    tick();
    EXPECT_TRUE (engine->inputName.isEmpty());
    EXPECT_EQ (ports.openInputCount(), 0);
    EXPECT_EQ (engine->getInputDeviceNames(), juce::StringArray());
}

// The switches stop the connecting but not the watching: the list is still refreshed and the
// change still reported.
TEST_F (MidiDeviceWatch, AutoConnectSwitchesTurnTheRulesOff)
{
    initialise();
    engine->autoConnectInput = false;
    engine->autoConnectOutput = false;
    ports.addInput ("Keys");
    ports.addOutput ("Synth");
    tick();
    EXPECT_TRUE (engine->inputName.isEmpty());
    EXPECT_TRUE (engine->outputName.isEmpty());
    EXPECT_EQ (engine->getInputDeviceNames(), juce::StringArray ("Keys"));
    EXPECT_EQ (recorder.events, (std::vector<std::string> { "devices" }));
}

// The wait counts from the opening at 200: 4.9 s is too soon, 5.6 s gives the warning, and 30 s
// does not repeat it.
TEST_F (MidiDeviceWatch, ASilentInputIsReportedOnceAfterFiveSeconds)
{
    ports.addInput ("Keys");
    initialise();
    clock = 200.0;
    ASSERT_TRUE (engine->openInput ("Keys"));
    recorder.clear();

    clock = 204.9;
    tick();
    EXPECT_TRUE (recorder.logEntries.empty());
    clock = 205.6;
    tick();
    clock = 230.0;
    tick();
    EXPECT_EQ (recorder.lines(), (std::vector<std::string> {
                                     "WARNING: Input port open for 5.6s but zero callbacks received. Check macOS MIDI "
                                     "permissions or device driver." }));

    // A new open re-arms it.
    engine->closeInput();
    ASSERT_TRUE (engine->openInput ("Keys"));
    recorder.clear();
    // The input was reopened at 230, so 6.25 s have passed, which the message shows as 6.2.
    clock = 236.25;
    tick();
    EXPECT_EQ (recorder.lines().size(), 1u);
    EXPECT_NE (recorder.lines()[0].find ("open for 6.2s"), std::string::npos) << recorder.lines()[0];
}

// Even a MIDI clock message, which plays no note, counts as a sign of life.
TEST_F (MidiDeviceWatch, AnInputThatHasDeliveredIsNeverReportedSilent)
{
    ports.addInput ("Keys");
    initialise();
    ASSERT_TRUE (engine->openInput ("Keys"));
    ASSERT_TRUE (ports.sendToInput ("Keys", juce::MidiMessage::midiClock()));
    // The message has to arrive before the clock moves on, or the input would still look silent.
    ASSERT_TRUE (ports.waitUntilDelivered ("Keys"));
    recorder.clear();
    clock += 60.0;
    tick();
    EXPECT_TRUE (recorder.logEntries.empty());
}

TEST_F (MidiDeviceWatch, TheWatchRunsOnItsOwnTimerUntilShutdown)
{
    // Calls the engine directly and not the fixture's helper, so its own timer has to notice the
    // new port.
    engine->initialise(); // timer left running
    recorder.clear();
    ports.addInput ("Keys");
    ASSERT_TRUE (pumpUntil ([&] { return engine->inputName == "Keys"; }, 4000));
    engine->shutdown();
    // Cleared after shutdown, so that lines from closing down are not taken for a reaction to the
    // later changes.
    recorder.clear();
    ports.removeInput ("Keys");
    ports.addInput ("Other");
    tick(); // does nothing once shut down
    EXPECT_TRUE (recorder.logEntries.empty());
}
