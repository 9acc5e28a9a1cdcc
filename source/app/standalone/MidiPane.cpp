/*
 * Connects the cards of the MIDI page with the engine. User actions arrive through the callbacks
 * set in installCallbacks, go to the engine and in some cases to the preferences, and the cards
 * are then refilled from the engine's own state, so they show what really happened and not what
 * was asked. In the other direction the engine notifies the page as a listener, and each
 * notification is passed to the card that displays it. Clock beats and controller mappings go on
 * to the owner through two optional callbacks.
 */
#include "app/standalone/MidiPane.h"

#include "platform/Platform.h"
#include "stores/Preferences.h"
#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "ui/CardDrawing.h"

#ifndef QEL_MIDI_SERVICES_DOWNLOAD_URL
// Applies only when the build has not defined an address of its own.
#define QEL_MIDI_SERVICES_DOWNLOAD_URL "https://github.com/microsoft/MIDI/releases"
#endif

namespace qel
{
namespace
{
const juce::String defaultVirtualPortName { "Qel_Chords" };

// One key: read the whole map, change it, hand it to the writer.
void storePreference (const std::string& key, PreferenceValue value)
{
    auto preferences = loadPreferences();
    preferences[key] = std::move (value);
    savePreferences (preferences);
}
} // namespace

MidiPane::MidiPane (qel_chords::MidiEngine* engineToUse) : engine (*engineToUse)
{
    engine.addListener (this);

    addAndMakeVisible (portBar);
    addAndMakeVisible (virtualSwitch);
    addAndMakeVisible (programCard);
    addAndMakeVisible (eventLog);
    addAndMakeVisible (keyboardMonitor);
    addAndMakeVisible (ccMonitor);

    // The callbacks are in place before the cards are filled from the engine below. setSize comes
    // last because it triggers resized(), which lays out all the cards.
    installCallbacks();

    refreshPortLists();
    portBar.setInputChannel (engine.inputChannel);
    portBar.setOutputChannel (engine.outputChannel);
    refreshProgramCard();
    refreshVirtualPortStatus();

    setSize (600, 800);
}

MidiPane::~MidiPane()
{
    // The engine outlives the page and would otherwise go on notifying a destroyed object. This
    // runs before the cards are destroyed, as members go only after the destructor's body.
    engine.removeListener (this);
}

void MidiPane::installCallbacks()
{
    // Capturing this is sound in these callbacks because the cards are members of the page and
    // cannot outlive it.
    portBar.onInputSelected = [this] (const juce::String& name) {
        engine.openInput (name);
        refreshPortLists();
    };
    portBar.onInputDisconnect = [this] {
        engine.closeInput();
        refreshPortLists();
    };
    portBar.onOutputSelected = [this] (const juce::String& name) { connectOutputPort (name); };
    portBar.onOutputDisconnect = [this] { disconnectOutputPort(); };
    // The engine tells nobody about a re-read it was asked for, so the boxes are refilled here.
    portBar.onRescan = [this] {
        engine.refreshDeviceLists();
        refreshPortLists();
    };
    portBar.onInputChannelChanged = [this] (int channel) {
        // The input accepts -1 besides the channels 0 to 15; the output has no such extra value.
        engine.inputChannel = juce::jlimit (-1, 15, channel);
        storePreference ("midi_input_channel", channel);
    };
    portBar.onOutputChannelChanged = [this] (int channel) {
        engine.outputChannel = juce::jlimit (0, 15, channel);
        storePreference ("midi_output_channel", channel);
    };

    virtualSwitch.onToggle = [this] (bool on) { setVirtualPortEnabled (on); };

    programCard.onModeChanged = [this] (qel_chords::PCMode mode) { engine.setProgramChangeMode (mode); };
    programCard.onBankMsbChanged = [this] (int v) { engine.setBankMsb (v); };
    programCard.onBankLsbChanged = [this] (int v) { engine.setBankLsb (v); };
    // A step can carry into the bank, so the whole card is read back from the engine and not just
    // the program number.
    programCard.onPreviousProgram = [this] {
        engine.previousProgram();
        refreshProgramCard();
    };
    programCard.onNextProgram = [this] {
        engine.nextProgram();
        refreshProgramCard();
    };
    programCard.onSend = [this] { engine.sendProgramChange(); };

    // The owner's callback is looked up at the time of the call, so it may be set, replaced or
    // left empty after the page is built.
    ccMonitor.onMappingChanged = [this] (int controller, int target) {
        if (onCcMappingChanged)
            onCcMappingChanged (controller, target);
    };
}

void MidiPane::refreshProgramCard()
{
    // None of these setters fires a callback, so showing the engine's state does not send it back
    // to the engine.
    programCard.setMode (engine.pcMode);
    programCard.setBank (engine.bankMsb, engine.bankLsb);
    programCard.setProgram (engine.program);
}

//==============================================================================
void MidiPane::setCcMapping (int controller, int target)
{
    ccMonitor.setMapping (controller, target);
}

void MidiPane::heldInputNotes (std::vector<int>& notes, std::vector<int>& velocities) const
{
    // Appends to both vectors, which therefore have to arrive empty; a note and its velocity share
    // the same index. Only notes that the monitor has a key for are collected.
    const auto& keyboard = keyboardMonitor.getKeyboard();
    const int first = keyboard.getLowestNote();
    const int last = first + keyboard.getKeyCount() - 1;
    // A lowest note of 36 with 61 keys gives the range 36 to 96. The limits 0 and 127 keep the
    // index within the MIDI note numbers, even if the keyboard's range reaches past them.
    for (int note = juce::jmax (first, 0); note <= juce::jmin (last, 127); ++note)
        if (const auto& held = engine.heldNotes[(size_t) note]; held.on)
        {
            notes.push_back (note);
            velocities.push_back (held.velocity);
        }
}

void MidiPane::updateKeyboardMonitor()
{
    std::vector<int> notes, velocities;
    heldInputNotes (notes, velocities);
    // The empty second pair takes away any notes left by showPlayedNotes, so a change of held
    // input notes ends their display.
    keyboardMonitor.setNotes (notes, velocities, {}, {});
}

void MidiPane::showPlayedNotes (const std::vector<int>& notes, const std::vector<juce::uint8>& velocities)
{
    std::vector<int> inputNotes, inputVelocities;
    heldInputNotes (inputNotes, inputVelocities);
    // Held notes are read again here because setNotes takes both groups in one call; the
    // velocities are widened from bytes to the int vector it is given elsewhere.
    keyboardMonitor.setNotes (inputNotes, inputVelocities, notes, std::vector<int> (velocities.begin(), velocities.end()));
}

//==============================================================================
void MidiPane::refreshPortLists()
{
    portBar.setInputs (engine.getInputDeviceNames(), engine.inputName);
    portBar.setOutputs (engine.getOutputDeviceNames(), engine.outputName);
}

void MidiPane::connectOutputPort (const juce::String& name)
{
    const bool opened = engine.openOutput (name);
    // A port that did not open is stored as an empty name, so the preference never names a port
    // whose opening failed here. The lists are refilled in both cases, to show the output the
    // engine now reports.
    storePreference ("midi_output_port", opened ? name.toStdString() : std::string());
    refreshPortLists();
}

void MidiPane::disconnectOutputPort()
{
    engine.closeOutput();
    storePreference ("midi_output_port", std::string());
    refreshPortLists();
}

void MidiPane::refreshVirtualPortStatus()
{
    // With no name in the engine, the switch keeps the name it already shows.
    if (engine.virtualName.isNotEmpty())
        virtualSwitch.setPortName (engine.virtualName);
    virtualSwitch.setEnabled (engine.virtualActive);
}

void MidiPane::setVirtualPortEnabled (bool on)
{
    if (on && engine.virtualUnsupported)
    {
        // A creation already failed: offer the system's service where there is one, and
        // change nothing else.
        virtualSwitch.setUnsupported (true);
        if (platform::offersVirtualMidiService())
            showVirtualPortServiceBox();
        return;
    }

    if (on)
    {
        // Switching on again reuses the name the engine still holds; the default serves only when
        // it has none.
        const auto name = engine.virtualName.isNotEmpty() ? engine.virtualName : defaultVirtualPortName;
        if (! engine.createVirtualOutput (name))
            virtualSwitch.setUnsupported (true); // the engine has logged why
    }
    else
    {
        engine.closeVirtualOutput();
    }

    // Both keys are changed in one load and save. The stored state is the engine's, read after the
    // attempt, and not the requested one, so the order matters: create or close first, then store,
    // then refresh the switch.
    auto preferences = loadPreferences();
    preferences["midi_virtual_enabled"] = engine.virtualActive;
    preferences["midi_virtual_port"] = defaultVirtualPortName.toStdString();
    savePreferences (preferences);

    refreshVirtualPortStatus();
}

juce::String MidiPane::architectureWord()
{
    // Windows sets this variable for a process running under WOW64, where it names the machine's
    // own processor while PROCESSOR_ARCHITECTURE names the emulated one. It is therefore asked
    // first.
    auto value = platform::environmentVariable ("PROCESSOR_ARCHITEW6432");
    if (! value.has_value())
        value = platform::environmentVariable ("PROCESSOR_ARCHITECTURE");
    const auto text = juce::String::fromUTF8 (value.value_or (std::string()).c_str());
    // "ARM64" gives "arm64"; "AMD64" does not contain "ARM" and gives "x64", as does a system
    // where neither variable is set.
    return text.containsIgnoreCase ("ARM") ? "arm64" : "x64";
}

AlertRequest MidiPane::virtualPortServiceBox (const juce::String& architecture)
{
    AlertRequest box;
    box.title = "Windows MIDI Services Required";
    box.message = "Virtual MIDI ports need Windows MIDI Services.\n\n"
                  "On the page that opens, scroll down to Assets and download:\n"
                  "Windows.MIDI.Services.Tools ... -"
                  + architecture + ".exe\n\nRun it, then restart Qel Chords.";
    box.icon = DialogIcon::question;
    // The result 1 must stay with "Download", since showVirtualPortServiceBox opens the address
    // for that number alone. Return and Escape answer the box from the keyboard.
    box.buttons = { { "Download", 1, juce::KeyPress (juce::KeyPress::returnKey) },
                    { "Not Now", 0, juce::KeyPress (juce::KeyPress::escapeKey) } };
    return box;
}

juce::String MidiPane::virtualPortServiceAddress()
{
    return QEL_MIDI_SERVICES_DOWNLOAD_URL;
}

// Shown without a modal loop of its own, so the page's handlers never run inside it; the
// answer counts only while the page still exists.
void MidiPane::showVirtualPortServiceBox()
{
    pageDialogs().showAlert (virtualPortServiceBox (architectureWord()),
                             [safe = juce::Component::SafePointer<MidiPane> (this)] (int result) {
                                 if (safe != nullptr && result == 1) // "Download"
                                     platform::openWebAddress (virtualPortServiceAddress());
                             });
}

//==============================================================================
void MidiPane::heldNotesChanged()
{
    // This handler and the ones below change components directly, so the engine has to call them
    // on the message thread.
    updateKeyboardMonitor();
}

void MidiPane::pitchBendChanged (int value)
{
    keyboardMonitor.setPitchBend (value);
}

void MidiPane::modWheelChanged (int value)
{
    keyboardMonitor.setModWheel (value);
}

// Counts every transport notification, a Start or a Stop as well as a clock tick.
void MidiPane::transportChanged()
{
    beatCounter = (beatCounter + 1) % 6;
    if (beatCounter == 0 && onClockBeat)
        onClockBeat();
}

void MidiPane::controllerChanged (int controller, int value, const juce::String& name)
{
    ccMonitor.setValue (controller, value, name);
    // Controllers 64 and 67 are the sustain and soft pedals of the MIDI standard, which counts 0
    // to 63 as up and 64 to 127 as down. They still appear in the controller table like any other.
    if (controller == 64)
        keyboardMonitor.setPedal ("Sustain", value >= 64);
    else if (controller == 67)
        keyboardMonitor.setPedal ("Soft", value >= 64);
}

void MidiPane::logEntryAdded (const qel_chords::MidiLogEntry& entry)
{
    eventLog.addEntry (entry);
}

void MidiPane::devicesChanged()
{
    refreshPortLists();
}

//==============================================================================
void MidiPane::resized()
{
    QEL_PROFILE_SCOPE ("MidiPane::resized");

    // The page keeps 16 free at each side and at the bottom. Below, rest holds the height not yet
    // given out, and gaps and cards are cut to it until the tables.
    const int w = juce::jmax (0, getWidth() - 32);
    const int h = juce::jmax (0, getHeight() - 16);
    const int x0 = 16;
    int y = 0;

    // At the initial width of 600, w is 568, both columns are 276 wide and the right one starts at
    // 308. With an odd w the right column gets the extra pixel.
    const int left = juce::jmax (0, juce::jmin (w, (w - 16) / 2));
    const int columnGap = juce::jmin (w - left, 16);
    const int rightX = x0 + left + columnGap;
    const int right = w - left - columnGap;

    // The taller of the two cards sets the height of both, so the row ends on one line.
    const int top = juce::jmin (h, juce::jmax (programCard.getPreferredHeight(), portBar.getPreferredHeight()));
    portBar.setBounds (x0, y, left, top);
    programCard.setBounds (rightX, y, right, top);

    // The switch is a child of the page and not of the port bar, so the title row is moved into
    // page coordinates. The bar must have its bounds before this, as the row's place depends on
    // them.
    const auto titleRow = portBar.getTitleRowBounds() + portBar.getPosition();
    const int switchWidth = virtualSwitch.getPreferredWidth();
    // Right-aligned and centred in the row: a title row 30 high puts the switch 3 below its top.
    // It was added after the bar and so lies in front of it.
    virtualSwitch.setBounds (titleRow.getRight() - switchWidth, titleRow.getY() + (titleRow.getHeight() - 24) / 2,
                             switchWidth, 24);
    virtualSwitch.getProperties().set ("noShadow", true);

    int rest = h - top;
    y += top;
    int gap = juce::jmin (rest, 16);
    rest -= gap;
    y += gap;
    const int monitorHeight = juce::jmin (rest, keyboardMonitor.getPreferredHeight (w));
    keyboardMonitor.setBounds (x0, y, w, monitorHeight);
    rest -= monitorHeight;
    y += monitorHeight;

    gap = juce::jmin (rest, 16);
    rest -= gap;
    y += gap;
    // Never lower than 200: on a short page the tables reach below it.
    const int bottom = juce::jmax (200, rest);
    eventLog.setBounds (x0, y, left, bottom);
    ccMonitor.setBounds (rightX, y, right, bottom);
}

void MidiPane::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("MidiPane::paint");

    const auto& colours = published();
    g.fillAll (colours.shellWindow);

    // A component paints before its children, so the shadows drawn here end up beneath the cards.
    ui::drawChildCardShadows (g, *this, colours.shellBorder);
}
} // namespace qel
