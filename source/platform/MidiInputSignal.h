#pragma once

#include <functional>
#include <memory>

namespace qel::platform
{
// A wake-up that the MIDI input thread raises and the message thread answers. Raising it
// allocates nothing and takes no lock (JUCE's own message posting does both), so it is safe on
// a MIDI or audio thread. Raises that arrive before the handler runs are merged into one call.
// Create and destroy it on the message thread; the handler is never called after destruction.
class MidiInputSignal
{
public:
    // How often raises are collected when the system gives no wake-up descriptor.
    static constexpr int pollIntervalMs = 5;

    explicit MidiInputSignal (std::function<void()> handler);
    ~MidiInputSignal();

    void raise() noexcept;

    // True when no wake-up descriptor could be made: a message-loop timer then answers the
    // raises every pollIntervalMs, so they arrive, only later.
    bool isPolling() const noexcept;

    struct Impl;

private:
    std::shared_ptr<Impl> impl;

    MidiInputSignal (const MidiInputSignal&) = delete;
    MidiInputSignal& operator= (const MidiInputSignal&) = delete;
};

// Replaces how signals created while it lives open their wake-up descriptor: the function
// returns the descriptor, or -1 when it cannot (tests only; not thread-safe).
class ScopedWakeDescriptorFactory
{
public:
    explicit ScopedWakeDescriptorFactory (std::function<int()> openDescriptor);
    ~ScopedWakeDescriptorFactory();
    ScopedWakeDescriptorFactory (const ScopedWakeDescriptorFactory&) = delete;
    ScopedWakeDescriptorFactory& operator= (const ScopedWakeDescriptorFactory&) = delete;

private:
    std::function<int()> previous;
};
} // namespace qel::platform
