#pragma once

#include "platform/MidiPorts.h"

#include <functional>
#include <memory>
#include <vector>

namespace qel::platform
{
// In-process MIDI ports for tests: devices that appear and disappear, outputs that record every
// message sent to them, and inputs that take messages from any thread and deliver them on a
// thread of their own, as a real MIDI input thread would. Virtual output ports appear in the
// input list, where other programs would find them.
class MidiTestPorts : public MidiPorts
{
public:
    MidiTestPorts();
    ~MidiTestPorts() override;

    // Device list changes; any thread. A removed device's open ports go quiet.
    void addInput (const juce::String& name);
    void addOutput (const juce::String& name);
    void removeInput (const juce::String& name);
    void removeOutput (const juce::String& name);
    // A listed device that refuses to open.
    void setOpenFails (const juce::String& name, bool fails);
    // Whether createVirtualOutput succeeds.
    void setVirtualPortsSupported (bool supported);

    // Queues a message for the started input port of that device; false when there is none.
    // Any thread.
    bool sendToInput (const juce::String& deviceName, const juce::MidiMessage& message);
    // Waits until every message queued so far for that device was delivered (or dropped).
    bool waitUntilDelivered (const juce::String& deviceName, int timeoutMs = 5000);

    // Messages sent to an output device or virtual port of that name, oldest first.
    std::vector<juce::MidiMessage> sentTo (const juce::String& portName) const;
    // Their bytes, one vector per message.
    std::vector<std::vector<juce::uint8>> bytesSentTo (const juce::String& portName) const;
    void clearSent();

    int openInputCount() const;
    juce::StringArray virtualPortNames() const;

    // Runs first on every input delivery thread (to mark it for allocation counting).
    void setMidiThreadStartHook (std::function<void()> hook);

    juce::Array<juce::MidiDeviceInfo> inputDevices() override;
    juce::Array<juce::MidiDeviceInfo> outputDevices() override;
    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, juce::MidiInputCallback& callback) override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override;
    std::unique_ptr<MidiOutputPort> createVirtualOutput (const juce::String& name) override;

    struct State;

private:
    std::shared_ptr<State> state;
};
} // namespace qel::platform
