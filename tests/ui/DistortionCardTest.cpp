/*
 * Checks a distortion card that draws a shaped waveform over its dry sine: style mapping, curve
 * values, caching, layout, drawing and mouse input. Style, drive, level and mix determine two
 * sample arrays, and the display range that scales the plot follows from the shaped one. The
 * arrays and the range are produced by a render, either called directly or triggered by painting,
 * so tests render before they read them. Pixel tests repeat the plot's value-to-pixel formula to
 * find where a curve or guide must lie. Most settings are made quietly, which lets the tests tell
 * a redraw from a change report.
 */
#include "UiTestSupport.h"

#include "theme/ThemeTokens.h"
#include "ui/DistortionCard.h"

#include <cmath>
#include <memory>

using namespace qel::ui;
using namespace qel::test;
using qel::token;

namespace
{

// The largest distance from zero in either direction, so a curve that clips harder on its negative
// side is measured correctly. An empty curve gives 0.
float peakOf (const std::vector<float>& curve)
{
    float peak = 0.0f;
    for (float v : curve)
        peak = std::max (peak, std::abs (v));
    return peak;
}

//==============================================================================
TEST (DistortionCardStyle, SegmentsMapToEngineStyles)
{
    DistortionCard card;
    int changes = 0;
    card.onChange = [&] { ++changes; };

    // The order on screen differs from the engine's numbering: 0 and 2 trade places and the rest
    // match, so the same table works in both directions. An index of -1 is read as the first
    // segment and gives 2; it does not keep the 4 set just before it.
    const struct
    {
        int segment;
        int engine;
    } cases[] = {
        { 0, 2 },
        { 1, 1 },
        { 2, 0 },
        { 3, 3 },
        { 4, 4 },
        { -1, 2 },
    };
    for (const auto& c : cases)
    {
        card.styleSelector.setSelectedIndex (c.segment, juce::dontSendNotification);
        EXPECT_EQ (card.getStyle(), c.engine) << "segment " << c.segment;
    }

    // Going through all five engine values and reading them back shows that the two directions of
    // the mapping are inverse to each other.
    for (int engine = 0; engine < 5; ++engine)
    {
        card.setStyle (engine, false);
        EXPECT_EQ (card.getStyle(), engine);
    }
    EXPECT_EQ (changes, 0) << "quiet sets";

    card.setStyle (0, false);
    // An unknown style is ignored even when a report is asked for, so the selector stays at
    // segment 2, which stands for engine style 0. Falling back to a default would silently alter
    // the sound.
    card.setStyle (7, true);
    card.setStyle (-1, true);
    EXPECT_EQ (card.styleSelector.getSelectedIndex(), 2) << "unknown styles change nothing";
    EXPECT_EQ (changes, 0);

    card.setStyle (3, true);
    EXPECT_EQ (card.styleSelector.getSelectedIndex(), 3);
    EXPECT_EQ (changes, 1);
    // Setting the style that is already active reports nothing, which keeps an owner that writes
    // values back from causing a loop of reports.
    card.setStyle (3, true);
    EXPECT_EQ (changes, 1) << "no change, no notification";
}

//==============================================================================
struct RangeCase
{
    const char* name;
    double drive;
    double level;
    bool autoLevel;
    float peak;
    float range;
};

// The display range follows the shaped peak, never below 1.15.
TEST (DistortionCardCurves, DisplayRangeFollowsThePeak)
{
    // At drive 0 the sine has a peak of 0.8 and the Level knob acts as a factor of level / 50.
    // Level 75 gives 0.8 * 1.5 = 1.2, and the range is 1.08 times that, 1.296. At level 50 the
    // product would be 0.864, so the floor of 1.15 applies. The floor also keeps the range above
    // zero for a silent curve, which matters because the plot divides by it.
    const RangeCase cases[] = {
        { "clean", 0.0, 50.0, false, 0.8f, 1.15f },
        { "level 75 clean", 0.0, 75.0, false, 1.2f, 1.296f },
        { "auto level ignores the knob", 0.0, 75.0, true, 0.8f, 1.15f },
        { "level 0", 0.0, 0.0, false, 0.0f, 1.15f },
    };

    for (const auto& c : cases)
    {
        DistortionCard card;
        card.driveKnob.setValue (c.drive, juce::dontSendNotification);
        card.levelKnob.setValue (c.level, juce::dontSendNotification);
        card.autoLevelSwitch.setToggleState (c.autoLevel, juce::dontSendNotification);
        card.render();

        // The curves hold results only after render(), and the length is asserted so that a peak
        // of 0 at level 0 cannot come from an empty array.
        ASSERT_EQ (card.getShapedCurve().size(), (size_t) DistortionCard::curveLength) << c.name;
        EXPECT_NEAR (peakOf (card.getShapedCurve()), c.peak, 1e-3f) << c.name;
        EXPECT_NEAR (card.getDisplayRange(), c.range, 1e-3f) << c.name;
    }
}

TEST (DistortionCardCurves, KeptSamplesAreTwoCyclesFromPhaseZero)
{
    DistortionCard card;
    card.driveKnob.setValue (0.0, juce::dontSendNotification);
    card.render();
    const auto& reference = card.getReferenceCurve();

    EXPECT_NEAR (reference[0], 0.0f, 1e-6f);
    // Quarter cycles fall at 102.4, 307.2 and 512, between or near the samples tested, so the
    // tolerance allows for a small miss. At sample 510 the sine is two samples short of its top
    // and about 0.0004 below 0.8.
    EXPECT_NEAR (reference[102], 0.8f, 2e-3f) << "a quarter cycle of 409.6 samples";
    EXPECT_NEAR (reference[307], -0.8f, 2e-3f);
    EXPECT_NEAR (reference[510], 0.8f, 2e-3f) << "second cycle";
    // Drive 0 passes the sine through at the level.
    for (size_t i = 0; i < reference.size(); i += 37)
        EXPECT_FLOAT_EQ (card.getShapedCurve()[i], reference[i]);
}

// The engine's stage takes levels up to 2: a Level above 50 raises the curve.
TEST (DistortionCardCurves, LevelAboveFiftyDoublesTheShapedCurveWhenAutoLevelIsOff)
{
    DistortionCard half, full;
    for (auto* card : { &half, &full })
    {
        // Both cards need the same style and drive so that Level is the one difference. Auto Level
        // must be off, since it would make the knob's setting irrelevant.
        card->setStyle (0, false);
        card->autoLevelSwitch.setToggleState (false, juce::dontSendNotification);
    }
    half.levelKnob.setValue (50.0, juce::dontSendNotification);
    full.levelKnob.setValue (100.0, juce::dontSendNotification);
    half.render();
    full.render();

    for (size_t i = 0; i < half.getShapedCurve().size(); ++i)
    {
        // Exact doubling at each sample shows that Level is applied after the shaping. Applied
        // before it, the curve would change its form and not just its height. The dry reference is
        // scaled by the same factor so that the two stay comparable.
        ASSERT_FLOAT_EQ (full.getShapedCurve()[i], 2.0f * half.getShapedCurve()[i]) << i;
        ASSERT_FLOAT_EQ (full.getReferenceCurve()[i], 2.0f * half.getReferenceCurve()[i]) << i;
    }

    const float peak = peakOf (full.getShapedCurve());
    // With a peak above 1.5 the scaled range is over 1.62, well clear of the 1.15 floor, so the
    // factor 1.08 can be checked by itself.
    EXPECT_GT (peak, 1.5f);
    EXPECT_FLOAT_EQ (full.getDisplayRange(), 1.08f * peak);
}

TEST (DistortionCardCurves, RenderedOnlyWhenStyleDriveLevelOrMixChange)
{
    DistortionCard card;
    // A snapshot paints the card, and painting computes the curves if their inputs have changed.
    // Ten paints with unchanged settings must therefore share one computation.
    for (int i = 0; i < 10; ++i)
        card.createComponentSnapshot (card.getLocalBounds());
    EXPECT_EQ (card.getRenderCount(), 1);

    card.levelKnob.setValue (80.0, juce::dontSendNotification);
    card.createComponentSnapshot (card.getLocalBounds());
    EXPECT_EQ (card.getRenderCount(), 1) << "Auto Level is on: the Level knob does not count";

    card.enableSwitch.setToggleState (false, juce::dontSendNotification);
    card.createComponentSnapshot (card.getLocalBounds());
    EXPECT_EQ (card.getRenderCount(), 1) << "the switch only fades the colour";

    // The order matters, because all changes act on the same card. Auto Level has to go off before
    // the last entry, or the Level knob would not count. Switching it off counts too, since the
    // Level of 80 set earlier then takes effect.
    const struct
    {
        const char* what;
        std::function<void (DistortionCard&)> change;
    } changes[] = {
        { "drive", [] (DistortionCard& c) { c.driveKnob.setValue (3.0, juce::dontSendNotification); } },
        { "live drive", [] (DistortionCard& c) { c.driveKnob.setLiveValue (4.0); } },
        { "mix", [] (DistortionCard& c) { c.mixKnob.setValue (40.0, juce::dontSendNotification); } },
        { "style", [] (DistortionCard& c) { c.setStyle (3, false); } },
        { "auto level off", [] (DistortionCard& c) { c.autoLevelSwitch.setToggleState (false, juce::dontSendNotification); } },
        { "level", [] (DistortionCard& c) { c.levelKnob.setValue (20.0, juce::dontSendNotification); } },
    };

    int expected = 1;
    for (const auto& c : changes)
    {
        c.change (card);
        // The first snapshot must compute the curves again and the second must reuse them, so the
        // count goes up by exactly one.
        card.createComponentSnapshot (card.getLocalBounds());
        card.createComponentSnapshot (card.getLocalBounds());
        EXPECT_EQ (card.getRenderCount(), ++expected) << c.what;
    }
}

//==============================================================================
TEST (DistortionCardLayout, DefaultSize)
{
    DistortionCard card;
    EXPECT_EQ (card.getBounds(), juce::Rectangle<int> (0, 0, 400, 326));
    EXPECT_EQ (card.orderHandle.getBounds(), juce::Rectangle<int> (14, 18, 34, 22));
    EXPECT_EQ (card.enableSwitch.getBounds(), juce::Rectangle<int> (58, 17, 34, 24));
    EXPECT_EQ (card.autoLevelSwitch.getRight(), 386);
    EXPECT_EQ (card.getCurveArea(), juce::Rectangle<int> (14, 54, 372, 94));
    EXPECT_EQ (card.getCaptionArea(), juce::Rectangle<int> (14, 264, 372, 18));
    EXPECT_EQ (card.styleSelector.getBounds(), juce::Rectangle<int> (14, 282, 372, 30));
    // Knob space 116: the row sits 21 px below the curves, three columns of 124.
    EXPECT_EQ (card.driveKnob.getBounds(), juce::Rectangle<int> (40, 169, 72, 92));
    EXPECT_EQ (card.levelKnob.getBounds(), juce::Rectangle<int> (164, 169, 72, 92));
    EXPECT_EQ (card.mixKnob.getBounds(), juce::Rectangle<int> (288, 169, 72, 92));

    // Hiding the handle has to trigger a new layout by itself, as the card's size does not change
    // here.
    card.orderHandle.setVisible (false);
    EXPECT_EQ (card.enableSwitch.getBounds(), juce::Rectangle<int> (14, 17, 34, 24)) << "the switch takes the handle's place";
}

TEST (DistortionCardLayout, TallCardKeepsA96PixelCurveAndCentresTheKnobRow)
{
    DistortionCard card;
    card.setSize (400, 500); // H = 432
    // The curve area stops growing at 96 px, just 2 more than at the default size, so the rest of
    // the added height goes to the space around the knobs. The style row stays 14 px above the
    // bottom edge.
    EXPECT_EQ (card.getCurveArea(), juce::Rectangle<int> (14, 54, 372, 96));
    // K = 432 - 96 - 48 = 288: d = (288 - 74) / 2 = 107, within 14 .. 196.
    EXPECT_EQ (card.driveKnob.getY(), 54 + 96 + 107);
    EXPECT_EQ (card.styleSelector.getBounds(), juce::Rectangle<int> (14, 456, 372, 30));
}

struct KnobRowCase
{
    const char* name;
    juce::Rectangle<int> area;
    bool middleHidden;
    bool inlineFirst;
    std::vector<juce::Rectangle<int>> expected; // of the visible knobs, in order
};

TEST (DistortionCardLayout, KnobRowSharesTheWidthAmongVisibleKnobs)
{
    // The width is divided by the number of visible knobs, and a knob is centred in its column.
    // Three columns of 100 leave 14 px on either side, so the first starts at 24; with the middle
    // one hidden the columns are 150 wide and the first starts at 49. If a column or the area is
    // smaller than 72 by 92, the knob shrinks to fit, as in the 50 by 50 case.
    const KnobRowCase cases[] = {
        { "three", { 10, 20, 300, 120 }, false, false, { { 24, 20, 72, 92 }, { 124, 20, 72, 92 }, { 224, 20, 72, 92 } } },
        { "hidden middle", { 10, 20, 300, 120 }, true, false, { { 49, 20, 72, 92 }, { 199, 20, 72, 92 } } },
        { "narrow columns", { 0, 0, 150, 50 }, false, false, { { 0, 0, 50, 50 }, { 50, 0, 50, 50 }, { 100, 0, 50, 50 } } },
    };

    for (const auto& c : cases)
    {
        RingKnob a ("A"), b ("B"), d ("D");
        // JUCE components start out invisible, and a hidden knob gets no column, so visibility has
        // to be set before the layout.
        for (auto* k : { &a, &b, &d })
            k->setVisible (true);
        b.setVisible (! c.middleHidden);

        DistortionCard::layoutKnobRow ({ &a, &b, &d }, c.area);
        std::vector<juce::Rectangle<int>> got;
        for (auto* k : { &a, &b, &d })
            if (k->isVisible())
                got.push_back (k->getBounds());
        EXPECT_EQ (got, c.expected) << c.name;
    }

    RingKnob inlineKnob ("Depth"), plain ("P"), hidden ("H");
    inlineKnob.setInlineLayout (true);
    inlineKnob.setVisible (true);
    plain.setVisible (true);
    // Inline and plain knobs can share a row; the height is chosen for the single knob and not for
    // the row.
    DistortionCard::layoutKnobRow ({ &inlineKnob, &plain }, { 0, 0, 400, 120 });
    EXPECT_EQ (inlineKnob.getHeight(), 34) << "inline knobs are 34 high";
    EXPECT_EQ (plain.getHeight(), 92);

    // This knob was not made visible, so the row has no columns at all. The layout must return
    // before it divides the width by zero, and leave the old bounds alone.
    hidden.setBounds (1, 2, 3, 4);
    DistortionCard::layoutKnobRow ({ &hidden }, { 0, 0, 400, 120 });
    EXPECT_EQ (hidden.getBounds(), juce::Rectangle<int> (1, 2, 3, 4)) << "no visible knob: nothing moves";
}

//==============================================================================
TEST (DistortionCardLevelOpacity, FollowsAutoLevelEvenWhenSetQuietly)
{
    DistortionCard card;
    int changes = 0;
    card.onChange = [&] { ++changes; };
    // JUCE stores a component's alpha in 8 bits, so 0.45 is read back as 115 / 255, about 0.451.
    // The tolerance covers that rounding.
    EXPECT_NEAR (card.levelKnob.getAlpha(), 0.45f, 0.005f);

    // The knob's fading belongs to the card's look and not to its reports, so it has to follow a
    // quiet set too, for example when a preset is loaded.
    card.autoLevelSwitch.setToggleState (false, juce::dontSendNotification);
    EXPECT_NEAR (card.levelKnob.getAlpha(), 1.0f, 0.005f);
    card.autoLevelSwitch.setToggleState (true, juce::dontSendNotification);
    EXPECT_NEAR (card.levelKnob.getAlpha(), 0.45f, 0.005f);
    EXPECT_EQ (changes, 0);
}

class DistortionCardWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        QEL_REQUIRE_DISPLAY();
        // This must happen before the window is made, which takes its size from the card.
        card.setSize (480, 326); // wide enough for the style row to show its segments
        card.onChange = [this] { ++changes; };
        window = std::make_unique<DesktopWindow> (card, card.getWidth(), card.getHeight());
    }

    // The window was given the card and is dropped before it. The member order, card before
    // window, leads to the same order on destruction.
    void TearDown() override { window.reset(); }

    // Gives the centre of a child in the card's coordinates, as the clicks on the card are sent in
    // its own space and not in the child's.
    juce::Point<float> centreOf (juce::Component& c) { return card.getLocalPoint (&c, c.getLocalBounds().getCentre().toFloat()); }

    DistortionCard card;
    int changes = 0;
    std::unique_ptr<DesktopWindow> window;
};

TEST_F (DistortionCardWindow, ClickingSoftClipReportsEngineStyleZero)
{
    // In a narrow card the selector shows a select box in place of segments, and a click on a
    // segment's position would then mean something else.
    ASSERT_FALSE (card.styleSelector.showsSelectBox());
    const auto segment = card.styleSelector.getSegmentRects()[2];
    window->click (card.styleSelector, segment.getCentre());
    EXPECT_EQ (card.getStyle(), 0);
    EXPECT_EQ (changes, 1);
}

// The counterpart of the quiet opacity test: a click by the user must change the opacity in the
// same way and also be reported, once per click.
TEST_F (DistortionCardWindow, ClickingAutoLevelFadesTheLevelKnobAndReports)
{
    window->click (card, centreOf (card.autoLevelSwitch));
    EXPECT_FALSE (card.autoLevelSwitch.getToggleState());
    EXPECT_NEAR (card.levelKnob.getAlpha(), 1.0f, 0.005f);
    EXPECT_EQ (changes, 1);

    window->pause();
    window->click (card, centreOf (card.autoLevelSwitch));
    EXPECT_NEAR (card.levelKnob.getAlpha(), 0.45f, 0.005f);
    EXPECT_EQ (changes, 2);
}

// A live value moves the ring and the curve without changing the setting, so it must not be
// reported. As it can arrive many times a second, repainting the whole card for it would be
// wasteful; the test accepts the curve area once and otherwise just areas within the knob.
TEST_F (DistortionCardWindow, LiveValueRepaintsOnlyTheCurveArea)
{
    auto& recorder = RepaintRecorder::attach (card);
    card.driveKnob.setLiveValue (4.2);
    // The knob repaints its own ring; of the card, only the curve area.
    int curveRequests = 0;
    for (const auto& r : recorder.requests)
    {
        if (r == card.getCurveArea())
            ++curveRequests;
        else
            EXPECT_TRUE (card.driveKnob.getBounds().contains (r)) << r.toString();
    }
    EXPECT_EQ (curveRequests, 1);
    EXPECT_EQ (changes, 0);
}

//==============================================================================
// The pixel row of the shaped curve's flat top (hard clip, full drive: the curve sits at +1).
struct FlatTop
{
    int x, y;
};

// Maps the value +1 to a pixel: half the plot's height stands for the display range R, so +1 lies
// height / 2 / R above the centre. The x position spreads 819 samples over 818 steps. R is current
// only after a render, so the card must have been painted before this call.
FlatTop flatTopOf (DistortionCard& card)
{
    const auto plot = card.getPlotArea();
    const float R = card.getDisplayRange();
    const float y = plot.getCentreY() - plot.getHeight() * 0.5f / R;
    const int i = 102; // a quarter cycle in
    return { (int) (plot.getX() + (float) i * plot.getWidth() / 818.0f), (int) std::floor (y) };
}

class DistortionCardRender : public testing::TestWithParam<NamedTheme>
{};

TEST_P (DistortionCardRender, SwitchedOffFadesOnlyTheCurves)
{
    ScopedTheme theme (GetParam().make());
    DistortionCard card;
    card.setStyle (1, false);
    card.driveKnob.setValue (5.0, juce::dontSendNotification);

    const auto on = render (card, juce::String ("distortion_card_hard_clip_") + GetParam().name);
    card.enableSwitch.setToggleState (false, juce::dontSendNotification);
    const auto off = render (card, juce::String ("distortion_card_off_") + GetParam().name);

    const auto curve = token ("distortion.curve");
    const auto background = token ("surface.elevated");
    // The same position serves both images, because switching the card off fades the colour to 35%
    // but leaves the curve and its range as they were.
    const auto top = flatTopOf (card);
    EXPECT_TRUE (pixelIs (on, top.x, top.y, curve, 8));
    EXPECT_TRUE (pixelIs (off, top.x, top.y, background.interpolatedWith (curve, 0.35f), 12));

    // The plot is widened by 2 px so that the soft edges of the curve's line, which may spill over
    // its border, do not count as differences. The switch is left out because it changes its own
    // look.
    const auto plot = card.getPlotArea().toNearestInt().expanded (2);
    const auto toggle = card.enableSwitch.getBounds();
    int differing = 0;
    for (int y = 0; y < on.getHeight(); ++y)
        for (int x = 0; x < on.getWidth(); ++x)
            if (! plot.contains (x, y) && ! toggle.contains (x, y) && on.getPixelAt (x, y) != off.getPixelAt (x, y))
                ++differing;
    EXPECT_EQ (differing, 0) << "nothing but the curves changes";
}

TEST_P (DistortionCardRender, DefaultSoundShowsTheShapedCurveOverTheDashedSine)
{
    ScopedTheme theme (GetParam().make());
    DistortionCard card;
    const auto image = render (card, juce::String ("distortion_card_") + GetParam().name);

    // Overdrive at drive 2 lifts the curve well above the rising sine early in the cycle.
    const auto& shaped = card.getShapedCurve();
    const auto& reference = card.getReferenceCurve();
    // Finds the sample where the shaped curve is furthest above the sine. The search ends at 200,
    // just within the first half cycle of 204.8 samples, because in the negative half the shaped
    // curve would lie below the sine.
    int i = 0;
    for (int k = 0; k < 200; ++k)
        if (shaped[(size_t) k] - reference[(size_t) k] > shaped[(size_t) i] - reference[(size_t) i])
            i = k;

    const auto plot = card.getPlotArea();
    const float R = card.getDisplayRange();
    const auto yAt = [&] (float v) { return plot.getCentreY() - v * plot.getHeight() * 0.5f / R; };
    const int x = (int) (plot.getX() + (float) i * plot.getWidth() / 818.0f);
    const float shapedY = yAt (shaped[(size_t) i]);
    const float referenceY = yAt (reference[(size_t) i]);
    // The gap of more than 6 px makes sure that the midpoint tested below lies in the filled area
    // and not on one of the two lines.
    ASSERT_LT (shapedY + 6.0f, referenceY);

    EXPECT_TRUE (pixelIs (image, x, (int) std::floor (shapedY), token ("distortion.curve"), 12));
    EXPECT_TRUE (pixelIs (image, x, (int) ((shapedY + referenceY) / 2.0f),
                          token ("surface.elevated").interpolatedWith (token ("distortion.curve"), 0.22f), 8))
        << "the difference area between the curves";
}

TEST_P (DistortionCardRender, GuidesAtPlusAndMinusOneOnlyAboveRange1_2)
{
    ScopedTheme theme (GetParam().make());

    // Pixels on the +1 guide's row that carry the guide's tint, away from the curves' crossings.
    const auto tintedOnGuideRow = [] (DistortionCard& card, const juce::Image& image) {
        const auto plot = card.getPlotArea();
        // The row follows from the display range of the card, so the images have to be rendered
        // first. In the loud card +1 lies at 1 / 1.296, about 77% of the way from the centre to
        // the top of the plot.
        const int y = (int) std::floor (plot.getCentreY() - plot.getHeight() * 0.5f / card.getDisplayRange());
        const auto background = token ("surface.elevated");
        int tinted = 0;
        for (int x = (int) plot.getX() + 2; x < (int) plot.getRight() - 2; ++x)
            if (colourDistance (image.getPixelAt (x, y), background) > 20)
                ++tinted;
        return tinted;
    };

    DistortionCard quiet, loud;
    for (auto* card : { &quiet, &loud })
    {
        // Without drive the curves are plain sines whose height depends on Level alone, so the two
        // cards end up on either side of the 1.2 limit with known ranges: 1.15 and 1.296.
        card->driveKnob.setValue (0.0, juce::dontSendNotification);
        card->autoLevelSwitch.setToggleState (false, juce::dontSendNotification);
    }
    loud.levelKnob.setValue (75.0, juce::dontSendNotification); // peak 1.2: R 1.296

    const auto quietImage = render (quiet, juce::String ("distortion_card_clean_") + GetParam().name);
    const auto loudImage = render (loud, juce::String ("distortion_card_guides_") + GetParam().name);
    ASSERT_FLOAT_EQ (quiet.getDisplayRange(), 1.15f);

    EXPECT_LT (tintedOnGuideRow (quiet, quietImage), 30) << "only the curves cross that row";
    // The guide is dashed, so the count must be well above what a few crossing curves could give,
    // but cannot reach the full width of the plot.
    EXPECT_GT (tintedOnGuideRow (loud, loudImage), 150) << "a dashed guide spans the plot";
}

TEST_P (DistortionCardRender, LowCurveAreaShowsOnlyItsBox)
{
    ScopedTheme theme (GetParam().make());
    DistortionCard card;
    card.setSize (400, 90);
    // The height must lie between the two bounds: under 30 px the curves are left out, and over 10
    // px the box is still tall enough to test its middle row.
    ASSERT_LT (card.getCurveArea().getHeight(), 30);
    ASSERT_GT (card.getCurveArea().getHeight(), 10);

    const auto image = render (card, juce::String ("distortion_card_low_") + GetParam().name);
    // Painting has to skip the computation too, and not just the drawing, when there is no room
    // for the curves.
    EXPECT_EQ (card.getRenderCount(), 0);
    const auto area = card.getCurveArea();
    EXPECT_TRUE (pixelIs (image, area.getX() + 1, area.getCentreY(), token ("border.default"), 8));
    // Starts 3 px in to stay clear of the border and then samples every seventh pixel of the
    // middle row, where the zero crossings of a curve would show.
    for (int x = area.getX() + 3; x < area.getRight() - 3; x += 7)
        ASSERT_TRUE (pixelIsOpaque (image, x, area.getCentreY(), token ("surface.elevated"), 2)) << x;
}

// Runs the drawing tests once per theme, with the theme's name in the test name so that a failure
// shows at once which theme is affected.
INSTANTIATE_TEST_SUITE_P (Themes, DistortionCardRender, testing::ValuesIn (testThemes),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
