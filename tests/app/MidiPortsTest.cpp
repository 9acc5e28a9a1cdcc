/*
 * Checks how the ports card and the virtual port switch turn clicks into requests, and how the
 * page carries these out. Some tests build the card or the switch alone and record its callbacks.
 * The others use the whole page, where a click runs through the engine to a port and comes back as
 * button text, log lines and stored keys. Added devices reach the boxes after the engine refreshes
 * its lists, so tests refresh before making the page, press re-scan or run the device watch. A
 * virtual port that cannot be made may lead to a question box, which scripted dialogs answer.
 */
#include "MidiPageTestSupport.h"

#include "app/standalone/MidiPortBar.h"

using namespace qel;
using namespace qel::test;
using namespace qel::test::midipage;

namespace
{
// The card alone, with every request it makes written down.
struct PortBarRequests
{
    // The callbacks capture this object and stay in the bar, so the recorder must not be moved,
    // and the bar must make no request once it is gone. Requests made before it is attached are
    // not recorded.
    explicit PortBarRequests (MidiPortBar& bar)
    {
        bar.onInputSelected = [this] (const juce::String& n) { calls.push_back ("in " + n.toStdString()); };
        bar.onInputDisconnect = [this] { calls.push_back ("in off"); };
        bar.onOutputSelected = [this] (const juce::String& n) { calls.push_back ("out " + n.toStdString()); };
        bar.onOutputDisconnect = [this] { calls.push_back ("out off"); };
        bar.onInputChannelChanged = [this] (int c) { calls.push_back ("in ch " + std::to_string (c)); };
        bar.onOutputChannelChanged = [this] (int c) { calls.push_back ("out ch " + std::to_string (c)); };
    }

    // Kept in the order of the calls, so comparing the whole list also checks that a close comes
    // before an open.
    std::vector<std::string> calls;
};

juce::StringArray itemsOf (const juce::ComboBox& box)
{
    juce::StringArray items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (box.getItemText (i));
    return items;
}
} // namespace

//==============================================================================
TEST (MidiPortBarCard, ConnectAsksToOpenCloseOrMoveDependingOnWhatIsOpen)
{
    struct Case
    {
        const char* open;
        int selectedIndex;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        { "", 1, { "out B" } },             // nothing open: open the chosen one
        { "B", 1, { "out off" } },          // the open one chosen: close it
        { "A", 1, { "out off", "out B" } }, // another one open: close it, open the chosen one
        { "", -1, {} },                     // nothing chosen: nothing
    };

    for (const auto& c : cases)
    {
        MidiPortBar bar;
        PortBarRequests requests (bar);
        // An empty open name means that nothing is open. The selection made next overrides the one
        // that setOutputs makes, and index -1 clears it.
        bar.setOutputs ({ "A", "B" }, c.open);
        bar.getOutputBox().setSelectedItemIndex (c.selectedIndex, juce::dontSendNotification);
        clickButton (bar.getOutputButton());
        EXPECT_EQ (requests.calls, c.expected) << "open '" << c.open << "', chosen " << c.selectedIndex;
    }
}

TEST (MidiPortBarCard, AnEmptyListLeavesTheBoxEmptyAndConnectDoesNothing)
{
    MidiPortBar bar;
    PortBarRequests requests (bar);
    bar.setInputs ({}, {});
    bar.setOutputs ({}, {});
    // A box without items has no selection, so this is the same case as a click with nothing
    // chosen.
    clickButton (bar.getInputButton());
    clickButton (bar.getOutputButton());
    EXPECT_EQ (bar.getInputBox().getNumItems(), 0);
    EXPECT_EQ (bar.getInputButton().getButtonText(), "Connect");
    EXPECT_TRUE (requests.calls.empty());
}

TEST (MidiPortBarCard, AnOpenDeviceMissingFromTheListSelectsNothingButStillReadsDisconnect)
{
    MidiPortBar bar;
    bar.setOutputs ({ "A", "B" }, "Gone");
    // Id 0 is JUCE's value for no selection. The button follows the open name and not the
    // selection, so the two can disagree as they do here.
    EXPECT_EQ (bar.getOutputBox().getSelectedId(), 0);
    EXPECT_EQ (bar.getOutputButton().getButtonText(), "Disconnect");
    EXPECT_TRUE (bar.getOutputButton().isActive());
    EXPECT_TRUE (bar.isOutputConnected());

    // Two devices of one name: the last one is the open one.
    bar.setInputs ({ "Keys", "Pads", "Keys" }, "Keys");
    // Ids count from 1 in list order, so the second "Keys", at index 2, has id 3.
    EXPECT_EQ (bar.getInputBox().getSelectedId(), 3);

    // Choosing in the box alone opens nothing and changes no button.
    PortBarRequests requests (bar);
    // The recorder is already attached, so the empty list below shows that refilling the box makes
    // no request either.
    bar.setInputs ({ "Keys", "Pads" }, {});
    bar.getInputBox().setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_TRUE (requests.calls.empty());
    EXPECT_EQ (bar.getInputButton().getButtonText(), "Connect");
    EXPECT_FALSE (bar.getInputButton().isActive());
}

TEST (MidiPortBarCard, ChannelBoxesGiveAllAsMinusOneAndTheOutputNeverBelowZero)
{
    struct Case
    {
        bool input;
        int selectedId;
        int channel;
    };
    // An input id is two above its channel, because id 1 is "All": 17 gives 17 - 2 = 15. An output
    // id is one above: 16 gives 15. Id 0, no selection, would come to -2 and -1 by this sum, and
    // has to give -1 and 0 instead.
    const Case cases[] = {
        { true, 1, -1 }, // "All"
        { true, 2, 0 },  // "1"
        { true, 17, 15 },
        { true, 0, -1 }, // nothing selected
        { false, 1, 0 },
        { false, 16, 15 },
        { false, 0, 0 }, // nothing selected: still a channel
    };

    for (const auto& c : cases)
    {
        MidiPortBar bar;
        PortBarRequests requests (bar);
        // Channel 3 is id 5 in the input box and id 4 in the output box, ids that no case below
        // uses. Each case therefore changes the selection, without which the JUCE combo box would
        // not notify. These two calls must make no request themselves, since the list is compared
        // whole.
        bar.setInputChannel (3);
        bar.setOutputChannel (3);
        auto& box = c.input ? bar.getInputChannelBox() : bar.getOutputChannelBox();
        box.setSelectedId (c.selectedId, juce::sendNotificationSync);
        const auto expected = (c.input ? "in ch " : "out ch ") + std::to_string (c.channel);
        EXPECT_EQ (requests.calls, std::vector<std::string> { expected }) << c.selectedId;
        EXPECT_EQ (c.input ? bar.getInputChannel() : bar.getOutputChannel(), c.channel);
    }

    MidiPortBar bar;
    EXPECT_EQ (bar.getInputChannelBox().getText(), "All");
    EXPECT_EQ (bar.getOutputChannelBox().getText(), "1");
    EXPECT_EQ (itemsOf (bar.getOutputChannelBox()).size(), 16);
    EXPECT_FALSE (itemsOf (bar.getOutputChannelBox()).contains ("All"));
    bar.setInputChannel (-1);
    EXPECT_EQ (bar.getInputChannelBox().getText(), "All");
    bar.setInputChannel (9);
    EXPECT_EQ (bar.getInputChannelBox().getText(), "10");
    bar.setOutputChannel (15);
    EXPECT_EQ (bar.getOutputChannelBox().getText(), "16");
}

TEST (MidiPortBarCard, RowsShareTheirWidthFromTheRight)
{
    MidiPortBar bar;
    bar.setSize (600, 134);
    // Inner 572 x 106: rows at y 54 and 92, the button 104 wide at the right end, the channel
    // box 72 wide 10 px before it, the lamp strip 52 wide at the left.
    EXPECT_EQ (bar.getInputButton().getBounds(), juce::Rectangle<int> (482, 54, 104, 28));
    // The inner area ends at 14 + 572 = 586, so the button starts at 586 - 104 = 482 and the
    // channel box at 482 - 10 - 72 = 400. The second row is one row height and a gap lower: 54 +
    // 28 + 10 = 92.
    EXPECT_EQ (bar.getInputChannelBox().getBounds(), juce::Rectangle<int> (400, 54, 72, 28));
    EXPECT_EQ (bar.getOutputButton().getBounds(), juce::Rectangle<int> (482, 92, 104, 28));
    EXPECT_EQ (bar.getInputBox().getX(), 66);
    EXPECT_LT (bar.getInputBox().getRight(), 400 - 10);
    // The title row is 30 high from y 14, so a button 28 high is centred in it at y 15, and it
    // starts at 586 - 28 = 558. The row's free part ends 10 px before it, which leaves 558 - 10 -
    // 14 = 534.
    EXPECT_EQ (bar.getRefreshButton().getBounds(), juce::Rectangle<int> (558, 15, 28, 28));
    EXPECT_EQ (bar.getTitleRowBounds(), juce::Rectangle<int> (14, 14, 534, 30));

    bar.setSize (20, 20); // smaller than its margins: nothing negative, nothing fails
    for (auto* child : bar.getChildren())
        EXPECT_GE (child->getWidth(), 0);
    EXPECT_EQ (bar.getTitleRowBounds().getWidth(), 0);
}

//==============================================================================
using MidiPagePorts = MidiPageTest;

TEST_F (MidiPagePorts, ConnectingBWhileAIsOpenMovesTheOutputInOneClickAndClickingAgainClosesIt)
{
    ports.addOutput ("A");
    ports.addOutput ("B");
    // The page fills its boxes from the engine's lists, so these have to know both ports before
    // the page is made.
    engine->refreshDeviceLists();
    auto& bar = makePane().getPortBar();

    bar.getOutputBox().setSelectedItemIndex (0, juce::dontSendNotification);
    clickButton (bar.getOutputButton());
    ASSERT_EQ (engine->outputName, "A");
    EXPECT_EQ (storedString ("midi_output_port"), "A");
    EXPECT_EQ (bar.getOutputButton().getButtonText(), "Disconnect");

    bar.getOutputBox().setSelectedItemIndex (1, juce::dontSendNotification);
    clickButton (bar.getOutputButton());
    EXPECT_EQ (engine->outputName, "B");
    const auto lines = logTexts();
    ASSERT_GE (lines.size(), 2u);
    // The last two lines belong to the second click. Their order shows that A was closed before B
    // was opened.
    EXPECT_EQ (std::vector<std::string> (lines.end() - 2, lines.end()),
               (std::vector<std::string> { "Output disconnected.", "Output connected: B" }));
    EXPECT_EQ (storedString ("midi_output_port"), "B");
    // Channel 0 gives the status byte 0xB0, followed by controller 7 and value 100. The message
    // must reach B alone, which shows that the engine let go of A.
    engine->sendController (7, 100, 0);
    EXPECT_TRUE (ports.bytesSentTo ("A").empty());
    EXPECT_EQ (ports.bytesSentTo ("B"), (std::vector<Bytes> { { 0xB0, 7, 100 } }));
    EXPECT_EQ (bar.getOutputBox().getText(), "B");

    clickButton (bar.getOutputButton());
    EXPECT_TRUE (engine->outputName.isEmpty());
    // Closing stores an empty name and keeps the key. A removed key would read as nullopt, which
    // is not equal to "".
    EXPECT_EQ (storedString ("midi_output_port"), "");
    EXPECT_EQ (bar.getOutputButton().getButtonText(), "Connect");
    EXPECT_FALSE (bar.isOutputConnected());
}

TEST_F (MidiPagePorts, AnOutputThatFailsToOpenStoresNothingAndShowsConnect)
{
    auto preferences = loadPreferences();
    // With an old name in place, the check below can tell an emptied key from one left alone: the
    // failed attempt has to replace "Old Synth" with an empty name.
    preferences["midi_output_port"] = std::string ("Old Synth");
    savePreferences (preferences);

    ports.addOutput ("Synth");
    ports.setOpenFails ("Synth", true);
    engine->refreshDeviceLists();
    auto& bar = makePane().getPortBar();

    bar.getOutputBox().setSelectedItemIndex (0, juce::dontSendNotification);
    clickButton (bar.getOutputButton());
    EXPECT_EQ (storedString ("midi_output_port"), "");
    EXPECT_EQ (bar.getOutputButton().getButtonText(), "Connect");
    EXPECT_FALSE (bar.getOutputButton().isActive());
    EXPECT_EQ (logTexts().back(), "Failed to open output: Synth");
}

TEST_F (MidiPagePorts, AnInputOpensThroughConnectAndIsNeverStored)
{
    ports.addInput ("Keys");
    ports.addInput ("Pads");
    engine->refreshDeviceLists();
    auto& bar = makePane().getPortBar();
    EXPECT_EQ (bar.getInputButton().getButtonText(), "Connect");

    // Notifies as a user's choice does, so a handler that opened the device at once would show in
    // the count of open inputs.
    bar.getInputBox().setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (ports.openInputCount(), 0); // choosing alone opens nothing

    clickButton (bar.getInputButton());
    EXPECT_EQ (engine->inputName, "Pads");
    EXPECT_EQ (bar.getInputButton().getButtonText(), "Disconnect");
    EXPECT_TRUE (bar.isInputConnected());

    clickButton (bar.getInputButton());
    EXPECT_TRUE (engine->inputName.isEmpty());
    EXPECT_EQ (bar.getInputButton().getButtonText(), "Connect");
    // preferencesFileText finishes pending writes first, so an empty text cannot come from a write
    // still under way.
    EXPECT_EQ (preferencesFileText(), juce::String()); // nothing was written
}

TEST_F (MidiPagePorts, ChannelsGoToTheEngineAndThePreferences)
{
    // Set before the page is made, because the page takes its first selections from the engine.
    // Channels count from 0 in the engine and from 1 in the boxes, so 4 shows as "5" and 9 as
    // "10".
    engine->inputChannel = 4;
    engine->outputChannel = 9;
    auto& bar = makePane().getPortBar();
    EXPECT_EQ (bar.getInputChannelBox().getText(), "5");
    EXPECT_EQ (bar.getOutputChannelBox().getText(), "10");

    bar.getInputChannelBox().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (engine->inputChannel, -1);
    EXPECT_EQ (storedInt ("midi_input_channel"), -1);

    bar.getOutputChannelBox().setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (engine->outputChannel, 2);
    EXPECT_EQ (storedInt ("midi_output_channel"), 2);
    EXPECT_EQ (storedInt ("midi_input_channel"), -1); // the other key kept
}

TEST_F (MidiPagePorts, RescanShowsADeviceAddedSinceAndTheDeviceWatchDoesToo)
{
    auto& bar = makePane().getPortBar();
    EXPECT_EQ (bar.getOutputBox().getNumItems(), 0);

    ports.addOutput ("Synth");
    ports.addInput ("Keys");
    // Calling an empty std::function throws, so the test stops here if the button has no handler.
    ASSERT_TRUE (bar.getRefreshButton().onClick != nullptr);
    bar.getRefreshButton().onClick();
    EXPECT_EQ (itemsOf (bar.getOutputBox()), juce::StringArray { "Synth" });
    EXPECT_EQ (itemsOf (bar.getInputBox()), juce::StringArray { "Keys" });
    EXPECT_EQ (bar.getRefreshButton().getTooltip(), "Re-scan MIDI ports");

    // The device watch notifies; the page refills the boxes.
    ports.addOutput ("Drums");
    // SetUp stopped the timer, so this call stands for one tick of it. No re-scan is pressed: the
    // new port reaches the box through the engine's notification.
    engine->timerCallback();
    EXPECT_EQ (itemsOf (bar.getOutputBox()), (juce::StringArray { "Synth", "Drums" }));
}

//==============================================================================
namespace
{
// Compared whole, line break included, by the tests of the page and by the test of the switch
// alone.
const juce::String unsupportedText = "Virtual MIDI ports not supported on this platform.\n"
                                     "Use loopMIDI (Windows) or IAC Driver (macOS).";
} // namespace

using MidiPageVirtualPort = MidiPageTest;

TEST_F (MidiPageVirtualPort, SwitchingOnCreatesThePortAndStoresTheDefaultName)
{
    auto& page = makePane();
    auto& virtualSwitch = page.getVirtualSwitch();
    EXPECT_EQ (virtualSwitch.getStatusText(), "\"Qel_Chords\" virtual MIDI bus is off");

    clickButton (virtualSwitch.getSwitch());
    EXPECT_TRUE (engine->virtualActive);
    EXPECT_EQ (ports.virtualPortNames(), juce::StringArray { "Qel_Chords" });
    // The state and the name have separate keys. Switching off below changes the first to false
    // and keeps the second.
    EXPECT_EQ (storedBool ("midi_virtual_enabled"), true);
    EXPECT_EQ (storedString ("midi_virtual_port"), "Qel_Chords");
    EXPECT_EQ (virtualSwitch.getStatusText(), "\"Qel_Chords\" virtual MIDI bus is on");
    EXPECT_TRUE (virtualSwitch.getSwitch().getToggleState());

    clickButton (virtualSwitch.getSwitch());
    EXPECT_FALSE (engine->virtualActive);
    EXPECT_EQ (storedBool ("midi_virtual_enabled"), false);
    EXPECT_EQ (storedString ("midi_virtual_port"), "Qel_Chords");
    EXPECT_FALSE (virtualSwitch.getSwitch().getToggleState());
    EXPECT_EQ (virtualSwitch.getStatusText(), "\"Qel_Chords\" virtual MIDI bus is off");
}

TEST_F (MidiPageVirtualPort, APortNameTheEngineHoldsIsReusedWhileTheDefaultIsStored)
{
    auto& page = makePane();
    ASSERT_TRUE (engine->createVirtualOutput ("Studio Bus")); // not through the page: the switch still reads off
    EXPECT_FALSE (page.getVirtualSwitch().getSwitch().getToggleState());

    clickButton (page.getVirtualSwitch().getSwitch());
    // A single entry means that no second port was made beside the first. The name in use and the
    // stored one differ from here on: the status text follows the engine, the preference does not.
    EXPECT_EQ (ports.virtualPortNames(), juce::StringArray { "Studio Bus" });
    EXPECT_EQ (storedString ("midi_virtual_port"), "Qel_Chords");
    EXPECT_EQ (page.getVirtualSwitch().getStatusText(), "\"Studio Bus\" virtual MIDI bus is on");
}

TEST_F (MidiPageVirtualPort, TheTooltipNamesThePortTheEngineMadeUnique)
{
    ports.addOutput ("Qel_Chords"); // another program's port of that name
    auto& page = makePane();
    clickButton (page.getVirtualSwitch().getSwitch());
    // The plain name is taken, so the engine adds a number. The status text shows the resulting
    // name, while the preference keeps the one that was asked for.
    EXPECT_EQ (engine->virtualName, "Qel_Chords 1");
    EXPECT_EQ (page.getVirtualSwitch().getStatusText(), "\"Qel_Chords 1\" virtual MIDI bus is on");
    EXPECT_EQ (storedString ("midi_virtual_port"), "Qel_Chords");
}

TEST_F (MidiPageVirtualPort, WithoutASystemServiceAFailedPortStaysUnsupportedAndIsNotTriedAgain)
{
    ScopedScriptedDialogs dialogs;
    ports.setVirtualPortsSupported (false);
    auto& page = makePane();
    auto& virtualSwitch = page.getVirtualSwitch();

    // This click does try: the port cannot be made, the switch turns unsupported, the preference
    // is written as off and the failure is logged.
    clickButton (virtualSwitch.getSwitch());
    EXPECT_TRUE (virtualSwitch.isUnsupported());
    EXPECT_FALSE (virtualSwitch.getSwitch().getToggleState());
    EXPECT_EQ (virtualSwitch.getStatusText(), unsupportedText);
    EXPECT_EQ (storedBool ("midi_virtual_enabled"), false);
    EXPECT_EQ (logTexts().back(), "Failed to create virtual output: Qel_Chords");
    // Taken after the failed attempt, so the comparisons below measure the second click alone.
    // Another attempt would add a log line.
    const auto written = preferencesFileText();
    const auto logged = logTexts().size();

    clickButton (virtualSwitch.getSwitch()); // this platform offers nothing to install
    EXPECT_TRUE (dialogs.asked.empty());
    EXPECT_TRUE (virtualSwitch.isUnsupported());
    EXPECT_EQ (logTexts().size(), logged);
    EXPECT_EQ (preferencesFileText(), written);
}

// A platform where no virtual port can be made but a service for them is on offer. That offer is
// what differs from the test above, and it turns the second click into a question. A test has to
// call makePane before askTwice, which uses the page, and to queue its answer before that too.
class MidiPageServiceBox : public MidiPageTest
{
protected:
    // This override replaces the base's, so the base has to be called for the engine to be
    // initialised.
    void SetUp() override
    {
        MidiPageTest::SetUp();
        ports.setVirtualPortsSupported (false);
        platform.virtualMidiService = true;
    }

    // Two attempts: the first fails and marks the port unsupported, the second asks.
    void askTwice()
    {
        auto& toggle = pane->getVirtualSwitch().getSwitch();
        clickButton (toggle);
        EXPECT_TRUE (dialogs.asked.empty());
        EXPECT_EQ (pane->getVirtualSwitch().getStatusText(), unsupportedText);
        // The file as the failed first attempt left it. Tests compare with it to show that the
        // question and its answer wrote nothing.
        written = preferencesFileText();
        clickButton (toggle);
        // Lets the message loop run, so that a queued answer has been dealt with before the checks
        // start.
        pump (20);
    }

    // Outlives the page even when a box is still waiting: TearDown destroys the page before the
    // fixture's members go.
    ScopedScriptedDialogs dialogs;
    juce::String written;
};

TEST_F (MidiPageServiceBox, TheSecondAttemptAsksWithDownloadThenNotNow)
{
    // No answer is queued in this test, so the box is still waiting at the end.
    makePane();
    askTwice();
    ASSERT_EQ (dialogs.asked.size(), 1u);
    const auto& box = dialogs.asked[0].alert;
    EXPECT_EQ (dialogs.asked[0].kind, ScriptedPageDialogs::Kind::alert);
    EXPECT_EQ (box.title, "Windows MIDI Services Required");
    ASSERT_EQ (box.buttons.size(), 2u);
    EXPECT_EQ (box.buttons[0].text, "Download");
    EXPECT_EQ (box.buttons[1].text, "Not Now");
    EXPECT_EQ (ports.virtualPortNames(), juce::StringArray()); // not tried again
    EXPECT_EQ (dialogs.getWaitingCount(), 1);                  // shown, and the page goes on meanwhile
}

TEST_F (MidiPageServiceBox, NotNowWritesNothingAndLeavesTheSwitchOff)
{
    makePane();
    // Answers are button results, not positions: 0 is "Not Now", the second button, and 1 is
    // "Download", the first.
    dialogs.queueChoice (0);
    askTwice();
    ASSERT_EQ (dialogs.asked.size(), 1u);

    EXPECT_TRUE (platform.webAddresses.empty());
    EXPECT_FALSE (pane->getVirtualSwitch().getSwitch().getToggleState());
    EXPECT_FALSE (pane->getVirtualSwitch().isOn());
    EXPECT_EQ (preferencesFileText(), written);
}

TEST_F (MidiPageServiceBox, DownloadOpensTheDownloadPageOnce)
{
    makePane();
    dialogs.queueChoice (1);
    askTwice();
    ASSERT_EQ (dialogs.asked.size(), 1u);

    // Comparing the whole list also rules out a second opening.
    EXPECT_EQ (platform.webAddresses, std::vector<juce::String> { MidiPane::virtualPortServiceAddress() });
    EXPECT_TRUE (MidiPane::virtualPortServiceAddress().startsWith ("https://"));
    EXPECT_FALSE (pane->getVirtualSwitch().getSwitch().getToggleState());
    EXPECT_EQ (preferencesFileText(), written);
}

TEST_F (MidiPageServiceBox, AnAnswerAfterThePageWentDoesNothing)
{
    makePane();
    askTwice();
    // The page goes with its question still open. The true from answer shows that a box was there
    // to be answered. Result 1 would open the download page, so an empty address list means that
    // the late answer was dropped.
    pane.reset();
    EXPECT_TRUE (dialogs.answer ({ 1 }));
    pump (20);
    EXPECT_TRUE (platform.webAddresses.empty());
}

TEST (MidiPageServiceBoxText, NamesThePackageForTheProcessor)
{
    struct Case
    {
        // Optional, because an unset variable and one set to an empty text lead to different
        // results.
        std::optional<std::string> wow64, architecture;
        const char* word;
    };
    // Windows sets PROCESSOR_ARCHITEW6432 in a 32-bit process on a 64-bit system, to name the
    // machine's own architecture. When set it decides alone: for { "", "ARM64" } the empty text is
    // not an ARM name, so the word is "x64" although the second variable says otherwise.
    const Case cases[] = {
        { std::nullopt, "ARM64", "arm64" },
        { std::nullopt, "AMD64", "x64" },
        { std::nullopt, std::nullopt, "x64" },
        { std::nullopt, "arm", "arm64" }, // any letter case
        { "ARM64", "x86", "arm64" },      // a 32-bit process on an ARM machine
        { "AMD64", "ARM64", "x64" },      // the first variable wins when set
        { "", "ARM64", "x64" },           // set, even if empty
    };

    for (const auto& c : cases)
    {
        // A new platform for each case, so that a variable set in one cannot carry over to the
        // next.
        platform::ScopedTestPlatform platform;
        if (c.wow64)
            platform.environment["PROCESSOR_ARCHITEW6432"] = *c.wow64;
        if (c.architecture)
            platform.environment["PROCESSOR_ARCHITECTURE"] = *c.architecture;
        EXPECT_EQ (MidiPane::architectureWord(), c.word) << c.wow64.value_or ("unset") << " / " << c.architecture.value_or ("unset");
    }

    const auto box = MidiPane::virtualPortServiceBox ("arm64");
    EXPECT_EQ (box.title, "Windows MIDI Services Required");
    EXPECT_EQ (box.message, "Virtual MIDI ports need Windows MIDI Services.\n\n"
                            "On the page that opens, scroll down to Assets and download:\n"
                            "Windows.MIDI.Services.Tools ... -arm64.exe\n\n"
                            "Run it, then restart Qel Chords.");
    EXPECT_EQ (box.icon, DialogIcon::question);
    ASSERT_EQ (box.buttons.size(), 2u);
    // The page acts on these results, so they have to stay as they are even if the buttons change
    // places.
    EXPECT_EQ (box.buttons[0].result, 1);
    EXPECT_EQ (box.buttons[1].result, 0);
}

TEST (MidiVirtualSwitch, AClickOnlyAsksAndTheAnswerMovesTheSwitch)
{
    MidiVirtual virtualSwitch;
    std::vector<bool> asked;
    virtualSwitch.onToggle = [&] (bool on) { asked.push_back (on); };

    clickButton (virtualSwitch.getSwitch());
    // The request carries the state wanted, the opposite of the one shown: true here while off,
    // and false at the end, when the switch is on.
    EXPECT_EQ (asked, std::vector<bool> { true });
    EXPECT_FALSE (virtualSwitch.getSwitch().getToggleState()); // not until answered

    virtualSwitch.setUnsupported (true);
    virtualSwitch.setPortName ("Other");
    EXPECT_EQ (virtualSwitch.getStatusText(), unsupportedText); // the name does not show while unsupported
    virtualSwitch.setEnabled (false);
    EXPECT_TRUE (virtualSwitch.isUnsupported()); // only switching on leaves it

    // Switching on ends the unsupported state and brings out the name set meanwhile: "Other" was
    // kept while the text did not show it.
    virtualSwitch.setEnabled (true);
    EXPECT_FALSE (virtualSwitch.isUnsupported());
    EXPECT_TRUE (virtualSwitch.getSwitch().getToggleState());
    EXPECT_EQ (virtualSwitch.getStatusText(), "\"Other\" virtual MIDI bus is on");
    clickButton (virtualSwitch.getSwitch());
    EXPECT_EQ (asked, (std::vector<bool> { true, false }));
}
