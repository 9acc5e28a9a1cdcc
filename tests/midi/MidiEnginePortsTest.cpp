/*
 * Covers opening, switching and closing input, output and virtual ports, and the engine's start
 * and shutdown. Tests list devices on an in-process backend, initialise the engine, then compare
 * its names and flags with the log lines, listener events and the ports the backend says are open.
 * Initialisation comes first because the engine refuses to open or list anything before it. The
 * last test runs a separate engine on the system's own backend, for a machine without a sequencer.
 */
#include "MidiEngineTestSupport.h"

#include "platform/MidiPorts.h"

using namespace qel_chords;
using namespace qel_chords::test;

using MidiEnginePorts = EngineFixture;

TEST_F (MidiEnginePorts, NothingOpensBeforeInitialisation)
{
    ports.addInput ("Keys");
    ports.addOutput ("Synth");
    EXPECT_FALSE (engine->openInput ("Keys"));
    EXPECT_FALSE (engine->openOutput ("Synth"));
    EXPECT_FALSE (engine->createVirtualOutput ("Qel_Chords"));
    // Even listing is held back: Keys exists, but the engine reports no devices until it is
    // initialised.
    EXPECT_TRUE (engine->getInputDeviceNames().isEmpty());
    EXPECT_EQ (ports.openInputCount(), 0);
}

TEST_F (MidiEnginePorts, OpeningAnInputLogsEachStep)
{
    ports.addInput ("Keys");
    initialise();
    ASSERT_TRUE (engine->openInput ("Keys"));
    EXPECT_EQ (engine->inputName, "Keys");
    // The count is the number of inputs listed, and the identifier is the one the in-process
    // backend gave the first input. The order shows that the lookup succeeded before the open was
    // tried.
    EXPECT_EQ (recorder.lines(), (std::vector<std::string> { "Opening input: \"Keys\" (1 devices available)",
                                                             "Calling openDevice for: \"Keys\" (identifier: test-in-1)",
                                                             "Input connected: Keys" }));

    recorder.clear();
    // Asking for the port already in use returns true without closing and reopening it, so no line
    // is logged and the open count stays 1.
    EXPECT_TRUE (engine->openInput ("Keys")); // already open: quiet
    EXPECT_TRUE (recorder.logEntries.empty());
    EXPECT_EQ (ports.openInputCount(), 1);
}

TEST_F (MidiEnginePorts, AnUnknownInputClosesTheCurrentOneAndFails)
{
    ports.addInput ("Keys");
    initialise();
    ASSERT_TRUE (engine->openInput ("Keys"));
    recorder.clear();

    EXPECT_FALSE (engine->openInput ("Pads"));
    // The current input is closed before the new name is looked up, so a misspelt name leaves the
    // engine with no input at all.
    EXPECT_EQ (recorder.lines(), (std::vector<std::string> { "Opening input: \"Pads\" (1 devices available)",
                                                             "Input disconnected.", "Input device not found: Pads" }));
    // Closing an input also clears the held notes, since their note-offs can no longer arrive.
    EXPECT_EQ (recorder.events, (std::vector<std::string> { "held" }));
    EXPECT_TRUE (engine->inputName.isEmpty());
    EXPECT_EQ (ports.openInputCount(), 0);
}

TEST_F (MidiEnginePorts, ADeviceThatRefusesToOpenIsReported)
{
    ports.addInput ("Keys");
    ports.addOutput ("Synth");
    // The devices stay listed but refuse to open. That takes a different path from a missing name
    // and logs "Failed to open" instead of "not found".
    ports.setOpenFails ("Keys", true);
    ports.setOpenFails ("Synth", true);
    initialise();

    EXPECT_FALSE (engine->openInput ("Keys"));
    EXPECT_FALSE (engine->openOutput ("Synth"));
    EXPECT_FALSE (engine->openOutput ("Nowhere"));
    const auto lines = recorder.lines();
    EXPECT_EQ (lines.back(), "Output device not found: Nowhere");
    EXPECT_NE (std::find (lines.begin(), lines.end(), "Failed to open input: Keys"), lines.end());
    EXPECT_NE (std::find (lines.begin(), lines.end(), "Failed to open output: Synth"), lines.end());
    EXPECT_FALSE (engine->hasOutput());
}

TEST_F (MidiEnginePorts, OutputsOpenAndCloseWithTheirLogLines)
{
    ports.addOutput ("Synth");
    ports.addOutput ("Drums");
    initialise();
    ASSERT_TRUE (engine->openOutput ("Synth"));
    // Reopening the current output adds no log line. Moving to Drums closes Synth first, as one
    // device output is open at a time.
    EXPECT_TRUE (engine->openOutput ("Synth"));
    ASSERT_TRUE (engine->openOutput ("Drums"));
    EXPECT_EQ (engine->outputName, "Drums");
    EXPECT_EQ (recorder.lines(), (std::vector<std::string> { "Output connected: Synth", "Output disconnected.", "Output connected: Drums" }));
}

TEST_F (MidiEnginePorts, UniqueVirtualNamesSkipEveryListedName)
{
    ports.addInput ("Port");
    ports.addOutput ("Port");
    ports.addOutput ("Port 1");
    initialise();
    // Input and output names are checked together: "Port" is taken on both sides and "Port 1" as
    // an output, so 2 is the first free number.
    EXPECT_EQ (engine->makeUniqueVirtualPortName ("Port"), "Port 2");
    EXPECT_EQ (engine->makeUniqueVirtualPortName ("port"), "port"); // names compare case-sensitively
    EXPECT_EQ (engine->makeUniqueVirtualPortName ("Free"), "Free");
}

TEST_F (MidiEnginePorts, VirtualPortIsCreatedHiddenFromTheListsAndAnnounced)
{
    ports.addInput ("Keys");
    initialise();
    ASSERT_TRUE (engine->createVirtualOutput ("Qel_Chords"));
    EXPECT_TRUE (engine->virtualActive);
    EXPECT_EQ (engine->virtualName, "Qel_Chords");
    EXPECT_EQ (ports.virtualPortNames(), juce::StringArray ("Qel_Chords"));
    // The engine's own port is filtered out of the list, so a user cannot pick it as the input and
    // feed the engine its own output.
    EXPECT_EQ (engine->getInputDeviceNames(), juce::StringArray ("Keys"));
    EXPECT_EQ (recorder.lines(), (std::vector<std::string> { "Virtual output created: Qel_Chords" }));
    EXPECT_EQ (recorder.events, (std::vector<std::string> { "devices" }));

    engine->closeVirtualOutput();
    EXPECT_FALSE (engine->virtualActive);
    EXPECT_TRUE (engine->virtualName.isEmpty());
    EXPECT_TRUE (ports.virtualPortNames().isEmpty());
    // Creating and closing announce one device change each, hence two events in total.
    EXPECT_EQ (recorder.events, (std::vector<std::string> { "devices", "devices" }));
}

TEST_F (MidiEnginePorts, RecreatingTheVirtualPortKeepsItsOwnName)
{
    initialise();
    ASSERT_TRUE (engine->createVirtualOutput ("Qel_Chords"));
    recorder.clear();
    // The engine's own port must not count as a name already taken, or this call would end up with
    // "Qel_Chords 1". The empty log shows that repeating the request is quiet.
    EXPECT_TRUE (engine->createVirtualOutput ("Qel_Chords"));
    EXPECT_EQ (engine->virtualName, "Qel_Chords");
    EXPECT_EQ (ports.virtualPortNames(), juce::StringArray ("Qel_Chords"));
    EXPECT_TRUE (recorder.logEntries.empty());
}

TEST_F (MidiEnginePorts, AnotherProgramsPortPushesOursToANumberThatSticks)
{
    ports.addInput ("Qel_Chords"); // someone else's port of that name
    initialise();
    // The settings hold the wanted name and whether the port is enabled.
    engine->startVirtualOutput ({ "Qel_Chords", true });
    EXPECT_EQ (engine->virtualName, "Qel_Chords 1");
    // The first line shows the name actually used, the second the name asked for.
    EXPECT_EQ (recorder.lines(), (std::vector<std::string> { "Virtual output created: Qel_Chords 1",
                                                             "Virtual output auto-connected: 'Qel_Chords'" }));
    // Asking again for the plain name keeps the numbered port; it is neither renamed nor joined by
    // a second one.
    EXPECT_TRUE (engine->createVirtualOutput ("Qel_Chords"));
    EXPECT_EQ (engine->virtualName, "Qel_Chords 1");
    EXPECT_EQ (ports.virtualPortNames(), juce::StringArray ("Qel_Chords 1"));
    // The other port with the plain name stays listed; only the engine's own is hidden.
    EXPECT_EQ (engine->getInputDeviceNames(), juce::StringArray ("Qel_Chords"));
}

TEST_F (MidiEnginePorts, ADisabledOrUnsupportedVirtualPortIsNotCreated)
{
    initialise();
    // Disabled is a normal setting, so nothing is logged and no flag is set.
    engine->startVirtualOutput ({ "Qel_Chords", false });
    EXPECT_FALSE (engine->virtualActive);
    EXPECT_TRUE (recorder.logEntries.empty());

    ports.setVirtualPortsSupported (false);
    // Here the port was wanted but could not be made: that is logged and virtualUnsupported is
    // set. No "devices" event follows, as the set of ports did not change.
    engine->startVirtualOutput ({ "Qel_Chords", true });
    EXPECT_FALSE (engine->virtualActive);
    EXPECT_TRUE (engine->virtualUnsupported);
    EXPECT_EQ (recorder.lines(), (std::vector<std::string> { "Failed to create virtual output: Qel_Chords" }));
    EXPECT_TRUE (recorder.events.empty());
}

TEST_F (MidiEnginePorts, InitialiseAndShutdownHappenOnce)
{
    // Called on the engine directly, so the initialisation line stays in the recorder. Both calls
    // return true, but the line appears once.
    EXPECT_TRUE (engine->initialise());
    EXPECT_TRUE (engine->initialise());
    // The timer runs from initialisation until shutdown, and a second shutdown neither fails nor
    // logs again.
    EXPECT_TRUE (engine->isTimerRunning());
    engine->shutdown();
    engine->shutdown();
    EXPECT_FALSE (engine->isTimerRunning());
    EXPECT_EQ (recorder.lines(), (std::vector<std::string> { "MIDI engine initialised.", "MIDI engine shut down." }));
}

// This machine has no ALSA sequencer: the real backend must come up empty and refuse quietly.
TEST (SystemMidiPorts, WithoutASequencerListNothingAndRefuseCleanly)
{
    // With a sequencer present the device lists could hold anything, so the checks below would not
    // apply.
    if (juce::File ("/dev/snd/seq").exists())
        GTEST_SKIP() << "a MIDI sequencer is present";

    auto& system = qel::platform::systemMidiPorts();
    EXPECT_TRUE (system.inputDevices().isEmpty());
    EXPECT_TRUE (system.outputDevices().isEmpty());
    EXPECT_EQ (system.createVirtualOutput ("Qel_Chords"), nullptr);

    // A local engine is used so that it runs on the system backend. It is declared before the
    // recorder and outlives it, which is why the listener must be removed before the test ends.
    MidiEngine engine (system);
    EventRecorder recorder;
    engine.addListener (&recorder);
    engine.initialise();
    engine.startVirtualOutput ({ "Qel_Chords", true });
    EXPECT_FALSE (engine.openOutput ("Synth"));
    EXPECT_FALSE (engine.openInput ("Keys"));
    EXPECT_TRUE (engine.virtualUnsupported);
    // Called by hand because no message loop is pumped here. It has to cope with having no ports,
    // and the log comparison below shows that it adds no line.
    engine.timerCallback();
    engine.shutdown();
    engine.removeListener (&recorder);
    EXPECT_EQ (recorder.lines(), (std::vector<std::string> { "MIDI engine initialised.",
                                                             "Failed to create virtual output: Qel_Chords",
                                                             "Output device not found: Synth",
                                                             "Opening input: \"Keys\" (0 devices available)",
                                                             "Input device not found: Keys", "MIDI engine shut down." }));
}
