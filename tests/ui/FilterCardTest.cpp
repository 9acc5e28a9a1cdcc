/*
 * Checks a filter card's type and style mapping, its knob texts, the response it computes, and how
 * it is drawn and dragged. Most tests set the controls quietly and read the result back through
 * getType, getStyle or magnitudeDbAt. The windowed tests press and drag in the plot, where the
 * horizontal position sets the cutoff knob and the vertical one the resonance knob. The render
 * tests find their sample points with the card's own xOfFrequency and yOfDb, so they follow the
 * layout and the response together.
 */
#include "UiTestSupport.h"

#include "theme/ThemeTokens.h"
#include "ui/FilterCard.h"

#include <cmath>
#include <memory>

using namespace qel::ui;
using namespace qel::test;
using qel::token;

namespace
{

// The selector's order differs from the engine's: segment 1 is engine type 2, high pass, and
// segment 2 is engine type 1, band pass. With no segment selected the type falls back to 0.
TEST (FilterCardType, SegmentsMapToEngineTypes)
{
    FilterCard card;
    int changes = 0;
    card.onChange = [&] { ++changes; };

    const struct
    {
        int segment;
        int engine;
    } cases[] = { { 0, 0 }, { 1, 2 }, { 2, 1 }, { -1, 0 } };
    for (const auto& c : cases)
    {
        card.typeSelector.setSelectedIndex (c.segment, juce::dontSendNotification);
        EXPECT_EQ (card.getType(), c.engine) << "segment " << c.segment;
    }

    card.setType (1, false);
    EXPECT_EQ (card.typeSelector.getSelectedIndex(), 2) << "band pass";
    card.setType (2, false);
    EXPECT_EQ (card.typeSelector.getSelectedIndex(), 1) << "high pass";
    // Both calls ask for a report, but a type outside 0 to 2 is dropped before either the selector
    // or the owner sees it. The count of 0 also covers all the quiet changes above.
    card.setType (3, true);
    card.setType (-1, true);
    EXPECT_EQ (card.typeSelector.getSelectedIndex(), 1) << "unknown types change nothing";
    EXPECT_EQ (changes, 0);

    card.setType (0, true);
    EXPECT_EQ (changes, 1);
}

// The box uses style + 1 because JUCE keeps item id 0 for no selection. An empty box would then
// give -1, and the card answers 0 instead.
TEST (FilterCardStyle, BoxIdsAreStylesPlusOne)
{
    FilterCard card;
    int changes = 0;
    card.onChange = [&] { ++changes; };
    EXPECT_EQ (card.getStyle(), 1) << "Dual Stage";
    EXPECT_EQ (card.styleBox.getText(), "Dual Stage");

    card.setStyle (0, false);
    EXPECT_EQ (card.getStyle(), 0);
    EXPECT_EQ (card.styleBox.getText(), "Ladder");
    EXPECT_EQ (changes, 0);

    card.setStyle (3, true);
    EXPECT_EQ (card.getStyle(), 3);
    EXPECT_EQ (changes, 1);

    card.styleBox.setSelectedId (0, juce::dontSendNotification);
    EXPECT_EQ (card.getStyle(), 0) << "nothing selected";
}

TEST (FilterCardKnobs, ValueTexts)
{
    FilterCard card;
    // The unit is chosen before rounding, so 999.6 stays in hertz and reads 1000 Hz. Kilohertz
    // values carry one decimal at 9999 and none at 15000, and a value below 1 Hz gets two
    // decimals.
    const struct
    {
        double hz;
        const char* text;
    } cutoffs[] = {
        { 999.6, "1000 Hz" },
        { 1000.0, "1.0 kHz" },
        { 9999.0, "10.0 kHz" },
        { 15000.0, "15 kHz" },
        { 0.5, "0.50 Hz" },
    };
    for (const auto& c : cutoffs)
        EXPECT_EQ (card.cutoffKnob.getTextFromValue (c.hz), c.text);

    EXPECT_EQ (card.cutoffKnob.getValueText(), "2.0 kHz");
    EXPECT_EQ (card.resonanceKnob.getValueText(), "1.20");
    EXPECT_EQ (card.mixKnob.getValueText(), "100%");
    // The reset value differs from the starting value, so a reset takes a new card's resonance
    // from 1.20 to 0.71.
    EXPECT_DOUBLE_EQ (card.resonanceKnob.getResetValue(), 0.71);
    EXPECT_DOUBLE_EQ (card.resonanceKnob.getMaximum(), 10.0);
}

//==============================================================================
TEST (FilterCardResponse, CutoffLevelDependsOnTheStyle)
{
    // A gain of 0.707 is 20 * log10 (0.707), about -3 dB. Styles 0 and 2 lose twice that at the
    // cutoff, about -6 dB.
    const struct
    {
        int style;
        double db;
    } cases[] = { { 1, -3.0 }, { 3, -3.0 }, { 0, -6.0 }, { 2, -6.0 } };

    for (const auto& c : cases)
    {
        // A new card for each style keeps the cutoff at its default of 2000 Hz, the frequency
        // probed below.
        FilterCard card;
        card.setStyle (c.style, false);
        card.resonanceKnob.setValue (0.707, juce::dontSendNotification);
        EXPECT_NEAR (card.magnitudeDbAt (2000.0), c.db, 0.05) << "style " << c.style;
    }
}

TEST (FilterCardResponse, MixZeroIsFlatAndTheRangeIsClamped)
{
    FilterCard card;
    // With no filtered signal in the mix, the level must stay at 0 dB whatever the type and
    // frequency.
    card.mixKnob.setValue (0.0, juce::dontSendNotification);
    for (int type : { 0, 1, 2 })
    {
        card.setType (type, false);
        for (double f : { 20.0, 300.0, 2000.0, 19000.0 })
            EXPECT_NEAR (card.magnitudeDbAt (f), 0.0, 1e-9) << type << " at " << f;
    }

    // Type 0 passes the lows, and 20000 Hz is 200 times the cutoff, so the true level lies far
    // below the -36 dB floor. The exact comparison shows that the result is clamped and not merely
    // close.
    card.mixKnob.setValue (100.0, juce::dontSendNotification);
    card.setType (0, false);
    card.setStyle (0, false);
    card.cutoffKnob.setValue (100.0, juce::dontSendNotification);
    EXPECT_DOUBLE_EQ (card.magnitudeDbAt (20000.0), -36.0) << "far below the floor";

    card.resonanceKnob.setValue (10.0, juce::dontSendNotification);
    EXPECT_DOUBLE_EQ (card.magnitudeDbAt (100.0), 18.0) << "a peak of 40 dB is cut at +18";
}

// A live value moves the drawn response without replacing the knob's own value. Once the live
// cutoff reaches 4000 Hz, the probed frequency is the cutoff itself and no longer lies on the
// falling slope.
TEST (FilterCardResponse, LiveCutoffMovesTheResponseNotThePillText)
{
    FilterCard card;
    const double before = card.magnitudeDbAt (4000.0);
    card.cutoffKnob.setLiveValue (4000.0);
    EXPECT_GT (card.magnitudeDbAt (4000.0), before + 5.0);
    EXPECT_EQ (card.cutoffKnob.getValueText(), "2.0 kHz");
}

//==============================================================================
struct PillCase
{
    const char* name;
    juce::Point<float> marker;
    std::optional<juce::Rectangle<float>> namePill;
    juce::Point<float> expected;
};

// The pills are tried above, below, right and then left of the marker, and a place must stay
// within the inner area and off the envelope pill. If none fits, they go to the corner opposite
// the marker.
TEST (FilterCardPills, CandidatesInOrderThenTheFarSide)
{
    // The inner area spans x from 18 to 382 and y from 58 to 144. Pills 120 wide and 20 high can
    // therefore start no further than (262, 124).
    const juce::Rectangle<float> inner (18.0f, 58.0f, 364.0f, 86.0f); // the default card's plot, inset 4
    const float K = 120.0f;

    // Above, the first case gives x = 200 - 120 / 2 = 140 and y = 110 - 12 - 20 = 78. Below, the
    // gap is again 12, so a marker at y = 62 gives 74. Beside, the gap is 14 and the pills are
    // centred on the marker: 25 + 14 = 39 and 120 - 10 = 110 on the right, 370 - 14 - 120 = 236 on
    // the left.
    const PillCase cases[] = {
        { "room above", { 200.0f, 110.0f }, std::nullopt, { 140.0f, 78.0f } },
        { "above, held inside the right edge", { 370.0f, 110.0f }, std::nullopt, { 262.0f, 78.0f } },
        { "top-left corner: below", { 25.0f, 62.0f }, std::nullopt, { 18.0f, 74.0f } },
        { "left, envelope pill above, no room below: right", { 25.0f, 120.0f }, juce::Rectangle<float> (18.0f, 80.0f, 140.0f, 20.0f), { 39.0f, 110.0f } },
        { "right edge, envelope pill above, no room below: left", { 370.0f, 120.0f }, juce::Rectangle<float> (230.0f, 58.0f, 152.0f, 40.0f), { 236.0f, 110.0f } },
        { "beside, held above the inner bottom", { 25.0f, 138.0f }, juce::Rectangle<float> (18.0f, 96.0f, 200.0f, 20.0f), { 39.0f, 124.0f } },
        { "nothing fits, marker top-left: bottom right", { 60.0f, 80.0f }, juce::Rectangle<float> (18.0f, 58.0f, 364.0f, 86.0f), { 262.0f, 124.0f } },
        { "nothing fits, marker bottom-right: top left", { 300.0f, 130.0f }, juce::Rectangle<float> (18.0f, 58.0f, 364.0f, 86.0f), { 18.0f, 58.0f } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (FilterCard::placeValuePills (c.marker, K, inner, c.namePill), c.expected) << c.name;
}

//==============================================================================
class FilterCardWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        QEL_REQUIRE_DISPLAY();
        card.onChange = [this] { ++changes; };
        window = std::make_unique<DesktopWindow> (card, card.getWidth(), card.getHeight());
    }

    // Takes the window down while the card it shows still exists.
    void TearDown() override { window.reset(); }

    FilterCard card;
    int changes = 0;
    std::unique_ptr<DesktopWindow> window;
};

// Cutoff runs logarithmically from 20 Hz at 6 percent of the width to 20000 Hz at 94 percent.
// Resonance runs logarithmically from 10, 12 px below the top, down to 0.1 at the end of the inner
// height. Presses beyond these insets are held at the range ends.
TEST_F (FilterCardWindow, PressesAtTheInsetEdgesReachTheRangeEnds)
{
    const auto area = card.getPlotArea().toFloat();
    ASSERT_EQ (card.getPlotArea(), juce::Rectangle<int> (14, 54, 372, 94));
    // The inner height is the plot's height less 36, here 94 - 36 = 58.
    const float D = FilterCard::plotInnerHeight (area);
    ASSERT_FLOAT_EQ (D, 58.0f);

    // The centre gives the geometric means: 20 * sqrt (1000), about 632 Hz, and sqrt (10 * 0.1) =
    // 1. The last case lies 1 px inside the plot's corner, outside both insets, and still yields
    // 20 Hz and 0.1.
    const struct
    {
        juce::Point<float> at;
        double cutoff;
        double resonance;
    } cases[] = {
        { { area.getX() + 0.06f * area.getWidth(), area.getY() + 12.0f }, 20.0, 10.0 },
        { { area.getX() + 0.94f * area.getWidth(), area.getY() + 12.0f + D }, 20000.0, 0.1 },
        { { area.getX() + 0.5f * area.getWidth(), area.getY() + 12.0f + D / 2.0f }, 20.0 * std::sqrt (1000.0), 1.0 },
        { { area.getX() + 1.0f, area.getBottom() - 1.0f }, 20.0, 0.1 },
    };

    for (const auto& c : cases)
    {
        window->click (card, c.at);
        window->pause();
        // The tolerance is a thousandth of the expected value, so it is equally strict at 20 Hz
        // and at 20000 Hz.
        EXPECT_NEAR (card.cutoffKnob.getValue(), c.cutoff, c.cutoff * 1e-3) << c.at.toString();
        EXPECT_NEAR (card.resonanceKnob.getValue(), c.resonance, c.resonance * 1e-3) << c.at.toString();
    }
    EXPECT_GE (changes, 4);
}

TEST_F (FilterCardWindow, DragMovesCutoffAndResonanceTogetherAndHighlightsWhileHeld)
{
    const auto area = card.getPlotArea().toFloat();
    window->press (card, area.getCentre());
    EXPECT_TRUE (card.isDragging());
    const int afterPress = changes;

    window->dragTo (card, { area.getX() + 0.06f * area.getWidth(), area.getY() + 12.0f });
    EXPECT_NEAR (card.cutoffKnob.getValue(), 20.0, 0.02);
    EXPECT_NEAR (card.resonanceKnob.getValue(), 10.0, 0.01);
    EXPECT_GT (changes, afterPress);

    // The release happens outside the plot and must still end the drag, or the highlight would
    // stay on.
    window->releaseAt (card, { 0.0f, 0.0f });
    EXPECT_FALSE (card.isDragging());
}

// Where the press lands decides. It is at y = 30, above the plot's top of 54, so moving into the
// plot afterwards does not start a drag or change the cutoff.
TEST_F (FilterCardWindow, PressOutsideThePlotDoesNotDrag)
{
    window->press (card, { 200.0f, 30.0f });
    window->dragTo (card, { 200.0f, 100.0f });
    EXPECT_FALSE (card.isDragging());
    EXPECT_DOUBLE_EQ (card.cutoffKnob.getValue(), 2000.0);
    window->releaseAt (card, { 200.0f, 100.0f });
}

TEST_F (FilterCardWindow, ClickingHighPassReportsEngineTypeTwo)
{
    // The wider card gives the selector room for its segments; the assertion makes sure it has not
    // fallen back to the select box, which would leave nothing to click.
    card.setSize (600, 326);
    ASSERT_FALSE (card.typeSelector.showsSelectBox());
    window->click (card.typeSelector, card.typeSelector.getSegmentRects()[1].getCentre());
    EXPECT_EQ (card.getType(), 2);
    EXPECT_EQ (changes, 1);
}

// A plot 36 px high has an inner height of 0, so a vertical position has no resonance to stand
// for. The drag therefore moves only the cutoff, and the resonance keeps its default of 1.2.
TEST_F (FilterCardWindow, LowPlotSetsTheCutoffAndKeepsTheResonance)
{
    card.setSize (400, 104);
    const auto area = card.getPlotArea().toFloat();
    ASSERT_EQ (card.getPlotArea().getHeight(), 36);
    ASSERT_FLOAT_EQ (FilterCard::plotInnerHeight (area), 0.0f);

    window->press (card, { area.getX() + 0.94f * area.getWidth(), area.getY() + 5.0f });
    window->dragTo (card, { area.getX() + 0.94f * area.getWidth(), area.getBottom() - 2.0f });
    window->releaseAt (card, { area.getX() + 0.94f * area.getWidth(), area.getBottom() - 2.0f });
    EXPECT_NEAR (card.cutoffKnob.getValue(), 20000.0, 1.0);
    EXPECT_DOUBLE_EQ (card.resonanceKnob.getValue(), 1.2);
}

TEST (FilterCardRepaint, LiveValueRepaintsOnlyThePlot)
{
    FilterCard card;
    card.setVisible (true);
    // Attached after construction, so the requests made while the card was being built are not
    // counted.
    auto& recorder = RepaintRecorder::attach (card);
    card.resonanceKnob.setLiveValue (3.0);

    int plotRequests = 0;
    // Each request must either be exactly the plot or lie within the resonance knob; one for the
    // whole card fails the containment check.
    for (const auto& r : recorder.requests)
    {
        if (r == card.getPlotArea())
            ++plotRequests;
        else
            EXPECT_TRUE (card.resonanceKnob.getBounds().contains (r)) << r.toString();
    }
    EXPECT_EQ (plotRequests, 1);
}

//==============================================================================
class FilterCardRender : public testing::TestWithParam<NamedTheme>
{};

TEST_P (FilterCardRender, ResponseMarkerAndPills)
{
    ScopedTheme theme (GetParam().make());
    FilterCard card;
    card.setEnvelopeName ("Filter ADSR");
    const auto image = render (card, juce::String ("filter_card_") + GetParam().name);

    const auto area = card.getPlotArea().toFloat();
    // The marker sits on the curve at the cutoff, so both coordinates come from the default 2000
    // Hz.
    const float mx = FilterCard::xOfFrequency (area, 2000.0);
    const float my = FilterCard::yOfDb (area, card.magnitudeDbAt (2000.0));

    EXPECT_TRUE (pixelIs (image, (int) mx, (int) my, token ("surface.card"), 10)) << "the marker's face";
    EXPECT_TRUE (pixelIs (image, (int) mx, (int) (my - 6.0f), token ("text.primary"), 40)) << "its ring";

    // The fill under the curve, at 100 Hz half way between curve and floor.
    const float curveY = FilterCard::yOfDb (area, card.magnitudeDbAt (100.0));
    // -36 dB is the lowest level the response returns, and the fill reaches down to it.
    const float floorY = FilterCard::yOfDb (area, -36.0);
    const int fx = (int) FilterCard::xOfFrequency (area, 100.0) + 6;
    EXPECT_TRUE (pixelIs (image, fx, (int) ((curveY + floorY) / 2.0f),
                          token ("surface.elevated").interpolatedWith (token ("filter.curve"), 0.18f), 8));
    // Above the curve there is no fill.
    EXPECT_TRUE (pixelIs (image, fx, (int) curveY - 8, token ("surface.elevated"), 3));

    // The envelope pill sits at the top right, clear of the marker.
    const float nameWidth = FilterCard::valuePillWidth ("Filter ADSR");
    // The pill is inset 4 px from the plot's right edge, so its left edge is at the right edge
    // less 4 and its width; the sample is taken 3 px inside that.
    EXPECT_TRUE (pixelIs (image, (int) (area.getRight() - 4.0f - nameWidth + 3.0f), (int) area.getY() + 8, token ("surface.card"), 4));
}

TEST_P (FilterCardRender, EnvelopePillMovesLeftOffTheMarker)
{
    ScopedTheme theme (GetParam().make());
    FilterCard card;
    card.setEnvelopeName ("Filter ADSR");
    card.cutoffKnob.setValue (20000.0, juce::dontSendNotification);
    // The level is held at +18 dB, and the marker stands at 94 percent of the width, where the
    // envelope pill would otherwise go.
    card.resonanceKnob.setValue (10.0, juce::dontSendNotification); // +20 dB: the marker at the plot's top right
    const auto image = render (card, juce::String ("filter_card_pill_left_") + GetParam().name);

    const auto area = card.getPlotArea().toFloat();
    EXPECT_TRUE (pixelIs (image, (int) area.getX() + 8, (int) area.getY() + 8, token ("surface.card"), 4)) << "at the left";
    EXPECT_TRUE (pixelIs (image, (int) area.getRight() - 60, (int) area.getY() + 8, token ("surface.elevated"), 30))
        << "gone from the right";
}

TEST_P (FilterCardRender, LowPlotShowsOnlyItsBox)
{
    ScopedTheme theme (GetParam().make());
    FilterCard card;
    // This leaves an inner height of 38 - 36 = 2, so the plot must stay empty even when that
    // height is small and not just zero.
    card.setSize (400, 106);
    ASSERT_EQ (card.getPlotArea().getHeight(), 38);
    const auto image = render (card, juce::String ("filter_card_low_") + GetParam().name);

    const auto area = card.getPlotArea();
    // Walks a grid over the whole interior, 3 px clear of the border, so that a marker, a pill or
    // part of a curve would be caught.
    for (int x = area.getX() + 3; x < area.getRight() - 3; x += 5)
        for (int y = area.getY() + 3; y < area.getBottom() - 3; y += 4)
            ASSERT_TRUE (pixelIsOpaque (image, x, y, token ("surface.elevated"), 2)) << x << ", " << y;
}

TEST_P (FilterCardRender, SwitchedOffFadesTheCurve)
{
    ScopedTheme theme (GetParam().make());
    FilterCard card;
    card.setSize (600, 326);
    const auto on = render (card, juce::String ("filter_card_wide_") + GetParam().name);
    card.enableSwitch.setToggleState (false, juce::dontSendNotification);
    const auto off = render (card, juce::String ("filter_card_off_") + GetParam().name);

    // Near the resonance peak below the cutoff, where the curve runs flat and off the 0 dB line.
    const auto area = card.getPlotArea().toFloat();
    const int x = (int) FilterCard::xOfFrequency (area, 1500.0);
    const int y = (int) std::floor (FilterCard::yOfDb (area, card.magnitudeDbAt (1500.0)));
    const auto curve = token ("filter.curve");
    EXPECT_TRUE (pixelIs (on, x, y, curve, 10));
    // Switching off draws the curve at 35 percent over the plot's ground. The wider tolerance
    // allows for the blended edge of a thin line.
    EXPECT_TRUE (pixelIs (off, x, y, token ("surface.elevated").interpolatedWith (curve, 0.35f), 16));
}

// Runs each render test once per theme and puts the theme's name in the test name, so a failure
// shows which theme it came from.
INSTANTIATE_TEST_SUITE_P (Themes, FilterCardRender, testing::ValuesIn (testThemes),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
