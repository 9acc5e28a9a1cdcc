/*
 * Checks a tempo-aware delay card from the outside: its defaults, the two meanings of its Time
 * knob, the echoes and beat grid it derives, graph drags, layout, drawing and mouse input. Tests
 * put a card into a state through its knobs and switches, mostly quietly, then read back derived
 * values such as seconds, texts or echo lists. Time knob values mean nothing without the mode, so
 * the mode is set before the value. Tests that depend on taps replace real time with a manual
 * clock, which they move by hand. The window tests at the end send real mouse events and count the
 * card's change reports.
 */
#include "EffectCardTestSupport.h"

#include "theme/ThemeFonts.h"
#include "ui/CardDrawing.h"
#include "ui/DigitalDelayCard.h"

#include <cmath>
#include <memory>

using namespace qel::ui;
using namespace qel::test;

namespace
{

// Puts the card in free time without reporting a change. The mode has to come first: while synced
// the knob runs from 0 to 7, so a value in milliseconds fits its range only after the switch to 20
// to 1500.
void setFree (DigitalDelayCard& card, double ms)
{
    card.setSync (false, false);
    card.timeKnob.setValue (ms, juce::dontSendNotification);
}

// The synced counterpart of setFree. The division is an index from 0 ("1/16") to 7 ("1/2"),
// ordered by length, and again the mode is switched before the value so that the knob already has
// its stepped range.
void setSynced (DigitalDelayCard& card, int division)
{
    card.setSync (true, false);
    card.timeKnob.setValue (division, juce::dontSendNotification);
}

//==============================================================================
TEST (DigitalDelayDefaults, SyncedAtADottedEighthWithEverySwitchOn)
{
    DigitalDelayCard card;
    EXPECT_EQ (card.getTitle(), "Digital Delay");
    EXPECT_EQ (card.getOrderNumber(), 1);
    EXPECT_TRUE (card.isSynced());
    EXPECT_EQ (card.timeKnob.getValueText(), "1/8 D");
    // A beat at 120 BPM lasts 0.5 s and a dotted eighth is 0.75 of a beat, which gives 0.375 s.
    // The free time starts at the same length, 375 ms, so a first switch to free time does not
    // change the delay.
    EXPECT_DOUBLE_EQ (card.getDelaySeconds(), 0.375);
    EXPECT_DOUBLE_EQ (card.getBpm(), 120.0);
    EXPECT_DOUBLE_EQ (card.getFreeTime(), 375.0);
    EXPECT_TRUE (card.enableSwitch.getToggleState());
    EXPECT_TRUE (card.syncSwitch.getToggleState());
    EXPECT_TRUE (card.pingPongSwitch.getToggleState());
    // The sync switch holds the mode as a toggle state and is a child of the card, but stays
    // hidden; the user changes the mode by a right click on the Time knob instead.
    EXPECT_FALSE (card.syncSwitch.isVisible()) << "a child that is never shown";
    EXPECT_EQ (card.syncSwitch.getParentComponent(), &card);

    // Value and reset value are listed separately because they are separate properties of a knob:
    // a card could start at the right value and still reset to a wrong one.
    const struct
    {
        RingKnob* knob;
        double value, reset;
        const char* text;
    } defaults[] = {
        { &card.timeKnob, 4.0, 4.0, "1/8 D" },
        { &card.feedbackKnob, 50.0, 50.0, "50%" },
        { &card.toneKnob, 5000.0, 5000.0, "5.0 kHz" },
        { &card.mixKnob, 40.0, 40.0, "40%" },
    };
    for (const auto& d : defaults)
    {
        EXPECT_DOUBLE_EQ (d.knob->getValue(), d.value) << d.knob->getLabel();
        EXPECT_DOUBLE_EQ (d.knob->getResetValue(), d.reset) << d.knob->getLabel();
        EXPECT_EQ (d.knob->getValueText(), d.text);
    }
    EXPECT_TRUE (card.toneKnob.isLogarithmic());
    // The maximum stays below 100%, so even at full feedback an echo is lower than the one before
    // it and the series dies away.
    EXPECT_EQ (card.feedbackKnob.getMaximum(), 95.0);
    EXPECT_EQ (card.getKnobs()[0], &card.timeKnob);
    EXPECT_EQ (card.getKnobs()[3], &card.mixKnob);
}

TEST (DigitalDelayTime, TextsOfBothModes)
{
    DigitalDelayCard card;
    // The value column has two units: a division index when synced is true, milliseconds
    // otherwise. In free time the text changes from whole milliseconds to seconds with two
    // decimals, so 999.4 gives "999 ms" and 1500 gives "1.50 s".
    const struct
    {
        bool synced;
        double value;
        const char* text;
    } cases[] = {
        { true, 0.0, "1/16" },
        { true, 1.0, "1/8 T" },
        { true, 2.0, "1/8" },
        { true, 3.0, "1/4 T" },
        { true, 4.0, "1/8 D" },
        { true, 5.0, "1/4" },
        { true, 6.0, "1/4 D" },
        { true, 7.0, "1/2" },
        { false, 375.0, "375 ms" },
        { false, 999.4, "999 ms" },
        { false, 1500.0, "1.50 s" },
        { false, 20.0, "20 ms" },
    };
    for (const auto& c : cases)
    {
        if (c.synced)
            setSynced (card, (int) c.value);
        else
            setFree (card, c.value);
        EXPECT_EQ (card.timeKnob.getValueText(), c.text) << c.value;
        // formatTime reads its argument according to the card's current mode, so this call depends
        // on the setSynced or setFree above. The same number 5 would be "1/4" in one mode and a
        // time in milliseconds in the other.
        EXPECT_EQ (card.formatTime (c.value), c.text);
    }

    card.setSync (true, false);
    // Out-of-range indexes go to the nearest end of the list, so 9 counts as 7 and -2 as 0. A
    // fractional index is rounded, which makes 2.4 the division 2.
    EXPECT_EQ (card.formatTime (9.0), "1/2") << "division indexes are clamped";
    EXPECT_EQ (card.formatTime (-2.0), "1/16");
    EXPECT_EQ (card.formatTime (2.4), "1/8");
}

TEST (DigitalDelayTime, DelaySecondsFollowTheTempoWhenSynced)
{
    DigitalDelayCard card;
    // Seconds are 60 / BPM times the division's length in beats. At 60 BPM a sixteenth is a
    // quarter of 1 s, and at 400 BPM a quarter note is one beat of 0.15 s. An eighth triplet is a
    // third of a beat, hence the division by 3 at 90 BPM.
    const struct
    {
        double bpm;
        int division;
        double seconds;
    } cases[] = {
        { 120.0, 4, 0.375 },
        { 120.0, 7, 1.0 },
        { 60.0, 0, 0.25 },
        { 90.0, 1, 60.0 / 90.0 / 3.0 },
        { 400.0, 5, 0.15 },
    };
    for (const auto& c : cases)
    {
        card.setBpm (c.bpm);
        setSynced (card, c.division);
        EXPECT_NEAR (card.getDelaySeconds(), c.seconds, 1.0e-12) << c.bpm << " " << c.division;
    }
    // The tempo is still 400 BPM from the last case, which shows that free time ignores it: 640 ms
    // stays 0.64 s.
    setFree (card, 640.0);
    EXPECT_DOUBLE_EQ (card.getDelaySeconds(), 0.64);
}

TEST (DigitalDelayTempo, ClampedTo20To400)
{
    DigitalDelayCard card;
    const struct
    {
        // Both limits are themselves allowed values, and a tempo between them is kept with its
        // fraction, as 133.3 shows.
        double in, out;
    } cases[] = { { 10.0, 20.0 }, { 500.0, 400.0 }, { 20.0, 20.0 }, { 133.3, 133.3 }, { 400.0, 400.0 } };
    for (const auto& c : cases)
    {
        card.setBpm (c.in);
        EXPECT_DOUBLE_EQ (card.getBpm(), c.out) << c.in;
    }
}

//==============================================================================
TEST (DigitalDelaySync, TripsBetweenModesKeepTheDelayAndTheFreeTime)
{
    struct Step
    {
        bool sync;
        const char* text; // the Time text afterwards
    };
    // A case starts either from a free time or from a division, and -1 marks the one that does not
    // apply. Switching to synced picks the division nearest in ratio: at 120 BPM, 600 ms is 1.2
    // times "1/4" (500 ms) but a factor of 1.25 below "1/4 D" (750 ms), so "1/4" wins. Going back
    // brings the exact free time again if the division came from it; a division set on its own
    // turns into its own length instead.
    const struct
    {
        const char* what;
        double bpm;
        double freeMs; // the starting free time, set as a user would
        int division;  // or, when >= 0, the starting division (synced)
        std::vector<Step> steps;
    } cases[] = {
        { "375 ms there and back", 120.0, 375.0, -1, { { true, "1/8 D" }, { false, "375 ms" } } },
        { "1/2 to free is 1 s, far from 375 ms", 120.0, -1.0, 7, { { false, "1.00 s" } } },
        { "400 ms comes back from 1/8 D", 120.0, 400.0, -1, { { true, "1/8 D" }, { false, "400 ms" }, { true, "1/8 D" }, { false, "400 ms" } } },
        { "600 ms lands on 1/4 and comes back", 120.0, 600.0, -1, { { true, "1/4" }, { false, "600 ms" } } },
        { "1.50 s lands on 1/2 and comes back", 120.0, 1500.0, -1, { { true, "1/2" }, { false, "1.50 s" } } },
        { "at 60 BPM 1/8 D is 750 ms, not 375", 60.0, -1.0, 4, { { false, "750 ms" } } },
        { "the nearest in ratio: 300 ms is 1/8 at 100 BPM", 100.0, 310.0, -1, { { true, "1/8" } } },
    };

    for (const auto& c : cases)
    {
        // A fresh card per case, because the remembered free time would otherwise leak from one
        // case into the next.
        DigitalDelayCard card;
        card.setBpm (c.bpm);
        if (c.division >= 0)
        {
            setSynced (card, c.division);
        }
        else
        {
            // The tempo is set before this point, since it decides which division the free time
            // will match at the first synced step.
            card.setSync (false, true);
            card.timeKnob.setValue (c.freeMs, juce::sendNotification); // a user's edit
        }

        for (const auto& step : c.steps)
        {
            card.setSync (step.sync, true);
            EXPECT_EQ (card.isSynced(), step.sync) << c.what;
            // The hidden switch has to follow setSync as well, or the mode and its toggle would
            // disagree after the first trip.
            EXPECT_EQ (card.syncSwitch.getToggleState(), step.sync) << c.what;
            EXPECT_EQ (card.timeKnob.getValueText(), juce::String (step.text)) << c.what;
        }
    }
}

TEST (DigitalDelaySync, RangesAndHighlightFollowTheMode)
{
    DigitalDelayCard card;
    card.setSync (false, false);
    // One knob serves both modes, so a switch replaces its whole setup: limits, scale, reset value
    // and step. A step of 0 means a continuous knob; a step of 1 makes it land on whole division
    // indexes.
    EXPECT_EQ (card.timeKnob.getMinimum(), 20.0);
    EXPECT_EQ (card.timeKnob.getMaximum(), 1500.0);
    EXPECT_TRUE (card.timeKnob.isLogarithmic());
    EXPECT_EQ (card.timeKnob.getResetValue(), 375.0);
    EXPECT_EQ (card.timeKnob.getStep(), 0.0);

    card.setSync (true, false);
    EXPECT_EQ (card.timeKnob.getMinimum(), 0.0);
    EXPECT_EQ (card.timeKnob.getMaximum(), 7.0);
    EXPECT_FALSE (card.timeKnob.isLogarithmic());
    EXPECT_EQ (card.timeKnob.getResetValue(), 4.0);
    EXPECT_EQ (card.timeKnob.getStep(), 1.0);
    EXPECT_FALSE (card.syncSwitch.isVisible());
}

// The owner loads a sound in free time by pushing the Time knob quietly; a trip through
// synced time must bring that time back, not the one the card had before.
TEST (DigitalDelaySync, APushedFreeTimeSurvivesASyncedTrip)
{
    DigitalDelayCard card;
    card.setSync (false, false);
    // A quiet set sends no change report, so the card cannot rely on one to learn the new free
    // time. At 120 BPM, 800 ms is about 1.07 times "1/4 D" (750 ms) and a factor of 1.25 below
    // "1/2" (1 s), which explains the text expected next. If the card kept its old 375 ms, the way
    // back would not give 800 ms.
    card.timeKnob.setValue (800.0, juce::dontSendNotification);

    card.setSync (true, true);
    EXPECT_EQ (card.timeKnob.getValueText(), "1/4 D");
    card.setSync (false, true);
    EXPECT_EQ (card.timeKnob.getValueText(), "800 ms");
}

TEST (DigitalDelaySync, QuietSwitchesReportNothingNotifiedOnesOnce)
{
    DigitalDelayCard card;
    int changes = 0;
    card.onChange = [&] { ++changes; };

    // The second argument of setSync decides whether the change is reported. setBpm has no such
    // argument and stays silent, although it alters the delay of a synced card.
    card.setSync (false, false);
    card.setSync (true, false);
    card.setBpm (90.0);
    EXPECT_EQ (changes, 0);

    // A switch changes the mode, the knob's range and its value together, yet the owner must hear
    // of it once, not once per part.
    card.setSync (false, true);
    EXPECT_EQ (changes, 1);
    card.setSync (true, true);
    EXPECT_EQ (changes, 2);
}

//==============================================================================
TEST (DigitalDelayEchoes, LevelsTimesAndSides)
{
    // Echo n comes at n times the delay, with a level of feedback to the power n - 1, so the first
    // echo has full height. Three limits end the series: 3 s inclusive, a level under 0.015, and
    // 63 echoes. With 50% at 200 ms the seventh echo is 1/64 = 0.0156 and stays, while the eighth
    // would be 1/128 = 0.0078. With 95% at 20 ms the 63rd is still about 0.042 at 1.26 s, so there
    // the count is what stops it.
    const struct
    {
        const char* what;
        double freeMs; // < 0: synced at division
        int division;
        double feedback;
        bool pingPong;
        size_t count;
        float lastTime, lastLevel;
    } cases[] = {
        { "feedback 0: one echo at full height", 375.0, -1, 0.0, true, 1, 0.375f, 1.0f },
        { "95% at 20 ms stops at the 63rd", 20.0, -1, 95.0, false, 63, 1.26f, (float) std::pow (0.95, 62) },
        { "1/2 at 120 BPM: echoes up to 3 s", -1.0, 7, 95.0, true, 3, 3.0f, 0.95f * 0.95f },
        { "quiet echoes end below 0.015", 200.0, -1, 50.0, true, 7, 1.4f, 1.0f / 64.0f },
        { "1.5 s, feedback 50", 1500.0, -1, 50.0, false, 2, 3.0f, 0.5f },
    };

    for (const auto& c : cases)
    {
        DigitalDelayCard card;
        if (c.freeMs > 0.0)
            setFree (card, c.freeMs);
        else
            setSynced (card, c.division);
        card.feedbackKnob.setValue (c.feedback, juce::dontSendNotification);
        card.pingPongSwitch.setToggleState (c.pingPong, juce::dontSendNotification);

        const auto echoes = card.getEchoes();
        // This has to be an ASSERT: with an empty list the reads of echoes[0] and echoes.back()
        // below would be undefined behaviour.
        ASSERT_EQ (echoes.size(), c.count) << c.what;
        EXPECT_FLOAT_EQ (echoes[0].level, 1.0f) << c.what;
        EXPECT_NEAR (echoes.back().time, c.lastTime, 1.0e-5) << c.what;
        EXPECT_NEAR (echoes.back().level, c.lastLevel, 1.0e-5) << c.what;
        for (size_t i = 0; i < echoes.size(); ++i)
            EXPECT_EQ (echoes[i].side, c.pingPong && (i + 1) % 2 == 0) << c.what << ": echo " << i + 1;
    }

    DigitalDelayCard slow;
    slow.setBpm (20.0);
    // At 20 BPM a beat takes 3 s and a half note two beats, so even the first echo falls beyond
    // the 3 s limit. An empty list is thus a normal result that callers must handle.
    setSynced (slow, 7);
    EXPECT_TRUE (slow.getEchoes().empty()) << "6 s is past the graph";
}

TEST (DigitalDelayGrid, OneLinePerBeatOverThreeSeconds)
{
    // The count includes the lines at both ends: 3 s divided by the beat length, plus one for the
    // line at 0. At 400 BPM that is 3 / 0.15 = 20, plus 1. In all four cases a beat falls exactly
    // on 3 s, so a small rounding error would lose the last line.
    const struct
    {
        double bpm;
        size_t lines;
    } cases[] = { { 20.0, 2 }, { 60.0, 4 }, { 120.0, 7 }, { 400.0, 21 } };

    for (const auto& c : cases)
    {
        DigitalDelayCard card;
        card.setBpm (c.bpm);
        const auto grid = card.getBeatGrid();
        ASSERT_EQ (grid.size(), c.lines) << c.bpm;
        const auto graph = card.getGraph();
        // Lines lie half a pixel beyond a whole coordinate, in the middle of a pixel column, where
        // a line one pixel wide fills that column instead of blurring over two.
        EXPECT_FLOAT_EQ (grid.front().x, std::round (graph.left) + 0.5f);
        EXPECT_TRUE (grid.front().numbered);
        EXPECT_FALSE (grid.back().numbered) << "no number at the right end, " << c.bpm;
    }

    DigitalDelayCard card;
    card.setBpm (20.0);
    const auto grid = card.getBeatGrid();
    EXPECT_FLOAT_EQ (grid[1].x, std::round (card.getGraph().xAt (3.0)) + 0.5f);
}

//==============================================================================
TEST (DigitalDelayTaps, NewTapDropsOlderThan4SecondsAndKeepsAtMost32)
{
    DigitalDelayCard card;
    ManualClock clock;
    clock.attach (card);

    card.addTap (1.0f);
    clock.seconds += 2.0;
    card.addTap (1.0f);
    // The third tap comes 4.5 s after the first and 2.5 s after the second, so the first drops out
    // and two remain.
    clock.seconds += 2.5; // the first is 4.5 s older than the next
    card.addTap (1.0f);
    EXPECT_EQ (card.getTapCount(), 2);

    // These 40 taps span 0.8 s, so the oldest one left is just 3.3 s old and age removes nothing.
    // The cap of 32 alone brings the 42 taps down.
    for (int i = 0; i < 40; ++i)
    {
        clock.seconds += 0.02;
        card.addTap (0.5f);
    }
    EXPECT_EQ (card.getTapCount(), 32);
}

TEST (DigitalDelayTaps, GlowFollowsTheEchoesOfATap)
{
    DigitalDelayCard card;
    ManualClock clock;
    clock.attach (card);
    const double start = clock.seconds;
    card.addTap (0.8f);

    // Echo 1 at 0.375 s, echo 2 at 0.75 s; a glow lasts 0.56 s and decays with 0.14 s.
    const struct
    {
        double age;
        int echo;
        float glow;
    } cases[] = {
        { 0.0, 0, 0.8f },
        { 0.14, 0, 0.8f * (float) std::exp (-1.0) },
        { 0.56, 0, 0.0f },
        { 0.3, 1, 0.0f },
        { 0.375, 1, 0.8f },
        { 0.75 + 0.28, 2, 0.8f * (float) std::exp (-2.0) },
        { 0.5, 99, 0.0f },
    };
    for (const auto& c : cases)
    {
        // The ages are not in rising order, so the clock also runs backwards here. That works
        // because the glow depends on the current time alone and not on earlier calls.
        clock.seconds = start + c.age;
        EXPECT_NEAR (card.tapGlow (c.echo), c.glow, 1.0e-5) << c.age << " s, echo " << c.echo;
    }
}

//==============================================================================
TEST (DigitalDelayDrag, TimeFromXFeedbackFromHeight)
{
    // Both modes run the same steps because positions are built from the graph's own baseline and
    // reach, which may differ between them.
    for (const bool pingPong : { false, true })
    {
        DigitalDelayCard card;
        card.pingPongSwitch.setToggleState (pingPong, juce::dontSendNotification);
        card.setBpm (100.0);
        int changes = 0;
        card.onChange = [&] { ++changes; };
        const auto graph = card.getGraph();
        const auto at = [&] (double seconds, float height) {
            return juce::Point<float> (graph.xAt (seconds), graph.baseline - height);
        };

        // Feedback grows linearly with height above the baseline and reaches its 95% at 0.92 of
        // the reach, so 0.46 gives 47.5%. Heights beyond either end are clamped.
        card.applyGraphDrag (at (0.31, 0.92f * graph.reach));
        EXPECT_EQ (card.timeKnob.getValueText(), "1/8") << "0.3 s at 100 BPM is nearest";
        EXPECT_EQ (card.feedbackKnob.getValue(), 95.0);
        EXPECT_GE (changes, 1);

        card.applyGraphDrag (at (0.31, 2.0f * graph.reach));
        EXPECT_EQ (card.feedbackKnob.getValue(), 95.0) << "far above";
        card.applyGraphDrag (at (0.31, 0.46f * graph.reach));
        EXPECT_NEAR (card.feedbackKnob.getValue(), 47.5, 0.5) << "half way";
        card.applyGraphDrag (at (0.31, -10.0f));
        EXPECT_EQ (card.feedbackKnob.getValue(), 0.0) << "below the baseline";

        // The x position is limited to 20 ms to 1.5 s before the nearest division is looked up. At
        // 100 BPM the shortest division is 150 ms and the longest 1.2 s, so the two limits end at
        // "1/16" and "1/2".
        card.applyGraphDrag ({ graph.left - 30.0f, graph.baseline - 10.0f });
        EXPECT_EQ (card.timeKnob.getValueText(), "1/16") << "left of the graph counts as 20 ms";
        card.applyGraphDrag (at (2.9, 10.0f));
        EXPECT_EQ (card.timeKnob.getValueText(), "1/2") << "1.5 s at most";

        card.setSync (false, false);
        card.applyGraphDrag ({ graph.left - 30.0f, graph.baseline - 10.0f });
        EXPECT_DOUBLE_EQ (card.timeKnob.getValue(), 20.0);
        // The drag must update the remembered free time as well as the knob, or a later trip
        // through synced time could bring back an older value.
        EXPECT_DOUBLE_EQ (card.getFreeTime(), 20.0) << "a drag is a user edit";
        card.applyGraphDrag (at (0.8, 10.0f));
        EXPECT_NEAR (card.timeKnob.getValue(), 800.0, 1.0e-3);
        card.applyGraphDrag (at (2.9, 10.0f));
        EXPECT_NEAR (card.timeKnob.getValue(), 1500.0, 1.0e-6);
    }
}

// A drag picks the division nearest in seconds, where switching modes goes by ratio: 1.24 s is
// nearer "1/4" (1 s) than "1/4 D" (1.5 s) in seconds, though nearer "1/4 D" in ratio.
TEST (DigitalDelayDrag, DivisionNearestInSeconds)
{
    DigitalDelayCard card;
    card.setBpm (60.0);
    const auto graph = card.getGraph();
    // The midpoint between 1 s and 1.5 s is 1.25 s, which 1.24 and 1.26 enclose closely. By ratio
    // the border would be the square root of 1.5, about 1.225 s, and both drags would end at "1/4
    // D".
    card.applyGraphDrag ({ graph.xAt (1.24), graph.baseline - 10.0f });
    EXPECT_EQ (card.timeKnob.getValueText(), "1/4");
    card.applyGraphDrag ({ graph.xAt (1.26), graph.baseline - 10.0f });
    EXPECT_EQ (card.timeKnob.getValueText(), "1/4 D");
}

// A card so low that the graph has no height: a drag would divide by zero (or by a
// negative reach in ping pong) and turn Feedback into nonsense.
TEST (DigitalDelayDrag, AGraphWithoutHeightChangesNothing)
{
    for (const bool pingPong : { false, true })
    {
        DigitalDelayCard card;
        card.pingPongSwitch.setToggleState (pingPong, juce::dontSendNotification);
        card.setSize (440, 100);
        const auto graph = card.getGraph();
        // The test proves something only if the size really leaves no height, so this precondition
        // is asserted in case the layout changes.
        ASSERT_LE (graph.reach, 0.0f);
        int changes = 0;
        card.onChange = [&] { ++changes; };

        // Above, on and below the baseline: the drag has to be ignored whatever the sign of the
        // height, and the time must not move either, though x alone would be usable.
        for (const float dy : { -5.0f, 0.0f, 5.0f })
            card.applyGraphDrag ({ graph.xAt (1.0), graph.baseline + dy });
        EXPECT_EQ (card.feedbackKnob.getValue(), 50.0) << pingPong;
        EXPECT_EQ (card.timeKnob.getValue(), 4.0);
        EXPECT_EQ (changes, 0);
    }
}

//==============================================================================
TEST (DigitalDelayLayout, TogglesInTheHeaderOrASecondRow)
{
    DigitalDelayCard wide;
    EXPECT_EQ (wide.pingPongSwitch.getRight(), 426);
    EXPECT_EQ (wide.pingPongSwitch.getBounds().getHeight(), 24);
    // The toggle is 24 px high in a header row of 30, so it is centred with 3 px above it, below
    // the 14 px margin.
    EXPECT_EQ (wide.pingPongSwitch.getY(), 14 + 3);
    EXPECT_EQ (wide.getPictureArea(), juce::Rectangle<int> (14, 54, 412, 160));

    // The title and Ping Pong no longer fit after the switch: the toggles take a row of their own.
    const auto titleWidth = measureTextWidth (qel::getAppFont (18.0f).boldened(), "Digital Delay");
    const int needed = (int) std::ceil (titleWidth) + 22 + wide.pingPongSwitch.getPreferredWidth();
    const struct
    {
        int width;
        // The widths lie just on either side of the point where the header gets too narrow,
        // computed from the measured title so that the test does not depend on the font. The 300
        // px card is well past it.
        bool secondRow;
    } cases[] = { { 28 + 78 + needed + 1, false }, { 28 + 78 + needed - 2, true }, { 300, true } };

    for (const auto& c : cases)
    {
        DigitalDelayCard card;
        card.setSize (c.width, 332);
        if (c.secondRow)
        {
            EXPECT_EQ (card.pingPongSwitch.getBounds(),
                       juce::Rectangle<int> (c.width - 14 - card.pingPongSwitch.getPreferredWidth(), 14 + 30 + 6,
                                             card.pingPongSwitch.getPreferredWidth(), 24))
                << c.width;
            // Below the row: the frame's 10 px gap, then the picture and the knob row share the rest.
            const int rPrime = 332 - 28 - 30 - 6 - 24 - 10;
            EXPECT_EQ (card.getPictureArea(), juce::Rectangle<int> (14, 14 + 30 + 6 + 24 + 10, c.width - 28, rPrime - 104)) << c.width;
            EXPECT_EQ (card.timeKnob.getY(), card.getPictureArea().getBottom() + 12);
        }
        else
        {
            EXPECT_EQ (card.pingPongSwitch.getY(), 17) << c.width;
            EXPECT_EQ (card.getPictureArea().getY(), 54) << c.width;
        }
        EXPECT_FALSE (card.syncSwitch.isVisible());
    }
}

//==============================================================================
class DigitalDelayRender : public testing::TestWithParam<NamedTheme>
{
};

TEST_P (DigitalDelayRender, PingPongHangsTheEvenEchoesBelowTheLine)
{
    ScopedTheme theme (GetParam().make());
    const auto& colours = qel::published();

    for (const bool pingPong : { true, false })
    {
        DigitalDelayCard card;
        card.pingPongSwitch.setToggleState (pingPong, juce::dontSendNotification);
        const auto image = render (card, juce::String ("digital_delay_card_") + (pingPong ? "ping_pong_" : "mono_") + GetParam().name);
        const auto graph = card.getGraph();
        const auto echoes = card.getEchoes();
        ASSERT_GE (echoes.size(), 4u);

        // The default delay of 0.375 s at 50% feedback gives seven echoes, so the second to fourth
        // exist. The loop leaves out the first, whose x position it shares with the drag handle.
        for (size_t i = 1; i < 4; ++i)
        {
            const int x = (int) graph.xAt (echoes[i].time);
            const int above = (int) (graph.baseline - 6.0f), below = (int) (graph.baseline + 6.0f);
            const bool right = pingPong && (i + 1) % 2 == 0;
            const int barY = right ? below : above;
            // In ping pong the opposite side of the line is probed too, since a bar drawn on both
            // sides would pass the first check.
            const int emptyY = right ? above : below;
            EXPECT_TRUE (pixelCloserTo (image, x, barY, colours.shellDelayCurve, colours.shellElevated)) << "echo " << i + 1;
            if (pingPong)
            {
                EXPECT_FALSE (pixelCloserTo (image, x, emptyY, colours.shellDelayCurve, colours.shellElevated)) << "echo " << i + 1;
            }
        }
    }
}

TEST_P (DigitalDelayRender, ReviewRenders)
{
    ScopedTheme theme (GetParam().make());
    const juce::String suffix = juce::String ("_") + GetParam().name;

    ManualClock clock;
    DigitalDelayCard synced;
    clock.attach (synced);
    synced.addTap (1.0f);
    // At 0.4 s the first echo, due at 0.375 s, has just begun to glow, so the picture shows an
    // echo lit by a tap. Without the manual clock the brightness would depend on how fast the test
    // runs.
    clock.seconds += 0.4;
    render (synced, "digital_delay_card_ping_pong_synced" + suffix);

    DigitalDelayCard off;
    off.enableSwitch.setToggleState (false, juce::dontSendNotification);
    off.pingPongSwitch.setToggleState (false, juce::dontSendNotification);
    off.toneKnob.setValue (1200.0, juce::dontSendNotification);
    off.setBpm (90.0);
    render (off, "digital_delay_card_off_dark_tone" + suffix);
}

// The theme's name becomes the suffix of the test name. GoogleTest needs these suffixes to be
// unique and made of letters, digits and underscores, so a new theme's name must keep to that.
INSTANTIATE_TEST_SUITE_P (Themes, DigitalDelayRender, testing::ValuesIn (testThemes),
                          [] (const testing::TestParamInfo<NamedTheme>& info) { return std::string (info.param.name); });

//==============================================================================
using DigitalDelayCardWindow = EffectCardWindow<DigitalDelayCard>;

// Goes through the real mouse path, where the knob's right click has to reach the card's mode
// switch. A click must count as one change, and the second click returns to the division the card
// started from.
TEST_F (DigitalDelayCardWindow, RightClickOnTimeSwitchesTheMode)
{
    const auto knob = card.timeKnob.getBounds().getCentre().toFloat();
    window->click (card, knob, juce::ModifierKeys::rightButtonModifier);
    EXPECT_FALSE (card.isSynced());
    EXPECT_FALSE (card.syncSwitch.getToggleState());
    EXPECT_EQ (card.timeKnob.getValueText(), "375 ms");
    EXPECT_EQ (changes, 1);

    window->pause();
    window->click (card, knob, juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (card.isSynced());
    EXPECT_EQ (card.timeKnob.getValueText(), "1/8 D");
    EXPECT_EQ (changes, 2);
    EXPECT_FALSE (card.syncSwitch.isVisible());
}

TEST_F (DigitalDelayCardWindow, DraggingInTheGraphSetsTimeAndFeedback)
{
    // Free time is set first so that the knob can follow the pointer continuously; synced, it
    // would jump between divisions and the checks within 5 ms would fail.
    card.setSync (false, false);
    const auto graph = card.getGraph();

    // The press alone already sets both values, before any movement.
    window->press (card, { graph.xAt (0.5), graph.baseline - 0.46f * graph.reach });
    EXPECT_TRUE (card.isDragging());
    EXPECT_NEAR (card.timeKnob.getValue(), 500.0, 5.0);
    EXPECT_GT (changes, 0);

    window->dragTo (card, { graph.xAt (0.9), graph.baseline - 0.92f * graph.reach });
    EXPECT_NEAR (card.timeKnob.getValue(), 900.0, 5.0);
    EXPECT_EQ (card.feedbackKnob.getValue(), 95.0);
    EXPECT_NEAR (card.getFreeTime(), card.timeKnob.getValue(), 1.0e-9);

    const auto image = render (card, "digital_delay_card_free_dragging");
    const int hx = (int) graph.xAt (card.getDelaySeconds());
    // Ping pong is on by default, so the baseline runs through the middle and half the graph's
    // height is available above it. The handle sits at the delay time, at 0.92 of that height less
    // 4 px, because feedback has reached its 95%.
    const float gh = graph.height / 2.0f;
    const int hy = (int) ((float) card.getPictureArea().getY() + 8.0f + gh - (gh - 4.0f) * 0.92f);
    EXPECT_TRUE (pixelIs (image, hx, hy, qel::published().shellControlActive, 6)) << "the handle is filled while dragging";

    window->releaseAt (card, { graph.xAt (0.9), graph.baseline - 0.92f * graph.reach });
    EXPECT_FALSE (card.isDragging());

    const int before = changes;
    window->pause();
    // The point (5, 5) lies in the card's margin. A drag belongs to the place where it was
    // pressed, so moving into the graph afterwards must not start one; otherwise Time would fall
    // to 200 ms.
    window->press (card, { 5.0f, 5.0f });
    window->dragTo (card, { graph.xAt (0.2), graph.baseline });
    window->releaseAt (card, { graph.xAt (0.2), graph.baseline });
    EXPECT_EQ (changes, before) << "a press outside the picture drags nothing";
    EXPECT_NEAR (card.timeKnob.getValue(), 900.0, 5.0);
}

TEST_F (DigitalDelayCardWindow, PlayLineForThreeSecondsTimerUntil36)
{
    EXPECT_FALSE (card.isAnimating()) << "no taps";
    card.addTap (0.7f);
    EXPECT_TRUE (card.isAnimating());
    EXPECT_EQ (card.getTimerInterval(), 1000 / 60);

    const double start = clock.seconds;
    // The play line covers the 3 s of the graph, including 3.0 itself. The timer has to outlast it
    // because an echo at 3 s would glow until 3.56 s, and stopping earlier would freeze that glow
    // on screen.
    const struct
    {
        double age;
        bool playLine, running;
    } cases[] = { { 1.0, true, true }, { 3.0, true, true }, { 3.05, false, true }, { 3.59, false, true }, { 3.61, false, false } };
    for (const auto& c : cases)
    {
        clock.seconds = start + c.age;
        // The callback is called by hand after moving the clock, since the timer's own ticks know
        // nothing of the manual time. The timer stops itself in this call once the age passes 3.6
        // s.
        card.timerCallback();
        EXPECT_EQ (card.showsPlayLine(), c.playLine) << c.age;
        EXPECT_EQ (card.isAnimating(), c.running) << c.age;
    }

    // A new tap must restart a timer that has stopped, and hiding the card must stop it again,
    // even though the tap is still fresh.
    card.addTap (0.7f);
    EXPECT_TRUE (card.isAnimating());
    card.setVisible (false);
    EXPECT_FALSE (card.isAnimating()) << "hidden";
}

TEST_F (DigitalDelayCardWindow, PingPongClickReports)
{
    window->click (card, card.pingPongSwitch.getBounds().getCentre().toFloat());
    EXPECT_FALSE (card.pingPongSwitch.getToggleState());
    EXPECT_EQ (changes, 1);
}

} // namespace
