/*
 * Simulates a MIDI system in memory: the device list, the messages sent and the open input ports
 * sit in one State, guarded by its lock and shared by MidiTestPorts and the ports it makes. A
 * message for an input goes from sendToInput into the port's queue, and the port's own thread
 * hands it to the callback. A message for an output goes straight into the record that sentTo
 * reads. Where locks nest, the State lock is taken first and a port's queueLock second.
 */
#include "support/MidiTestPorts.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace qel::platform
{
namespace
{
struct Device
{
    juce::String name, identifier;
    bool isInput = false;
    bool isVirtual = false;
    bool openFails = false;
};

class TestInputPort;
} // namespace

struct MidiTestPorts::State
{
    mutable std::mutex lock;
    std::vector<Device> devices; // in the order they appeared
    // Keyed by device name, so the record outlasts the device and its port, and devices with the
    // same name share one entry. Only clearSent empties it.
    std::map<juce::String, std::vector<juce::MidiMessage>> sent;
    std::vector<TestInputPort*> openInputs;
    bool virtualSupported = true;
    int nextId = 1;
    std::function<void()> threadStartHook;

    // Call with the lock held; the pointer goes into devices and is good only until that vector
    // changes or the lock is released.
    const Device* find (const juce::String& identifier) const
    {
        for (auto& d : devices)
            if (d.identifier == identifier)
                return &d;
        return nullptr;
    }
};

namespace
{
class TestInputPort final : public MidiInputPort
{
public:
    TestInputPort (std::shared_ptr<MidiTestPorts::State> s, Device d, juce::MidiInputCallback& cb)
        : state (std::move (s)), device (std::move (d)), callback (cb)
    {
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> g (state->lock);
            state->openInputs.push_back (this);
            hook = state->threadStartHook;
        }
        thread = std::thread ([this, hook] {
            if (hook)
                hook();
            run();
        });
    }

    ~TestInputPort() override
    {
        {
            // Leave the list first: sendToInput pushes under this same lock, so from here on it
            // can no longer reach the port while it is torn down.
            std::lock_guard<std::mutex> g (state->lock);
            std::erase (state->openInputs, this);
        }
        {
            std::lock_guard<std::mutex> g (queueLock);
            exiting = true;
        }
        wake.notify_all();
        thread.join();
    }

    void start() override
    {
        std::lock_guard<std::mutex> g (queueLock);
        started = true;
    }

    // Must not be called from inside the callback: that thread already holds deliveryLock and
    // would wait for itself.
    void stop() override
    {
        {
            std::lock_guard<std::mutex> g (queueLock);
            started = false;
            dropQueued();
        }
        // Wait for a delivery in progress, as a real port does.
        std::lock_guard<std::mutex> d (deliveryLock);
    }

    const Device& getDevice() const { return device; }

    // False when the port is not started or is closing; the message is then dropped, not kept for
    // a later start.
    bool push (const juce::MidiMessage& m)
    {
        {
            std::lock_guard<std::mutex> g (queueLock);
            if (! started || exiting)
                return false;
            queue.push_back (m);
        }
        wake.notify_one();
        return true;
    }

    bool waitUntilIdle (int timeoutMs)
    {
        std::unique_lock<std::mutex> g (queueLock);
        // An empty queue is not enough: run takes the last message out before delivering it, and
        // delivering covers that gap.
        return idle.wait_for (g, std::chrono::milliseconds (timeoutMs), [this] { return queue.empty() && ! delivering; });
    }

private:
    // Call with queueLock held. Waking idle lets a waiter notice that the dropped messages no
    // longer need waiting for.
    void dropQueued()
    {
        queue.clear();
        idle.notify_all();
    }

    void run()
    {
        std::unique_lock<std::mutex> g (queueLock);
        for (;;)
        {
            wake.wait (g, [this] { return exiting || ! queue.empty(); });
            if (exiting)
                return;

            // Moved out, so the delivery thread itself allocates nothing.
            juce::MidiMessage message (std::move (queue.front()));
            queue.pop_front();
            delivering = true;
            // Unlocked during the callback, so a slow one does not hold up push and the callback
            // may itself queue messages.
            g.unlock();
            {
                // stop() clears started before it waits here, so nothing is delivered after it.
                std::lock_guard<std::mutex> d (deliveryLock);
                if (started.load())
                    callback.handleIncomingMidiMessage (nullptr, message);
            }
            g.lock();
            delivering = false;
            if (queue.empty())
                idle.notify_all();
        }
    }

    std::shared_ptr<MidiTestPorts::State> state;
    Device device;
    // Must outlive the port, whose thread may call it until stop returns or the destructor has
    // joined.
    juce::MidiInputCallback& callback;

    // queueLock guards the queue and the flags; deliveryLock is held around the callback. The two
    // are not held together.
    std::mutex queueLock, deliveryLock;
    std::condition_variable wake, idle;
    std::deque<juce::MidiMessage> queue;
    // Atomic because run reads it under deliveryLock alone.
    std::atomic<bool> started { false };
    bool exiting = false;
    bool delivering = false;
    std::thread thread;
};

class TestOutputPort final : public MidiOutputPort
{
public:
    TestOutputPort (std::shared_ptr<MidiTestPorts::State> s, Device d) : state (std::move (s)), device (std::move (d)) {}

    ~TestOutputPort() override
    {
        // A virtual port is its own device, so closing the port takes it off the list, while an
        // ordinary device stays. The identifier is compared because names may repeat.
        if (! device.isVirtual)
            return;
        std::lock_guard<std::mutex> g (state->lock);
        std::erase_if (state->devices, [this] (const Device& x) { return x.identifier == device.identifier; });
    }

    void sendMessageNow (const juce::MidiMessage& message) override
    {
        std::lock_guard<std::mutex> g (state->lock);
        if (state->find (device.identifier) != nullptr) // an unplugged device swallows everything
            state->sent[device.name].push_back (message);
    }

private:
    std::shared_ptr<MidiTestPorts::State> state;
    Device device;
};
} // namespace

MidiTestPorts::MidiTestPorts() : state (std::make_shared<State>()) {}

MidiTestPorts::~MidiTestPorts() = default;

void MidiTestPorts::addInput (const juce::String& name)
{
    std::lock_guard<std::mutex> g (state->lock);
    // The counter is never reset, so a device added again under an old name gets a new identifier
    // and ports opened before stay quiet. An input added first is test-in-1, an output after it
    // test-out-2.
    state->devices.push_back ({ name, "test-in-" + juce::String (state->nextId++), true, false, false });
}

void MidiTestPorts::addOutput (const juce::String& name)
{
    std::lock_guard<std::mutex> g (state->lock);
    state->devices.push_back ({ name, "test-out-" + juce::String (state->nextId++), false, false, false });
}

void MidiTestPorts::removeInput (const juce::String& name)
{
    std::lock_guard<std::mutex> g (state->lock);
    // Virtual ports are listed as inputs but belong to their output port, which removes them
    // itself.
    std::erase_if (state->devices, [&] (const Device& d) { return d.isInput && ! d.isVirtual && d.name == name; });
}

void MidiTestPorts::removeOutput (const juce::String& name)
{
    std::lock_guard<std::mutex> g (state->lock);
    std::erase_if (state->devices, [&] (const Device& d) { return ! d.isInput && d.name == name; });
}

void MidiTestPorts::setOpenFails (const juce::String& name, bool fails)
{
    std::lock_guard<std::mutex> g (state->lock);
    for (auto& d : state->devices)
        if (d.name == name)
            d.openFails = fails;
}

void MidiTestPorts::setVirtualPortsSupported (bool supported)
{
    std::lock_guard<std::mutex> g (state->lock);
    state->virtualSupported = supported;
}

bool MidiTestPorts::sendToInput (const juce::String& deviceName, const juce::MidiMessage& message)
{
    std::lock_guard<std::mutex> g (state->lock);
    // The lock is held through push, so the port cannot be destroyed meanwhile: its destructor has
    // to take the same lock first.
    for (auto* port : state->openInputs)
        if (port->getDevice().name == deviceName && state->find (port->getDevice().identifier) != nullptr)
            return port->push (message);
    return false;
}

bool MidiTestPorts::waitUntilDelivered (const juce::String& deviceName, int timeoutMs)
{
    std::unique_lock<std::mutex> g (state->lock);
    for (auto* port : state->openInputs)
        if (port->getDevice().name == deviceName)
        {
            g.unlock(); // the port stays open: only the test's own thread closes it
            return port->waitUntilIdle (timeoutMs);
        }
    return true;
}

std::vector<juce::MidiMessage> MidiTestPorts::sentTo (const juce::String& portName) const
{
    std::lock_guard<std::mutex> g (state->lock);
    const auto it = state->sent.find (portName);
    return it != state->sent.end() ? it->second : std::vector<juce::MidiMessage>();
}

std::vector<std::vector<juce::uint8>> MidiTestPorts::bytesSentTo (const juce::String& portName) const
{
    std::vector<std::vector<juce::uint8>> out;
    for (const auto& m : sentTo (portName))
        out.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());
    return out;
}

void MidiTestPorts::clearSent()
{
    std::lock_guard<std::mutex> g (state->lock);
    state->sent.clear();
}

int MidiTestPorts::openInputCount() const
{
    std::lock_guard<std::mutex> g (state->lock);
    return (int) state->openInputs.size();
}

juce::StringArray MidiTestPorts::virtualPortNames() const
{
    std::lock_guard<std::mutex> g (state->lock);
    juce::StringArray names;
    for (auto& d : state->devices)
        if (d.isVirtual)
            names.add (d.name);
    return names;
}

void MidiTestPorts::setMidiThreadStartHook (std::function<void()> hook)
{
    std::lock_guard<std::mutex> g (state->lock);
    state->threadStartHook = std::move (hook);
}

juce::Array<juce::MidiDeviceInfo> MidiTestPorts::inputDevices()
{
    std::lock_guard<std::mutex> g (state->lock);
    juce::Array<juce::MidiDeviceInfo> list;
    for (auto& d : state->devices)
        if (d.isInput)
            list.add ({ d.name, d.identifier });
    return list;
}

juce::Array<juce::MidiDeviceInfo> MidiTestPorts::outputDevices()
{
    std::lock_guard<std::mutex> g (state->lock);
    juce::Array<juce::MidiDeviceInfo> list;
    for (auto& d : state->devices)
        if (! d.isInput)
            list.add ({ d.name, d.identifier });
    return list;
}

std::unique_ptr<MidiInputPort> MidiTestPorts::openInput (const juce::String& identifier, juce::MidiInputCallback& callback)
{
    // Copied so that the lock can be released before the port is built: its constructor takes the
    // lock too, and the mutex is not recursive.
    Device device;
    {
        std::lock_guard<std::mutex> g (state->lock);
        auto* d = state->find (identifier);
        if (d == nullptr || ! d->isInput || d->openFails || d->isVirtual)
            return {};
        device = *d;
    }
    return std::make_unique<TestInputPort> (state, device, callback);
}

std::unique_ptr<MidiOutputPort> MidiTestPorts::openOutput (const juce::String& identifier)
{
    std::lock_guard<std::mutex> g (state->lock);
    auto* d = state->find (identifier);
    if (d == nullptr || d->isInput || d->openFails)
        return {};
    // Built under the lock, which works because this constructor, unlike the input port's, does
    // not take it.
    return std::make_unique<TestOutputPort> (state, *d);
}

std::unique_ptr<MidiOutputPort> MidiTestPorts::createVirtualOutput (const juce::String& name)
{
    std::lock_guard<std::mutex> g (state->lock);
    if (! state->virtualSupported || name.isEmpty())
        return {};
    // Marked as input and virtual: it shows up in inputDevices, yet openInput and openOutput both
    // refuse it.
    Device d { name, "test-virtual-" + juce::String (state->nextId++), true, true, false };
    state->devices.push_back (d);
    return std::make_unique<TestOutputPort> (state, d);
}
} // namespace qel::platform
