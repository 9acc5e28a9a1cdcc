/*
 * Renders reverb cards to images and compares pixels with the positions and colours expected from
 * the card's own geometry and scaling functions. Most tests build an off-screen fixture with a
 * view and settings, render it, then sample points or scan rows inside the graph area, inset by
 * two pixels to stay clear of the frame. The ripple test instead needs a card in a real window,
 * because rings depend on a phase that advances with time. Settings must be in place before
 * rendering, since they are written without notifying listeners and the image is taken at once.
 */
#include "ReverbCardTestSupport.h"

#include "ui/ReverbCard.h"

#include <cmath>
#include <memory>

using namespace qel::ui;
using namespace qel::test;

namespace
{

const auto& colours()
{
    return qel::published();
}

// An aggregate filled by position in the tests, so { 60.0, 20.0, 250.0, true } is size, decay,
// pre-delay, on. Reordering the fields would silently change the meaning of the cases.
struct Settings
{
    double size = 60.0, decay = 2.5, preDelay = 20.0;
    bool on = true;
};

// Writes the controls silently, so no listener reacts; the new values only show in whatever the
// card draws or measures next.
void apply (ReverbCard& card, const Settings& s)
{
    card.sizeKnob.setValue (s.size, juce::dontSendNotification);
    card.decayKnob.setValue (s.decay, juce::dontSendNotification);
    card.preDelayKnob.setValue (s.preDelay, juce::dontSendNotification);
    card.enableSwitch.setToggleState (s.on, juce::dontSendNotification);
}

// A card off screen (so every picture measures at once), in a view, with settings.
struct ViewFixture
{
    explicit ViewFixture (int view, Settings s = {}, int width = ReverbCard::defaultWidth)
    {
        card.setSize (width, ReverbCard::defaultHeight);
        card.viewSelector.setSelectedIndex (view, juce::dontSendNotification);
        apply (card, s);
    }

    juce::Image render (const juce::String& name) { return qel::test::render (card, name); }

    ReverbCard card;
};

juce::Colour over (juce::Colour background, juce::Colour colour, float alpha)
{
    // The colour's own alpha is discarded and the separate alpha becomes the mixing proportion: 0
    // gives the background, 0.5 the midpoint, 1 the full colour.
    return background.interpolatedWith (colour.withAlpha (1.0f), alpha);
}

// Columns of a row whose pixel differs clearly from the background, as runs: one per line.
std::vector<juce::Range<int>> inkRuns (const juce::Image& image, int y, int from, int to, juce::Colour background)
{
    std::vector<juce::Range<int>> runs;
    for (int x = from; x < to; ++x)
    {
        // Small differences up to 12 count as background, so faint blending does not create runs
        // of its own.
        if (colourDistance (image.getPixelAt (x, y), background) <= 12)
            continue;
        // Ranges are half-open: ink at columns 10 and 11 gives [10, 12), whose end equals the next
        // column, so ink at 12 extends it. A single background column in between starts a new run.
        if (! runs.empty() && runs.back().getEnd() == x)
            runs.back().setEnd (x + 1);
        else
            runs.push_back ({ x, x + 1 });
    }
    return runs;
}

//==============================================================================
// For a person to look at: each view at the default settings, at the longest decay and
// pre-delay, and switched off; the compact card at 500 px.
TEST (ReverbCardViews, RendersForReview)
{
    const struct
    {
        const char* name;
        Settings settings;
    } variants[] = {
        { "default", {} },
        { "decay20", { 60.0, 20.0, 250.0, true } },
        { "off", { 60.0, 2.5, 20.0, false } },
    };
    const char* views[] = { "waterfall", "bloom", "room" };

    for (int view = 0; view < 3; ++view)
        for (const auto& v : variants)
        {
            ViewFixture f (view, v.settings);
            const auto image = f.render (juce::String ("reverb_card_") + views[view] + "_" + v.name);
            EXPECT_EQ (image.getWidth(), 820);
        }

    for (int view = 0; view < 3; ++view)
    {
        ViewFixture f (view, {}, 500);
        f.render (juce::String ("reverb_card_compact_500_") + views[view]);
    }
}

//==============================================================================
TEST (ReverbCardRoom, DimensionsFollowSize)
{
    // Width and depth are 12 and 8 times the room scale, while height is 4.5 times its square
    // root. At size 61 the scale is 1.0125, giving 12.15, 8.1 and about 4.53, shown as 4.5. At
    // size 0 it is 0.25, giving 3, 2 and 2.25, shown as 2.2.
    const struct
    {
        double size;
        const char* text;
    } cases[] = {
        { 60.0, "12 x 8 x 4.5 m" },
        { 100.0, "18 x 12 x 5.5 m" },
        { 0.0, "3 x 2 x 2.2 m" },
        { 61.0, "12.15 x 8.1 x 4.5 m" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ReverbCard::roomDimensionsText (c.size), c.text) << c.size;
}

// The box's 2.2 px edges are where the room's size puts them: s = 0.25 at Size 0 (a room of
// 3 x 2 x 2.25 units), 1 at 60, 1.5 at 100.
TEST (ReverbCardRoom, TheBoxHasTheRoomsSize)
{
    const struct
    {
        double size;
        float hx, hz, hy;
    } cases[] = {
        { 0.0, 1.5f, 1.0f, 2.25f },
        { 60.0, 6.0f, 4.0f, 4.5f },
        { 100.0, 9.0f, 6.0f, 4.5f * std::sqrt (1.5f) },
    };

    for (const auto& c : cases)
    {
        ViewFixture f (ReverbCard::roomView, { c.size, 2.5, 20.0, true });
        // hx is half the room's width, 6 at scale 1, so 1.5 / 6 gives 0.25 for size 0.
        EXPECT_FLOAT_EQ (ReverbCard::roomScaleFor (c.size), c.hx / 6.0f);
        const auto image = f.render ("reverb_room_size_" + juce::String ((int) c.size));
        const auto r = f.card.getGraphArea().reduced (2).toFloat();
        // The arguments run width, depth, height, in the order projectPoint takes them; x and z
        // are measured from the room's centre, y from the floor.
        const auto at = [r] (float x, float z, float y) { return ReverbCard::projectPoint (x, z, y, r).roundToInt(); };

        // Midpoints of the far top edge, the far right upright and the right floor edge.
        for (auto p : { at (0.0f, c.hz, c.hy), at (c.hx, c.hz, 0.5f * c.hy), at (c.hx, 0.0f, 0.0f) })
            EXPECT_TRUE (pixelCloserTo (image, p.x, p.y, colours().shellText, colours().shellElevated)) << c.size;

        // A little beyond the far top corner there is no room.
        const auto beyond = at (c.hx * 1.15f, c.hz * 1.15f, c.hy * 1.15f);
        // For a large room the point 15 % beyond the corner can project outside the picture, where
        // there is no background to compare, so it is only tested when it lies inside.
        if (r.contains (beyond.toFloat()))
        {
            EXPECT_TRUE (pixelIs (image, beyond.x, beyond.y, colours().shellElevated, 3)) << c.size;
        }
    }
}

// The back wall's tint grows with the decay up to half opacity.
TEST (ReverbCardRoom, WallOpacityFollowsDecay)
{
    // The values fit 0.06 + 0.03 x decay, capped at 0.5: 2.5 s gives 0.135 and 0.3 s gives 0.069,
    // while 16 s would give 0.54 and is held at 0.5.
    const struct
    {
        double decay;
        float alpha;
    } cases[] = { { 20.0, 0.5f }, { 0.3, 0.069f }, { 2.5, 0.135f }, { 16.0, 0.5f } };

    for (const auto& c : cases)
    {
        EXPECT_NEAR (ReverbCard::wallAlphaFor (c.decay), c.alpha, 1e-6f) << c.decay;

        ViewFixture f (ReverbCard::roomView, { 60.0, c.decay, 20.0, true });
        const auto image = f.render ("reverb_room_decay_" + juce::String (c.decay));
        // Between grid lines in the middle of the back wall (z = 4, across -6..6, up to 4.5).
        const auto p = ReverbCard::projectPoint (2.5f, 4.0f, 2.5f, f.card.getGraphArea().reduced (2).toFloat()).roundToInt();
        EXPECT_TRUE (pixelIs (image, p.x, p.y, over (colours().shellElevated, colours().shellReverbCurve, c.alpha), 2)) << c.decay;
    }
}

// Switched off, the picture is the same drawing at 35 %: every pixel lies 35 % of the way
// from the picture's background towards what it shows when on.
TEST (ReverbCardViews, SwitchedOffEachViewIsDrawnAtThirtyFivePercent)
{
    const char* names[] = { "waterfall", "bloom", "room" };
    for (int view = 0; view < 3; ++view)
    {
        ViewFixture on (view), off (view, { 60.0, 2.5, 20.0, false });
        const auto a = on.render (juce::String ("reverb_on_") + names[view]);
        const auto b = off.render (juce::String ("reverb_off_") + names[view]);
        const auto background = colours().shellElevated;
        const auto inside = on.card.getGraphArea().reduced (2);

        int checked = 0, wrong = 0;
        for (int y = inside.getY(); y < inside.getBottom(); y += 2)
            for (int x = inside.getX(); x < inside.getRight(); x += 2)
            {
                const auto full = a.getPixelAt (x, y);
                // Pixels near the background are skipped: 35 % of a small difference would vanish
                // within the tolerance below and prove nothing.
                if (colourDistance (full, background) < 90)
                    continue;
                ++checked;
                if (colourDistance (b.getPixelAt (x, y), over (background, full, 0.35f)) > 9)
                    ++wrong;
            }

        // Without a minimum number of compared pixels, a blank picture would pass with zero wrong
        // ones.
        EXPECT_GT (checked, 100) << names[view];
        EXPECT_EQ (wrong, 0) << names[view] << ": of " << checked;
        // One pixel left of the inset area lies on the frame, which must keep its full border
        // colour when the contents fade.
        EXPECT_TRUE (pixelIs (b, inside.getX() - 1, inside.getCentreY(), colours().shellBorder, 3)) << "the frame stays";
    }
}

TEST (ReverbCardRoom, SwitchedOffShowsNoRipples)
{
    QEL_REQUIRE_DISPLAY();
    ShownReverbCard<> shown (ReverbCard::roomView);
    auto& card = *shown.card;
    // Rings appear once the phase passes the pre-delay's 0.16 s.
    ASSERT_TRUE (pumpUntil ([&] { return card.getRipplePhase() > 0.5 && card.getRipplePhase() < 2.0; }, 5000));
    // Freezes the phase while rings are visible, so the renders below cannot drift to a moment
    // without them.
    card.stopTimer();

    ReverbCard still; // never animated: no rings
    still.viewSelector.setSelectedIndex (ReverbCard::roomView, juce::dontSendNotification);
    const auto area = card.getGraphArea();

    const auto rippling = render (card, "reverb_room_ripples");
    const auto calm = render (still, "reverb_room_calm");
    int differing = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            differing += rippling.getPixelAt (x, y) != calm.getPixelAt (x, y) ? 1 : 0;
    // Proves that the rings are visible at this phase; otherwise the equality check after
    // switching off could pass without testing anything.
    ASSERT_GT (differing, 200) << "switched on, the rings show";

    // The phase of the first card is still past the pre-delay, so only the switch can account for
    // the rings being gone.
    card.enableSwitch.setToggleState (false, juce::dontSendNotification);
    still.enableSwitch.setToggleState (false, juce::dontSendNotification);
    const auto quiet = render (card, "reverb_room_ripples_off");
    const auto calmOff = render (still, "reverb_room_calm_off");
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ASSERT_EQ (quiet.getPixelAt (x, y), calmOff.getPixelAt (x, y)) << "at " << x << ", " << y;
}

//==============================================================================
// The lines of the time grid and the decay marker, where they cross the row above the shape.
std::vector<int> gridColumns (ReverbCard& card, const juce::Image& image)
{
    const auto g = card.getGraphArea();
    std::vector<int> centres;
    // The row lies 5 px below the top and stops 3 px short of both sides, so the frame is not
    // taken for a line. Each run is reduced to its middle column: [10, 13) becomes 11.
    for (auto run : inkRuns (image, g.getY() + 5, g.getX() + 3, g.getRight() - 3, colours().shellElevated))
        centres.push_back ((run.getStart() + run.getEnd() - 1) / 2);
    return centres;
}

TEST (ReverbCardBloom, HalfSecondGridUpToSixSecondsWholeSecondsAbove)
{
    // The expected lines mix the grid with the decay marker, in order of time. At 4.8 s the marker
    // is an extra line between 4.5 and 5.0; at 1.0 s it falls on a grid line and both merge into
    // one run. The end of the time axis has no line: 6.0 is missing from the first case.
    const struct
    {
        double decay;
        float length;
        std::vector<double> lines;
    } cases[] = {
        { 4.8, 6.0f, { 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5, 4.8, 5.0, 5.5 } },
        { 5.2, 6.5f, { 1.0, 2.0, 3.0, 4.0, 5.0, 5.2, 6.0 } },
        { 1.0, 1.5f, { 0.5, 1.0 } },
    };

    for (const auto& c : cases)
    {
        ViewFixture f (ReverbCard::bloomView, { 60.0, c.decay, 0.0, true });
        ASSERT_FLOAT_EQ (f.card.getDisplayLength(), c.length);
        const auto image = f.render ("reverb_bloom_grid_" + juce::String (c.length));

        const auto found = gridColumns (f.card, image);
        // The counts must match before the loop, which indexes both lists together.
        ASSERT_EQ (found.size(), c.lines.size()) << c.length << " s: the lines and the decay marker";
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_NEAR (found[i], f.card.timeToX (c.lines[i]), 1.5) << c.length << " s, line " << i;
    }
}

TEST (ReverbCardBloom, DecayLabelFlipsLeftNearTheRightEdge)
{
    // Length 14 s: the marker of 12 s sits at x 683, that of 13.5 s at x 765 (edge 806).
    const struct
    {
        double decay;
        bool left;
    } cases[] = { { 12.0, false }, { 13.5, true }, { 2.5, false } };

    for (const auto& c : cases)
    {
        ViewFixture f (ReverbCard::bloomView, { 60.0, c.decay, 0.0, true });
        const auto image = f.render ("reverb_bloom_label_" + juce::String (c.decay));
        const int xd = juce::roundToInt (f.card.timeToX (c.decay));
        const int top = f.card.getGraphArea().getY() + 8;
        const auto ink = colours().shellText, background = colours().shellElevated;

        // The two search windows leave 4 px free on either side of the marker so its own line is
        // not read as text. To the right, a marker at 683 needs columns up to 765, which fit
        // before the edge at 806; one at 765 would need 847, so its label goes left.
        const auto rightOf = inkColumns (image, ink, background, { xd + 4, top, 78, 16 });
        const auto leftOf = inkColumns (image, ink, background, { xd - 80, top, 76, 16 });
        EXPECT_EQ (rightOf.isEmpty(), c.left) << c.decay;
        EXPECT_EQ (leftOf.isEmpty(), ! c.left) << c.decay;
        if (c.left)
        {
            EXPECT_GE (leftOf.getEnd(), xd - 9) << "right-aligned against the marker";
        }
    }
}

TEST (ReverbCardWaterfall, AnAnalysisWithoutSlicesDrawsOnlyTheEmptyArea)
{
    ViewFixture f (ReverbCard::waterfallView);
    f.card.ensureAnalysis();
    const auto inside = f.card.getGraphArea().reduced (2);

    const auto countInk = [&] (const juce::Image& image) {
        int ink = 0;
        for (int y = inside.getY(); y < inside.getBottom(); ++y)
            for (int x = inside.getX(); x < inside.getRight(); ++x)
                ink += colourDistance (image.getPixelAt (x, y), colours().shellElevated) > 6 ? 1 : 0;
        return ink;
    };
    ASSERT_GT (countInk (f.render ("reverb_waterfall_slices")), 10000);

    ReverbAnalysis empty;
    // The empty result carries the card's present request, so it counts as the analysis of the
    // current settings and rendering keeps it instead of measuring again.
    empty.request = f.card.getRequest();
    f.card.applyAnalysis (std::move (empty));
    EXPECT_EQ (countInk (f.render ("reverb_waterfall_no_slices")), 0);
}

} // namespace
