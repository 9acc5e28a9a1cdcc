#pragma once

#include "midi/StrumSettings.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace qel
{
// Turns a chord into a strum: orders its notes, spreads their starts over the strum time with
// jitter, and releases them from a 240 Hz timer. It makes no sound itself: at every step it
// hands its owner every note released so far. Message thread only.
class ChordStrummer : public juce::Timer
{
public:
    ChordStrummer();
    ~ChordStrummer() override;

    // All notes released so far (never just the new ones) with their velocities.
    std::function<void (const std::vector<int>&, const std::vector<std::uint8_t>&)> onNotes;
    std::function<void()> onStop;
    // Once per start, with the planned events (also when there are none).
    std::function<void (const std::vector<StrumEvent>&)> onSchedule;

    StrumSettings settings;

    // Replaces any strum in progress (without calling onStop) and releases the notes due at 0.
    void start (const std::vector<StrumNote>& notes);
    // The ordering and timing of a strum; touches nothing but the random source.
    std::vector<StrumEvent> buildStrumEvents (const std::vector<StrumNote>& notes);
    void dispatchDueEvents (int elapsedMs);
    void timerCallback() override;
    // Forgets the strum and calls onStop.
    void stop();
    // Forgets the strum silently.
    void clear();

    const std::vector<StrumEvent>& getEvents() const noexcept { return events; }
    int getDispatchedCount() const noexcept { return dispatched; }

    // Makes the order and jitter repeatable (tests); by default the source is randomly seeded.
    void setRandomSeed (std::int64_t seed) { random.setSeed (seed); }

    static constexpr int maxTimeMs = 250;
    static constexpr int maxHumanizeMs = 50;
    static constexpr int timerHz = 240;
    static constexpr int graceMs = 500;

private:
    void forget();

    std::vector<StrumEvent> events;
    int dispatched = 0;
    double startTime = 0.0;       // ms, high-resolution counter
    std::uint32_t strumCount = 0; // changes whenever the strum is forgotten
    juce::Random random;

    JUCE_DECLARE_NON_COPYABLE (ChordStrummer)
};
} // namespace qel
