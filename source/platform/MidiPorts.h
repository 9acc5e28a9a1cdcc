#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

// The operating system's MIDI ports behind one small interface, so that the MIDI engine can
// run against real devices or against in-process ports in tests.
namespace qel::platform
{
// An open input device. Once started, the callback runs on the port's own MIDI thread.
// Stopping or destroying the port waits for a callback in progress; none follows.
class MidiInputPort
{
public:
    virtual ~MidiInputPort() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
};

// An open output device or a virtual output port created by this program.
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;
    virtual void sendMessageNow (const juce::MidiMessage& message) = 0;
};

class MidiPorts
{
public:
    virtual ~MidiPorts() = default;

    // Devices in the system's order, each with its name and identifier.
    virtual juce::Array<juce::MidiDeviceInfo> inputDevices() = 0;
    virtual juce::Array<juce::MidiDeviceInfo> outputDevices() = 0;

    // Null when the device is gone or refuses to open. The callback's source argument is
    // unspecified (null for ports that are not JUCE devices).
    virtual std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, juce::MidiInputCallback& callback) = 0;
    virtual std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) = 0;
    // A new output port that other programs see under this name; null where the system offers none.
    virtual std::unique_ptr<MidiOutputPort> createVirtualOutput (const juce::String& name) = 0;

    // This program's own virtual output: createVirtualOutput, with the name remembered while
    // the port is open.
    std::unique_ptr<MidiOutputPort> openOwnVirtualOutput (const juce::String& name);
    // The input devices without the virtual outputs opened above. Other programs find a
    // virtual output among their inputs, and so would this one (on Linux it is listed there).
    juce::Array<juce::MidiDeviceInfo> externalInputDevices();

private:
    std::shared_ptr<juce::StringArray> ownVirtualNames = std::make_shared<juce::StringArray>();
};

// The ports in force: the system's, or the ones a test installed.
MidiPorts& midiPorts();

// The real implementation on JUCE's MIDI devices (the ALSA sequencer on Linux). Without a
// sequencer it lists nothing and opens nothing.
MidiPorts& systemMidiPorts();

// Installs a replacement for as long as it lives (tests only; not thread-safe).
class ScopedMidiPortsOverride
{
public:
    explicit ScopedMidiPortsOverride (MidiPorts& replacement);
    ~ScopedMidiPortsOverride();
    ScopedMidiPortsOverride (const ScopedMidiPortsOverride&) = delete;
    ScopedMidiPortsOverride& operator= (const ScopedMidiPortsOverride&) = delete;

private:
    MidiPorts* previous;
};
} // namespace qel::platform
