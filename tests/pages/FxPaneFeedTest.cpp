#include "FxPaneTestSupport.h"

#include "AllocationCounter.h"

#include <functional>

using namespace qel;
using namespace qel::test;

// The page's timer on screen: what each tick passes from the engine to the cards, when the
// timer runs, and what a tick costs in allocations.
namespace
{
class FxPaneFeed : public FxPaneTest
{
protected:
    // The page with a rack, on screen (its timer is left to the test), the cards on one clock.
    FxPane& showFx (std::vector<int> rack)
    {
        auto& f = makeFx();
        auto sound = SoundPane::initSound();
        sound.fx_rack = std::move (rack);
        sound.reverb_enabled = sound.delay_enabled = sound.analog_enabled = sound.chorus_enabled = true;
        applySound (sound);

        const auto clock = [this] { return now; };
        f.digitalDelayCard.clockForTesting = clock;
        f.analogDelayCard.clockForTesting = clock;
        f.chorusCard.clockForTesting = clock;

        window = std::make_unique<ShownWindow> (f);
        return f;
    }

    ~FxPaneFeed() override { window.reset(); }

    // Each feed starts its square on the other sign, so that two fed blocks never look alike.
    void feedSignal (float peak)
    {
        feedRack (sign * peak);
        sign = -sign;
    }

    double now = 100.0;
    float sign = 1.0f;
    std::unique_ptr<ShownWindow> window;
};

//==============================================================================
TEST_F (FxPaneFeed, OnsetsLightTheCardsAndTheLevelDecaysBetweenThem)
{
    QEL_REQUIRE_DISPLAY();

    struct Tick
    {
        float peak;
        float previous; // after the tick
        bool onset;
        float tap;   // the level of this tick's taps
        float flash; // the chorus card's flash, never faded here
        bool fed;    // the analog card took the block
    };
    const struct
    {
        const char* name;
        std::vector<int> rack;
        std::vector<Tick> ticks;
    } sequences[] = {
        { "silence decays the level by 0.85 a tick and lights nothing",
          { 3, 2, 0 },
          {
              { 0.3f, 0.3f, true, 0.6f, 0.36f, true },
              { 0.0f, 0.255f, false, 0.0f, 0.36f, false },
              { 0.0f, 0.21675f, false, 0.0f, 0.36f, false },
              { 0.0f, 0.1842375f, false, 0.0f, 0.36f, false },
          } },
        { "0.04 feeds an active analog delay card but is no onset", { 3, 2, 0 }, { { 0.04f, 0.04f, false, 0.0f, 0.0f, true } } },
        { "0.04 feeds nothing while the analog delay is out of the chain", { 3, 0 }, { { 0.04f, 0.04f, false, 0.0f, 0.0f, false } } },
        { "0.02 is too quiet to feed", { 3, 2, 0 }, { { 0.02f, 0.02f, false, 0.0f, 0.0f, false } } },
        { "after an onset of 0.3, 0.47 is none",
          { 3, 2, 0 },
          { { 0.3f, 0.3f, true, 0.6f, 0.36f, true }, { 0.47f, 0.47f, false, 0.0f, 0.36f, true } } },
        { "after an onset of 0.3, 0.48 is one",
          { 3, 2, 0 },
          { { 0.3f, 0.3f, true, 0.6f, 0.36f, true }, { 0.48f, 0.48f, true, 0.96f, 0.576f, true } } },
        { "0.7 sends full taps and a flash of 0.6 to cards out of the chain too",
          { 0 },
          { { 0.7f, 0.7f, true, 1.0f, 0.6f, false } } },
    };

    for (const auto& sequence : sequences)
    {
        SCOPED_TRACE (sequence.name);
        window.reset();
        fx.reset();
        auto& f = showFx (sequence.rack);
        int onsets = 0;

        for (const auto& tick : sequence.ticks)
        {
            now += 1.0; // older taps no longer glow
            feedSignal (tick.peak);
            std::vector<float> newest (1024);
            ASSERT_FLOAT_EQ (engine.fxChain.readScope (newest.data(), 1024), tick.peak) << "the rack's input";
            const auto sourceBefore = f.analogDelayCard.getSourceWaveform();

            f.timerCallback();

            onsets += tick.onset ? 1 : 0;
            EXPECT_NEAR (f.getPreviousLevel(), tick.previous, 1.0e-6f) << tick.peak;
            EXPECT_EQ (f.digitalDelayCard.getTapCount(), onsets) << tick.peak;
            EXPECT_EQ (f.analogDelayCard.getTapCount(), onsets) << tick.peak;
            EXPECT_NEAR (f.digitalDelayCard.tapGlow (0), tick.tap, 1.0e-6f) << tick.peak;
            EXPECT_NEAR (f.chorusCard.getFlash(), tick.flash, 1.0e-6f) << tick.peak;
            EXPECT_EQ (f.analogDelayCard.getSourceWaveform() != sourceBefore, tick.fed) << tick.peak;
        }
    }
}

TEST_F (FxPaneFeed, TheChorusPhaseReachesItsCardOnlyWhileTheChorusIsInTheChain)
{
    QEL_REQUIRE_DISPLAY();
    auto& f = showFx ({ 3, 2, 0 });

    const struct
    {
        const char* step;
        std::function<void()> change;
        float published;
        double shown;
    } steps[] = {
        { "in the chain", [] {}, 0.25f, 0.25 },
        { "removed", [&f] { f.rack.removeEffect (FxPane::chorusId); }, 0.6f, 0.25 },
        { "added again", [&f] { f.rack.activateEffect (FxPane::chorusId, -1); }, 0.75f, 0.75 },
    };
    for (const auto& s : steps)
    {
        s.change();
        engine.fxChain.chorusPhase.store (s.published); // as the audio thread publishes it
        f.timerCallback();
        EXPECT_NEAR (f.chorusCard.getLfoPhase(), s.shown, 1.0e-6) << s.step;
    }
}

TEST_F (FxPaneFeed, OnlyATempoChangeOfMoreThanAHundredthReachesTheDigitalDelay)
{
    QEL_REQUIRE_DISPLAY();
    engine.setTempo (120.0f);
    auto& f = showFx ({ 3, 2, 0 });

    const struct
    {
        float tempo;
        double shown;
    } steps[] = {
        { 120.0f, 120.0 },
        { 120.01f, 120.0 },  // 0.01: not passed
        { 120.02f, 120.02 }, // 0.02 from the tempo last passed
        { 120.03f, 120.02 }, // 0.01 from the tempo last passed
        { 120.04f, 120.04 }, // 0.02 from it: a creeping tempo still arrives
        { 95.5f, 95.5 },
    };
    for (const auto& s : steps)
    {
        engine.setTempo (s.tempo);
        f.timerCallback();
        EXPECT_NEAR (f.digitalDelayCard.getBpm(), s.shown, 1.0e-4) << s.tempo;
    }
}

//==============================================================================
TEST_F (FxPaneFeed, TheTimerRunsOnlyWhileThePageShows)
{
    QEL_REQUIRE_DISPLAY();
    auto& f = showFx ({ 3, 2, 0 });
    ASSERT_FALSE (f.isTimerRunning()) << "not started by being built";

    f.onShown();
    EXPECT_TRUE (f.isTimerRunning());
    EXPECT_EQ (f.getTimerInterval(), 33) << "30 Hz";

    // The tab goes: the page keeps its own visibility and hears nothing; its next tick stops it.
    window->setShown (false);
    EXPECT_TRUE (f.isTimerRunning());
    // A loaded machine can hold the tick back well past its 33 ms.
    for (int waited = 0; waited < 3000 && f.isTimerRunning(); waited += 10)
        pump (10);
    EXPECT_FALSE (f.isTimerRunning());

    f.onShown();
    EXPECT_FALSE (f.isTimerRunning()) << "not while hidden";

    window->setShown (true);
    engine.setTempo (96.0f);
    f.onShown();
    EXPECT_TRUE (f.isTimerRunning());
    EXPECT_NEAR (f.digitalDelayCard.getBpm(), 96.0, 1.0e-4) << "the tempo comes along at once";

    // Its own visibility stops and starts it at once.
    f.setVisible (false);
    EXPECT_FALSE (f.isTimerRunning());
    f.setVisible (true);
    EXPECT_TRUE (f.isTimerRunning());
}

TEST_F (FxPaneFeed, ShowingThePageStartsTheCardsOwnAnimations)
{
    QEL_REQUIRE_DISPLAY();
    auto& f = showFx ({ 3, 2, 0 });

    window->setShown (false);
    f.reverbCard.viewSelector.setSelectedIndex (ui::ReverbCard::roomView, juce::sendNotification);
    ASSERT_FALSE (f.reverbCard.isTimerRunning()) << "the Room view's ripples wait for the page";

    window->setShown (true);
    ASSERT_FALSE (f.reverbCard.isTimerRunning()) << "the card hears nothing of its window";
    f.onShown();
    EXPECT_TRUE (f.reverbCard.isTimerRunning());
}

TEST_F (FxPaneFeed, ASilentTickWithTheChorusOutAllocatesNothing)
{
    QEL_REQUIRE_DISPLAY();
    auto& f = showFx ({ 2, 0 });
    feedSignal (0.0f);
    f.timerCallback(); // once, for anything made on first use

    ScopedAllocationCount count;
    for (int i = 0; i < 10; ++i)
        f.timerCallback();
    EXPECT_EQ (count.allocations(), 0u);
    EXPECT_EQ (f.getPreviousLevel(), 0.0f);
}

//==============================================================================
// A double click on each card's Mix brings the effect back to 35 %, in the sound and the engine.
TEST_F (FxPaneFeed, DoubleClickingAMixKnobSetsTheMixTo35)
{
    QEL_REQUIRE_DISPLAY();
    const struct
    {
        int id;
        ui::RingKnob& (*knob) (FxPane&);
        float SynthPreset::*field;
        float (*inEngine) (const qel_chords::FxChain&);
    } cases[] = {
        { FxPane::reverbId, [] (FxPane& f) -> ui::RingKnob& { return f.reverbCard.mixKnob; }, &SynthPreset::reverb_mix,
          [] (const qel_chords::FxChain& c) { return c.reverb->mix; } },
        { FxPane::digitalDelayId, [] (FxPane& f) -> ui::RingKnob& { return f.digitalDelayCard.mixKnob; }, &SynthPreset::delay_mix,
          [] (const qel_chords::FxChain& c) { return c.digitalDelay->mix; } },
        { FxPane::analogDelayId, [] (FxPane& f) -> ui::RingKnob& { return f.analogDelayCard.mixKnob; }, &SynthPreset::analog_mix,
          [] (const qel_chords::FxChain& c) { return c.analogDelay->mix; } },
        { FxPane::chorusId, [] (FxPane& f) -> ui::RingKnob& { return f.chorusCard.mixKnob; }, &SynthPreset::chorus_mix,
          [] (const qel_chords::FxChain& c) { return c.chorus->mix; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        fx.reset();
        auto& f = makeFx();
        auto sound = SoundPane::initSound();
        sound.fx_rack = { c.id };
        sound.reverb_mix = sound.delay_mix = sound.analog_mix = sound.chorus_mix = 0.8f;
        applySound (sound);
        f.setSize (1100, 500);

        DesktopWindow window (f, 1100, 500);
        auto& knob = c.knob (f);
        ASSERT_TRUE (knob.isShowing());
        window.doubleClick (knob, knob.getKnobArea().getCentre());

        EXPECT_EQ (knob.getValue(), 35.0);
        EXPECT_FLOAT_EQ (currentSound().*c.field, 0.35f);
        renderBlock();
        EXPECT_FLOAT_EQ (c.inEngine (engine.fxChain), 0.35f);
    }
}
} // namespace
