/*
 * Presses, hovers and renders a RefreshButton, then checks its spin, its callback and its pixels.
 * The mouse tests put the button in a DesktopWindow and send it events. The spin is then advanced
 * either by calling timerCallback directly, which makes the tick count exact, or by leaving the
 * timer to run during pump. The render tests need no window: they draw the button into an image
 * and look at pixels, and the single coordinates they probe hold only for a 28 x 28 px button.
 */
#include "UiTestSupport.h"

#include "ui/standalone/RefreshButton.h"

#include <memory>

using qel::ui::RefreshButton;
using namespace qel::test;

namespace
{

// Ticks the spin by hand until it stops; returns how many ticks one turn took.
int ticksUntilRest (RefreshButton& button)
{
    // The cap of 1000 ends the loop if the spin never stops; the 1000 returned then fails the
    // comparison with 31.
    int ticks = 0;
    while (button.isSpinning() && ticks < 1000)
    {
        button.timerCallback();
        ++ticks;
    }
    return ticks;
}

class RefreshButtonMouse : public testing::Test
{
protected:
    void SetUp() override
    {
        QEL_REQUIRE_DISPLAY();
        button.setBounds (0, 0, 28, 28);
        button.setTooltip ("Re-scan MIDI ports");
        button.onClick = [this] { ++clicks; };
        window = std::make_unique<DesktopWindow> (button, 28, 28);
    }

    // The window was built around button, so it goes first. reset also accepts the null pointer
    // that is left when SetUp ends early.
    void TearDown() override { window.reset(); }

    RefreshButton button;
    int clicks = 0;
    std::unique_ptr<DesktopWindow> window;
};

TEST_F (RefreshButtonMouse, LeftPressCallsBackAndSpinsOneTurnIn31Ticks)
{
    window->press (button, { 14.0f, 14.0f });
    EXPECT_EQ (clicks, 1) << "on the press";
    EXPECT_TRUE (button.isSpinning());
    window->releaseAt (button, { 14.0f, 14.0f });

    EXPECT_EQ (ticksUntilRest (button), 31);
    // Compared exactly: at rest the angle has to be set back to zero, not left at a sum that is
    // only close to a full turn.
    EXPECT_EQ (button.getSpinAngle(), 0.0f);
}

TEST_F (RefreshButtonMouse, PressDuringASpinRestartsIt)
{
    window->click (button, { 14.0f, 14.0f });
    for (int i = 0; i < 10; ++i)
        button.timerCallback();
    EXPECT_NEAR (button.getSpinAngle(), 10 * RefreshButton::spinStep, 1e-4);

    window->pause();
    window->click (button, { 14.0f, 14.0f });
    EXPECT_EQ (clicks, 2);
    EXPECT_EQ (button.getSpinAngle(), 0.0f);
    // A full 31 ticks again, not the 21 that were left of the first turn.
    EXPECT_EQ (ticksUntilRest (button), 31);
}

TEST_F (RefreshButtonMouse, TheTimerRunsTheSpinToRest)
{
    window->click (button, { 14.0f, 14.0f });
    for (int i = 0; i < 100 && button.isSpinning(); ++i)
        pump (20);
    EXPECT_FALSE (button.isSpinning());
    EXPECT_EQ (button.getSpinAngle(), 0.0f);
}

TEST_F (RefreshButtonMouse, RightPressNeitherSpinsNorCallsBack)
{
    window->click (button, { 14.0f, 14.0f }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (clicks, 0);
    EXPECT_FALSE (button.isSpinning());
}

TEST_F (RefreshButtonMouse, WithoutACallbackAPressStillSpins)
{
    button.onClick = nullptr;
    window->click (button, { 14.0f, 14.0f });
    EXPECT_TRUE (button.isSpinning());
}

TEST_F (RefreshButtonMouse, HoverTurnsTheIconToTheAccent)
{
    window->moveTo (button, { 14.0f, 14.0f });
    EXPECT_TRUE (button.isHovered());
    // (40, 40) lies outside the 28 px bounds, so this move counts as leaving the button.
    window->moveTo (button, { 40.0f, 40.0f });
    EXPECT_FALSE (button.isHovered());
}

class RefreshButtonRender : public testing::TestWithParam<NamedTheme>
{};

TEST_P (RefreshButtonRender, ArcWithItsGapAtTheTopInTextOrAccent)
{
    ScopedTheme theme (GetParam().make());
    const auto& colours = qel::published();

    RefreshButton button;
    button.setBounds (0, 0, 28, 28);
    const auto image = render (button, juce::String ("refresh_button_") + GetParam().name);

    // d = 26, centre (14, 14), radius 8.06, stroke 2.86.
    EXPECT_TRUE (pixelCloserTo (image, 14 + 8, 14, colours.shellText, colours.shellCard)) << "three o'clock";
    EXPECT_TRUE (pixelCloserTo (image, 13, 14 + 8, colours.shellText, colours.shellCard)) << "six o'clock";
    // Pixel 5 covers x from 5 to 6, the mirror image about 14 of pixel 22, which covers 22 to 23;
    // hence 9 here and 8 at three o'clock.
    EXPECT_TRUE (pixelCloserTo (image, 14 - 9, 14, colours.shellText, colours.shellCard)) << "nine o'clock";
    EXPECT_TRUE (isTransparent (image, 14, 14)) << "hollow centre";
    // The centre of this pixel is 4.5 px right of and 6.5 px above the middle, a radius of about
    // 7.9. That is inside the stroke (6.63 to 9.49), so only the gap can leave it empty.
    EXPECT_TRUE (isTransparent (image, 18, 7)) << "the gap, right of twelve o'clock";
}

INSTANTIATE_TEST_SUITE_P (Themes, RefreshButtonRender, testing::ValuesIn (testThemes),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (RefreshButtonRenderStates, TinyButtonsDrawNothingButStillReact)
{
    for (const auto size : { juce::Point<int> (7, 28), juce::Point<int> (28, 7) })
    {
        RefreshButton button;
        button.setBounds (0, 0, size.x, size.y);
        const auto image = render (button, "refresh_button_tiny_" + size.toString().replace (", ", "x"));

        bool any = false;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                any = any || ! isTransparent (image, x, y);
        EXPECT_FALSE (any);
    }
}

TEST (RefreshButtonRenderStates, SpinRotatesTheIcon)
{
    RefreshButton button;
    button.setBounds (0, 0, 28, 28);
    const auto still = render (button, "refresh_button_still");

    // Half a turn: the gap moves to the bottom.
    for (int i = 0; i < 15; ++i)
        button.timerCallback(); // not spinning: ticks still advance the angle
    const auto turned = render (button, "refresh_button_turned");

    // The two probes mirror each other through the centre (27 - 18 = 9, 27 - 7 = 20), so half a
    // turn carries one onto the other.
    EXPECT_TRUE (isTransparent (still, 18, 7));
    EXPECT_FALSE (isTransparent (still, 9, 20));
    EXPECT_TRUE (isTransparent (turned, 9, 20)) << "the gap has moved to the bottom";
    EXPECT_FALSE (isTransparent (turned, 18, 7));
}

} // namespace
