/*
 * Drives the velocity card through its setters, knobs and switches, then compares drawn
 * velocities, hook calls and rendered pixels with expected values. The drawing tests seed the
 * card's generator first, so their statistics and sequences repeat from run to run. The pixel
 * tests fix a theme, size the card through a small fixture and convert velocities to image
 * positions with the same scale the bar uses. Two rules run through the file: setters stay silent
 * while knobs and clicks report through hooks, and the limits are cut to 0..127 while centre and
 * range are kept as given.
 */
#include "ui/UiTestSupport.h"

#include "pages/MidiVelocity.h"
#include "theme/ThemeTokens.h"

#include <cmath>
#include <optional>
#include <set>
#include <vector>

using qel::MidiVelocity;
using namespace qel::test;
using qel::token;

namespace
{

// A card whose bar is 300 px wide, so one grid unit across is one pixel.
struct RenderedCard
{
    MidiVelocity card;

    RenderedCard() { card.setSize (328, 268); }

    // The pixel of velocity v at a height in grid units (0 top, 110 bottom) of the bar.
    juce::Point<int> at (float velocity, float yUnits) const
    {
        // The bounds are in the card's coordinates, as are the rendered image's pixels, so the
        // bar's corner is added back at the end.
        const auto bar = card.getDistributionBar().getBounds();
        // Velocity 0 lies at 14 units and 127 at 286, which leaves 14 units free on both sides of
        // the 300. Velocity 100 gives 14 + 214.2 = 228.2, so pixel column 228 of the bar.
        const float x = (14.0f + velocity * 272.0f / 127.0f) * (float) bar.getWidth() / 300.0f;
        const float y = yUnits * (float) bar.getHeight() / 110.0f;
        return { bar.getX() + (int) std::floor (x), bar.getY() + (int) std::floor (y) };
    }

    // The leading :: is needed because this member has the same name as the free function and
    // would hide it.
    juce::Image render (const juce::String& name) { return ::qel::test::render (card, name); }
};

//==============================================================================
struct DrawCase
{
    const char* name;
    int centre, range;
    double q;
    // Expected limits after the cut: centre 120 with range 15 gives 105 and 127, not 135.
    int lo, hi;
    double meanTolerance;        // < 0: mean not checked
    double minOuterShare;        // share in the outer fifths of lo..hi; < 0: not checked
    double maxStandardDeviation; // < 0: not checked
};

class VelocityDraws : public testing::TestWithParam<DrawCase>
{};

TEST_P (VelocityDraws, StayInsideTheLimitsWithTheShapeOfQ)
{
    const auto& c = GetParam();
    MidiVelocity card;
    // A fixed seed makes the 10000 draws the same on each run, so the statistical bounds below
    // cannot fail by chance now and then.
    card.seedGenerator (1234);
    card.setCenter (c.centre);
    card.setRange (c.range);
    card.getQKnob().setValue (c.q, juce::sendNotification);
    // Stops here if the knob's value did not reach the card, since the shape checks would
    // otherwise measure the default q.
    ASSERT_NEAR (card.q, c.q, 1e-9);

    EXPECT_EQ (card.getMinVelocity(), c.lo);
    EXPECT_EQ (card.getMaxVelocity(), c.hi);

    constexpr int draws = 10000;
    double sum = 0.0, squares = 0.0;
    int outer = 0, outside = 0;
    // For 65..95 a fifth is 6, so the outer values are 65..70 and 90..95. Those are 12 of 31
    // values, about 39 % if all were equally likely, so a share above 0.5 shows that the ends are
    // favoured.
    const double fifth = (c.hi - c.lo) / 5.0;

    for (int i = 0; i < draws; ++i)
    {
        const int v = card.sampleVelocity();
        outside += (v < c.lo || v > c.hi) ? 1 : 0;
        outer += (v - c.lo < fifth || c.hi - v < fifth) ? 1 : 0;
        sum += v;
        squares += (double) v * v;
    }

    const double mean = sum / draws;
    // Standard deviation as the root of the mean square minus the squared mean, which needs just
    // the two running sums and no list of draws.
    const double deviation = std::sqrt (squares / draws - mean * mean);

    EXPECT_EQ (outside, 0);
    // With a cut range the centre is no longer the middle of the limits: 105..127 has its middle
    // at 116 while the centre is 120. Those cases pass a negative tolerance.
    if (c.meanTolerance >= 0.0)
    {
        EXPECT_NEAR (mean, c.centre, c.meanTolerance);
    }
    if (c.minOuterShare >= 0.0)
    {
        EXPECT_GT (outer / (double) draws, c.minOuterShare);
    }
    // An even spread over the 31 values 65..95 would deviate by about 8.9, so a bound of 4 asks
    // for a clear peak.
    if (c.maxStandardDeviation >= 0.0)
    {
        EXPECT_LT (deviation, c.maxStandardDeviation);
    }
}

// The case names become part of the test names, so they must be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P (MidiVelocity, VelocityDraws,
                          testing::Values (DrawCase { "default_shape", 80, 15, 3.0, 65, 95, 1.0, -1.0, -1.0 },
                                           DrawCase { "low_q_favours_the_ends", 80, 15, 0.3, 65, 95, -1.0, 0.5, -1.0 },
                                           DrawCase { "high_q_gathers_in_the_middle", 80, 15, 8.0, 65, 95, 1.0, -1.0, 4.0 },
                                           DrawCase { "range_cut_at_127", 120, 15, 3.0, 105, 127, -1.0, -1.0, -1.0 },
                                           DrawCase { "range_cut_at_0", 5, 20, 1.0, 0, 25, -1.0, -1.0, -1.0 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (MidiVelocitySample, LimitsThatMeetReturnTheUpperOneWithoutDrawing)
{
    // Both cards start from the same seed, and the reference draws nothing until the last loop. It
    // therefore shows the state the other generator must still be in.
    MidiVelocity quiet, reference;
    quiet.seedGenerator (77);
    reference.seedGenerator (77);

    // Range 0 around the default centre 80 makes both limits 80.
    quiet.setRange (0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (quiet.sampleVelocity(), 80);

    quiet.setCenter (130); // stored as given: the limits are 130 and 127
    EXPECT_EQ (quiet.sampleVelocity(), 127);

    // Nothing was drawn: both generators continue from the same state.
    quiet.setCenter (80);
    // Centre 80 and range 15 are the defaults the reference still has, so equal generator states
    // must give equal velocities. Had one of the six calls above drawn a number, the two sequences
    // would be shifted against each other.
    quiet.setRange (15);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (quiet.sampleVelocity(), reference.sampleVelocity()) << "draw " << i;
}

TEST (MidiVelocitySample, SameSeedSameDrawsAcrossCards)
{
    // The draws alternate between the cards, so a generator shared by both would hand each card a
    // different half of one sequence and the lists would differ.
    MidiVelocity a, b;
    a.seedGenerator (5);
    b.seedGenerator (5);
    std::vector<int> first, second;
    for (int i = 0; i < 50; ++i)
    {
        first.push_back (a.sampleVelocity());
        second.push_back (b.sampleVelocity());
    }
    EXPECT_EQ (first, second);
    // Guards against a constant result, which would make the two lists equal for the wrong reason.
    EXPECT_GT (std::set<int> (first.begin(), first.end()).size(), 5u);
}

// One call of the mapping function with its limits, its two draws and the velocity it must return.
struct GammaCase
{
    int lo, hi;
    double g, h;
    int expected;
};

// The expected values fit lo + (hi - lo) * g / (g + h), with 0.5 standing in when both draws are 0
// and the division has no result. Rounding halves upwards would give 119, 1 and 73 where the table
// has 118, 0 and 72.
TEST (MidiVelocitySample, GammaDrawsPlaceTheRatioAndHalvesRoundToEven)
{
    const GammaCase cases[] = {
        { 110, 127, 0.0, 0.0, 118 }, // both draws 0: ratio 0.5, 118.5 rounds to the even 118
        { 0, 127, 0.0, 0.0, 64 },    // 63.5 rounds to 64
        { 0, 1, 2.0, 2.0, 0 },       // 0.5 rounds to 0
        { 65, 95, 1.0, 0.0, 95 },
        { 65, 95, 0.0, 1.0, 65 },
        { 65, 95, 1.0, 3.0, 72 }, // 65 + 7.5 rounds to 72
    };

    for (const auto& c : cases)
        EXPECT_EQ (qel::velocityFromGammaDraws (c.lo, c.hi, c.g, c.h), c.expected)
            << c.lo << ".." << c.hi << " g " << c.g << " h " << c.h;

    // The limits of the first table row as a card produces them: 120 - 10 is 110, and 130 is cut
    // to 127.
    MidiVelocity card;
    card.setCenter (120);
    card.setRange (10);
    EXPECT_EQ (card.getMinVelocity(), 110);
    EXPECT_EQ (card.getMaxVelocity(), 127);
}

//==============================================================================
TEST (MidiVelocityPlayed, MoreThanTwelveLoseOnlyTheFirst)
{
    MidiVelocity card;
    // The lists hold 50..63 and 50..62, so a first entry of 51 proves that exactly the oldest note
    // was dropped.
    juce::Array<int> fourteen, thirteen;
    for (int i = 0; i < 14; ++i)
        fourteen.add (50 + i);
    for (int i = 0; i < 13; ++i)
        thirteen.add (50 + i);

    card.addPlayedVelocities (fourteen);
    // Twelve is the threshold for dropping and not a cap: fourteen notes leave thirteen, because
    // one note goes however long the list is.
    ASSERT_EQ (card.getDistributionBar().played.size(), 13);
    EXPECT_EQ (card.getDistributionBar().played.getFirst(), 51);
    EXPECT_EQ (card.getDistributionBar().played.getLast(), 63);

    // The new list replaces the old one. Appending would leave far more than 12 entries here.
    card.addPlayedVelocities (thirteen);
    ASSERT_EQ (card.getDistributionBar().played.size(), 12);
    EXPECT_EQ (card.getDistributionBar().played.getFirst(), 51);

    // At twelve notes or fewer the list is taken whole.
    card.addPlayedVelocities ({ 70, 72 });
    EXPECT_EQ (card.getDistributionBar().played, juce::Array<int> ({ 70, 72 }));
}

TEST (MidiVelocityPlayed, OneNoteHidesTheBassMarkerUntilTheNextKnobChange)
{
    // The theme is set before the card exists and stays until the test ends, so the rendered
    // colours and the tokens compared with them come from the same theme.
    ScopedTheme theme (defaultTheme());
    RenderedCard rendered;
    auto& card = rendered.card;
    card.setBassVelocity (100);

    const auto markerPixel = rendered.at (100.0f, 89.0f); // on the marker, below the strip
    auto image = rendered.render ("velocity_bass_marker_shown");
    EXPECT_TRUE (pixelIs (image, markerPixel.x, markerPixel.y, token ("status.success")));

    card.addPlayedVelocities ({ 60 });
    EXPECT_FALSE (card.getDistributionBar().bassShown);
    image = rendered.render ("velocity_bass_marker_hidden");
    // With the marker gone the pixel shows the bar's plain background, so nothing else is painted
    // at this spot.
    EXPECT_TRUE (pixelIs (image, markerPixel.x, markerPixel.y, token ("surface.elevated")));

    // 16 differs from the default 15, so this is a real change of the knob and not a repeated
    // value.
    card.getRangeKnob().setValue (16.0, juce::sendNotification);
    EXPECT_TRUE (card.getDistributionBar().bassShown);
    image = rendered.render ("velocity_bass_marker_back");
    EXPECT_TRUE (pixelIs (image, markerPixel.x, markerPixel.y, token ("status.success")));
}

TEST (MidiVelocityPlayed, FirstDotTakesTheBassColourOnlyWithABassVelocity)
{
    ScopedTheme theme (defaultTheme());
    RenderedCard rendered;
    auto& card = rendered.card;
    // Just above the dots' centres: the bass marker's outline runs along the baseline.
    const auto bassDot = rendered.at (40.0f, 66.0f) - juce::Point<int> (0, 2);
    // Both points move up by the same two pixels, which keeps them inside the dots but off the
    // baseline.
    const auto otherDot = rendered.at (100.0f, 66.0f) - juce::Point<int> (0, 2);

    // Without a bass velocity the first note is coloured like the others.
    card.addPlayedVelocities ({ 40, 100 });
    auto image = rendered.render ("velocity_dots_plain");
    EXPECT_TRUE (pixelIs (image, bassDot.x, bassDot.y, token ("text.primary")));
    EXPECT_TRUE (pixelIs (image, otherDot.x, otherDot.y, token ("text.primary")));

    card.setBassVelocity (40);
    // The same notes are sent again, now with a bass velocity set. The first entry takes the bass
    // colour and the second keeps the text colour.
    card.addPlayedVelocities ({ 40, 100 });
    image = rendered.render ("velocity_dots_bass");
    EXPECT_TRUE (pixelIs (image, bassDot.x, bassDot.y, token ("status.success")));
    EXPECT_TRUE (pixelIs (image, otherDot.x, otherDot.y, token ("text.primary")));
}

//==============================================================================
TEST (MidiVelocityBass, SwitchOffDisablesTheKnobAndReportsNoValue)
{
    MidiVelocity card;
    // An optional entry tells "switched off" (nullopt) from a velocity, and the list also shows
    // how many reports came.
    std::vector<std::optional<int>> reported;
    card.onBassVelocity = [&] (std::optional<int> v) { reported.push_back (v); };

    EXPECT_FALSE (card.getBassKnob().isEnabled());

    // Setting the value from code turns the switch on, enables the knob and shows the marker, all
    // without a report that could loop back to the caller.
    card.setBassVelocity (90);
    EXPECT_TRUE (reported.empty());
    EXPECT_TRUE (card.getBassVelSwitch().getToggleState());
    EXPECT_TRUE (card.getBassKnob().isEnabled());
    EXPECT_EQ (card.getBassKnob().getValue(), 90.0);
    EXPECT_TRUE (card.getDistributionBar().bassShown);

    // A click by the user does report. The ASSERT on the size protects the indexing that follows.
    clickButton (card.getBassVelSwitch());
    ASSERT_EQ (reported.size(), 1u);
    EXPECT_EQ (reported[0], std::nullopt);
    EXPECT_EQ (card.bassVelocity, std::nullopt);
    EXPECT_FALSE (card.getBassKnob().isEnabled());
    EXPECT_FALSE (card.getDistributionBar().bassShown);

    // The knob kept its value and becomes the bass velocity again.
    clickButton (card.getBassVelSwitch());
    ASSERT_EQ (reported.size(), 2u);
    EXPECT_EQ (reported[1], 90);
    EXPECT_TRUE (card.getBassKnob().isEnabled());

    // While the switch is on, moving the knob reports straight away. No message loop runs between
    // this line and the check, so the hook must have been called before setValue returned.
    card.getBassKnob().setValue (101.0, juce::sendNotification);
    ASSERT_EQ (reported.size(), 3u);
    EXPECT_EQ (reported[2], 101);
    EXPECT_EQ (card.getDistributionBar().bassVelocity, 101);

    // Clearing from code undoes the switch and the knob as a click would, but the count stays at
    // 3.
    card.setBassVelocity (std::nullopt);
    EXPECT_EQ (reported.size(), 3u);
    EXPECT_FALSE (card.getBassVelSwitch().getToggleState());
    EXPECT_FALSE (card.getBassKnob().isEnabled());
}

TEST (MidiVelocityHooks, KnobsReportCentreAndRangeAndShape)
{
    MidiVelocity card;
    // The pairs are stored in call order, so both the values and the number of reports are
    // checked.
    std::vector<std::pair<int, int>> ranges;
    std::vector<double> shapes;
    card.onVelocityRange = [&] (int centre, int range) { ranges.emplace_back (centre, range); };
    card.onVelocityShape = [&] (double q) { shapes.push_back (q); };

    // Moving one knob reports both values, so the first pair carries the untouched default range
    // 15.
    card.getCenterKnob().setValue (100.0, juce::sendNotification);
    card.getRangeKnob().setValue (40.0, juce::sendNotification);
    card.getQKnob().setValue (1.5, juce::sendNotification);

    // The hook carries the centre and range, not the cut limits (100 + 40 > 127).
    EXPECT_EQ (ranges, (std::vector<std::pair<int, int>> { { 100, 15 }, { 100, 40 } }));
    // The shape has its own hook: the q knob added one entry here and none to the ranges.
    EXPECT_EQ (shapes, std::vector<double> { 1.5 });
    // The bar gets the cut limits, 140 down to 127 and 100 - 40 = 60, while the hook above got the
    // plain 100 and 40.
    EXPECT_EQ (card.getDistributionBar().hi, 127);
    EXPECT_EQ (card.getDistributionBar().lo, 60);

    // The setters are quiet and keep what they are given; the knob only shows it clamped.
    card.setCenter (200);
    card.setRange (3);
    // Still two reports, so updating the knobs from the setters does not come back as a user
    // change.
    EXPECT_EQ (ranges.size(), 2u);
    EXPECT_EQ (card.center, 200);
    EXPECT_EQ (card.getCenterKnob().getValue(), 127.0);
    EXPECT_EQ (card.getDistributionBar().centre, 200);
}

TEST (MidiVelocityHooks, ValueTexts)
{
    MidiVelocity card;
    EXPECT_EQ (card.getQKnob().getValueText(), "3.0");
    // The text follows the knob's own value, so no notification is needed for it to change.
    card.getQKnob().setValue (0.3, juce::dontSendNotification);
    EXPECT_EQ (card.getQKnob().getValueText(), "0.3");
    EXPECT_EQ (card.getCenterKnob().getValueText(), "80");
    EXPECT_EQ (card.getRangeKnob().getValueText(), "15");
}

TEST (MidiVelocityEnable, SwitchOffDimsOnlyTheBarAndTheKnobsStillWork)
{
    ScopedTheme theme (defaultTheme());
    RenderedCard rendered;
    auto& card = rendered.card;
    // Collects the reports of the enable switch, to tell the silent setter from the click at the
    // end.
    std::vector<bool> enabled;
    int rangeCalls = 0;
    card.onVelocityEnabled = [&] (bool on) { enabled.push_back (on); };
    card.onVelocityRange = [&] (int, int) { ++rangeCalls; };

    // Rendered before the change so that the knobs can be compared pixel by pixel afterwards.
    const auto before = rendered.render ("velocity_enabled");
    card.setHumanizeEnabled (false);
    const auto after = rendered.render ("velocity_disabled");

    EXPECT_TRUE (enabled.empty());
    EXPECT_FALSE (card.getEnableSwitch().getToggleState());
    EXPECT_NEAR (card.getDistributionBar().getAlpha(), 0.5f, 0.01f);

    // Alpha and enabled state alone would miss a knob painted differently, so the whole area of
    // each knob is also compared between the two images.
    for (auto* knob : { &card.getCenterKnob(), &card.getRangeKnob(), &card.getQKnob() })
    {
        EXPECT_FLOAT_EQ (knob->getAlpha(), 1.0f);
        EXPECT_TRUE (knob->isEnabled());
        const auto area = knob->getBounds();
        int changed = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                changed += before.getPixelAt (x, y) != after.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (changed, 0) << knob->getLabel();
    }

    // The bar's background now lies halfway between its own colour and the card's.
    const auto barPixel = rendered.at (64.0f, 95.0f);
    EXPECT_TRUE (pixelIs (after, barPixel.x, barPixel.y,
                          token ("surface.card").interpolatedWith (token ("surface.elevated"), 0.5f)));

    // The card is still switched off here, yet the knob reports as usual.
    card.getCenterKnob().setValue (90.0, juce::sendNotification);
    EXPECT_EQ (rangeCalls, 1);

    // The list holds a single true because the earlier switch-off came from the setter and was not
    // reported.
    clickButton (card.getEnableSwitch());
    EXPECT_EQ (enabled, std::vector<bool> { true });
    EXPECT_FLOAT_EQ (card.getDistributionBar().getAlpha(), 1.0f);
}

//==============================================================================
struct BlockCase
{
    int block; // first velocity of a 4-wide block of the strip
    bool full;
};

// One centre and range with the blocks to probe, chosen on both sides of the limits.
struct StripCase
{
    const char* name;
    int centre, range;
    std::vector<BlockCase> blocks;
};

// Runs each strip case in each test theme, since the faint blocks depend on the theme's background
// colour.
class VelocityStrip : public testing::TestWithParam<std::tuple<NamedTheme, StripCase>>
{};

TEST_P (VelocityStrip, BlocksTouchingTheRangeAreOpaqueTheOthersFaint)
{
    const auto& [named, c] = GetParam();
    ScopedTheme theme (named.make());
    RenderedCard rendered;
    rendered.card.setCenter (c.centre);
    rendered.card.setRange (c.range);
    const auto image = rendered.render (juce::String ("velocity_strip_") + named.name + "_" + c.name);

    for (const auto& block : c.blocks)
    {
        // The colour depends on where the block starts. Block 64 gives 0.504, so a hue of about
        // 119 of 360 degrees and a brightness of 0.55.
        const float position = (float) block.block / 127.0f;
        const auto colour = juce::Colour::fromHSV ((200.0f - 160.0f * position) / 360.0f, 0.7f, 0.6f - 0.1f * position, 1.0f);
        // A faint block is its own colour at a quarter opacity over the bar's background, so the
        // expected pixel is mixed the same way.
        const auto expected = block.full ? colour : token ("surface.elevated").overlaidWith (colour.withAlpha (0.25f));
        // The middle of the block: clear of the neighbours' overlap and of the strip's outline,
        // which lies inside the strip.
        const float end = (float) juce::jmin (block.block + 4, 127);
        const auto p = rendered.at (((float) block.block + end) / 2.0f, 78.0f);
        EXPECT_TRUE (pixelIs (image, p.x, p.y, expected)) << "block " << block.block;
    }
}

// A block holds four velocities, so with limits 65..95 block 60 (60..63) stays faint, 64 (64..67)
// and 92 (92..95) are full and 96 is faint again. With range 0 just the block that holds the
// centre is full.
INSTANTIATE_TEST_SUITE_P (
    MidiVelocity, VelocityStrip,
    testing::Combine (testing::ValuesIn (testThemes),
                      testing::Values (StripCase { "range_65_95", 80, 15, { { 0, false }, { 60, false }, { 64, true }, { 92, true }, { 96, false }, { 124, false } } },
                                       StripCase { "range_0", 80, 0, { { 76, false }, { 80, true }, { 84, false } } },
                                       StripCase { "top_block", 127, 0, { { 120, false }, { 124, true } } })),
    [] (const auto& info) { return std::string (std::get<0> (info.param).name) + "_" + std::get<1> (info.param).name; });

// One curve with the velocities at which its fill must or must not be seen.
struct CurveCase
{
    const char* name;
    int centre, range;
    double q;
    std::vector<std::pair<float, bool>> filledAt; // velocity, curve fill expected just above the baseline
};

TEST (MidiVelocityCurve, SpansTheLimitsAndVanishesForAnEmptyRange)
{
    ScopedTheme theme (defaultTheme());
    // The probes lie a little inside and outside the limits. For low_q these are 34 and 94, so 36
    // and 92 are two steps inside. The empty range is probed on both sides of 80.
    const CurveCase cases[] = {
        { "default", 80, 15, 3.0, { { 60.0f, false }, { 70.0f, true }, { 90.0f, true }, { 100.0f, false } } },
        { "cut_at_127", 120, 15, 3.0, { { 100.0f, false }, { 110.0f, true }, { 122.0f, true } } },
        { "empty_range", 80, 0, 3.0, { { 78.0f, false }, { 82.0f, false } } },
        // Low Q rises towards both ends: filled right next to the limits.
        { "low_q", 64, 30, 0.3, { { 36.0f, true }, { 92.0f, true }, { 30.0f, false } } },
    };

    for (const auto& c : cases)
    {
        // A fresh card for each case keeps the settings of one from reaching the next.
        RenderedCard rendered;
        rendered.card.setCenter (c.centre);
        rendered.card.setRange (c.range);
        rendered.card.getQKnob().setValue (c.q, juce::sendNotification);
        const auto image = rendered.render (juce::String ("velocity_curve_") + c.name);

        // The fill is translucent, so the expected colour is the accent at 22 % over the bar's
        // background.
        const auto fill = token ("surface.elevated").overlaidWith (token ("accent.major").withAlpha (0.22f));
        for (const auto& [velocity, filled] : c.filledAt)
        {
            const auto p = rendered.at (velocity, 63.0f);
            if (filled)
                EXPECT_TRUE (pixelIs (image, p.x, p.y, fill)) << c.name << " at " << velocity;
            else
                EXPECT_TRUE (pixelIs (image, p.x, p.y, token ("surface.elevated"))) << c.name << " at " << velocity;
        }
    }
}

} // namespace
