/*
 * Drives the chorus, analog delay, digital delay and reverb cards through silence, sound and the
 * animation switch, and checks whether they move. The delay and chorus tests step a hand-moved
 * clock, so durations such as a fading flash are measured in ticks and not in real time. The
 * reverb test watches the card's real timer instead. Silence and the switch differ: a silent card
 * still accepts a flash or a tap and runs it down, while a card with its animation off drops what
 * is lit and ignores new input until it is switched on again.
 */
#include "EffectCardTestSupport.h"
#include "ReverbCardTestSupport.h"

#include "ui/AnalogDelayCard.h"
#include "ui/ChorusCard.h"
#include "ui/DigitalDelayCard.h"

#include <vector>

using namespace qel::ui;
using namespace qel::test;

// When the effect cards move: their pictures come to rest while the engine is silent and
// start again when it sounds, and with the animation switched off ("Animate Laser Graphs")
// nothing moves them.
namespace
{

using ChorusMotion = EffectCardWindow<ChorusCard>;
using AnalogDelayMotion = EffectCardWindow<AnalogDelayCard>;
using DigitalDelayMotion = EffectCardWindow<DigitalDelayCard>;

// Ticks until the card stops on its own, at most `seconds`; the seconds it took.
double runUntilStopped (EffectCardFrame& card, ManualClock& clock, double seconds)
{
    // Counts the time handed to the clock, so the result is a whole number of 1/60 s steps: a fade
    // of 0.4 s takes about 24. A card already at rest gives 0. Reaching the limit looks like any
    // other result, so callers also check isAnimating afterwards.
    double elapsed = 0.0;
    while (card.isAnimating() && elapsed < seconds)
    {
        clock.tick (card, 1.0 / 60.0);
        elapsed += 1.0 / 60.0;
    }
    return elapsed;
}

//==============================================================================
TEST_F (ChorusMotion, WhileSilentTheTraceRestsOnceItsFlashIsGoneAndMovesAgainWithSound)
{
    ASSERT_TRUE (card.isSounding()) << "a card on its own counts as sounding";
    ASSERT_TRUE (card.isAnimating());

    card.setSounding (false);
    EXPECT_FALSE (card.isAnimating()) << "silent, no flash: at rest at once";

    card.flash (1.0f);
    EXPECT_TRUE (card.isAnimating()) << "an onset's flash fades even while silent";
    // The 2 s limit lies far above the expected 0.4 s, so a flash that does not end shows up as a
    // failure and not as an endless loop. The tolerance of 1/30 s is two ticks.
    const double took = runUntilStopped (card, clock, 2.0);
    EXPECT_FALSE (card.isAnimating());
    EXPECT_NEAR (took, 0.4, 1.0 / 30.0) << "stops once the flash is gone";

    // At rest, the engine's phase (which runs on unheard) is kept but repaints nothing.
    auto& recorder = RepaintRecorder::attach (card);
    card.setLfoPhase (0.7);
    EXPECT_NEAR (card.getLfoPhase(), 0.7, 1.0e-9);
    EXPECT_TRUE (recorder.requests.empty());

    card.setSounding (true);
    EXPECT_TRUE (card.isAnimating()) << "sound plays again";
    const double before = card.getLfoPhase();
    clock.tick (card, 0.05);
    EXPECT_GT (card.getLfoPhase(), before) << "the trace moves on its own again";
    // The list was empty before the sound came back, so what it holds now comes from the restart
    // or the tick.
    EXPECT_FALSE (recorder.requests.empty());
}

TEST_F (ChorusMotion, WithTheAnimationOffNothingMovesIt)
{
    // Flash and phase are set before the recorder is attached, so that the single repaint counted
    // below belongs to switching off.
    card.flash (1.0f);
    card.setLfoPhase (0.2);
    auto& recorder = RepaintRecorder::attach (card);

    card.setAnimationEnabled (false);
    EXPECT_FALSE (card.isAnimating());
    EXPECT_EQ (card.getFlash(), 0.0f) << "the picture shows the sound at rest";
    ASSERT_EQ (recorder.requests.size(), 1u);
    EXPECT_EQ (recorder.requests[0], card.getPictureArea()) << "drawn once more, at rest";

    recorder.requests.clear();
    card.flash (1.0f);
    // Unlike a silent card, which keeps a pushed phase, a card with its animation off refuses it:
    // the phase stays at 0.2.
    card.setLfoPhase (0.9);
    card.setSounding (false);
    card.setSounding (true);
    EXPECT_EQ (card.getFlash(), 0.0f);
    EXPECT_NEAR (card.getLfoPhase(), 0.2, 1.0e-9);
    EXPECT_FALSE (card.isAnimating());
    EXPECT_TRUE (recorder.requests.empty());

    card.setAnimationEnabled (true);
    EXPECT_TRUE (card.isAnimating());
}

//==============================================================================
TEST_F (AnalogDelayMotion, WhileSilentWobbleRestsButATapRunsDownItsEchoes)
{
    ASSERT_TRUE (card.isAnimating()) << "Wobble 35 sways while sound plays";

    card.setSounding (false);
    EXPECT_FALSE (card.isAnimating()) << "silent: the train stands still";
    const double phase = card.getWobblePhase();

    // Time 280 ms: the echoes of a tap last 280 x 13 / 1000 + 1 = 4.64 s.
    card.addTap (0.9f);
    EXPECT_TRUE (card.isAnimating());
    const double took = runUntilStopped (card, clock, 10.0);
    EXPECT_FALSE (card.isAnimating());
    // 4.64 s is 278.4 ticks, so the card stops on a tick just beside it, well inside the two ticks
    // allowed.
    EXPECT_NEAR (took, 4.64, 1.0 / 30.0);
    EXPECT_GT (card.getWobblePhase(), phase) << "the train sways while the glow passes";

    card.setSounding (true);
    EXPECT_TRUE (card.isAnimating());
}

TEST_F (AnalogDelayMotion, WithTheAnimationOffNothingMovesIt)
{
    // Gives the switch a glow to clear, so that the count of 0 below means something.
    card.addTap (1.0f);
    card.setAnimationEnabled (false);
    EXPECT_FALSE (card.isAnimating());
    EXPECT_EQ (card.getTapCount(), 0) << "the glow is gone";

    // Keeps the waveform as it is now, to compare with after the input.
    const auto source = card.getSourceWaveform();
    std::vector<float> block (1024);
    // A square wave of 64 samples a period, 16 periods in the block, at half of full level.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = (i % 64 < 32 ? 0.5f : -0.5f);
    card.feedInput (block.data(), (int) block.size());
    card.addTap (1.0f);
    // Sent as an edit, since turning up Wobble is a change that could otherwise set the train
    // swaying.
    card.wobbleKnob.setValue (80.0, juce::sendNotification);
    EXPECT_EQ (card.getSourceWaveform(), source) << "the waveform follows no input";
    EXPECT_EQ (card.getTapCount(), 0);
    EXPECT_FALSE (card.isAnimating());

    card.setAnimationEnabled (true);
    EXPECT_TRUE (card.isAnimating());
    // The same block that was ignored before now changes the waveform, which shows that the
    // earlier equality came from the switch and not from the input.
    card.feedInput (block.data(), (int) block.size());
    EXPECT_NE (card.getSourceWaveform(), source);
}

//==============================================================================
TEST_F (DigitalDelayMotion, WithTheAnimationOffATapLightsNothing)
{
    card.setAnimationEnabled (false);
    card.addTap (1.0f);
    EXPECT_EQ (card.getTapCount(), 0);
    EXPECT_FALSE (card.showsPlayLine());
    EXPECT_FALSE (card.isAnimating());

    // The second half covers the other order: the tap is accepted first and must be let go when
    // the animation goes off.
    card.setAnimationEnabled (true);
    card.addTap (1.0f);
    EXPECT_TRUE (card.isAnimating());
    card.setAnimationEnabled (false);
    EXPECT_FALSE (card.isAnimating());
    EXPECT_FALSE (card.showsPlayLine()) << "switching off lets the tap go";
}

//==============================================================================
TEST (ReverbCardMotion, WithTheAnimationOffTheRoomViewStandsStill)
{
    QEL_REQUIRE_DISPLAY();
    ShownReverbCard<> f (ReverbCard::roomView);
    auto& card = *f.card;
    // The timer need not run as soon as the card is shown, so messages are pumped for up to 2 s
    // until it does.
    ASSERT_TRUE (pumpUntil ([&] { return card.isTimerRunning(); }, 2000));

    card.setAnimationEnabled (false);
    EXPECT_FALSE (card.isTimerRunning());
    // Goes to another view and back so that the selection really changes, with synchronous
    // notification so that the card has reacted before the check. Calling updateTimer directly
    // then makes it decide once more.
    card.viewSelector.setSelectedIndex (ReverbCard::bloomView, juce::sendNotificationSync);
    card.viewSelector.setSelectedIndex (ReverbCard::roomView, juce::sendNotificationSync);
    card.updateTimer();
    EXPECT_FALSE (card.isTimerRunning()) << "not even when the view is chosen again";

    card.setAnimationEnabled (true);
    EXPECT_TRUE (card.isTimerRunning());
}

} // namespace
