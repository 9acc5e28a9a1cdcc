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
    explicit MidiInputSignal (std::function<void()> handler);
    ~MidiInputSignal();

    void raise() noexcept;

    struct Impl;

private:
    std::shared_ptr<Impl> impl;

    MidiInputSignal (const MidiInputSignal&) = delete;
    MidiInputSignal& operator= (const MidiInputSignal&) = delete;
};
} // namespace qel::platform
