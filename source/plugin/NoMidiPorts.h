#pragma once

#include "platform/MidiPorts.h"

namespace qel::plugin
{
// The plug-in's MIDI engine gets its MIDI from the host and sends to the host: it must never
// see or open a device or a virtual port of the system.
class NoMidiPorts final : public qel::platform::MidiPorts
{
public:
    juce::Array<juce::MidiDeviceInfo> inputDevices() override { return {}; }
    juce::Array<juce::MidiDeviceInfo> outputDevices() override { return {}; }
    std::unique_ptr<qel::platform::MidiInputPort> openInput (const juce::String&, juce::MidiInputCallback&) override { return {}; }
    std::unique_ptr<qel::platform::MidiOutputPort> openOutput (const juce::String&) override { return {}; }
    std::unique_ptr<qel::platform::MidiOutputPort> createVirtualOutput (const juce::String&) override { return {}; }
};
} // namespace qel::plugin
