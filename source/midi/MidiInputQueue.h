#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace qel_chords
{
// Carries received messages from the MIDI input thread to the message thread without
// allocating or locking: a fixed ring of small records, one producer (the input thread of the
// open port) and one consumer (the message thread). A full ring drops the message and counts it.
class MidiInputQueue
{
public:
    // Channel and system common messages fit; longer ones (SysEx) keep their first bytes.
    static constexpr int maxBytes = 16;
    static constexpr int capacity = 4096; // over a second of a saturated serial MIDI line

    struct Record
    {
        std::array<juce::uint8, maxBytes> bytes {};
        int size = 0;
        int generation = 0;
        double time = 0.0;          // receive time, seconds
        bool firstCallback = false; // the first callback in the engine's life
    };

    // Input thread.
    bool push (const juce::uint8* data, int size, int generation, double time, bool firstCallback) noexcept
    {
        const auto scope = fifo.write (1);
        if (scope.blockSize1 + scope.blockSize2 != 1)
        {
            dropped.fetch_add (1, std::memory_order_relaxed);
            return false;
        }
        auto& r = records[(size_t) (scope.blockSize1 == 1 ? scope.startIndex1 : scope.startIndex2)];
        r.size = juce::jlimit (0, maxBytes, size);
        for (int i = 0; i < r.size; ++i)
            r.bytes[(size_t) i] = data[i];
        r.generation = generation;
        r.time = time;
        r.firstCallback = firstCallback;
        return true;
    }

    // Message thread.
    bool pop (Record& out) noexcept
    {
        const auto scope = fifo.read (1);
        if (scope.blockSize1 + scope.blockSize2 != 1)
            return false;
        out = records[(size_t) (scope.blockSize1 == 1 ? scope.startIndex1 : scope.startIndex2)];
        return true;
    }

    bool isEmpty() const noexcept { return fifo.getNumReady() == 0; }
    int droppedCount() const noexcept { return dropped.load (std::memory_order_relaxed); }

private:
    juce::AbstractFifo fifo { capacity };
    std::array<Record, capacity> records;
    std::atomic<int> dropped { 0 };
};
} // namespace qel_chords
