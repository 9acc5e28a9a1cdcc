/*
 * Tests the delay card from its static calculations up to its painted pixels. A block given to
 * feedInput becomes a source waveform of 1024 values, from which a rebuild makes one waveform per
 * echo level, shaped by Warmth; painting triggers that rebuild when its inputs have changed. Time
 * is set by hand through ManualClock, and tests call timerCallback themselves, so ages and phases
 * are exact. Tests of the timer, of repaints and of clicks need a showing card and use the window
 * fixture, while the others work on a bare card.
 */
#include "EffectCardTestSupport.h"

#include "theme/ProfileScope.h"
#include "ui/AnalogDelayCard.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace qel::ui;
using namespace qel::test;

namespace
{

// Counts the calls of a named timing probe while it is alive.
class ProbeCounter
{
public:
    // Only the pointer is kept, so the name must outlive the counter; a string literal does. Build
    // the counter before the first paint that is to be counted, since this is what switches the
    // probes on.
    explicit ProbeCounter (const char* nameIn) : name (nameIn) { qel::setProfilingSwitches (true, true, false); }
    ~ProbeCounter() { qel::setProfilingSwitches (false, false, false); }

    // Searches the registered records again on each call and returns 0 when none has the name. The
    // count is not set back here, so callers compare against an earlier reading rather than a
    // fixed number.
    std::uint64_t count() const
    {
        for (int i = 0; i < qel::registeredProfileScopeCount(); ++i)
        {
            const auto& record = qel::profileRecord (i);
            const char* n = record.name.load();
            // A record may have no name, and strcmp must not be given null. The text is compared
            // because equal literals need not share an address.
            if (n != nullptr && std::strcmp (n, name) == 0)
                return record.count.load();
        }
        return 0;
    }

private:
    const char* name;
};

// Runs the card's painting at once, without a window, and throws the image away; what counts is
// the rebuild that painting may cause.
void paintOffscreen (juce::Component& card)
{
    card.createComponentSnapshot (card.getLocalBounds(), true, 1.0f);
}

// A flat block: every echo is a straight line at a known height.
void feedFlat (AnalogDelayCard& card)
{
    const std::vector<float> block (1024, 0.5f);
    card.feedInput (block.data(), (int) block.size());
}

//==============================================================================
TEST (AnalogDelayEchoLevels, FeedbackAndFreeze)
{
    // Freeze overrides the knob: frozen at 0 or at 110, the list is the one for feedback 100.
    // Feedback 0 leaves only echo 0, and 14 entries (echo 0 and 13 repeats) is the longest list
    // here. Even at 110 the levels keep falling, only more slowly, reaching 0.451 at the end
    // against 0.279 at 100.
    struct Case
    {
        double feedback;
        bool freeze;
        size_t count;
        std::vector<float> first; // the levels that must open the list
        float lastLevel;          // < 0: not checked
    };
    const Case cases[] = {
        { 60.0, false, 6, { 1.0f, 0.52f, 0.299f, 0.177f, 0.106f, 0.063f }, -1.0f },
        { 0.0, false, 1, { 1.0f }, -1.0f },
        { 100.0, false, 14, { 1.0f, 0.711f, 0.586f }, 0.279f },
        { 110.0, false, 14, { 1.0f, 0.741f, 0.638f }, 0.451f },
        { 0.0, true, 14, { 1.0f, 0.711f, 0.586f }, 0.279f },
        { 110.0, true, 14, { 1.0f, 0.711f, 0.586f }, 0.279f },
    };

    for (const auto& c : cases)
    {
        const auto levels = AnalogDelayCard::echoLevels (c.feedback, c.freeze);
        // Fatal, since the loop below indexes levels by the length of the expected list.
        ASSERT_EQ (levels.size(), c.count) << c.feedback << (c.freeze ? " frozen" : "");
        for (size_t i = 0; i < c.first.size(); ++i)
            EXPECT_NEAR (levels[i], c.first[i], 0.001) << c.feedback << " echo " << i;
        if (c.lastLevel >= 0.0f)
        {
            EXPECT_NEAR (levels.back(), c.lastLevel, 0.001) << c.feedback;
        }
        for (size_t i = 1; i < levels.size(); ++i)
            EXPECT_LT (levels[i], levels[i - 1]) << "each echo quieter than the one before";
    }
}

// At these points the values lie on straight lines: half warmth gives a coefficient of 1 - 0.82 /
// 2 = 0.59 and a drive of 1 + 1.6 / 2 = 1.8. A coefficient of 1 means no smoothing, which the next
// test sees as an impulse that stays one sample wide.
TEST (AnalogDelayWarmth, PassesCoefficientAndDrive)
{
    const struct
    {
        double warmth;
        int passes;
        float coefficient, drive;
    } cases[] = {
        { 0.0, 1, 1.0f, 1.0f },
        { 50.0, 2, 0.59f, 1.8f },
        { 100.0, 3, 0.18f, 2.6f },
    };
    for (const auto& c : cases)
    {
        const auto shaping = AnalogDelayCard::echoShapingFor (c.warmth);
        EXPECT_EQ (shaping.passes, c.passes) << c.warmth;
        EXPECT_NEAR (shaping.coefficient, c.coefficient, 1.0e-6) << c.warmth;
        EXPECT_NEAR (shaping.drive, c.drive, 1.0e-6) << c.warmth;
    }
}

// An impulse shows the smoothing (warmth spreads it, none leaves it one sample wide); a block
// of two levels shows the saturation (tanh (x) against tanh (2.6 x) / 2.6) once its plateaus
// have settled.
TEST (AnalogDelayWarmth, EchoesAreSmoothedSaturatedAndBroughtBackToTheSourcePeak)
{
    std::vector<float> impulse (1024, 0.0f);
    impulse[500] = 0.5f;
    std::vector<float> steps (1024, 0.5f);
    std::fill (steps.begin() + 512, steps.end(), 0.25f);

    // The source is scaled to peak 0.85, so the plateaus of 0.5 and 0.25 become 0.85 and 0.425.
    // The ratio after one echo is then about 0.58 at warmth 0 and 0.82 at warmth 100: more drive
    // flattens the high plateau more. Dividing by the drive cancels out in the ratio.
    const struct
    {
        double warmth;
        bool spreads;
        float plateauRatio; // low plateau over high one after one echo
    } cases[] = {
        { 0.0, false, (float) (std::tanh (0.425) / std::tanh (0.85)) },
        { 100.0, true, (float) (std::tanh (2.6 * 0.425) / std::tanh (2.6 * 0.85)) },
    };

    for (const auto& c : cases)
    {
        AnalogDelayCard card;
        card.warmthKnob.setValue (c.warmth, juce::dontSendNotification);

        card.feedInput (impulse.data(), 1024);
        // Nothing is painted in this test, so the rebuild has to be asked for.
        card.rebuildEchoes();
        const auto& echoes = card.getEchoWaveforms();
        ASSERT_EQ (echoes.size(), card.getLevels().size());
        ASSERT_GE (echoes.size(), 3u);
        EXPECT_EQ (echoes[0], card.getSourceWaveform()) << "echo 0 is the source";
        // Starts at 1 because echo 0 is the unshaped source.
        for (size_t j = 1; j < echoes.size(); ++j)
        {
            float peak = 0.0f;
            for (float x : echoes[j])
                peak = std::max (peak, std::abs (x));
            // Smoothing and saturation both change the height, so a peak of 0.85 shows that each
            // echo is scaled back afterwards.
            EXPECT_NEAR (peak, 0.85f, 1.0e-5) << "echo " << j << " at warmth " << c.warmth;
            // Exactly zero, as the smoothing only runs forward in time.
            EXPECT_EQ (echoes[j][499], 0.0f) << "nothing before the impulse";
            // Counts samples above a tenth of the 0.85 peak. With warmth, echo 1 must have more
            // than 2 of them and echo 2 more than 3.
            const auto wide = std::count_if (echoes[j].begin(), echoes[j].end(), [] (float x) { return x > 0.085f; });
            if (c.spreads)
                EXPECT_GT (wide, (long) j + 1) << "echo " << j << " spreads further than the one before";
            else
                EXPECT_EQ (wide, 1) << "echo " << j << " stays one sample wide";
        }

        card.feedInput (steps.data(), 1024);
        card.rebuildEchoes();
        const auto& one = card.getEchoWaveforms()[1];
        // Sample 500 lies near the end of the high plateau, which stops at 512, and 1023 at the
        // end of the low one, so both have had the longest time to settle.
        EXPECT_NEAR (one[500], 0.85f, 1.0e-4) << c.warmth;
        EXPECT_NEAR (one[1023] / one[500], c.plateauRatio, 1.0e-3) << c.warmth;
    }
}

//==============================================================================
TEST (AnalogDelayInput, ShortQuietOrMissingBlocksAreIgnored)
{
    AnalogDelayCard card;
    // A copy, not a reference; otherwise the comparison below would hold the waveform against
    // itself.
    const auto initial = card.getSourceWaveform();

    // One sample fewer than the 16 that the next test shows to be accepted.
    const std::vector<float> shortBlock (15, 0.5f);
    // Long enough but faint: scaling its 0.01 up to 0.85 would blow up near silence.
    const std::vector<float> quietBlock (2048, 0.01f);
    card.feedInput (nullptr, 1024);
    card.feedInput (shortBlock.data(), (int) shortBlock.size());
    card.feedInput (quietBlock.data(), (int) quietBlock.size());
    EXPECT_EQ (card.getSourceWaveform(), initial) << "the previous waveform stays";

    float peak = 0.0f;
    for (float x : initial)
        peak = std::max (peak, std::abs (x));
    EXPECT_NEAR (peak, 0.85f, 1.0e-6) << "the first picture is scaled like an input block";
}

// Covers a block longer than the waveform, one of equal length and a shorter one. With 16 samples
// each is repeated 64 times: k = 100 takes 100 x 16 / 1024 = sample 1.
TEST (AnalogDelayInput, BlocksArePickedEvenlyAndScaledToPeak085)
{
    const struct
    {
        int count;
        int stride; // which input sample each of the 1024 values takes: k * count / 1024
    } cases[] = { { 2048, 2 }, { 1024, 1 }, { 16, 0 } };

    for (const auto& c : cases)
    {
        std::vector<float> block ((size_t) c.count);
        // Two unrelated frequencies make neighbouring samples differ, so a pick that is off by one
        // shows up.
        for (int i = 0; i < c.count; ++i)
            block[(size_t) i] = 0.4f * std::sin (0.05f * (float) i) - 0.2f * std::cos (0.31f * (float) i);
        float peak = 0.0f;
        for (float x : block)
            peak = std::max (peak, std::abs (x));

        AnalogDelayCard card;
        card.feedInput (block.data(), c.count);
        const auto& w = card.getSourceWaveform();
        ASSERT_EQ (w.size(), 1024u);
        for (int k = 0; k < 1024; ++k)
        {
            const int pick = c.stride > 0 ? k * c.stride : k * c.count / 1024;
            ASSERT_NEAR (w[(size_t) k], block[(size_t) pick] / peak * 0.85f, 1.0e-6) << c.count << " at " << k;
        }
    }
}

TEST (AnalogDelayInput, VeryLongBlockPicksWithinTheBlock)
{
    // count x k passes the range of an int from about two million samples on.
    const int count = 3'000'000;
    std::vector<float> block ((size_t) count);
    for (int i = 0; i < count; ++i)
        block[(size_t) i] = (float) i / (float) count - 0.5f;

    AnalogDelayCard card;
    card.feedInput (block.data(), count);
    const auto& w = card.getSourceWaveform();
    // Multiplies in 64 bits: 3,000,000 x 1023 is about 3.07 billion, above the int limit of about
    // 2.15 billion, whereas k = 700 gives 2.1 billion and still fits. So the two checks lie on
    // either side of the overflow. The division by 0.5 is by the block's peak, which sits at its
    // first sample (-0.5).
    const auto expected = [&] (int k) { return block[(size_t) ((long long) count * k / 1024)] / 0.5f * 0.85f; };
    EXPECT_NEAR (w[1023], expected (1023), 1.0e-5);
    EXPECT_NEAR (w[700], expected (700), 1.0e-5);
}

//==============================================================================
TEST (AnalogDelayTaps, AtMost32AndNoneOlderThan16Seconds)
{
    AnalogDelayCard card;
    ManualClock clock;
    clock.attach (card);

    // The 40 taps span only 0.4 s, so none can expire and the limit of 32 is what holds the count
    // down.
    for (int i = 0; i < 40; ++i)
    {
        card.addTap (0.5f);
        clock.seconds += 0.01;
    }
    EXPECT_EQ (card.getTapCount(), 32);

    AnalogDelayCard other;
    clock.attach (other);
    other.addTap (1.0f);
    clock.seconds += 15.9;
    other.addTap (1.0f);
    EXPECT_EQ (other.getTapCount(), 2);
    // The third tap pushes the first out by age, so the count goes to three and back to two; at
    // 15.9 s it was still kept.
    clock.seconds += 0.2; // the first is now 16.1 s old
    other.addTap (1.0f);
    EXPECT_EQ (other.getTapCount(), 2);
}

// Rebuilding is the costly part of painting, so it must happen once per change of its inputs and
// not per frame.
TEST (AnalogDelayRebuild, OnlyWhenWarmthFeedbackFreezeOrTheSourceChange)
{
    AnalogDelayCard card;
    ManualClock clock;
    clock.attach (card);
    card.addTap (1.0f);

    ProbeCounter rebuilds ("AnalogDelayCard::rebuild");
    paintOffscreen (card);
    const auto first = rebuilds.count();
    // At least one, not exactly one, since earlier tests in the same run may have added to the
    // same record.
    EXPECT_GE (first, 1u);

    // One second of animation with a tap under way: the picture moves, but the echo waveforms can
    // be reused.
    for (int i = 0; i < 60; ++i)
    {
        clock.seconds += 1.0 / 60.0;
        card.timerCallback();
        paintOffscreen (card);
    }
    EXPECT_EQ (rebuilds.count(), first) << "60 ticks with unchanged knobs";

    card.timeKnob.setValue (700.0, juce::dontSendNotification);
    card.wobbleKnob.setValue (80.0, juce::dontSendNotification);
    card.mixKnob.setValue (10.0, juce::dontSendNotification);
    paintOffscreen (card);
    EXPECT_EQ (rebuilds.count(), first) << "Time, Wobble and Mix only move the picture";

    const struct
    {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        { "Warmth", [&] { card.warmthKnob.setValue (80.0, juce::dontSendNotification); } },
        { "Feedback", [&] { card.feedbackKnob.setValue (90.0, juce::dontSendNotification); } },
        { "Freeze", [&] { card.freezeSwitch.setToggleState (true, juce::dontSendNotification); } },
        { "input", [&] { feedFlat (card); } },
    };
    // Grows by one per change, because the changes pile up on the same card.
    auto expected = first;
    for (const auto& c : changes)
    {
        c.change();
        paintOffscreen (card);
        // The second paint has nothing new to pick up, so a rebuild here would push the count one
        // too high.
        paintOffscreen (card);
        EXPECT_EQ (rebuilds.count(), ++expected) << "one rebuild after a change of " << c.what;
    }
}

// The step is limited to between 0 and 0.1 s. At 0.55 turns per second, or about 3.456 rad/s, a
// tick after 5 s moves the phase by 0.346 rad, the same as one after 0.1 s, and a clock that goes
// back moves it by nothing.
TEST (AnalogDelayWobble, PhaseAdvancesWithTimeAndAStalledTickJumpsAtMostATenth)
{
    AnalogDelayCard card;
    ManualClock clock;
    clock.attach (card);

    const double turn = 0.55 * juce::MathConstants<double>::twoPi; // radians per second
    const struct
    {
        double dt, advance;
    } cases[] = { { 1.0 / 60.0, turn / 60.0 }, { 0.1, 0.1 * turn }, { 5.0, 0.1 * turn }, { -1.0, 0.0 } };

    card.timerCallback(); // the ticks below measure from this one
    // The phase runs on between the cases, so each one measures the difference from its own start.
    for (const auto& c : cases)
    {
        const double before = card.getWobblePhase();
        clock.seconds += c.dt;
        card.timerCallback();
        EXPECT_NEAR (card.getWobblePhase() - before, c.advance, 1.0e-9) << c.dt;
    }
}

//==============================================================================
using AnalogDelayCardWindow = EffectCardWindow<AnalogDelayCard>;

TEST_F (AnalogDelayCardWindow, TimerRunsWithWobbleOrARecentTapWhileShowing)
{
    EXPECT_TRUE (card.isAnimating()) << "Wobble 35 sways";
    // Whole-number division: the interval is 16 ms.
    EXPECT_EQ (card.getTimerInterval(), 1000 / 60);

    // Sent with a notification, since it is the change itself that has to stop the timer here,
    // without a tick.
    card.wobbleKnob.setValue (0.0, juce::sendNotification);
    EXPECT_FALSE (card.isAnimating()) << "Wobble 0, no tap";
    pump (60);
    EXPECT_FALSE (card.isAnimating()) << "stays stopped";

    // Time 280 ms: the tail lasts 280 x 13 / 1000 + 1 = 4.64 s.
    card.addTap (0.8f);
    EXPECT_TRUE (card.isAnimating());
    // Just inside the 4.64 s tail; the next step brings the age to 4.65 s, just past it.
    clock.seconds += 4.6;
    card.timerCallback();
    EXPECT_TRUE (card.isAnimating());
    clock.seconds += 0.05;
    card.timerCallback();
    EXPECT_FALSE (card.isAnimating()) << "the tap is older than the echo tail";

    // A fresh tap would keep the timer running, so hiding the card is the only reason for it to
    // stop.
    card.addTap (0.8f);
    card.setVisible (false);
    EXPECT_FALSE (card.isAnimating()) << "hidden";
    card.wobbleKnob.setValue (50.0, juce::sendNotification);
    EXPECT_FALSE (card.isAnimating()) << "never while hidden";
    // Showing the card must look at the wobble and the taps again, as the knob change made while
    // hidden started nothing.
    card.setVisible (true);
    EXPECT_TRUE (card.isAnimating());
}

TEST_F (AnalogDelayCardWindow, TicksRepaintOnlyThePicture)
{
    auto& recorder = RepaintRecorder::attach (card);
    for (int i = 0; i < 5; ++i)
    {
        clock.seconds += 1.0 / 60.0;
        card.timerCallback();
    }
    // One request per tick; a second one, or a repaint of the whole card, would fail here.
    ASSERT_EQ (recorder.requests.size(), 5u);
    for (const auto& r : recorder.requests)
    {
        EXPECT_TRUE (card.getPictureArea().contains (r)) << r.toString();
        EXPECT_EQ (r, card.getMovingArea()) << "the echo train, which does not change size here";
    }
}

TEST_F (AnalogDelayCardWindow, UserEditsReportAndPushesDoNot)
{
    // Values set by the program must stay silent, or pushing a state into the card would be
    // reported back as an edit by the user.
    card.freezeSwitch.setToggleState (true, juce::dontSendNotification);
    card.feedbackKnob.setValue (20.0, juce::dontSendNotification);
    EXPECT_EQ (changes, 0);

    // The switch was turned on above, so the click turns it off.
    window->click (card, card.freezeSwitch.getBounds().getCentre().toFloat());
    EXPECT_FALSE (card.freezeSwitch.getToggleState());
    EXPECT_EQ (changes, 1);
    window->pause();
    window->click (card, card.enableSwitch.getBounds().getCentre().toFloat());
    EXPECT_EQ (changes, 2);
}

//==============================================================================
TEST (AnalogDelayLayout, FreezeAtTheRightOfTheHeaderAndTheKnobRowInOrder)
{
    // At its initial size the card keeps 14 px at each side of the picture, and the freeze switch
    // ends at the picture's right edge: 14 + 412 = 426.
    AnalogDelayCard card;
    EXPECT_EQ (card.getTitle(), "Analog Delay");
    EXPECT_EQ (card.getOrderNumber(), 2);
    EXPECT_EQ (card.freezeSwitch.getRight(), 426);
    EXPECT_EQ (card.freezeSwitch.getHeight(), 24);
    EXPECT_EQ (card.freezeSwitch.getWidth(), card.freezeSwitch.getPreferredWidth());
    EXPECT_EQ (card.getPictureArea(), juce::Rectangle<int> (14, 54, 412, 160));

    const RingKnob* order[] = { &card.timeKnob, &card.feedbackKnob, &card.warmthKnob, &card.wobbleKnob, &card.mixKnob };
    for (size_t i = 1; i < std::size (order); ++i)
        EXPECT_LT (order[i - 1]->getX(), order[i]->getX()) << order[i]->getLabel();

    const struct
    {
        RingKnob* knob;
        double value;
        const char* text;
    } defaults[] = {
        { &card.timeKnob, 280.0, "280 ms" },
        { &card.feedbackKnob, 60.0, "60%" },
        { &card.warmthKnob, 55.0, "55%" },
        { &card.wobbleKnob, 35.0, "35%" },
        { &card.mixKnob, 45.0, "45%" },
    };
    for (const auto& d : defaults)
    {
        EXPECT_EQ (d.knob->getValue(), d.value) << d.knob->getLabel();
        // The reset value must match the starting value, so that a reset brings back the default.
        EXPECT_EQ (d.knob->getResetValue(), d.value) << d.knob->getLabel();
        EXPECT_EQ (d.knob->getValueText(), d.text);
    }
    EXPECT_TRUE (card.timeKnob.isLogarithmic());
    EXPECT_EQ (card.feedbackKnob.getMaximum(), 110.0);
    EXPECT_TRUE (card.enableSwitch.getToggleState());
    EXPECT_FALSE (card.freezeSwitch.getToggleState());
}

// Each limit is tested from both sides. The picture is 28 px narrower than the card (108 - 28 =
// 80), and on the low cards 68 px lower (108 - 68 = 40).
TEST (AnalogDelayPicture, AreasNarrowerThan80OrLowerThan40DrawNothing)
{
    const struct
    {
        int width, height; // of the card
        juce::Rectangle<int> picture;
        bool drawn;
    } cases[] = {
        { 107, 372, { 14, 54, 79, 200 }, false },
        { 108, 372, { 14, 54, 80, 200 }, true },
        { 440, 108, { 14, 54, 412, 40 }, true },
        { 440, 107, { 14, 54, 412, 39 }, false },
    };

    for (const auto& c : cases)
    {
        AnalogDelayCard card;
        card.setSize (c.width, c.height);
        ASSERT_EQ (card.getPictureArea(), c.picture) << c.width << " x " << c.height;
        const auto image = render (card, "analog_delay_card_small");
        const auto& colours = qel::published();

        bool anything = false;
        // Keeps 2 px away from the edges of the area so that only its inside is judged. The break
        // leaves the inner loop alone; the outer condition ends the search.
        for (int y = c.picture.getY() + 2; y < c.picture.getBottom() - 2 && ! anything; ++y)
            for (int x = c.picture.getX() + 2; x < c.picture.getRight() - 2; ++x)
                if (! pixelIs (image, x, y, colours.shellElevated, 2))
                {
                    anything = true;
                    break;
                }
        EXPECT_EQ (anything, c.drawn) << c.width << " x " << c.height;
    }
}

// Colour and alpha are compared apart: switching off keeps the colour and multiplies the alpha by
// 0.4. Alphas are stored in 255 steps, hence the tolerance of 0.005.
TEST (AnalogDelayPicture, SwitchedOffDimsEveryEchoColourButEchoZerosLine)
{
    for (const double warmth : { 0.0, 55.0, 100.0 })
        for (int last : { 1, 5, 13 })
            for (int i = 0; i <= last; ++i)
            {
                const auto on = AnalogDelayCard::echoColour (i, last, warmth, true);
                const auto off = AnalogDelayCard::echoColour (i, last, warmth, false);
                EXPECT_EQ (on.withAlpha (1.0f), off.withAlpha (1.0f));
                EXPECT_NEAR (off.getFloatAlpha(), on.getFloatAlpha() * 0.4f, 0.005f) << i << " of " << last;
            }

    // From the pointer colour at the first echo to the reverb's and the chorus's at the last.
    const auto& colours = qel::published();
    EXPECT_EQ (AnalogDelayCard::echoColour (0, 13, 100.0, true), colours.shellControlActive);
    EXPECT_EQ (AnalogDelayCard::echoColour (13, 13, 100.0, true), colours.shellChorusCurve);

    // The first echo's line: a 2 px stroke at the flat source's height, text-coloured on and off.
    for (const bool enabled : { true, false })
    {
        AnalogDelayCard card;
        // Without wobble the line stays at the height worked out below.
        card.wobbleKnob.setValue (0.0, juce::dontSendNotification);
        card.enableSwitch.setToggleState (enabled, juce::dontSendNotification);
        feedFlat (card);
        const auto image = render (card, enabled ? "analog_delay_card_flat" : "analog_delay_card_flat_off");

        const auto area = card.getPictureArea();
        // The curve has 8 px above and below it, its zero level at 72% of the height left, and a
        // value of 1 reaches 30% of it upwards. For the 160 px picture J is 144, and the source's
        // 0.85 lies at 54 + 8 + 103.68 - 36.72 = 128.96. The 2 px stroke then covers row 128
        // almost fully.
        const float J = (float) area.getHeight() - 16.0f;
        const float lineY = (float) area.getY() + 8.0f + 0.72f * J - 0.3f * J * 0.85f;
        EXPECT_TRUE (pixelIs (image, area.getX() + 24, (int) lineY, colours.shellText, 8)) << (enabled ? "on" : "off");
    }
}

TEST (AnalogDelayPicture, ATapLightsTheFirstEcho)
{
    const auto& colours = qel::published();
    for (const bool tapped : { false, true })
    {
        // The clock stands still between tap and painting, so the tap has age 0 and lights echo 0.
        AnalogDelayCard card;
        ManualClock clock;
        clock.attach (card);
        card.wobbleKnob.setValue (0.0, juce::dontSendNotification);
        feedFlat (card);
        if (tapped)
            card.addTap (1.0f);
        const auto image = render (card, tapped ? "analog_delay_card_tap" : "analog_delay_card_no_tap");

        const auto area = card.getPictureArea();
        const float J = (float) area.getHeight() - 16.0f;
        const float lineY = (float) area.getY() + 8.0f + 0.72f * J - 0.3f * J * 0.85f;
        // Three rows above the line is row 125, clear of the stroke that starts near 128. What
        // shows there is the glow of the tap or the bare background.
        const auto above = image.getPixelAt (area.getX() + 24, (int) lineY - 3);
        if (tapped)
            EXPECT_LT (colourDistance (above, colours.shellControlActive), colourDistance (above, colours.shellElevated));
        else
            EXPECT_TRUE (pixelIs (image, area.getX() + 24, (int) lineY - 3, colours.shellElevated, 2));
    }
}

// Freeze wins over the warning: at 110 frozen only the snowflake is expected, as the levels are
// then those of 100. The warning starts above 100, not at it.
struct MarkCase
{
    double feedback;
    bool freeze;
    bool snowflake, warning;
};

class AnalogDelayMarks : public testing::TestWithParam<NamedTheme>
{
};

TEST_P (AnalogDelayMarks, SnowflakeWhileFrozenWarningAbove100)
{
    // Must come before the cards and the colour lookup, and stays in force until the test ends.
    ScopedTheme theme (GetParam().make());
    const auto& colours = qel::published();
    const MarkCase cases[] = {
        { 110.0, true, true, false },
        { 60.0, true, true, false },
        { 110.0, false, false, true },
        { 101.0, false, false, true },
        { 100.0, false, false, false },
    };

    for (const auto& c : cases)
    {
        AnalogDelayCard card;
        card.feedbackKnob.setValue (c.feedback, juce::dontSendNotification);
        card.freezeSwitch.setToggleState (c.freeze, juce::dontSendNotification);
        const auto image = render (card, juce::String ("analog_delay_card_marks_") + GetParam().name);
        const auto area = card.getPictureArea();

        const int boxX = area.getRight() - 32, boxY = area.getY() + 8;
        // Comparing the two flags tests both ways: the mark is there when expected and absent when
        // not.
        EXPECT_EQ (pixelIs (image, boxX + 4, boxY + 4, colours.shellDelayCurve, 4), c.snowflake) << c.feedback;
        if (c.snowflake)
        {
            EXPECT_TRUE (pixelIs (image, boxX, boxY + 11, colours.shellText, 8)) << "outline";
            // Taken 5 px to the right of the snowflake's centre. The arm is thin and its pixels
            // blend with the fill, so it only has to be nearer to the text colour.
            EXPECT_TRUE (pixelCloserTo (image, boxX + 11 + 5, boxY + 11, colours.shellText, colours.shellDelayCurve)) << "arm at 0 degrees";
        }
        EXPECT_EQ (pixelIs (image, area.getX() + 14, area.getY() + 14, colours.shellAnalogDelayCurve, 4), c.warning) << c.feedback;
    }
}

// Mostly produces pictures to look at, one set per theme; the echo count is the one value checked.
TEST_P (AnalogDelayMarks, ReviewRenders)
{
    ScopedTheme theme (GetParam().make());
    const juce::String suffix = juce::String ("_") + GetParam().name;

    AnalogDelayCard standard;
    render (standard, "analog_delay_card_default" + suffix);

    AnalogDelayCard frozen;
    frozen.feedbackKnob.setValue (110.0, juce::dontSendNotification);
    frozen.freezeSwitch.setToggleState (true, juce::dontSendNotification);
    const auto frozenImage = render (frozen, "analog_delay_card_freeze_110" + suffix);
    // Rendering has rebuilt the echoes by now, so the frozen card has its full 14.
    EXPECT_EQ (frozen.getEchoWaveforms().size(), 14u);

    AnalogDelayCard off;
    off.enableSwitch.setToggleState (false, juce::dontSendNotification);
    off.warmthKnob.setValue (100.0, juce::dontSendNotification);
    render (off, "analog_delay_card_off" + suffix);

    ManualClock clock;
    AnalogDelayCard tapped;
    clock.attach (tapped);
    tapped.addTap (1.0f);
    // With Time at 280 ms, 0.3 s puts the tap just past the first repeat.
    clock.seconds += 0.3;
    render (tapped, "analog_delay_card_echo_passing" + suffix);
}

// The theme's name becomes part of the test name, so it may hold only letters, digits and
// underscores and must be unique.
INSTANTIATE_TEST_SUITE_P (Themes, AnalogDelayMarks, testing::ValuesIn (testThemes),
                          [] (const testing::TestParamInfo<NamedTheme>& info) { return std::string (info.param.name); });

} // namespace
