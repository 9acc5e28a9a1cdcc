// The chords page in a real window: keys pressed on the X server (the toolkit learns which
// keys are down only from its own windows' key events), mouse presses on the degree cards,
// and the page drawn in two themes.
#include "ChordsPaneTestSupport.h"
#include "RealKeysTestSupport.h"

#include "theme/LegacyColourSet.h"

using namespace qel;
using namespace qel::test;

namespace
{
using ChordsPaneWindow = ChordsPaneTest;

TEST_F (ChordsPaneWindow, RealDigitKeysHeldInHoldModeHandTheSoundBack)
{
    QEL_REQUIRE_DISPLAY();
    if (! haveXdotool())
        GTEST_SKIP() << "needs xdotool (scripts/install-deps.sh installs it)";

    makePage (false, true);
    triadsIn (playbackHold);
    DesktopWindow window (*page, 1125, 786);
    page->grabKeyboardFocus();
    ASSERT_TRUE (waitFor ([this] { return page->hasKeyboardFocus (false); }));

    RealKeys keys;
    const auto logged = [this] (size_t n) { return [this, n] { return log.calls.size() >= n; }; };

    ASSERT_TRUE (keys.press ("1"));
    ASSERT_TRUE (waitFor (logged (2)));
    EXPECT_TRUE (juce::KeyPress::isKeyCurrentlyDown ('1'));
    ASSERT_TRUE (keys.press ("3"));
    ASSERT_TRUE (waitFor (logged (4)));
    EXPECT_EQ (page->getHeldDegrees(), (std::vector<int> { 0, 2 }));

    ASSERT_TRUE (keys.release ("3"));
    ASSERT_TRUE (waitFor (logged (6))) << "the poll hands the sound back to 1";
    ASSERT_TRUE (keys.release ("1"));
    ASSERT_TRUE (waitFor (logged (7)));
    pump (100);
    EXPECT_EQ (log.joined(), "chord C M | play 36 60 64 67 | chord E m | play 40 64 67 71 | chord C M | play 36 60 64 67 | "
                             "allReleased");
    EXPECT_FALSE (page->hasHeldKeys());
    EXPECT_FALSE (page->isTimerRunning());
}

// The X server repeats a key held past its repeat delay (660 ms unless set otherwise): the
// repeats reach the page as presses with no key going up between them.
TEST_F (ChordsPaneWindow, ARealDigitKeyHeldPastTheRepeatDelayPlaysOnce)
{
    QEL_REQUIRE_DISPLAY();
    if (! haveXdotool())
        GTEST_SKIP() << "needs xdotool (scripts/install-deps.sh installs it)";

    const struct
    {
        int mode;
        size_t calls;
        const char* pressedAgain;
    } cases[] = {
        { playbackToggle, 3, "chord C M | play 36 60 64 67 | release" },
        { playbackOneShot, 4, "chord C M | play 36 60 64 67 | chord C M | play 36 60 64 67" },
    };
    for (const auto& c : cases)
    {
        makePage (false, true);
        triadsIn (c.mode);
        DesktopWindow window (*page, 1125, 786);
        page->grabKeyboardFocus();
        ASSERT_TRUE (waitFor ([this] { return page->hasKeyboardFocus (false); }));

        RealKeys keys;
        ASSERT_TRUE (keys.press ("1"));
        ASSERT_TRUE (waitFor ([this] { return log.calls.size() >= 2; }));
        pump (1500);
        ASSERT_TRUE (keys.release ("1"));
        pump (100);
        EXPECT_EQ (log.joined(), "chord C M | play 36 60 64 67") << c.mode;

        ASSERT_TRUE (keys.press ("1"));
        ASSERT_TRUE (keys.release ("1"));
        EXPECT_TRUE (waitFor ([&] { return log.calls.size() >= c.calls; })) << c.mode;
        pump (100);
        EXPECT_EQ (log.joined(), c.pressedAgain) << c.mode << ": let go, the key plays again";
        EXPECT_FALSE (page->isTimerRunning()) << c.mode;
    }
}

TEST_F (ChordsPaneWindow, RealDigitKeysInThePlugInPlayNothingAndStartNoPoll)
{
    QEL_REQUIRE_DISPLAY();
    if (! haveXdotool())
        GTEST_SKIP() << "needs xdotool (scripts/install-deps.sh installs it)";

    makePage (true, true);
    triadsIn (playbackHold);
    DesktopWindow window (*page, 1125, 786);
    page->grabKeyboardFocus();
    ASSERT_TRUE (waitFor ([this] { return page->hasKeyboardFocus (false); }));

    RealKeys keys;
    ASSERT_TRUE (keys.press ("1"));
    pump (100);
    ASSERT_TRUE (keys.release ("1"));
    pump (100);
    EXPECT_EQ (log.joined(), "");
    EXPECT_FALSE (page->isTimerRunning());
}

TEST_F (ChordsPaneWindow, HoldModeCardSoundsWhileTheButtonIsDown)
{
    QEL_REQUIRE_DISPLAY();
    makePage();
    triadsIn (playbackHold);
    DesktopWindow window (*page, 1125, 786);
    auto& card = page->getColumn().getRow (2);
    const auto centre = card.getLocalBounds().getCentre().toFloat();

    window.press (card, centre);
    EXPECT_EQ (log.joined(), "chord E m | play 40 64 67 71");
    EXPECT_EQ (page->getColumn().getPlayingDegree(), 2);
    window.releaseAt (card, centre);
    EXPECT_EQ (log.joined(), "chord E m | play 40 64 67 71 | allReleased");
    EXPECT_EQ (page->getColumn().getPlayingDegree(), -1);

    // With a digit held the key keeps the sound: letting go of the button changes nothing.
    window.pause();
    keyDown ('1');
    log.clear();
    window.press (card, centre);
    window.releaseAt (card, centre);
    EXPECT_EQ (log.joined(), "chord E m | play 40 64 67 71");
    EXPECT_TRUE (page->isSounding());
}

//==============================================================================
// The window colour behind the page, as the shell paints it.
struct Backdrop : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (published().shellWindow); }
};

class ChordsPaneRender : public ChordsPaneTest, public testing::WithParamInterface<NamedTheme>
{};

TEST_P (ChordsPaneRender, PageAtItsPreferredSize)
{
    ScopedTheme theme (GetParam().make());
    makePage();
    triadsIn (playbackToggle);
    page->setShowKeybindHints (true);
    keyDown ('5');

    Backdrop backdrop;
    backdrop.setBounds (0, 0, 1125, 786);
    backdrop.addAndMakeVisible (*page);
    const auto image = render (backdrop, juce::String ("pages_chords_page_") + GetParam().name);
    const auto& colours = published();

    // Print at the right of the Keys card's title row, its label inked.
    const auto print = page->getPrintButton().getBounds();
    const auto ink = inkColumns (image, colours.shellText, colours.shellCard, print.reduced (2));
    EXPECT_FALSE (ink.isEmpty()) << "the button's label";
    EXPECT_TRUE (pixelIsOpaque (image, print.getRight() + 8, print.getCentreY(), colours.shellCard))
        << "the Keys card right of the button";

    // The margins left and right of the card show the window.
    EXPECT_TRUE (pixelIsOpaque (image, 8, 400, colours.shellWindow));
    EXPECT_TRUE (pixelIsOpaque (image, 1120, 400, colours.shellWindow));
    EXPECT_TRUE (page->getColumn().getRow (4).getCell().isPlaying());
}

INSTANTIATE_TEST_SUITE_P (Themes, ChordsPaneRender, testing::ValuesIn (testThemes),
                          [] (const testing::TestParamInfo<NamedTheme>& info) { return std::string (info.param.name); });
} // namespace
