/*
 * Exercises MIDI input at two depths. The first group hands messages to processIncomingMessage on
 * the test's own thread, so held notes, tempo, transport state, listener events and log lines can
 * be compared as soon as the call returns. The later groups send through in-process ports, where a
 * message crosses a delivery thread and waits until the test pumps the message loop. Those tests
 * therefore pump before they look at results, or refrain from pumping to keep messages pending
 * while a port is closed or the engine goes away.
 */
#include "MidiEngineTestSupport.h"
#include "platform/MidiInputSignal.h"
#include "support/TestNames.h"

#include "AllocationCounter.h"

#include <atomic>
#include <random>
#include <thread>

using namespace qel_chords;
using namespace qel_chords::test;

namespace
{
// Builds a message from raw status and data bytes, which lets a test form truncated or unusual
// messages. juce::MidiMessage copies the bytes, so the local vector may end with the call.
juce::MidiMessage bytes (std::initializer_list<int> b)
{
    std::vector<juce::uint8> v;
    for (int x : b)
        v.push_back ((juce::uint8) x);
    return juce::MidiMessage (v.data(), (int) v.size());
}

// Message-thread handling, fed directly.
class MidiEngineReceive : public EngineFixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, then initialise(). The tests compare recorder.events
        // without clearing it, so the recorder must be empty once this returns.
        EngineFixture::SetUp();
        initialise();
    }

    // The time is in seconds and matters to the clock tests, which pass their own; the other tests
    // accept the fixed 1.0.
    void receive (const juce::MidiMessage& m, double time = 1.0) { engine->processIncomingMessage (m, time); }
};
} // namespace

struct ChannelCase
{
    // Counts from 0, with -1 taking all channels, while midiChannel counts from 1: filter 5
    // accepts message channel 6 and rejects channel 5.
    int inputChannel;
    int midiChannel; // 1..16
    bool accepted;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// ChannelCase; a failing case then prints readable values instead of raw bytes.
[[maybe_unused]] static void PrintTo (const ChannelCase& c, std::ostream* os)
{
    *os << "filter " << c.inputChannel << ", message channel " << c.midiChannel;
}

class InputChannelTable : public MidiEngineReceive, public ::testing::WithParamInterface<ChannelCase>
{};

TEST_P (InputChannelTable, FiltersNotesButNeverControllersOrBend)
{
    const auto& c = GetParam();
    engine->inputChannel = c.inputChannel;

    receive (juce::MidiMessage::noteOn (c.midiChannel, 62, (juce::uint8) 77));
    // Checked before the note-off below, which would clear the flag in the accepted cases too.
    EXPECT_EQ (engine->heldNotes[62].on, c.accepted);
    receive (juce::MidiMessage::noteOff (c.midiChannel, 62));
    receive (juce::MidiMessage::controllerEvent (c.midiChannel, 74, 33));
    receive (juce::MidiMessage::pitchWheel (c.midiChannel, 1000));

    // An accepted note reports "held" before its own event, for the note-on and again for the
    // note-off. With filter 5 and channel 5 none of these four appear, and the list starts at the
    // controller.
    std::vector<std::string> expected;
    if (c.accepted)
        expected = { "held", "on 62 77", "held", "off 62" };
    // These two are expected whatever the filter says. The bend is the raw 14-bit value, so 1000
    // is reported as sent and not as a distance from the centre, 8192.
    expected.push_back ("cc 74 33 Bright");
    expected.push_back ("bend 1000");
    EXPECT_EQ (recorder.events, expected);
    // Every note is logged, accepted or not.
    EXPECT_EQ (recorder.lines ("Rx").size(), 4u);
}

// Covers both ends of the channel range plus an off-by-one check: { 5, 5, false } would fail if
// the zero-based filter were compared directly with the one-based message channel.
INSTANTIATE_TEST_SUITE_P (Channels, InputChannelTable,
                          ::testing::Values (ChannelCase { -1, 1, true }, ChannelCase { -1, 16, true },
                                             ChannelCase { 0, 1, true }, ChannelCase { 0, 2, false },
                                             ChannelCase { 15, 16, true }, ChannelCase { 15, 1, false },
                                             ChannelCase { 5, 6, true }, ChannelCase { 5, 5, false }),
                          [] (const ::testing::TestParamInfo<ChannelCase>& info) {
                              // GoogleTest wants unique names without signs or spaces, so -1 is
                              // spelled "omni" and the filter is shifted to the one-based count. {
                              // 5, 5, false } becomes "channel_6_ignores_channel_5".
                              const auto& c = info.param;
                              return (c.inputChannel < 0 ? std::string ("omni") : "channel_" + std::to_string (c.inputChannel + 1))
                                     + (c.accepted ? "_takes_" : "_ignores_") + "channel_" + std::to_string (c.midiChannel);
                          });

TEST_F (MidiEngineReceive, NoteOnWithVelocityZeroIsANoteOff)
{
    engine->inputChannel = 0;
    receive (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90));
    // Status 0x90 is a note-on for channel 1; the zero velocity makes it count as a release,
    // reported as "off 60" with no "on" event.
    receive (bytes ({ 0x90, 60, 0 }));
    EXPECT_FALSE (engine->heldNotes[60].on);
    EXPECT_EQ (recorder.events, (std::vector<std::string> { "held", "on 60 90", "held", "off 60" }));
}

TEST_F (MidiEngineReceive, AllNotesOffControllersClearTheHeldNotesInOrder)
{
    receive (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90));
    receive (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90));
    recorder.clear();
    // Sent on channel 9 although the notes came in on channel 1. Held notes are indexed by note
    // number alone, so both are cleared, and listeners hear of that before the controller event
    // itself.
    receive (juce::MidiMessage::controllerEvent (9, 123, 0));
    EXPECT_FALSE (engine->heldNotes[60].on || engine->heldNotes[64].on);
    EXPECT_EQ (recorder.events, (std::vector<std::string> { "held", "all off", "cc 123 0 NoteOff" }));

    recorder.clear();
    // Nothing is held any more, yet controller 120 still announces "held" and "all off".
    // Controller 1 has a side effect of its own: "mod" is reported ahead of the plain "cc" event.
    receive (juce::MidiMessage::controllerEvent (1, 120, 0));
    receive (juce::MidiMessage::controllerEvent (1, 1, 99));
    EXPECT_EQ (recorder.events, (std::vector<std::string> { "held", "all off", "cc 120 0 SndOff", "mod 99", "cc 1 99 Mod" }));
    EXPECT_EQ (engine->modWheel, 99);
    EXPECT_EQ (engine->ccEntries[1].value, 99);
    EXPECT_EQ (engine->ccEntries[120].name, "SndOff");
}

TEST_F (MidiEngineReceive, ClockTempoIsSmoothedFromReceiveTimes)
{
    // A single tick gives no interval to measure, so the tempo stays at exactly 0.
    receive (juce::MidiMessage::midiClock(), 1.000);
    EXPECT_EQ (engine->bpm, 0.0);
    // MIDI clock runs at 24 ticks per quarter note, so a gap of 1/48 s makes a quarter of 0.5 s,
    // or 120 BPM. The first measured tempo is taken whole; smoothing it against the initial 0
    // would give 18.
    receive (juce::MidiMessage::midiClock(), 1.0 + 1.0 / 48.0);
    EXPECT_NEAR (engine->bpm, 120.0, 1e-6);
    receive (juce::MidiMessage::midiClock(), 1.0 + 2.0 / 48.0);
    EXPECT_NEAR (engine->bpm, 120.0, 1e-6);
    // A gap of 0.025 s means 60 / (24 * 0.025) = 100 BPM. The old tempo weighs 0.85 and the new
    // one 0.15, giving 102 + 15 = 117.
    receive (juce::MidiMessage::midiClock(), 1.0 + 2.0 / 48.0 + 0.025);
    EXPECT_NEAR (engine->bpm, 120.0 * 0.85 + 100.0 * 0.15, 1e-6);
    EXPECT_EQ (engine->getClockTempo(), engine->bpm);
    EXPECT_EQ (engine->clockCount, 4);
    // Clock is not logged, but every tick is announced.
    EXPECT_TRUE (recorder.lines ("Rx").empty());
    EXPECT_EQ (recorder.events, std::vector<std::string> (4, "transport"));
}

TEST_F (MidiEngineReceive, TransportAndSongPositionUpdateTheState)
{
    // Runs the clock first so that there is a tempo and a tick count for the start message to act
    // on.
    for (int i = 0; i < 24; ++i)
        receive (juce::MidiMessage::midiClock(), 1.0 + i / 48.0);
    const double tempo = engine->bpm;

    receive (juce::MidiMessage::midiStart());
    EXPECT_EQ (engine->transportStatus, "Running");
    // A received start resets the tick count but keeps the measured tempo, so the display need not
    // settle again.
    EXPECT_EQ (engine->clockCount, 0);
    EXPECT_EQ (engine->bpm, tempo);
    receive (juce::MidiMessage::midiContinue());
    EXPECT_EQ (engine->transportStatus, "Continuing");
    receive (juce::MidiMessage::midiStop());
    EXPECT_EQ (engine->transportStatus, "Stopped");
    // 300 does not fit in one 7-bit data byte: it travels as 44 and 2, low part first, and 2 * 128
    // + 44 restores it.
    receive (juce::MidiMessage::songPositionPointer (300));
    EXPECT_EQ (engine->songPosition, 300);

    // System messages carry no channel, hence "[-]" in the first column. The 24 clock ticks sent
    // earlier are absent here, as clock is not logged.
    EXPECT_EQ (recorder.lines ("Rx"), (std::vector<std::string> { "[-] | Start      [fa] | Sync", "[-] | Continue   [fb] | Sync",
                                                                  "[-] | Stop       [fc] | Sync", "[-] | Song Pos   [f2] | Pos:   300" }));
    EXPECT_EQ (recorder.logEntries.back().category, MidiLogCategory::SongPosition);
    EXPECT_EQ (recorder.logEntries.front().category, MidiLogCategory::Transport);
}

TEST_F (MidiEngineReceive, OtherMessagesAreOnlyLogged)
{
    receive (juce::MidiMessage::programChange (1, 5));
    receive (juce::MidiMessage::aftertouchChange (1, 60, 10));
    const juce::uint8 sysex[] = { 0x7E, 0x7F, 0x09, 0x01 };
    receive (juce::MidiMessage::createSysExMessage (sysex, 4));
    receive (juce::MidiMessage (bytes ({ 0x90 }))); // truncated: reads as note 0, velocity 0
    // A default-constructed juce::MidiMessage is an empty SysEx, so it gets the same 0xf0 line as
    // the real one above.
    receive (juce::MidiMessage());
    // The two events come from the truncated note-on alone; the program change, aftertouch and
    // SysEx messages reach the log but no other listener call.
    EXPECT_EQ (recorder.events, (std::vector<std::string> { "held", "off 0" }));
    EXPECT_EQ (recorder.lines ("Rx"), (std::vector<std::string> { "[0] | Program    [c0]", "[0] | 0xa0       [a0]",
                                                                  "[-] | 0xf0       [f0]",
                                                                  "[0] | Note On    [90] | Note:   0 (C-1) | Vel:   0",
                                                                  "[-] | 0xf0       [f0]" }));
    EXPECT_EQ (recorder.logEntries[0].category, MidiLogCategory::Other);
}

//==============================================================================
// The whole road: in-process port, its own delivery thread, the hand-over, the message loop.
namespace
{
struct CountingRecorder : EventRecorder
{
    // Atomic because the injector thread polls it while the message thread increments it. The
    // inherited vectors have no such protection and are read from the test's thread.
    std::atomic<int> rx { 0 };
    void logEntryAdded (const MidiLogEntry& e) override
    {
        // The entry is stored before the count goes up, so a test that has seen rx reach n finds
        // at least n "Rx" entries in the recorder.
        EventRecorder::logEntryAdded (e);
        if (e.tag == "Rx")
            rx.fetch_add (1);
    }
};

class MidiEngineInput : public EngineFixture
{
protected:
    CountingRecorder counting;

    void SetUp() override
    {
        EngineFixture::SetUp();
        // Swaps the plain recorder for the counting one, so that events land in one place.
        engine->removeListener (&recorder);
        engine->addListener (&counting);
        // Both ports exist before the engine is initialised, and the final clear removes what that
        // logged.
        ports.addInput ("Keys");
        ports.addInput ("Pads");
        initialise();
        counting.clear();
    }

    void TearDown() override
    {
        // The counting recorder belongs to this derived fixture and is destroyed before the base's
        // engine, so it must be unregistered here. One test resets the engine itself, hence the
        // null check.
        if (engine != nullptr)
            engine->removeListener (&counting);
    }
};
} // namespace

namespace
{
class MidiEngineWithoutWakeUp : public EngineFixture
{
protected:
    // Makes descriptor creation fail for the fixture's lifetime. As a member it is in place before
    // the test body calls initialise().
    qel::platform::ScopedWakeDescriptorFactory failing { [] { return -1; } };
};
} // namespace

// When the wake-up descriptor cannot be made the engine says so once and still receives.
TEST_F (MidiEngineWithoutWakeUp, SaysSoOnceAndInputStillArrivesInOrder)
{
    ports.addInput ("Keys");
    // Calls the engine directly, twice: the second call must neither set up again nor repeat the
    // notice.
    engine->initialise();
    engine->initialise();
    int lines = 0;
    for (const auto& e : engine->getLog())
        if (e.tag == "SYS" && e.text == "MIDI input wake-up unavailable: checking for input every 5 ms instead.")
            ++lines;
    EXPECT_EQ (lines, 1);

    ASSERT_TRUE (engine->openInput ("Keys"));
    recorder.clear();
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE (ports.sendToInput ("Keys", juce::MidiMessage::noteOn (1, 40 + i, (juce::uint8) 100)));
    // Note 59 is the last one sent, so with ordered delivery its arrival means the other nineteen
    // have been handled.
    ASSERT_TRUE (pumpUntil ([&] { return engine->heldNotes[59].on; }));
    std::vector<std::string> notes;
    for (auto& e : recorder.events)
        if (e.rfind ("on ", 0) == 0)
            notes.push_back (e);
    // A fatal check, because front() and back() below are undefined on an empty vector.
    ASSERT_EQ (notes.size(), 20u);
    EXPECT_EQ (notes.front(), "on 40 100");
    EXPECT_EQ (notes.back(), "on 59 100");
}

TEST_F (MidiEngineInput, TenThousandMessagesFromAnotherThreadArriveFilteredAndInOrder)
{
    // Installed before the port opens so that the delivery thread marks itself as watched from its
    // start. Allocations on the test and injector threads are not meant to count.
    ports.setMidiThreadStartHook ([] { qel::test::AllocationCounter::setThreadWatched (true); });
    const auto watchedBefore = qel::test::AllocationCounter::watchedAllocations();

    ASSERT_TRUE (engine->openInput ("Keys"));
    engine->inputChannel = 2; // MIDI channel 3
    // Discards the lines logged while opening, so that the first entry left at the end is the
    // callback notice.
    counting.clear();

    constexpr int total = 10000;
    std::vector<juce::MidiMessage> messages;
    std::vector<std::string> expectedNotes;
    int expectedControllers = 0;
    // A fixed seed repeats the same mix on each run, which keeps a failure reproducible.
    std::mt19937 gen (4242);
    for (int i = 0; i < total; ++i)
    {
        // Channels 1 to 4 are used, so roughly a quarter of the notes should pass the filter.
        const int channel = (int) (gen() % 4) + 1;
        const int note = (int) (gen() % 128);
        switch (gen() % 3)
        {
            case 0:
                // Velocity runs from 1 to 127. A zero would be handled as a note-off and
                // contradict the expected "on" entry.
                messages.push_back (juce::MidiMessage::noteOn (channel, note, (juce::uint8) (1 + gen() % 127)));
                if (channel == 3)
                    expectedNotes.push_back ("on " + std::to_string (note) + " " + std::to_string (messages.back().getVelocity()));
                break;
            case 1:
                messages.push_back (juce::MidiMessage::noteOff (channel, note));
                if (channel == 3)
                    expectedNotes.push_back ("off " + std::to_string (note));
                break;
            default:
                // Controllers 20 to 29 stay clear of 1, 120 and 123, which trigger extra events.
                // They are counted on all four channels because the filter does not apply to them.
                messages.push_back (juce::MidiMessage::controllerEvent (channel, 20 + (int) (gen() % 10), (int) (gen() % 128)));
                ++expectedControllers;
                break;
        }
    }

    // The injector keeps a bounded lead over the message thread, like a fast player would.
    std::thread injector ([&] {
        for (int i = 0; i < total; ++i)
        {
            // Bounds the number of unhandled messages so the hand-over does not overflow and the
            // dropped count can be required to be 0. At i = 600, for example, it waits until at
            // least 100 have been handled.
            while (i - counting.rx.load() > 500)
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            ports.sendToInput ("Keys", messages[(size_t) i]);
        }
    });

    // Pumping has to come before the join: the injector waits for rx to rise, and rx rises only
    // while the message loop runs here.
    const bool arrived = pumpUntil ([&] { return counting.rx.load() >= total; }, 60000);
    // Joined before the fatal assertion, since returning early with a joinable std::thread would
    // terminate the process.
    injector.join();
    ASSERT_TRUE (arrived) << counting.rx.load() << " of " << total;
    EXPECT_EQ (engine->getDroppedInputCount(), 0);

    std::vector<std::string> notes;
    int controllers = 0;
    for (const auto& e : counting.events)
    {
        if (e.rfind ("on ", 0) == 0 || e.rfind ("off ", 0) == 0)
            notes.push_back (e);
        else if (e.rfind ("cc ", 0) == 0)
            ++controllers;
    }
    // Comparing the whole sequence checks filtering, loss and order together.
    EXPECT_EQ (notes, expectedNotes);
    EXPECT_EQ (controllers, expectedControllers);

    // The first-callback line comes before the first received message.
    ASSERT_FALSE (counting.logEntries.empty());
    // The dash is written as UTF-8 bytes, so the text goes through CharPointer_UTF8; a plain char
    // literal is meant for ASCII in juce::String.
    EXPECT_EQ (counting.logEntries.front().text, juce::String (juce::CharPointer_UTF8 ("MIDI callback active \xe2\x80\x94 receiving messages.")));
    EXPECT_EQ (counting.logEntries.front().tag, "SYS");

    // The count is read after closing, so opening, delivery and closing all fall inside the
    // measured span.
    engine->closeInput();
    EXPECT_EQ (qel::test::AllocationCounter::watchedAllocations() - watchedBefore, 0u)
        << "the MIDI input thread allocated";
}

TEST_F (MidiEngineInput, MessagesOfAClosedPortAreDropped)
{
    ASSERT_TRUE (engine->openInput ("Keys"));
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE (ports.sendToInput ("Keys", juce::MidiMessage::noteOn (1, 40 + i, (juce::uint8) 100)));
    // Waits for delivery without running the message loop, which leaves the twenty notes pending
    // when the port is switched.
    ASSERT_TRUE (ports.waitUntilDelivered ("Keys")); // handed over, not yet processed

    ASSERT_TRUE (engine->openInput ("Pads")); // closes Keys first
    EXPECT_FALSE (ports.sendToInput ("Keys", juce::MidiMessage::noteOn (1, 30, (juce::uint8) 100)));
    ASSERT_TRUE (ports.sendToInput ("Pads", juce::MidiMessage::noteOn (1, 90, (juce::uint8) 100)));

    ASSERT_TRUE (pumpUntil ([&] { return counting.rx.load() >= 1; }));
    // Keeps pumping after the first arrival, to give a stray note from Keys time to show up.
    pumpFor (50);
    std::vector<std::string> notes;
    for (auto& e : counting.events)
        if (e.rfind ("on ", 0) == 0)
            notes.push_back (e);
    EXPECT_EQ (notes, (std::vector<std::string> { "on 90 100" }));
    EXPECT_EQ (counting.rx.load(), 1);
    // Looks at the engine's state too, since a dropped note must not leave a key marked as held.
    for (int n = 40; n < 60; ++n)
        EXPECT_FALSE (engine->heldNotes[(size_t) n].on);
}

TEST_F (MidiEngineInput, NothingIsDeliveredToADestroyedEngine)
{
    ASSERT_TRUE (engine->openInput ("Keys"));
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE (ports.sendToInput ("Keys", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)));
    ASSERT_TRUE (ports.waitUntilDelivered ("Keys"));

    // The recorder is detached while the engine still exists. The pump below then runs whatever
    // was left pending for the destroyed engine, which must not touch it.
    engine->removeListener (&counting);
    engine.reset();
    EXPECT_EQ (ports.openInputCount(), 0);
    counting.clear();
    pumpFor (100);
    EXPECT_TRUE (counting.events.empty());
    EXPECT_TRUE (counting.logEntries.empty());
}

TEST_F (MidiEngineInput, NothingIsHandledOnceShutdownBegan)
{
    ASSERT_TRUE (engine->openInput ("Keys"));
    ASSERT_TRUE (ports.sendToInput ("Keys", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)));
    ASSERT_TRUE (ports.waitUntilDelivered ("Keys"));
    engine->shutdown();
    // Cleared after shutdown(), which logs and announces on its own. The engine and its listener
    // are still there, so the pending note would be recorded if it were handled.
    counting.clear();
    pumpFor (50);
    EXPECT_TRUE (counting.events.empty());
    EXPECT_TRUE (counting.logEntries.empty());
}
