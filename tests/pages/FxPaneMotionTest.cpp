#include "FxPaneTestSupport.h"

using namespace qel;
using namespace qel::test;

// The effects page on screen with a real engine: its cards' pictures move while the engine
// sounds, come to rest when it falls silent, and stand still with "Animate Laser Graphs" off.
namespace
{
class FxPaneMotion : public FxPaneTest
{
protected:
    // The page with Chorus, Analog Delay and Reverb in the chain, every effect on, on screen
    // (its timer is left to the test), the cards on one clock.
    FxPane& showFx()
    {
        auto& f = makeFx();
        auto sound = SoundPane::initSound();
        sound.fx_rack = { 3, 2, 0 };
        sound.reverb_enabled = sound.delay_enabled = sound.analog_enabled = sound.chorus_enabled = true;
        applySound (sound);

        const auto clock = [this] { return now; };
        for (ui::EffectCardFrame* card : std::initializer_list<ui::EffectCardFrame*> { &f.digitalDelayCard, &f.analogDelayCard, &f.chorusCard })
            card->clockForTesting = clock;

        window = std::make_unique<ShownWindow> (f);
        return f;
    }

    ~FxPaneMotion() override { window.reset(); }

    void play() { engine.playChord ({ 60, 64, 67 }, { 0.8f, 0.8f, 0.8f }, { 60, 64, 67 }, false, true); }

    // A tenth of a second of sound, then one tick of the page.
    void hear (FxPane& f)
    {
        renderMono (4800);
        f.timerCallback();
    }

    // The cards' own ticks over `seconds`, on their clock: flashes fade, taps age.
    void letCardsRun (FxPane& f, double seconds)
    {
        for (double t = 0.0; t < seconds; t += 0.1)
        {
            now += 0.1;
            for (ui::EffectCardFrame* card : std::initializer_list<ui::EffectCardFrame*> { &f.digitalDelayCard, &f.analogDelayCard, &f.chorusCard })
                if (card->isAnimating())
                    card->timerCallback();
        }
    }

    double now = 100.0;
    std::unique_ptr<ShownWindow> window;
};

TEST_F (FxPaneMotion, TheCardsRestWhileTheEngineIsSilentAndMoveWhileItSounds)
{
    QEL_REQUIRE_DISPLAY();
    auto& f = showFx();

    // Nothing played: only the analog delay's own hiss, well under the silence level.
    for (int i = 0; i < 10; ++i)
        hear (f);
    EXPECT_FALSE (f.isEngineSounding());
    EXPECT_FALSE (f.chorusCard.isAnimating()) << "the chorus is on but nothing sounds";
    EXPECT_FALSE (f.analogDelayCard.isAnimating()) << "Wobble 35 %, but nothing sounds";

    play();
    hear (f);
    EXPECT_TRUE (f.isEngineSounding());
    EXPECT_TRUE (f.chorusCard.isAnimating());
    EXPECT_TRUE (f.analogDelayCard.isAnimating());

    // Held for three seconds, the cards keep moving after the onset's lights are gone.
    // (The digital delay is out of the chain, so its card is hidden and never moves.)
    for (int i = 0; i < 30; ++i)
        hear (f);
    letCardsRun (f, 6.0);
    EXPECT_TRUE (f.isEngineSounding());
    EXPECT_TRUE (f.chorusCard.isAnimating());
    EXPECT_TRUE (f.analogDelayCard.isAnimating());

    // Released: the release, the echoes and the reverb's tail die away, then the pictures rest.
    engine.allNotesOff();
    int ticks = 0;
    while (f.isEngineSounding() && ticks < 300)
    {
        hear (f);
        ++ticks;
    }
    EXPECT_FALSE (f.isEngineSounding()) << "silent within 30 s";
    EXPECT_GT (ticks, 5) << "the tails sound on after the release";
    letCardsRun (f, 6.0);
    EXPECT_FALSE (f.chorusCard.isAnimating());
    EXPECT_FALSE (f.analogDelayCard.isAnimating());

    play();
    hear (f);
    EXPECT_TRUE (f.chorusCard.isAnimating()) << "sound again";
    EXPECT_TRUE (f.analogDelayCard.isAnimating());
}

TEST_F (FxPaneMotion, ShowingThePageWhileSoundPlaysStartsTheCardsAtOnce)
{
    QEL_REQUIRE_DISPLAY();
    auto& f = showFx();
    window->setShown (false);
    play();
    renderMono (4800);

    window->setShown (true);
    f.onShown();
    EXPECT_TRUE (f.isEngineSounding());
    EXPECT_TRUE (f.chorusCard.isAnimating()) << "before the page's first tick";
    EXPECT_TRUE (f.analogDelayCard.isAnimating());
}

TEST_F (FxPaneMotion, WithAnimateLaserGraphsOffNoCardMovesEvenWhileSoundPlays)
{
    QEL_REQUIRE_DISPLAY();
    auto& f = showFx();
    f.reverbCard.viewSelector.setSelectedIndex (ui::ReverbCard::roomView, juce::sendNotificationSync);
    ASSERT_TRUE (f.reverbCard.isTimerRunning());
    play();
    hear (f);
    ASSERT_TRUE (f.chorusCard.isAnimating());

    f.setCardsAnimated (false);
    for (int i = 0; i < 5; ++i)
        hear (f);
    EXPECT_TRUE (f.isEngineSounding());
    EXPECT_FALSE (f.chorusCard.isAnimating());
    EXPECT_FALSE (f.analogDelayCard.isAnimating());
    EXPECT_FALSE (f.digitalDelayCard.isAnimating());
    EXPECT_FALSE (f.reverbCard.isTimerRunning()) << "the Room view's ripples stand still too";

    // A new onset lights nothing.
    engine.allNotesOff();
    for (int i = 0; i < 300 && f.isEngineSounding(); ++i)
        hear (f);
    play();
    hear (f);
    EXPECT_EQ (f.chorusCard.getFlash(), 0.0f);
    EXPECT_EQ (f.digitalDelayCard.getTapCount(), 0);
    EXPECT_EQ (f.analogDelayCard.getTapCount(), 0);

    f.setCardsAnimated (true);
    hear (f);
    EXPECT_TRUE (f.chorusCard.isAnimating());
    EXPECT_TRUE (f.analogDelayCard.isAnimating());
    EXPECT_TRUE (f.reverbCard.isTimerRunning());
}
} // namespace
