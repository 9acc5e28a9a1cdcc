#pragma once

#include "platform/Clock.h"

#include <atomic>

namespace qel::test
{
// A clock that stands still until the test moves it: the waits that read it then come due at
// the same moment however busy the machine is.
class ManualClock
{
public:
    double now() const noexcept { return milliseconds.load(); }
    void advance (double ms) noexcept { milliseconds.store (milliseconds.load() + ms); }

    // Reads this clock, which must outlive every user of the function.
    platform::Clock source()
    {
        return [this] { return now(); };
    }

private:
    std::atomic<double> milliseconds { 1000.0 };
};
} // namespace qel::test
