#pragma once

#include "midi/MidiEngineListener.h"
#include "midi/MidiLog.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>

namespace qel::platform
{
class MidiPorts;
class MidiInputPort;
class MidiOutputPort;
class MidiInputSignal;
} // namespace qel::platform

namespace qel_chords
{
class MidiInputQueue;

// Which bank-select controllers precede a program change.
enum class PCMode
{
    GM = 0,
    Roland = 1,
    Yamaha = 2
};

struct HeldNote
{
    bool on = false;
    juce::uint8 velocity = 0;
};

struct MidiCcEntry
{
    int controller = 0;
    int value = 0;
    juce::String name;
};

// The start-up form of the virtual output port.
struct VirtualOutputSettings
{
    juce::String name;
    bool enabled = true;
};

// The program's one contact with MIDI ports: at most one open input, one device output and
// one virtual output of its own. It sends played chords, controllers, transport and program
// changes, receives input for its listeners, keeps a log and watches the device lists.
// Everything runs on the message thread except handleIncomingMidiMessage, which runs on the
// MIDI input thread and only hands the message over.
class MidiEngine : public juce::Timer, public juce::MidiInputCallback
{
public:
    struct LifetimeToken
    {
        std::atomic<bool> alive { true };
    };

    // Uses the ports in force (qel::platform::midiPorts()).
    MidiEngine();
    explicit MidiEngine (qel::platform::MidiPorts& ports);
    ~MidiEngine() override;

    // Lifecycle.
    bool initialise();
    void shutdown();
    bool isInitialised() const noexcept { return initialised; }

    // Ports.
    bool openInput (const juce::String& name);
    void closeInput();
    bool openOutput (const juce::String& name);
    void closeOutput();
    bool createVirtualOutput (const juce::String& baseName);
    void closeVirtualOutput();
    void startVirtualOutput (const VirtualOutputSettings& settings);
    void refreshDeviceLists();
    juce::StringArray getInputDeviceNames() const { return inputNames; }
    juce::StringArray getOutputDeviceNames() const { return outputNames; }
    juce::String makeUniqueVirtualPortName (const juce::String& baseName);

    // Sending.
    void setOutputSink (std::function<void (const juce::MidiMessage&)> sink);
    void sendNoteOn (int note, juce::uint8 velocity, int channel);
    void sendNoteOff (int note, juce::uint8 velocity, int channel);
    void sendController (int controller, int value, int channel);
    void playChordNotes (const juce::Array<int>& notes, const juce::Array<juce::uint8>& velocities, bool legato);
    void releaseChord();
    // Forgets the sounding chord without sending anything: the next legato chord sends all
    // its notes.
    void forgetSoundingChord() { soundingChord.clear(); }
    void sendStart();
    void sendStop();
    void sendProgramChange();
    void nextProgram();
    void previousProgram();
    void setBankMsb (int value);
    void setBankLsb (int value);
    void setProgramChangeMode (PCMode mode);
    bool hasOutput() const;

    // Listeners.
    void addListener (MidiEngineListener* listener);
    void removeListener (MidiEngineListener* listener);
    void notifyHeldNotesChanged();
    void notifyTransportChanged();

    // Input.
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;
    void processIncomingMessage (const juce::MidiMessage& message, double timeSeconds);
    double getClockTempo() const noexcept { return bpm; }
    // Messages lost because the message thread fell behind the input.
    int getDroppedInputCount() const noexcept;

    // Log.
    void addLogEntry (const juce::String& tag, const juce::String& text, int category);
    void logSentMessage (juce::uint8 status, juce::uint8 data1, juce::uint8 data2);
    static juce::String formatMonitorLine (const juce::MidiMessage& message);
    static juce::String formatRawMonitorLine (const juce::MidiMessage& message);
    const juce::Array<MidiLogEntry>& getLog() const noexcept { return log; }
    static constexpr int maxLogEntries = 200;

    // Device watch, every second while initialised.
    void timerCallback() override;

    // Replaces the clock of the message-thread side (log times, the input's open time, the
    // silent-input warning); tests only.
    std::function<double()> clockForTesting;

    // Settings the shell and the MIDI page set directly.
    bool autoConnectInput = true;
    bool autoConnectOutput = true;
    int inputChannel = -1; // 0..15, -1 = all
    int outputChannel = 0; // 0..15

    // State the pages read (written by the engine).
    std::array<HeldNote, 128> heldNotes {};
    int pitchBend = 8192;
    int modWheel = 0;
    double bpm = 0.0;
    int clockCount = 0;
    juce::String transportStatus { "Stopped" };
    int songPosition = 0;
    PCMode pcMode = PCMode::GM;
    int bankMsb = 0, bankLsb = 0, program = 0;
    std::map<int, MidiCcEntry> ccEntries;
    juce::String inputName, outputName, virtualName;
    bool virtualActive = false;
    bool virtualUnsupported = false;
    std::map<int, bool> logCategories;
    bool hexDisplay = false;
    juce::Array<int> getSoundingChord() const { return soundingChord; }

private:
    void send (const juce::MidiMessage& message);
    juce::String monitorText (const juce::MidiMessage& message) const;
    double now() const;
    void drainInput();
    void logSys (const juce::String& text) { addLogEntry ("SYS", text, MidiLogCategory::System); }
    void clearHeldNotes();
    juce::StringArray listedNames (const juce::Array<juce::MidiDeviceInfo>& devices) const;

    qel::platform::MidiPorts& ports;

    std::atomic<bool> shuttingDown { false };
    std::shared_ptr<LifetimeToken> lifetimeToken;
    std::atomic<int> inputGeneration { 0 };
    std::unique_ptr<qel::platform::MidiInputPort> input;
    std::unique_ptr<qel::platform::MidiOutputPort> deviceOutput;
    std::unique_ptr<qel::platform::MidiOutputPort> virtualOutput;
    juce::CriticalSection outputLock;
    std::function<void (const juce::MidiMessage&)> outputSink;
    bool initialised = false;
    bool multipleInputsLogged = false;
    std::atomic<int> callbackCount { 0 };
    double inputOpenTime = 0.0;
    juce::StringArray inputNames, outputNames;
    double lastClockTime = -1.0;
    juce::Array<MidiLogEntry> log;
    juce::Array<int> soundingChord;
    double startTime = 0.0;
    juce::ListenerList<MidiEngineListener> listeners;

    // Hand-over from the input thread: records in a fixed ring, and a wake-up for the message
    // thread, both free of allocation and locks on the input side.
    std::unique_ptr<MidiInputQueue> inputQueue;
    std::unique_ptr<qel::platform::MidiInputSignal> inputSignal;

    JUCE_DECLARE_NON_COPYABLE (MidiEngine)
};
} // namespace qel_chords
