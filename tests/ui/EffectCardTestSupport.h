#pragma once

#include "UiTestSupport.h"

#include "ui/EffectCardFrame.h"

#include <memory>

namespace qel::test
{

// A clock the test moves by hand, in seconds, for an effect card's animation.
struct ManualClock
{
    double seconds = 500.0;

    void attach (ui::EffectCardFrame& card)
    {
        card.clockForTesting = [this] { return seconds; };
    }

    // Moves the clock on and runs one animation tick.
    void tick (ui::EffectCardFrame& card, double dt)
    {
        seconds += dt;
        card.timerCallback();
    }
};

// An effect card alone in a real window at its default size, on a hand-moved clock,
// counting its reports.
template <typename Card>
class EffectCardWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        QEL_REQUIRE_DISPLAY();
        clock.attach (card);
        card.onChange = [this] { ++changes; };
        window = std::make_unique<DesktopWindow> (card, ui::EffectCardFrame::defaultWidth, ui::EffectCardFrame::defaultHeight);
    }

    void TearDown() override { window.reset(); }

    Card card;
    ManualClock clock;
    int changes = 0;
    std::unique_ptr<DesktopWindow> window;
};

} // namespace qel::test
