/*
 * Lays out, paints and edits a HumanizePane, the page that holds a velocity card and a strum card.
 * The layout test compares exact bounds, and the shadow and page renders run once for each theme
 * in testThemes, sampling pixels against the active theme's tokens. The hooks test works the
 * cards' controls and records what the page's callbacks deliver. In the themed tests the theme is
 * set before the page is made, so page and expected colours agree.
 */
#include "ui/UiTestSupport.h"

#include "pages/HumanizePane.h"
#include "theme/ThemeTokens.h"

#include <optional>
#include <vector>

using qel::HumanizePane;
using qel::StrumSettings;
using namespace qel::test;
using qel::token;

namespace
{

struct LayoutCase
{
    int width, height;
    juce::Rectangle<int> velocity, strum;
};

TEST (HumanizePaneLayout, CardsShareTheWidthTwoToThreeWithAGap)
{
    // Two 16 px margins and a 16 px gap leave 452 of 500: two fifths, rounded down, is 180, and
    // the strum card takes the other 272 from x = 16 + 180 + 16 = 212. Height stops at 268 and
    // does not go below 0. At 32 wide the margins use up everything, so both cards sit at 16 with
    // no width.
    const LayoutCase cases[] = {
        { 500, 400, { 16, 0, 180, 268 }, { 212, 0, 272, 268 } },
        { 500, 280, { 16, 0, 180, 264 }, { 212, 0, 272, 264 } }, // shorter than 284: height - 16
        { 500, 284, { 16, 0, 180, 268 }, { 212, 0, 272, 268 } },
        { 1200, 800, { 16, 0, 460, 268 }, { 492, 0, 692, 268 } },
        { 500, 10, { 16, 0, 180, 0 }, { 212, 0, 272, 0 } },
        { 32, 300, { 16, 0, 0, 268 }, { 16, 0, 0, 268 } },
    };

    for (const auto& c : cases)
    {
        HumanizePane pane;
        pane.setSize (c.width, c.height);
        EXPECT_EQ (pane.velocityCard.getBounds(), c.velocity) << c.width << " x " << c.height;
        EXPECT_EQ (pane.strumCard.getBounds(), c.strum) << c.width << " x " << c.height;
    }

    // A page nobody has sized yet has its own default size. Child 0 is the rearmost in z-order.
    HumanizePane pane;
    EXPECT_EQ (pane.getWidth(), 600);
    EXPECT_EQ (pane.getHeight(), 800);
    EXPECT_EQ (pane.getIndexOfChildComponent (&pane.velocityCard), 0);
}

class HumanizePaneShadow : public testing::TestWithParam<NamedTheme>
{};

TEST_P (HumanizePaneShadow, FiveRightAndDownUnlessTheCardOptsOut)
{
    ScopedTheme theme (GetParam().make());
    HumanizePane pane;
    pane.setSize (1000, 320);
    const auto velocity = pane.velocityCard.getBounds();
    const auto strum = pane.strumCard.getBounds();

    // At 1000 wide the velocity card ends at 396 and the strum card starts at 412, so x = 398 lies
    // in the gap and within the 5 px shadow. The foot point does the same below the card.
    const juce::Point<int> velocityShadow { velocity.getRight() + 2, velocity.getCentreY() };
    const juce::Point<int> velocityFoot { velocity.getCentreX(), velocity.getBottom() + 2 };
    const juce::Point<int> strumShadow { strum.getRight() + 2, strum.getCentreY() };

    auto image = render (pane, juce::String ("humanize_shadow_") + GetParam().name);
    EXPECT_TRUE (pixelIs (image, velocityShadow.x, velocityShadow.y, token ("border.default")));
    EXPECT_TRUE (pixelIs (image, velocityFoot.x, velocityFoot.y, token ("border.default")));
    EXPECT_TRUE (pixelIs (image, strumShadow.x, strumShadow.y, token ("border.default")));
    // The shadow starts 5 px down: the strip beside the card's top is the page.
    EXPECT_TRUE (pixelIs (image, velocity.getRight() + 2, 2, token ("surface.window")));
    // The left margin stays page-coloured, since the shadow falls to the right and down.
    EXPECT_TRUE (pixelIs (image, 8, velocity.getCentreY(), token ("surface.window")));

    // The opt-out is a property on one card and must show at the next paint without a new layout;
    // the other card keeps its shadow.
    pane.velocityCard.getProperties().set ("noShadow", true);
    image = render (pane, juce::String ("humanize_no_shadow_") + GetParam().name);
    EXPECT_TRUE (pixelIs (image, velocityShadow.x, velocityShadow.y, token ("surface.window")));
    EXPECT_TRUE (pixelIs (image, velocityFoot.x, velocityFoot.y, token ("surface.window")));
    EXPECT_TRUE (pixelIs (image, strumShadow.x, strumShadow.y, token ("border.default")));

    // The shadow lies outside the card's own bounds, so a hidden card must take it along. Setting
    // the property back to false brings the first shadow back.
    pane.velocityCard.getProperties().set ("noShadow", false);
    pane.strumCard.setVisible (false);
    image = render (pane, juce::String ("humanize_hidden_card_") + GetParam().name);
    EXPECT_TRUE (pixelIs (image, velocityShadow.x, velocityShadow.y, token ("border.default")));
    EXPECT_TRUE (pixelIs (image, strumShadow.x, strumShadow.y, token ("surface.window")));
}

INSTANTIATE_TEST_SUITE_P (HumanizePane, HumanizePaneShadow, testing::ValuesIn (testThemes),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (HumanizePaneHooks, CardEditsReachThePageHooksUnchanged)
{
    HumanizePane pane;
    std::vector<bool> enabled;
    std::vector<std::pair<int, int>> ranges;
    std::vector<std::optional<int>> bass;
    std::vector<StrumSettings> strums;

    // Without page hooks the cards' edits go nowhere, and nothing breaks.
    pane.velocityCard.getCenterKnob().setValue (70.0, juce::sendNotification);
    // This click still counts later: it turns the strum on, which is why the settings delivered at
    // the end are enabled. The centre of 70 set above likewise returns in the range pair.
    clickButton (pane.strumCard.getEnableSwitch());

    pane.onVelocityEnabled = [&] (bool b) { enabled.push_back (b); };
    pane.onVelocityRange = [&] (int centre, int range) { ranges.emplace_back (centre, range); };
    pane.onBassVelocity = [&] (std::optional<int> v) { bass.push_back (v); };
    pane.onStrumSettings = [&] (const StrumSettings& s) { strums.push_back (s); };

    // The velocity card starts enabled, so one click reports false.
    clickButton (pane.velocityCard.getEnableSwitch());
    // The range hook carries both values, so moving the range knob alone delivers { 70, 20 }.
    pane.velocityCard.getRangeKnob().setValue (20.0, juce::sendNotification);
    clickButton (pane.velocityCard.getBassVelSwitch());
    pane.velocityCard.getQKnob().setValue (5.0, juce::sendNotification); // not forwarded
    pane.strumCard.getJitterKnob().setValue (25.0, juce::sendNotification);

    EXPECT_EQ (enabled, std::vector<bool> { false });
    EXPECT_EQ (ranges, (std::vector<std::pair<int, int>> { { 70, 20 } }));
    EXPECT_EQ (bass, std::vector<std::optional<int>> { 80 });
    ASSERT_EQ (strums.size(), 1u);
    // The hook hands over the card's whole settings, not just the field that changed; the jitter
    // knob's 25 arrives as humanizeMs.
    EXPECT_EQ (strums[0], pane.strumCard.settings);
    EXPECT_TRUE (strums[0].enabled);
    EXPECT_EQ (strums[0].humanizeMs, 25);
}

//==============================================================================
// The page as the program shows it, for review: a chord played, a strum shown.
class HumanizePaneRender : public testing::TestWithParam<NamedTheme>
{};

TEST_P (HumanizePaneRender, BothCardsWithAChordAndAStrum)
{
    ScopedTheme theme (GetParam().make());
    HumanizePane pane;
    pane.setSize (1200, 320);
    pane.velocityCard.setBassVelocity (96);
    pane.velocityCard.addPlayedVelocities ({ 96, 72, 81, 88, 77 });

    StrumSettings s;
    s.enabled = true;
    s.timeMs = 60;
    pane.strumCard.setSettings (s);
    // The second numbers are the five velocities played above, in the same order, and the third
    // run from 0 to 60, the timeMs just set.
    pane.strumCard.showStrumEvents ({ { 48, 96, 0 }, { 55, 72, 14 }, { 60, 81, 29 }, { 64, 88, 47 }, { 67, 77, 60 } });

    const auto image = render (pane, juce::String ("humanize_page_") + GetParam().name);
    // The point is in the left margin and below the cards, which end at 268, with their shadow
    // ending at 273.
    EXPECT_TRUE (pixelIs (image, 4, 300, token ("surface.window")));
    EXPECT_TRUE (pixelIs (image, pane.velocityCard.getX() + 6, pane.velocityCard.getY() + 200, token ("surface.card")));

    // Narrow, as in the layout's own example.
    pane.setSize (500, 300);
    render (pane, juce::String ("humanize_page_narrow_") + GetParam().name);

    // Both cards in their off state, back at the wide size after the narrow render.
    pane.strumCard.setSettings (StrumSettings {});
    pane.velocityCard.setHumanizeEnabled (false);
    pane.setSize (1200, 320);
    render (pane, juce::String ("humanize_page_off_") + GetParam().name);
}

INSTANTIATE_TEST_SUITE_P (HumanizePane, HumanizePaneRender, testing::ValuesIn (testThemes),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
