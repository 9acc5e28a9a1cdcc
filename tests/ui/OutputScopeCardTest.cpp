/*
 * Tests a card that reads stereo blocks from a source and shows a trace, a stereo picture, level
 * meters and a decibel readout. Most of the state is reached by calling refresh by hand: each call
 * reads a block and updates peaks, decaying holds, display gain, trigger and trace, which the
 * tests then query. Signals are computed from a running sample position, so a test knows the exact
 * level it feeds in. The timer and click tests use a desktop window, and the render tests probe
 * pixels in each theme.
 */
#include "UiTestSupport.h"

#include "ui/OutputScopeCard.h"

#include <cmath>
#include <memory>

using namespace qel::ui;
using namespace qel::test;
using Tap = OutputScopeCard::Tap;

namespace
{

// Stand-ins for the engine's scope rings: each call fills both channels with the next block.
struct Signal
{
    std::function<float (int sample, int channel)> wave;
    int position = 0;

    // The returned function keeps a pointer to this object and moves its position on, so the
    // Signal must outlive the card that reads from it.
    OutputScopeCard::SampleSource source()
    {
        return [this] (float* l, float* r, int n) {
            for (int i = 0; i < n; ++i)
            {
                l[i] = wave (position + i, 0);
                r[i] = wave (position + i, 1);
            }
            // 48000 / 30 = 1600 new samples for each poll. A reader that asks for more than that
            // gets blocks that overlap, as it would from a ring.
            position += 1600; // a 30 Hz poll at 48 kHz
        };
    }
};

float sine (int sample, double hz, double phase = 0.0)
{
    return (float) std::sin (juce::MathConstants<double>::twoPi * hz * sample / 48000.0 + phase);
}

// Three chord tones, the right channel a little wider than the left.
float chord (int sample, int channel)
{
    // The phase shift is applied to two of the three tones, so the channels differ without either
    // getting louder tones. The three amplitudes add up to 0.6, which keeps the sum below full
    // scale.
    const double spread = channel == 0 ? 0.0 : 0.6;
    return 0.22f * sine (sample, 261.63) + 0.2f * sine (sample, 329.63, spread) + 0.18f * sine (sample, 392.0, 2.0 * spread);
}

struct ScopeFixture
{
    ScopeFixture()
    {
        card.setSize (440, 300);
        card.setVisible (true);
    }

    void use (std::function<float (int, int)> wave)
    {
        // The wave is stored before the card gets the source, because calling an empty
        // std::function throws if the card reads at once.
        signal.wave = std::move (wave);
        card.setSampleSource (signal.source());
    }

    // Declared before the card so that it is destroyed after it: the card's source points here.
    Signal signal;
    OutputScopeCard card;
};

//==============================================================================
TEST (OutputScopeReadout, LevelsInDecibels)
{
    // The readout is 20 log10 of the louder channel's peak: 0.5 gives -6.0, and 0.1 on the right
    // alone gives -20.0. A level of 0.00011 still reads as a number, -79.2, while true silence
    // reads "-inf".
    const struct
    {
        const char* what;
        std::function<float (int, int)> wave;
        const char* text;
    } cases[] = {
        { "half-scale sine", [] (int s, int) { return 0.5f * sine (s, 440.0); }, "-6.0 dB" },
        { "silence", [] (int, int) { return 0.0f; }, "-inf dB" },
        { "full scale", [] (int s, int) { return sine (s, 440.0); }, "0.0 dB" },
        { "one channel", [] (int s, int c) { return c == 1 ? 0.1f * sine (s, 100.0) : 0.0f; }, "-20.0 dB" },
        { "below -120", [] (int, int c) { return c == 0 ? 0.00011f : 0.0f; }, "-79.2 dB" },
    };

    for (const auto& c : cases)
    {
        // A new card for each case, so no hold from a louder row carries over into the next.
        ScopeFixture f;
        f.use (c.wave);
        f.card.refresh();
        EXPECT_EQ (f.card.getReadoutText(), c.text) << c.what;
    }
}

TEST (OutputScopeReadout, HoldsDecayByEightPercentPerRefresh)
{
    ScopeFixture f;
    float level = 0.5f;
    // The level is captured by reference, so changing the variable changes the loudness of the
    // next block.
    f.use ([&level] (int s, int) { return level * sine (s, 440.0); });
    f.card.refresh();
    level = 0.1f;
    f.card.refresh();
    // The hold falls slowly from the old peak, 0.5 * 0.92 = 0.46, while the peak itself drops to
    // the new block's 0.1 at once.
    EXPECT_NEAR (f.card.getHold (0), 0.5f * 0.92f, 1e-4f);
    EXPECT_NEAR (f.card.getPeak (0), 0.1f, 1e-3f);
}

TEST (OutputScopeGain, TargetAndQuarterSteps)
{
    // The targets fit 0.85 / peak, limited to 0.25 to 40. A peak of 0.5 gives 1.7, while 0.02
    // would give 42.5 and is held at 40. At 3.4 the lower limit is just reached, and a peak of
    // zero must give 40 as well.
    const struct
    {
        float peak;
        float target;
    } cases[] = {
        { 0.0f, 40.0f },
        { 0.019f, 40.0f },
        { 0.02f, 40.0f },
        { 0.5f, 1.7f },
        { 3.4f, 0.25f },
        { 3.5f, 0.25f },
        { 10.0f, 0.25f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (OutputScopeCard::targetGainFor (c.peak), c.target, 1e-5f) << c.peak;

    ScopeFixture f;
    f.use ([] (int s, int) { return 0.01f * sine (s, 440.0); });
    const float before = f.card.getDisplayGain();
    f.card.refresh();
    // One refresh covers a quarter of the way to the target, which is 40 for this quiet signal.
    EXPECT_NEAR (f.card.getDisplayGain(), before + (40.0f - before) * 0.25f, 1e-4f);
}

struct TriggerCase
{
    const char* what;
    // Takes the index within the block, so each read gives the same picture and the expected
    // trigger is simply a sample index.
    std::function<float (int)> mono;
    int trigger;
};

TEST (OutputScopeTrigger, LatestRisingCrossingAtOrBefore1024)
{
    // A crossing goes from below zero to zero or above. With none in reach the trigger falls back
    // to 1024. In the row with a flat zero part, the step up to zero at 300 counts and the later
    // rise from zero at 900 does not. The last two rows mark the near end of the search: 2 is
    // found, 1 is not.
    const TriggerCase cases[] = {
        { "steady positive", [] (int) { return 0.3f; }, 1024 },
        { "one crossing after 1024", [] (int i) { return i < 1500 ? -0.3f : 0.3f; }, 1024 },
        { "crossing at 1024", [] (int i) { return i < 1024 ? -0.3f : 0.3f; }, 1024 },
        { "crossing at 700", [] (int i) { return i < 700 ? -0.3f : 0.3f; }, 700 },
        { "falling only", [] (int i) { return i < 700 ? 0.3f : -0.3f; }, 1024 },
        { "zero counts as rising", [] (int i) { return i < 300 ? -0.3f : i < 900 ? 0.0f
                                                                                 : 0.3f; }, 300 },
        { "crossing at 2", [] (int i) { return i < 2 ? -0.3f : 0.3f; }, 2 },
        { "crossing at 1", [] (int i) { return i < 1 ? -0.3f : 0.3f; }, 1024 },
    };

    for (const auto& c : cases)
    {
        ScopeFixture f;
        // Both channels get the same samples, so a mix of the two keeps the crossings of the
        // table's wave.
        f.card.setSampleSource ([&c] (float* l, float* r, int n) {
            for (int i = 0; i < n; ++i)
                l[i] = r[i] = c.mono (i);
        });
        f.card.refresh();
        EXPECT_EQ (f.card.getTrigger(), c.trigger) << c.what;
    }
}

TEST (OutputScopeTrace, FiveHundredThirteenPointsAcrossTheScope)
{
    ScopeFixture f;
    f.use ([] (int s, int) { return 0.5f * sine (s, 300.0); });
    f.card.refresh();
    const auto& trace = f.card.getCurrentTrace();
    const auto area = f.card.getScopeArea().toFloat();

    int points = 0;
    // The iterator visits path elements: one start point and 512 lines make 513.
    for (juce::Path::Iterator it (trace); it.next();)
        ++points;
    EXPECT_EQ (points, 513);
    EXPECT_NEAR (trace.getBounds().getX(), area.getX(), 0.01f);
    EXPECT_NEAR (trace.getBounds().getRight(), area.getRight(), 0.01f);
    EXPECT_LE (trace.getBounds().getHeight(), area.getHeight() + 0.01f) << "clamped to the area";
}

//==============================================================================
TEST (OutputScopeSilence, PictureStandsStillFromThe20thSilentRefresh)
{
    ScopeFixture f;
    bool loud = true;
    f.use ([&loud] (int s, int) { return loud ? 0.4f * sine (s, 220.0) : 0.0f; });
    f.card.refresh();
    // Attached after the first loud refresh, so its repaint is not recorded.
    auto& recorder = RepaintRecorder::attach (f.card);

    loud = false;
    for (int i = 1; i <= 25; ++i)
    {
        // Cleared on each round so that the check concerns a single refresh. Refreshes 1 to 19
        // must still repaint while the picture settles, and from 20 on none may.
        recorder.requests.clear();
        f.card.refresh();
        EXPECT_EQ (recorder.requests.empty(), i >= 20) << "silent refresh " << i;
    }

    loud = true;
    recorder.requests.clear();
    f.card.refresh();
    EXPECT_FALSE (recorder.requests.empty()) << "the first loud block repaints at once";
    EXPECT_EQ (f.card.getSilentRefreshes(), 0);
}

//==============================================================================
TEST (OutputScopeTap, SameTapDoesNothingOtherTapStartsAfresh)
{
    ScopeFixture f;
    std::vector<Tap> taps;
    f.card.onTapChanged = [&] (Tap t) { taps.push_back (t); };
    float level = 0.5f;
    f.use ([&level] (int s, int) { return level * sine (s, 440.0); });
    EXPECT_EQ (f.card.getTap(), Tap::PostFx);
    f.card.refresh();
    level = 0.1f;
    f.card.refresh();
    // About 0.46, left over from the louder first block. It is well above the current 0.1, so a
    // cleared hold would be easy to see.
    const float held = f.card.getHold (0);
    ASSERT_GT (held, 0.4f);

    // Asks for a report, but the tap is already PostFx, so neither the callback nor a reset may
    // follow.
    f.card.setTap (Tap::PostFx, true);
    EXPECT_TRUE (taps.empty());
    EXPECT_FLOAT_EQ (f.card.getHold (0), held) << "nothing cleared";

    // A real change without a report. The old hold must go, since it belongs to the other signal,
    // and the hold is right again before the test calls refresh.
    f.card.setTap (Tap::PreFx, false);
    EXPECT_EQ (f.card.getTap(), Tap::PreFx);
    EXPECT_TRUE (taps.empty()) << "quiet";
    EXPECT_NEAR (f.card.getHold (0), 0.1f, 1e-3f) << "the holds start again from the newest block";

    f.card.setTap (Tap::PostFx, true);
    EXPECT_EQ (taps, (std::vector<Tap> { Tap::PostFx }));
}

TEST (OutputScopeTap, UserClickOnTheSelectorAlwaysReports)
{
    QEL_REQUIRE_DISPLAY();
    ScopeFixture f;
    std::vector<Tap> taps;
    f.card.onTapChanged = [&] (Tap t) { taps.push_back (t); };
    DesktopWindow window (f.card, 440, 300);

    auto& selector = f.card.getTapSelector();
    // The click below needs the segments laid out side by side, so the test stops if the selector
    // has switched to a select box at this width.
    ASSERT_FALSE (selector.showsSelectBox());
    window.click (selector, selector.getSegmentRects()[0].getCentre());
    EXPECT_EQ (taps, (std::vector<Tap> { Tap::PreFx }));
    EXPECT_EQ (f.card.getTap(), Tap::PreFx);
}

//==============================================================================
TEST (OutputScopeTimer, PollsAt30HzShownAnd4HzHiddenAndNotWithoutASource)
{
    QEL_REQUIRE_DISPLAY();
    ScopeFixture f;
    EXPECT_EQ (f.card.getPollInterval(), 0) << "no source yet";

    int reads = 0;
    f.card.setSampleSource ([&reads] (float* l, float* r, int n) {
        ++reads;
        std::fill (l, l + n, 0.0f);
        std::fill (r, r + n, 0.0f);
    });
    // A source starts the timer even with the card off screen, but at the slow rate: 250 ms is 4
    // Hz.
    EXPECT_EQ (f.card.getPollInterval(), 250) << "not on screen";

    {
        DesktopWindow window (f.card, 440, 300);
        EXPECT_EQ (f.card.getPollInterval(), 33);
        // About six ticks of 33 ms fit into 200 ms. Asking for three leaves room for a slow
        // machine.
        reads = 0;
        pump (200);
        EXPECT_GE (reads, 3);

        f.card.setVisible (false);
        EXPECT_EQ (f.card.getPollInterval(), 250);
        // The 300 ms below are longer than one slow tick, so a hidden card that did read would be
        // caught.
        reads = 0;
        pump (300);
        EXPECT_EQ (reads, 0) << "hidden: the timer ticks without reading";
        f.card.setVisible (true);
        EXPECT_EQ (f.card.getPollInterval(), 33);
    }

    // An empty source stops the timer altogether, and the interval returns to 0.
    f.card.setSampleSource ({});
    EXPECT_EQ (f.card.getPollInterval(), 0);
}

//==============================================================================
TEST (OutputScopeLayout, AreasOfA440By300Card)
{
    ScopeFixture f;
    // W 412, H 272, header 36, content 215, f 408, stereo 0.4 f = 163.
    EXPECT_EQ (f.card.getContentPanel(), juce::Rectangle<int> (14, 50, 412, 215));
    // The panel has an inner border of 2, so 408 of its 412 pixels are shared out. The stereo part
    // takes 163 at the right end, starting at x 261.
    EXPECT_EQ (f.card.getStereoArea(), juce::Rectangle<int> (16 + 408 - 163, 52, 163, 211));
    // The scope gets the rest, inset by 8 at the sides and 10 above and below: 408 - 163 - 16 =
    // 229 wide and 211 - 20 = 191 high.
    EXPECT_EQ (f.card.getScopeArea(), juce::Rectangle<int> (24, 62, 408 - 163 - 16, 191));
    const auto selector = f.card.getTapSelector().getBounds();
    EXPECT_EQ (selector.getHeight(), 26);
    EXPECT_EQ (selector.getY(), 16);
    // Centred in what is left between 64 pixels at the left and 58 at the right: 78 + 290 / 2 =
    // 223.
    EXPECT_EQ (selector.getCentreX(), 14 + 64 + (412 - 64 - 58) / 2);
}

class OutputScopeRender : public testing::TestWithParam<NamedTheme>
{};

TEST_P (OutputScopeRender, ChordInBothTaps)
{
    ScopedTheme theme (GetParam().make());
    const auto& colours = qel::published();

    for (const auto tap : { Tap::PreFx, Tap::PostFx })
    {
        ScopeFixture f;
        f.card.setTap (tap, false);
        f.use ([] (int s, int c) { return chord (s, c); });
        // Each refresh closes a quarter of the gap, so after 20 about 0.3 percent of the first
        // difference is left.
        for (int i = 0; i < 20; ++i) // the automatic gain settles in a few refreshes
            f.card.refresh();

        const auto name = juce::String ("output_scope_") + (tap == Tap::PreFx ? "pre_fx_" : "post_fx_") + GetParam().name;
        const auto image = render (f.card, name);

        const auto traceColour = tap == Tap::PreFx ? qel::ThemeTokens::getInstance().getColour ("graph.curve") : colours.shellReverbCurve;
        // The first meter starts 8 below the panel, and 2 more reach into its bar. The second
        // meter is 8 lower.
        const int meterY = f.card.getContentPanel().getBottom() + 8 + 2;
        EXPECT_TRUE (pixelIs (image, 16, meterY, traceColour, 6)) << "the left meter's bar";
        EXPECT_TRUE (pixelIs (image, 16, meterY + 8, traceColour, 6)) << "the right meter's bar";
        // Near the right end at 426. The chord stays below full scale, so the bar stops short of
        // this column.
        EXPECT_TRUE (pixelIs (image, 423, meterY, colours.shellElevated, 6)) << "the track beyond the bar";
        const auto readout = inkColumns (image, colours.shellTextDim, colours.shellCard, { 300, 14, 126, 30 });
        EXPECT_FALSE (readout.isEmpty());
        EXPECT_NEAR (readout.getEnd(), 426, 2) << "right-aligned";

        // The trace's first point sits on the left edge of the scope area.
        const auto area = f.card.getScopeArea();
        const auto start = f.card.getCurrentTrace().getBounds();
        EXPECT_NEAR (start.getX(), area.getX(), 0.01f);
    }
}

TEST_P (OutputScopeRender, LoudHoldTurnsTheReadoutAlert)
{
    ScopedTheme theme (GetParam().make());
    const auto& colours = qel::published();

    for (const float level : { 0.88f, 0.89f })
    {
        ScopeFixture f;
        f.use ([level] (int, int) { return level; }); // a steady level: the hold is exact
        f.card.refresh();
        const auto image = render (f.card, juce::String ("output_scope_hold_") + juce::String (level, 2) + "_" + GetParam().name);

        // Taken from the card's own threshold, so the expected colour follows if that constant
        // changes.
        const bool alert = level >= OutputScopeCard::alertLevel;
        const auto expected = alert ? colours.shellAccentAlert : colours.shellTextDim;
        const auto other = alert ? colours.shellTextDim : colours.shellAccentAlert;
        // The readout's most inked pixel carries its colour.
        juce::Colour ink = colours.shellCard;
        // Antialiasing blends the edges of the digits with the card. The pixel furthest from the
        // card colour is the least blended and comes closest to the text colour.
        for (int x = 360; x < 426; ++x)
            for (int y = 20; y < 38; ++y)
                if (colourDistance (image.getPixelAt (x, y), colours.shellCard) > colourDistance (ink, colours.shellCard))
                    ink = image.getPixelAt (x, y);
        EXPECT_LT (colourDistance (ink, expected), 60) << level << ": " << argb (ink);
        // Being near the expected colour is not enough if the two theme colours are alike, so the
        // ink must also be nearer to it than to the other one.
        EXPECT_LT (colourDistance (ink, expected), colourDistance (ink, other)) << level;
    }
}

TEST_P (OutputScopeRender, NarrowCardDrawsNoMeters)
{
    ScopedTheme theme (GetParam().make());
    const auto& colours = qel::published();
    ScopeFixture f;
    // The margins leave 87 - 28 = 59 pixels. The rows where the bars would be must then show plain
    // card colour from x 14 up to 73.
    f.card.setSize (87, 300);
    f.use ([] (int s, int c) { return chord (s, c); });
    f.card.refresh();
    const auto image = render (f.card, juce::String ("output_scope_narrow_") + GetParam().name);

    const int meterY = f.card.getContentPanel().getBottom() + 8 + 2;
    for (int x = 14; x < 73; x += 4)
    {
        EXPECT_TRUE (pixelIs (image, x, meterY, colours.shellCard, 2)) << x;
        EXPECT_TRUE (pixelIs (image, x, meterY + 8, colours.shellCard, 2)) << x;
    }
    const auto panel = f.card.getContentPanel();
    EXPECT_TRUE (pixelIs (image, panel.getCentreX(), panel.getCentreY(), colours.shellElevated, 2)) << "the panel stays empty";
}

INSTANTIATE_TEST_SUITE_P (Themes, OutputScopeRender, testing::ValuesIn (testThemes),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
