#pragma once

#include "SynthCommand.h"

#include <atomic>
#include <cstdint>

namespace qel_chords
{
// Single-producer, single-consumer ring of commands. One slot always stays empty, so
// capacity - 1 commands can wait. A full ring drops the newest command and counts it,
// except a release-all: that one is kept aside and applied as soon as everything posted
// before it has been applied, so a burst can never leave notes hanging.
//
// The producer is one thread at a time (the message thread); the consumer is the thread
// that renders. Sized so that the largest burst the system posts (a whole sound pushed by
// the sound page, about 165 commands, plus a chord) fits several times over.
struct SynthCommandRing
{
    static constexpr uint32_t capacity = 1024;
    static constexpr uint32_t indexMask = capacity - 1;
    static_assert ((capacity & indexMask) == 0, "capacity must be a power of two");

    SynthCommand slots[capacity];
    alignas (64) std::atomic<uint32_t> writeIndex { 0 };
    alignas (64) std::atomic<uint32_t> readIndex { 0 };
    alignas (64) std::atomic<uint32_t> droppedCommands { 0 };
    // A release-all that met a full ring: the write position it belongs at, plus 1; 0 = none.
    // While it is set the producer writes nothing else, so the position stays put.
    std::atomic<uint32_t> deferredRelease { 0 };

    // Producer. False when the command was dropped.
    bool push (const SynthCommand& command) noexcept
    {
        uint32_t deferred = deferredRelease.load (std::memory_order_acquire);
        if (deferred != 0)
        {
            if (command.opcode == opReleaseAll)
                return true; // the waiting release-all already covers it
            if (deferredRelease.compare_exchange_strong (deferred, 0, std::memory_order_acq_rel))
            {
                if (! write (SynthCommand { opReleaseAll }))
                {
                    deferredRelease.store (deferred, std::memory_order_release);
                    droppedCommands.fetch_add (1, std::memory_order_relaxed);
                    return false;
                }
            }
            // Otherwise the consumer has applied it in the meantime.
        }
        if (write (command))
            return true;
        if (command.opcode == opReleaseAll)
        {
            deferredRelease.store (writeIndex.load (std::memory_order_relaxed) + 1, std::memory_order_release);
            return true;
        }
        droppedCommands.fetch_add (1, std::memory_order_relaxed);
        return false;
    }

    // Consumer. Applies every command waiting when it starts, in order; commands pushed
    // meanwhile wait for the next drain.
    template <typename Apply>
    void drain (Apply&& apply) noexcept
    {
        uint32_t i = readIndex.load (std::memory_order_relaxed);
        const uint32_t end = writeIndex.load (std::memory_order_acquire);
        while (i != end)
        {
            apply (slots[i]);
            i = (i + 1) & indexMask;
            readIndex.store (i, std::memory_order_release);
        }
        uint32_t deferred = deferredRelease.load (std::memory_order_acquire);
        if (deferred != 0 && ((deferred - 1) & indexMask) == i
            && deferredRelease.compare_exchange_strong (deferred, 0, std::memory_order_acq_rel))
            apply (SynthCommand { opReleaseAll });
    }

    // Commands waiting (exact only while neither side runs).
    uint32_t waiting() const noexcept
    {
        return (writeIndex.load (std::memory_order_acquire) - readIndex.load (std::memory_order_acquire)) & indexMask;
    }

private:
    bool write (const SynthCommand& command) noexcept
    {
        const uint32_t w = writeIndex.load (std::memory_order_relaxed);
        const uint32_t next = (w + 1) & indexMask;
        if (next == readIndex.load (std::memory_order_acquire))
            return false;
        slots[w] = command;
        writeIndex.store (next, std::memory_order_release);
        return true;
    }
};
} // namespace qel_chords
