/*
 * Puts JUCE's MIDI devices behind the MidiPorts interface and decides which implementation callers
 * get. midiPorts() returns the installed replacement if there is one, otherwise the single
 * JUCE-backed instance. An opened device comes back as a port object that owns it, so destroying
 * the port closes the device. A virtual output opened through openOwnVirtualOutput also enters its
 * name in a list it shares with the MidiPorts object, and externalInputDevices filters the inputs
 * by that list.
 */
#include "platform/MidiPorts.h"

namespace qel::platform
{
namespace
{
// Not owned; null means that the system's ports are in force.
MidiPorts* installed = nullptr;

// JUCE's ALSA code asserts in debug builds when the sequencer is missing, so ask first.
bool sequencerAvailable()
{
#if JUCE_LINUX
    return juce::File ("/dev/snd/seq").exists();
#else
    return true;
#endif
}

class JuceInputPort final : public MidiInputPort
{
public:
    explicit JuceInputPort (std::unique_ptr<juce::MidiInput> in) : input (std::move (in)) {}
    ~JuceInputPort() override { input->stop(); }
    void start() override { input->start(); }
    void stop() override { input->stop(); }

private:
    std::unique_ptr<juce::MidiInput> input;
};

class JuceOutputPort final : public MidiOutputPort
{
public:
    explicit JuceOutputPort (std::unique_ptr<juce::MidiOutput> out) : output (std::move (out)) {}
    void sendMessageNow (const juce::MidiMessage& message) override { output->sendMessageNow (message); }

private:
    std::unique_ptr<juce::MidiOutput> output;
};

class JuceMidiPorts final : public MidiPorts
{
public:
    juce::Array<juce::MidiDeviceInfo> inputDevices() override
    {
        return sequencerAvailable() ? juce::MidiInput::getAvailableDevices() : juce::Array<juce::MidiDeviceInfo>();
    }

    juce::Array<juce::MidiDeviceInfo> outputDevices() override
    {
        return sequencerAvailable() ? juce::MidiOutput::getAvailableDevices() : juce::Array<juce::MidiDeviceInfo>();
    }

    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, juce::MidiInputCallback& callback) override
    {
        if (! sequencerAvailable() || identifier.isEmpty())
            return {};
        if (auto in = juce::MidiInput::openDevice (identifier, &callback))
            return std::make_unique<JuceInputPort> (std::move (in));
        return {};
    }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override
    {
        if (! sequencerAvailable() || identifier.isEmpty())
            return {};
        if (auto out = juce::MidiOutput::openDevice (identifier))
            return std::make_unique<JuceOutputPort> (std::move (out));
        return {};
    }

    std::unique_ptr<MidiOutputPort> createVirtualOutput (const juce::String& name) override
    {
        if (! sequencerAvailable() || name.isEmpty())
            return {};
#if JUCE_LINUX || JUCE_MAC || JUCE_IOS
        // On other systems this step is compiled out and the result is null, the same answer as
        // for a port that could not be made.
        if (auto out = juce::MidiOutput::createNewDevice (name))
            return std::make_unique<JuceOutputPort> (std::move (out));
#endif
        return {};
    }
};
// Forgets its name when it closes, so another program's port of that name counts again.
class OwnVirtualPort final : public MidiOutputPort
{
public:
    OwnVirtualPort (std::unique_ptr<MidiOutputPort> p, std::shared_ptr<juce::StringArray> names, const juce::String& n)
        : port (std::move (p)), ownNames (std::move (names)), name (n)
    {
        ownNames->add (name);
    }

    ~OwnVirtualPort() override
    {
        // The port closes while its name is still listed. In the other order it would for a moment
        // be open yet count as an external device.
        port.reset();
        // Removes one entry, not every equal one: with two open ports named "A" the list holds "A"
        // twice, and closing one leaves the other still filtered out.
        ownNames->remove (ownNames->indexOf (name));
    }

    void sendMessageNow (const juce::MidiMessage& message) override { port->sendMessageNow (message); }

private:
    std::unique_ptr<MidiOutputPort> port;
    // Shared ownership keeps the list alive for the destructor even if the port outlives the
    // MidiPorts object that opened it.
    std::shared_ptr<juce::StringArray> ownNames;
    juce::String name;
};
} // namespace

std::unique_ptr<MidiOutputPort> MidiPorts::openOwnVirtualOutput (const juce::String& name)
{
    // The name is recorded only once a port exists, so a failed attempt hides no device.
    if (auto port = createVirtualOutput (name))
        return std::make_unique<OwnVirtualPort> (std::move (port), ownVirtualNames, name);
    return {};
}

juce::Array<juce::MidiDeviceInfo> MidiPorts::externalInputDevices()
{
    auto devices = inputDevices();
    devices.removeIf ([this] (const juce::MidiDeviceInfo& d) { return ownVirtualNames->contains (d.name); });
    return devices;
}

MidiPorts& systemMidiPorts()
{
    // One instance for the whole process, made on first use, so callers also share its list of own
    // virtual names.
    static JuceMidiPorts ports;
    return ports;
}

MidiPorts& midiPorts()
{
    return installed != nullptr ? *installed : systemMidiPorts();
}

// Saves the pointer in force before replacing it, so overrides can nest; they must end in reverse
// order, and the replacement must outlive this object.
ScopedMidiPortsOverride::ScopedMidiPortsOverride (MidiPorts& replacement) : previous (installed)
{
    installed = &replacement;
}

ScopedMidiPortsOverride::~ScopedMidiPortsOverride()
{
    installed = previous;
}
} // namespace qel::platform
