#pragma once

#include <vector>

namespace qel::ui
{

// The note onsets an effect card lights its picture with, oldest first: none older than
// `memorySeconds` before the newest, and at most `capacity` of them.
class TapHistory
{
public:
    struct Tap
    {
        double time; // seconds
        float level; // 0..1
    };

    TapHistory (double memorySeconds, int capacity);

    // The level is clamped to 0..1.
    void add (double time, float level);

    bool empty() const noexcept { return taps.empty(); }
    int size() const noexcept { return (int) taps.size(); }
    const Tap& newest() const { return taps.back(); }
    std::vector<Tap>::const_iterator begin() const noexcept { return taps.begin(); }
    std::vector<Tap>::const_iterator end() const noexcept { return taps.end(); }

private:
    double memorySeconds;
    int capacity;
    std::vector<Tap> taps;
};

} // namespace qel::ui
