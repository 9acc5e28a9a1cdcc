/*
 * Exercises ReverbCard from its defaults and layout to its edits, its timer and mouse drags in the
 * picture. The tests of state and layout use a bare card or the static computeLayout, while the
 * timer and drag tests need a shown window and a running message loop. Changes made with
 * dontSendNotification stand for the owner's pushes and must stay silent; those sent with
 * sendNotificationSync stand for the user's and must reach onChange. A change to an analysis
 * setting also marks the worker's picture as stale, so tests that count analyses first wait until
 * the card has settled.
 */
#include "ReverbCardTestSupport.h"

#include <cmath>

using namespace qel::ui;
using namespace qel::test;

namespace
{

// The order matters to the callers: it is the child order and the left-to-right layout order, the
// first three knobs form the upper row of a compact card, and index 5 has to stay Mix. The
// pointers refer to members of the card and are valid only as long as it lives.
std::vector<RingKnob*> knobsOf (ReverbCard& card)
{
    return { &card.sizeKnob, &card.decayKnob, &card.preDelayKnob, &card.dampingKnob, &card.lowCutKnob, &card.mixKnob };
}

//==============================================================================
TEST (ReverbCardState, Defaults)
{
    ReverbCard card;
    EXPECT_EQ (card.getBounds(), juce::Rectangle<int> (0, 0, 820, 336));
    EXPECT_EQ (card.getOrderNumber(), 3);
    EXPECT_EQ (card.handle.getOrderNumber(), 3);
    EXPECT_TRUE (card.enableSwitch.getToggleState());
    EXPECT_EQ (card.viewSelector.getSelectedIndex(), (int) ReverbCard::waterfallView);
    EXPECT_FLOAT_EQ (card.getRoomScale(), 1.0f) << "Size 60";
    EXPECT_FLOAT_EQ (card.getDisplayLength(), 3.145f) << "0.02 + 2.5 x 1.25";

    const struct
    {
        RingKnob* knob;
        const char* label;
        double min, max, value;
        bool log;
    } knobs[] = {
        { &card.sizeKnob, "Size", 0.0, 100.0, 60.0, false },
        { &card.decayKnob, "Decay", 0.3, 20.0, 2.5, true },
        { &card.preDelayKnob, "Pre-Delay", 0.0, 250.0, 20.0, false },
        { &card.dampingKnob, "Damping", 1000.0, 20000.0, 7000.0, true },
        { &card.lowCutKnob, "Low Cut", 20.0, 1000.0, 120.0, true },
        { &card.mixKnob, "Mix", 0.0, 100.0, 25.0, false },
    };
    for (const auto& k : knobs)
    {
        // The numbers are compared exactly, so the logarithmic knobs must hold the very value they
        // were given, not one that went through the scale and back.
        EXPECT_EQ (k.knob->getLabel(), k.label);
        EXPECT_EQ (k.knob->getMinimum(), k.min) << k.label;
        EXPECT_EQ (k.knob->getMaximum(), k.max) << k.label;
        EXPECT_EQ (k.knob->getValue(), k.value) << k.label;
        EXPECT_EQ (k.knob->getResetValue(), k.value) << k.label << ": the owner may change it (Mix to 35)";
        EXPECT_EQ (k.knob->isLogarithmic(), k.log) << k.label;
    }

    // Children in order: six knobs, switch, handle, view selector.
    const auto knobList = knobsOf (card);
    // JUCE keeps children from back to front, so this order also decides what is drawn on top.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (card.getChildComponent (i), knobList[(size_t) i]);
    EXPECT_EQ (card.getChildComponent (6), &card.enableSwitch);
    EXPECT_EQ (card.getChildComponent (7), &card.handle);
    EXPECT_EQ (card.getChildComponent (8), &card.viewSelector);
}

TEST (ReverbCardState, DisplayLengthFollowsDecayAndPreDelayBetweenItsLimits)
{
    // The length is the pre-delay in seconds plus 1.25 times the decay, held between 1.5 and 14:
    // 0.1 + 1.25 x 10 = 12.6, while 0.25 + 1.25 x 20 = 25.25 becomes 14.
    const struct
    {
        double decay, preDelay;
        float length;
    } cases[] = {
        { 2.5, 20.0, 3.145f },
        { 0.3, 0.0, 1.5f },   // 0.375: the lower limit
        { 1.0, 250.0, 1.5f }, // exactly 1.5
        { 4.8, 0.0, 6.0f },
        { 10.0, 100.0, 12.6f },
        { 20.0, 250.0, 14.0f }, // 25.25: the upper limit
    };
    for (const auto& c : cases)
    {
        ReverbCard card;
        // Set without a notification, so the length has to come from the knob values themselves
        // and not from a change callback.
        card.decayKnob.setValue (c.decay, juce::dontSendNotification);
        card.preDelayKnob.setValue (c.preDelay, juce::dontSendNotification);
        EXPECT_FLOAT_EQ (card.getDisplayLength(), c.length) << c.decay << " s, " << c.preDelay << " ms";
    }
}

TEST (ReverbCardState, KnobTexts)
{
    ReverbCard card;
    // Decay drops trailing zeros and shortens long fractions (10.0 gives "10 s", 13.283914 gives
    // "13.2839 s"). Damping keeps one decimal at 7.0 kHz but none at 20 kHz.
    const struct
    {
        RingKnob* knob;
        double value;
        const char* text;
    } cases[] = {
        { &card.sizeKnob, 60.0, "60%" },
        { &card.decayKnob, 2.5, "2.5 s" },
        { &card.decayKnob, 9.5, "9.5 s" },
        { &card.decayKnob, 10.0, "10 s" },
        { &card.decayKnob, 12.5, "12.5 s" },
        { &card.decayKnob, 13.283914, "13.2839 s" },
        { &card.decayKnob, 0.3, "0.3 s" },
        { &card.preDelayKnob, 20.0, "20 ms" },
        { &card.preDelayKnob, 250.0, "250 ms" },
        { &card.dampingKnob, 7000.0, "7.0 kHz" },
        { &card.dampingKnob, 20000.0, "20 kHz" },
        { &card.lowCutKnob, 120.0, "120 Hz" },
        { &card.mixKnob, 25.0, "25%" },
    };
    for (const auto& c : cases)
    {
        c.knob->setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (c.knob->getValueText(), c.text) << c.knob->getLabel() << " at " << c.value;
    }
}

//==============================================================================
TEST (ReverbCardLayout, FullWidthCard)
{
    ReverbCard card;
    EXPECT_FALSE (card.isCompact());
    // With margins of 14 px the width is 820 - 28 = 792. Downwards, 54 + 164 plus a gap of 12 puts
    // the knobs at 230, and 230 + 92 = 322 leaves 14 px below them.
    EXPECT_EQ (card.getGraphArea(), juce::Rectangle<int> (14, 54, 792, 164));
    EXPECT_EQ (card.handle.getBounds(), juce::Rectangle<int> (14, 18, 34, 22));
    // The handle ends at 14 + 34 = 48, and a gap of 10 px puts the switch at 58.
    EXPECT_EQ (card.enableSwitch.getBounds(), juce::Rectangle<int> (58, 17, 34, 24));
    EXPECT_EQ (card.viewSelector.getRight(), 806) << "right-aligned in the header";
    EXPECT_EQ (card.viewSelector.getHeight(), 26);
    EXPECT_EQ (card.viewSelector.getY(), 16);

    // Six slots of 132 px, knobs 72 wide centred in them.
    const auto knobs = knobsOf (card);
    // 792 / 6 = 132 px a slot, and (132 - 72) / 2 = 30 px on either side of a knob.
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (knobs[(size_t) i]->getBounds(), juce::Rectangle<int> (14 + i * 132 + 30, 230, 72, 92)) << i;
        EXPECT_FALSE (knobs[(size_t) i]->isInlineLayout());
    }
}

TEST (ReverbCardLayout, NarrowCardTakesInlineKnobsInTwoRows)
{
    ReverbCard card;
    card.setSize (500, 336);
    EXPECT_TRUE (card.isCompact()) << "W = 472";
    EXPECT_EQ (card.getGraphArea(), juce::Rectangle<int> (14, 54, 472, 180)) << "16 px taller than 164";

    const auto knobs = knobsOf (card);
    // Integer division gives 157, so one pixel at the right edge belongs to no column. The centres
    // below follow from the same rounding: 14 + 78 = 92 for the first column.
    const int column = 472 / 3;
    const int width = knobs[0]->getWidth();
    for (int i = 0; i < 6; ++i)
    {
        const auto b = knobs[(size_t) i]->getBounds();
        EXPECT_TRUE (knobs[(size_t) i]->isInlineLayout());
        EXPECT_EQ (b.getWidth(), width) << "one width for all six";
        EXPECT_EQ (b.getHeight(), 34);
        // The first row starts 12 px below the picture (54 + 180 + 12 = 246). The second follows
        // 34 + 8 px later, at 288, and ends at 322 like the single row of a wide card.
        EXPECT_EQ (b.getY(), i < 3 ? 246 : 288) << i;
        EXPECT_EQ (b.getCentreX(), 14 + (i % 3) * column + column / 2) << i;
    }
    EXPECT_LE (width, column);

    // Wide again: back to one row.
    card.setSize (820, 336);
    EXPECT_FALSE (card.sizeKnob.isInlineLayout());
    EXPECT_EQ (card.getGraphArea().getHeight(), 164);
}

TEST (ReverbCardLayout, PictureHeightWithTheSpaceLeft)
{
    // r: what is left below the header and its 10 px gap (height - 68). From 145 on the
    // picture is r - 104 (r + 16 - 104 with inline knobs), below that 40, never above r.
    const struct
    {
        // The 104 is a gap of 12 plus a knob row of 92; inline rows need only 34 + 8 + 34 = 76,
        // hence the 16 px gained. At a height of 130, r = 62 less the picture's 40 and the gap of
        // 12 leaves 10 for the knobs. At 100 even the gap is gone, so the knobs' top is the
        // picture's bottom, 54 + 32 = 86.
        int width, height, picture, knobTop, knobRow;
    } cases[] = {
        { 820, 336, 164, 230, 92 },
        { 820, 213, 41, 107, 92 }, // r = 145
        { 820, 212, 40, 106, 92 }, // r = 144
        { 820, 130, 40, 106, 10 }, // r = 62: the knob row gets what is left
        { 820, 100, 32, 86, 0 },   // r = 32: the picture takes it all
        { 500, 197, 41, 107, 76 }, // compact, r = 129
        { 500, 196, 40, 106, 76 }, // compact, r = 128
    };
    for (const auto& c : cases)
    {
        // computeLayout is static and works from its arguments, so extreme sizes can be tried
        // without building a card. The flag says whether there is a handle, and 200 is the width
        // of the selector.
        const auto layout = ReverbCard::computeLayout ({ 0, 0, c.width, c.height }, true, 200);
        EXPECT_EQ (layout.graph, juce::Rectangle<int> (14, 54, c.width - 28, c.picture)) << c.width << " x " << c.height;
        EXPECT_EQ (layout.knobTop, c.knobTop) << c.width << " x " << c.height;
        EXPECT_EQ (layout.knobRowHeight, c.knobRow) << c.width << " x " << c.height;
    }
}

TEST (ReverbCardLayout, HeaderWithoutHandleAndInANarrowRow)
{
    const auto withHandle = ReverbCard::computeLayout ({ 0, 0, 820, 336 }, true, 200);
    const auto withoutHandle = ReverbCard::computeLayout ({ 0, 0, 820, 336 }, false, 200);
    // Without the handle its 34 px and the 10 px gap after it close up, which moves the switch and
    // the title 44 px to the left.
    EXPECT_EQ (withoutHandle.header.enableSwitch.getX(), withHandle.header.enableSwitch.getX() - 44);
    EXPECT_EQ (withoutHandle.header.titleX, withHandle.header.titleX - 44);
    EXPECT_EQ (withoutHandle.selector, withHandle.selector) << "right-aligned either way";

    // 300 px: W = 272, after handle and switch 194 px, less than the selector's 200:
    // centred over them.
    const auto narrow = ReverbCard::computeLayout ({ 0, 0, 300, 336 }, true, 200);
    // The free space runs from 92 to 286. Centring 200 px in 194 gives 92 - 3 = 89, so the
    // selector keeps its full width and sticks out 3 px at both ends.
    EXPECT_EQ (narrow.selector, juce::Rectangle<int> (14 + 44 + 34 + (194 - 200) / 2, 16, 200, 26));

    // A card too small for anything keeps every rectangle inside sensible bounds.
    const auto tiny = ReverbCard::computeLayout ({ 0, 0, 20, 20 }, true, 200);
    // 20 - 28 would be -8; the width has to stop at zero.
    EXPECT_EQ (tiny.graph.getWidth(), 0);
    EXPECT_GE (tiny.graph.getHeight(), 0);
    EXPECT_GE (tiny.knobRowHeight, 0);
}

//==============================================================================
TEST (ReverbCardEdits, UserChangesReportAndPushesStayQuiet)
{
    ReverbCard card;
    int changes = 0;
    card.onChange = [&] { ++changes; };

    // The minimum differs from each knob's default, so these are real changes of value and the
    // silence afterwards means something.
    for (auto* knob : knobsOf (card))
        knob->setValue (knob->getMinimum(), juce::dontSendNotification);
    card.enableSwitch.setToggleState (false, juce::dontSendNotification);
    card.viewSelector.setSelectedIndex (2, juce::dontSendNotification);
    EXPECT_EQ (changes, 0) << "the owner's pushes";

    int expected = 0;
    for (auto* knob : knobsOf (card))
    {
        // The knobs stand at their minimum from the loop above, so going to the maximum is a
        // change for each of them.
        knob->setValue (knob->getMaximum(), juce::sendNotificationSync);
        // Exactly one report per edit is required. GoogleTest evaluates the argument once, so the
        // increment inside the macro is sound.
        EXPECT_EQ (changes, ++expected) << knob->getLabel().toStdString();
    }

    card.enableSwitch.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (changes, ++expected) << "switch";
    card.viewSelector.setSelectedIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (changes, ++expected) << "view";
}

// The five analysis settings make the picture stale; Mix only goes to the engine.
TEST (ReverbCardEdits, OnlyTheAnalysisSettingsMakeThePictureStale)
{
    for (int i = 0; i < 6; ++i)
    {
        ReverbCard card;
        // A card that has never been measured could already be dirty, so its analysis is brought
        // up to date first. Each knob gets a card of its own because an earlier edit would leave
        // the flag set.
        card.ensureAnalysis();
        ASSERT_FALSE (card.getWorkerState().dirty);

        auto* knob = knobsOf (card)[(size_t) i];
        knob->setValue (knob->getMaximum(), juce::sendNotificationSync);
        // Index 5 is Mix, the one knob that must leave the flag alone.
        EXPECT_EQ (card.getWorkerState().dirty, i < 5) << knob->getLabel().toStdString();
    }
}

//==============================================================================
TEST (ReverbCardTimer, OnlyTheRoomViewRunsTheTimerWhileShowing)
{
    QEL_REQUIRE_DISPLAY();
    ShownReverbCard<> f;
    auto& card = *f.card;
    pump (50);

    EXPECT_FALSE (card.isTimerRunning()) << "Waterfall";
    card.viewSelector.setSelectedIndex (ReverbCard::roomView, juce::sendNotificationSync);
    ASSERT_TRUE (card.isTimerRunning());
    EXPECT_EQ (card.getTimerInterval(), 33) << "30 Hz";

    // The room grows towards Size 100 at 0.15 of the way per tick, and the ripples advance.
    card.sizeKnob.setValue (100.0, juce::sendNotificationSync);
    // Each tick leaves 0.85 of the remaining distance, so about 20% is left after 10 ticks. The
    // scale only creeps up on its target, which is why the test waits for it to pass 1.45 instead
    // of for a final value.
    ASSERT_TRUE (pumpUntil ([&] { return card.getRoomScale() > 1.45f; }, 3000));
    EXPECT_GT (card.getRipplePhase(), 0.0);

    card.viewSelector.setSelectedIndex (ReverbCard::bloomView, juce::sendNotificationSync);
    EXPECT_FALSE (card.isTimerRunning()) << "Bloom";

    card.viewSelector.setSelectedIndex (ReverbCard::roomView, juce::sendNotificationSync);
    EXPECT_TRUE (card.isTimerRunning());
    // Hiding the card itself reaches it at once, so the timer can be checked without running the
    // message loop. Hiding its parent does not, which is why the last check below has to wait for
    // a tick.
    card.setVisible (false);
    EXPECT_FALSE (card.isTimerRunning()) << "hidden";
    card.setVisible (true);
    EXPECT_TRUE (card.isTimerRunning());

    // A hidden page around the card: the next tick stops the timer.
    f.root.setVisible (false);
    ASSERT_TRUE (pumpUntil ([&] { return ! card.isTimerRunning(); }, 2000));
}

// The card hears nothing when the page around it is hidden and shown again: the Room view must
// still come back to life.
TEST (ReverbCardTimer, TheRoomViewAnimatesAgainWhenItsPageIsShownAgain)
{
    QEL_REQUIRE_DISPLAY();
    ShownReverbCard<> f (ReverbCard::roomView);
    auto& card = *f.card;
    ASSERT_TRUE (pumpUntil ([&] { return card.isTimerRunning(); }, 2000)) << "shown with its page";

    f.root.setVisible (false);
    ASSERT_TRUE (pumpUntil ([&] { return ! card.isTimerRunning(); }, 2000));
    // Read once the timer has stopped, so a different phase later on can only come from ticks
    // after the page was shown again.
    const double phase = card.getRipplePhase();

    f.root.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return card.isTimerRunning(); }, 2000));
    EXPECT_TRUE (pumpUntil ([&] { return card.getRipplePhase() != phase; }, 2000)) << "the ripples move again";
}

// Choosing the Room view is not enough to start the timer: this card is in no window and so is not
// showing.
TEST (ReverbCardTimer, AnUnshownCardRunsNoTimer)
{
    ReverbCard card;
    card.viewSelector.setSelectedIndex (ReverbCard::roomView, juce::sendNotificationSync);
    EXPECT_FALSE (card.isTimerRunning());
}

//==============================================================================
struct ReverbCardDrag : ::testing::Test
{
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp here and the test body does not run, but TearDown still
        // does; shown is null then, which reset accepts.
        if (! haveDisplay())
            GTEST_SKIP() << "needs an X display";
        shown = std::make_unique<ShownReverbCard<>>();
        ASSERT_TRUE (shown->waitForFirstAnalysis());
        card().onChange = [this] { ++changes; };
    }

    void TearDown() override { shown.reset(); }

    // Valid only between SetUp and TearDown, while shown holds a card.
    ReverbCard& card() { return *shown->card; }
    DesktopWindow& window() { return *shown->window; }

    // x in the picture at a proportion of its inner span (14 px in from each side).
    float xAt (double p)
    {
        // On a full-width card this gives 28 + p x 764, so p = 0.5 is x = 410. A p outside 0 to 1
        // is allowed and gives a point beyond the span.
        const auto g = card().getGraphArea();
        return (float) (g.getX() + 14 + p * (g.getWidth() - 28));
    }
    float midY() { return (float) card().getGraphArea().getCentreY(); }

    // Declared before shown, so it is built before the card and destroyed after it.
    ScopedProbes probes;
    std::unique_ptr<ShownReverbCard<>> shown;
    int changes = 0;
};

TEST_F (ReverbCardDrag, RoomDragAcrossTheWidthSweepsSize)
{
    card().viewSelector.setSelectedIndex (ReverbCard::roomView, juce::sendNotificationSync);
    const float y = midY();

    // In the Room view the press alone already sets the size. The point is 8 px left of the span
    // but within the 14 px inset, so it still counts as a press in the picture and gives the
    // lowest value.
    window().press (card(), { xAt (0.0) - 8.0f, y }); // inside the picture, left of the span
    EXPECT_TRUE (card().isDragging());
    EXPECT_EQ (card().sizeKnob.getValue(), 0.0);

    double previous = 0.0;
    // Sizes land on whole percents: 0.755 gives 75.5, rounded to 76. At 1.2 the pointer is past
    // the span and the size stays at 100.
    for (double p : { 0.25, 0.5, 0.755, 1.0, 1.2 })
    {
        window().dragTo (card(), { xAt (p), y });
        const double size = card().sizeKnob.getValue();
        EXPECT_EQ (size, std::round (100.0 * juce::jmin (p, 1.0))) << p;
        EXPECT_GE (size, previous);
        previous = size;
    }
    window().releaseAt (card(), { xAt (1.2), y });

    EXPECT_EQ (card().sizeKnob.getValue(), 100.0);
    EXPECT_FALSE (card().isDragging());
    EXPECT_GT (changes, 0);
}

TEST_F (ReverbCardDrag, WaterfallDragOfOneHundredFiftyPixelsDoublesDecay)
{
    // 2.7 s has no exact single-precision form: a press must still leave it exactly alone.
    card().decayKnob.setValue (2.7, juce::dontSendNotification);
    const float x = xAt (0.3), y = midY();
    window().press (card(), { x, y });
    EXPECT_EQ (card().decayKnob.getValue(), 2.7);
    EXPECT_EQ (changes, 0) << "a press alone changes nothing";

    const struct
    {
        // The decay is 2.7 x 2^(dx / 150), always counted from the press and not from the previous
        // step. 450 px would give 21.6 and stops at 20; -150 px then gives 1.35 at once,
        // unaffected by that limit; -600 px would give 0.17 and stops at 0.3.
        float dx;
        double decay;
    } steps[] = {
        { 150.0f, 5.4 },
        { 300.0f, 10.8 },
        { 450.0f, 20.0 },
        { -150.0f, 1.35 },
        { -75.0f, 2.7 / std::sqrt (2.0) },
        { -600.0f, 0.3 },
    };
    for (const auto& s : steps)
    {
        window().dragTo (card(), { x + s.dx, y });
        EXPECT_NEAR (card().decayKnob.getValue(), s.decay, 1e-9) << s.dx << " px";
    }
    window().releaseAt (card(), { x - 600.0f, y });
    EXPECT_GT (changes, 0);
}

TEST_F (ReverbCardDrag, BloomDragKeepsTheTimeAxisAndItsReleaseMeasuresOnceMore)
{
    card().viewSelector.setSelectedIndex (ReverbCard::bloomView, juce::sendNotificationSync);
    ASSERT_TRUE (pumpUntil ([&] { return settled (card()); }));
    // The length normally follows the decay. If it did so during this drag, each new decay would
    // stretch the axis and put another time under a pointer that has not moved, so the length from
    // before the press has to hold until the release.
    const float frozen = card().getDisplayLength();
    ASSERT_FLOAT_EQ (frozen, 3.145f);
    const float y = midY();

    // The decay ends under the pointer: 0.5 of 3.145 s, less the 20 ms pre-delay.
    window().press (card(), { xAt (0.5), y });
    EXPECT_NEAR (card().decayKnob.getValue(), 0.5 * frozen - 0.02, 1e-5);

    for (double p : { 0.6, 0.8, 0.9 })
    {
        window().dragTo (card(), { xAt (p), y });
        pump (20);
        EXPECT_NEAR (card().decayKnob.getValue(), p * frozen - 0.02, 1e-5) << p;
        EXPECT_EQ (card().getDisplayLength(), frozen) << "the axis does not move under the pointer";
        // Seen from the other side: pre-delay plus decay, mapped back through timeToX, must come
        // out under the pointer.
        EXPECT_NEAR (card().timeToX (0.02 + card().decayKnob.getValue()), xAt (p), 1e-3);
    }

    ASSERT_TRUE (pumpUntil ([&] { return settled (card()); }));
    EXPECT_EQ (card().getShownAnalysis().request.length, frozen) << "measured for the frozen axis";
    // Counted only after the drag's own measurements have finished, so the difference taken at the
    // end belongs to the release alone.
    const auto before = analyses();

    window().releaseAt (card(), { xAt (0.9), y });
    // Letting go frees the axis, and the length follows the knobs again: the decay is 0.9 x 3.145
    // - 0.02 = 2.81 s, so the length becomes 0.02 + 1.25 x 2.81 = 3.53 s.
    const float released = card().getDisplayLength();
    EXPECT_NEAR (released, 0.02 + 1.25 * (0.9 * frozen - 0.02), 1e-5);

    // Being settled could still describe the picture from the drag; the request's length shows
    // that the new one has arrived.
    ASSERT_TRUE (pumpUntil ([&] { return settled (card()) && card().getShownAnalysis().request.length == released; }));
    // Leaves time for a surplus second analysis to start and be counted.
    pump (100);
    EXPECT_EQ (analyses() - before, 1u) << "once, with the length from the knobs";
}

TEST_F (ReverbCardDrag, APressOutsideThePictureStartsNoDrag)
{
    for (int view : { 0, 1, 2 })
    {
        // Switched without a notification, so the views add nothing to changes, which must still
        // be 0 at the end.
        card().viewSelector.setSelectedIndex (view, juce::dontSendNotification);
        const auto g = card().getGraphArea();
        const juce::Point<float> outside[] = {
            { 400.0f, 30.0f },                                   // the header, beside the title
            { (float) g.getCentreX(), (float) g.getY() - 3.0f }, // just above the picture
            { 5.0f, (float) g.getCentreY() },                    // the card's margin
        };

        for (auto p : outside)
        {
            const double size = card().sizeKnob.getValue(), decay = card().decayKnob.getValue();
            window().press (card(), p);
            EXPECT_FALSE (card().isDragging()) << view;
            // The pointer now enters the picture with the button held. Where the press began
            // decides, so this must not turn into a drag.
            window().dragTo (card(), { xAt (0.9), midY() });
            window().releaseAt (card(), { xAt (0.9), midY() });
            window().pause();

            EXPECT_EQ (card().sizeKnob.getValue(), size) << view;
            EXPECT_EQ (card().decayKnob.getValue(), decay) << view;
        }
    }
    EXPECT_EQ (changes, 0);
}

// A picture no wider than its 14 px insets has no span to map positions onto: a press right
// at the inset's edge (0 / 0) must give the lowest value, never NaN.
TEST (ReverbCardNarrowDrag, APictureWithoutASpanGivesTheLowestValue)
{
    QEL_REQUIRE_DISPLAY();
    ShownReverbCard<> f (ReverbCard::roomView, 50);
    auto& card = *f.card;
    const auto g = card.getGraphArea();
    // 50 - 28 = 22 px of picture, while the two insets alone need 28, so no span is left.
    ASSERT_EQ (g.getWidth(), 22);

    // x = 14 + 14 = 28, still inside a picture that runs from 14 to 36, so the press does start a
    // drag.
    const juce::Point<float> edge ((float) g.getX() + 14.0f, (float) g.getCentreY());
    ASSERT_TRUE (g.toFloat().contains (edge));

    // Starts away from 0, so a size of 0 afterwards shows that the press has set it.
    card.sizeKnob.setValue (50.0, juce::dontSendNotification);
    f.window->press (card, edge);
    ASSERT_TRUE (card.isDragging());
    f.window->releaseAt (card, edge);
    EXPECT_EQ (card.sizeKnob.getValue(), 0.0);

    card.viewSelector.setSelectedIndex (ReverbCard::bloomView, juce::dontSendNotification);
    f.window->pause();
    f.window->press (card, edge);
    f.window->releaseAt (card, edge);
    EXPECT_TRUE (std::isfinite (card.decayKnob.getValue()));
    // The lowest position means time 0, and less the pre-delay of 20 ms that is -0.02 s, which the
    // knob's minimum raises to 0.3.
    EXPECT_EQ (card.decayKnob.getValue(), 0.3);
}

} // namespace
