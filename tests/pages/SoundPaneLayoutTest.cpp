/*
 * These tests pin down where the sound page puts its cards and how the result looks. The first two
 * ask computeLayout() for rectangles at a given width and insert order, with no need to size the
 * page. The next sizes the page and compares the real bounds with that same calculation, then
 * checks the preset bar and the keyboard focus. The last draws the page once per theme and probes
 * single pixels for the card shadows and the preset row.
 */
#include "SoundPaneTestSupport.h"

#include "pages/SoundPresetBar.h"

using namespace qel;
using namespace qel::test;
using R = juce::Rectangle<int>;

namespace
{
using SoundPaneLayout = SoundPaneTest;

TEST_F (SoundPaneLayout, TheOscillatorsTakeTwoThirdsAndTheColumnGetsWhatIsLeft)
{
    auto& p = makePage();
    const int switches = p.playCard.rootBassSwitch.getPreferredWidth() + p.playCard.limitVoicesSwitch.getPreferredWidth() + 24;
    // The limit is 383 px, which is the 411 px column less 28. If the switches did not fit, the
    // play height of 114 expected at 1280 would not hold, so the test stops here.
    ASSERT_LT (switches, 1248 - 821 - 44) << "at 1280 the play card's switches share a row";

    const struct
    {
        int width;
        // The usable width W is the page width less 16 px on each side. At 1280 that is 1248, and
        // two thirds of what remains after a 16 px gap is 821. The column starts at 16 + 821 + 16
        // = 853 and gets 1248 - 821 - 16 = 411. At a width of 20, W would be negative and counts
        // as 0.
        int oscW, columnX, columnW, playH, oscH;
    } cases[] = {
        { 1280, 821, 853, 411, 114, 308 }, // W 1248, B 821
        { 700, 642, 674, 10, 126, 320 },   // W 668: B stays 642, a 10 px column
        { 674, 642, 658, 0, 126, 320 },    // W 642: no room for the column, no gap either
        { 600, 568, 584, 0, 126, 320 },    // below 642 the oscillators take all of W
        { 20, 0, 16, 0, 126, 320 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        const auto l = p.computeLayout (c.width, { 1, 0, 2 });
        EXPECT_EQ (l.oscillators, R (16, 72, c.oscW, c.oscH));
        EXPECT_EQ (l.play, R (c.columnX, 72, c.columnW, c.playH));
        // The oscillators end level with the glide card: 114 + 16 + 178 = 308 at 1280, and 126 +
        // 16 + 178 = 320 in the narrower rows. A new play height therefore moves everything below.
        EXPECT_EQ (l.glide, R (c.columnX, 72 + c.playH + 16, c.columnW, 178)) << "the glide card is always 178 high";
        EXPECT_EQ (l.scope, R (c.columnX, 72 + c.oscH + 16, c.columnW, 178));
        EXPECT_EQ (l.volumeEnvelope.getY(), 72 + c.oscH + 16);
        EXPECT_EQ (l.bottom, 72 + c.oscH + 16 + 178 + 16 + 326);
        // The content height adds a 16 px margin under the last row. At 1280 the bottom is 72 +
        // 308 + 16 + 178 + 16 + 326 = 916, so the page is 932 high.
        EXPECT_EQ (p.getContentHeight (c.width), l.bottom + 16);
    }
}

TEST_F (SoundPaneLayout, EnvelopesSplitTheOscillatorWidthAndInsertCardsFollowTheOrder)
{
    auto& p = makePage();

    auto l = p.computeLayout (1280, { 1, 0, 2 });
    // The envelopes share the 821 px of the oscillators: less a gap of 16, 805 remain, and the odd
    // pixel goes to the filter envelope. The insert cards below share the full 1248, so each gets
    // 616.
    EXPECT_EQ (l.volumeEnvelope, R (16, 396, 402, 178));
    EXPECT_EQ (l.filterEnvelope, R (434, 396, 403, 178));
    EXPECT_EQ (l.distortion, R (16, 590, 616, 326)) << "the distortion runs first";
    EXPECT_EQ (l.filter, R (648, 590, 616, 326));

    l = p.computeLayout (1280, { 0, 1, 2 });
    EXPECT_EQ (l.filter, R (16, 590, 616, 326));
    EXPECT_EQ (l.distortion, R (648, 590, 616, 326));

    // Narrower than the gaps: the gaps shrink first and no width goes negative.
    l = p.computeLayout (40, { 0, 1, 2 });
    // At 40 the usable width is 8, less than one 16 px gap. The gap shrinks to those 8 and both
    // cards get nothing, which puts the second one at 16 + 0 + 8 = 24.
    EXPECT_EQ (l.filter.getWidth(), 0);
    EXPECT_EQ (l.distortion.getX(), 24);
    EXPECT_EQ (l.distortion.getWidth(), 0);
}

TEST_F (SoundPaneLayout, ThePageLaysItsCardsOutAndAdoptsThePresetBarWithoutAShadow)
{
    auto& p = makePage();
    SoundPresetBar bar;
    p.setPresetBar (&bar);
    p.setSize (1280, p.getContentHeight (1280));

    const auto l = p.computeLayout (1280, p.getInsertOrder());
    EXPECT_EQ (p.oscillatorsCard.getBounds(), l.oscillators);
    EXPECT_EQ (p.playCard.getBounds(), l.play);
    EXPECT_EQ (p.glideCard.getBounds(), l.glide);
    EXPECT_EQ (p.volumeEnvelopeCard.getBounds(), l.volumeEnvelope);
    EXPECT_EQ (p.filterEnvelopeCard.getBounds(), l.filterEnvelope);
    EXPECT_EQ (p.scopeCard.getBounds(), l.scope);
    EXPECT_EQ (p.filterCard.getBounds(), l.filter);
    EXPECT_EQ (p.distortionCard.getBounds(), l.distortion);

    EXPECT_EQ (bar.getParentComponent(), &p);
    EXPECT_TRUE (bar.isVisible());
    // The bar sits 14 px inside the row on the left and right: it starts at 16 + 14 = 30 and is
    // 1248 - 28 = 1220 wide.
    EXPECT_EQ (bar.getBounds(), R (30, 14, 1248 - 28, 28));
    EXPECT_TRUE ((bool) bar.getProperties()["noShadow"]);

    // Nothing on the page takes the keyboard focus from the shell.
    std::function<void (juce::Component&)> check = [&] (juce::Component& c) {
        for (auto* child : c.getChildren())
        {
            // Skipping the bar here also leaves out its children, because the recursion below is
            // not reached for it.
            if (child == &bar)
                continue;
            EXPECT_FALSE (child->getWantsKeyboardFocus()) << child->getName() << " in " << c.getName();
            EXPECT_FALSE (child->getMouseClickGrabsKeyboardFocus());
            check (*child);
        }
    };
    check (p);
}

TEST_F (SoundPaneLayout, OnlyTheSoundPageControlsAreShownOnTheOscillatorsCard)
{
    auto& p = makePage();
    auto& osc = p.oscillatorsCard;
    EXPECT_FALSE (osc.isHeaderShown());
    EXPECT_FALSE (osc.legatoSwitch.isVisible());
    EXPECT_FALSE (osc.triggerMode.isVisible());
    EXPECT_FALSE (osc.limitVoicesSwitch.isVisible());
    EXPECT_FALSE (osc.osc2.oscSwitch.isVisible());
    // The switch of the second oscillator is hidden, so a user could not turn it back on; it has
    // to report on by itself.
    EXPECT_TRUE (osc.osc2.isOscOn()) << "both oscillators always sound";
    EXPECT_EQ (p.volumeEnvelopeCard.getTitle(), "Volume");
    EXPECT_EQ (p.filterEnvelopeCard.getTitle(), "Filter");
    EXPECT_EQ (p.filterCard.getEnvelopeName(), "Filter ADSR");
}

//==============================================================================
class SoundPaneRender : public SoundPaneTest, public testing::WithParamInterface<NamedTheme>
{};

TEST_P (SoundPaneRender, EveryCardStandsOnItsHardShadow)
{
    // The theme is put in place before the page is made and before the colours are fetched, so
    // that the drawing and the expected colours belong to the same theme.
    ScopedTheme theme (GetParam().make());
    const auto& colours = published();
    auto& p = makePage();
    SoundPresetBar bar;
    bar.getPresetCombo().addItem ("Init", 1);
    bar.getPresetCombo().setSelectedId (1, juce::dontSendNotification);
    p.setPresetBar (&bar);
    p.setSize (1280, p.getContentHeight (1280));

    const auto image = render (p, juce::String ("pages_sound_page_1280_") + GetParam().name);

    for (juce::Component* card : std::initializer_list<juce::Component*> { &p.oscillatorsCard, &p.playCard, &p.glideCard,
                                                                           &p.scopeCard, &p.filterCard, &p.distortionCard })
    {
        // The shadow is the card's shape moved 5 px right and down, without blur. A point 2 px
        // past the right or bottom edge at mid-length lies in it, while a point 2 px below the
        // card's top on the right still shows the window.
        const auto b = card->getBounds();
        EXPECT_TRUE (pixelIs (image, b.getRight() + 2, b.getCentreY(), colours.shellBorder)) << "shadow right of " << b.toString();
        EXPECT_TRUE (pixelIs (image, b.getCentreX(), b.getBottom() + 2, colours.shellBorder)) << "shadow below " << b.toString();
        EXPECT_TRUE (pixelIs (image, b.getRight() + 2, b.getY() + 2, colours.shellWindow)) << "the shadow starts 5 px down";
    }

    // The preset row: a card background with its own shadow, the bar inside without one.
    EXPECT_TRUE (pixelIs (image, 16 + 1, 28, colours.shellBorder)) << "the row's outline";
    // The height 28 is the middle of the bar, which runs from 14 to 42. In the next line, x = 24
    // lies between the row's outline at 16 and the bar's start at 30, so it must show the bare
    // card colour.
    EXPECT_TRUE (pixelIs (image, 16 + 1248 + 2, 28, colours.shellBorder)) << "the row's shadow";
    EXPECT_TRUE (pixelIs (image, 24, 28, colours.shellCard));

    // At the program's smallest realistic width too, for review.
    p.setSize (1000, p.getContentHeight (1000));
    render (p, juce::String ("pages_sound_page_1000_") + GetParam().name);
}

// The theme's name becomes part of the test's name. GoogleTest accepts letters, digits and
// underscores there and needs each name to be unique.
INSTANTIATE_TEST_SUITE_P (Themes, SoundPaneRender, testing::ValuesIn (testThemes),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
