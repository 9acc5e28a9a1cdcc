/*
 * Checks the save and lock toggle buttons in two ways: by the pixels they draw under each test
 * theme, and by how they answer focus and mouse input. The render tests publish a theme, draw a
 * button off and then on into an image, and sample single points against colours looked up from
 * that same theme. The right-click test puts a real button in a window and counts callbacks
 * through one sequence of clicks, so its later counts build on the earlier steps.
 */
#include "ui/UiTestSupport.h"

#include "pages/VoicingToggleButtons.h"
#include "theme/ThemeTokens.h"

using namespace qel;
using namespace qel::test;

namespace
{
// The two colours that change with the toggle state; the outline is shellBorder in both states, so
// it is checked separately.
struct Ink
{
    juce::Colour fill, icon;
};

// Reads whatever theme is current at the call, so it must be called while the test's ScopedTheme
// is alive.
Ink expectedInk (bool on)
{
    const auto& colours = published();
    if (on)
        return { colours.shellAccent, ThemeTokens::getInstance().getColour ("text.onActive") };
    return { colours.shellControlInactive, colours.shellText };
}

class VoicingToggleRender : public testing::TestWithParam<NamedTheme>
{};

// 40 x 28 bounds: the square is 28 x 28 from x = 6, the rest stays clear.
TEST_P (VoicingToggleRender, FloppyDiskInACentredSquare)
{
    ScopedTheme theme (GetParam().make());
    for (const bool on : { false, true })
    {
        SaveToggleButton save;
        save.setBounds (0, 0, 40, 28);
        save.setToggleState (on, juce::dontSendNotification);
        const auto image = render (save, juce::String ("pages_save_toggle_") + (on ? "on_" : "off_") + GetParam().name);
        const auto ink = expectedInk (on);
        SCOPED_TRACE (on ? "on" : "off");

        EXPECT_TRUE (isTransparent (image, 2, 14)) << "left of the square";
        EXPECT_TRUE (isTransparent (image, 37, 14)) << "right of the square";
        EXPECT_TRUE (pixelIsOpaque (image, 6, 14, published().shellBorder)) << "outline";
        EXPECT_TRUE (pixelIsOpaque (image, 9, 14, ink.fill)) << "inside the square, beside the disk";
        EXPECT_TRUE (pixelIsOpaque (image, 20, 13, ink.icon)) << "the disk between shutter and label";
        EXPECT_TRUE (pixelIsOpaque (image, 20, 19, ink.fill)) << "the label";
        EXPECT_TRUE (pixelIsOpaque (image, 15, 9, ink.fill)) << "the shutter beside its slot";
    }
}

// The bounds are taller than wide here, 28 x 40, so the square moves down instead of across: (40 -
// 28) / 2 = 6, and it covers y = 6 to 33. Rows 2 and 37 therefore fall outside it and row 6 is its
// outline.
TEST_P (VoicingToggleRender, PadlockInACentredSquare)
{
    ScopedTheme theme (GetParam().make());
    for (const bool on : { false, true })
    {
        LockToggleButton lock;
        lock.setBounds (0, 0, 28, 40);
        lock.setToggleState (on, juce::dontSendNotification);
        const auto image = render (lock, juce::String ("pages_lock_toggle_") + (on ? "on_" : "off_") + GetParam().name);
        const auto ink = expectedInk (on);
        SCOPED_TRACE (on ? "on" : "off");

        EXPECT_TRUE (isTransparent (image, 14, 2)) << "above the square";
        EXPECT_TRUE (isTransparent (image, 14, 37)) << "below the square";
        EXPECT_TRUE (pixelIsOpaque (image, 14, 6, published().shellBorder)) << "outline";
        EXPECT_TRUE (pixelIsOpaque (image, 14, 22, ink.icon)) << "the body";
        EXPECT_TRUE (pixelIsOpaque (image, 4, 20, ink.fill)) << "beside the body";
        EXPECT_TRUE (pixelIsOpaque (image, 14, 14, ink.fill)) << "inside the shackle";
        // Asks only which of the two colours is nearer, so a pixel blended at the edge of the
        // shackle's line still passes.
        EXPECT_TRUE (pixelCloserTo (image, 9, 14, ink.icon, ink.fill)) << "the shackle's side";
    }
}

// The theme's name becomes the end of each test's name, so it must be unique and made of letters,
// digits or underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P (Themes, VoicingToggleRender, testing::ValuesIn (testThemes),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (VoicingToggles, TakeNoFocusAndSayWhatTheyDo)
{
    SaveToggleButton save;
    LockToggleButton lock;
    EXPECT_EQ (save.getTooltip(), "Save this chord's voicing (disable auto-inversion)");
    EXPECT_EQ (lock.getTooltip(), "Lock this chord's voicing (disable auto-inversion)");
    for (juce::Button* button : { (juce::Button*) &save, (juce::Button*) &lock })
    {
        EXPECT_TRUE (button->getButtonText().isEmpty());
        EXPECT_FALSE (button->getWantsKeyboardFocus());
        EXPECT_FALSE (button->getMouseClickGrabsKeyboardFocus());
    }
}

TEST (VoicingToggles, RightClickOnLockReportsAndNeverToggles)
{
    QEL_REQUIRE_DISPLAY();
    LockToggleButton lock;
    int clicks = 0, rightClicks = 0;
    lock.onClick = [&] { ++clicks; };
    lock.setSize (28, 28);
    DesktopWindow window (lock, 28, 28);
    const juce::Point<float> centre (14.0f, 14.0f);

    // The hook is not set yet, so this click covers the path with no callback to run.
    window.click (lock, centre, juce::ModifierKeys::rightButtonModifier);
    EXPECT_FALSE (lock.getToggleState()) << "without a right-click hook nothing happens";
    EXPECT_EQ (clicks, 0);

    lock.onRightClick = [&] (const juce::MouseEvent& e) {
        ++rightClicks;
        EXPECT_TRUE (e.mods.isRightButtonDown());
    };
    window.pause();
    // Press, a one-pixel drag and release form one gesture and must give one report, not one for
    // each event.
    window.press (lock, centre, juce::ModifierKeys::rightButtonModifier);
    window.dragTo (lock, { 15.0f, 15.0f });
    window.releaseAt (lock, { 15.0f, 15.0f });
    EXPECT_EQ (rightClicks, 1);
    EXPECT_FALSE (lock.getToggleState());
    EXPECT_EQ (clicks, 0);

    window.pause();
    // The right-click hook is still set, so this also shows that a left click does not reach it:
    // rightClicks stays at 1.
    window.click (lock, centre);
    EXPECT_TRUE (lock.getToggleState()) << "a left click toggles";
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (rightClicks, 1);
}
} // namespace
