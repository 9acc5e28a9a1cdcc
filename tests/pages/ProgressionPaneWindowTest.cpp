// The palette page in a real window, with letter keys pressed on the X server: the toolkit
// learns which keys are down only from its own windows' key events, so Hold's poll and the
// key-repeat check are tried here against the real key state.
#include "ProgressionPaneTestSupport.h"
#include "RealKeysTestSupport.h"

using namespace qel;
using namespace qel::test;

namespace
{
// Counts the presses of a key that reach a component, repeats included, before it sees them.
struct PressCounter : juce::KeyListener
{
    explicit PressCounter (int keyCodeToCount) : keyCode (keyCodeToCount) {}

    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        if (key.getKeyCode() == keyCode)
            ++count;
        return false;
    }

    int keyCode;
    int count = 0;
};

class PalettePageRealKeys : public PalettePageTest
{
protected:
    // A page reading the toolkit's key state, shown and focused, in a playback mode.
    void showPage (bool forPlugin, int playbackMode)
    {
        remakePage (forPlugin, true);
        triadsIn (playbackMode);
        window = std::make_unique<DesktopWindow> (*pane, 1060, 900);
        pane->grabKeyboardFocus();
    }

    bool focused()
    {
        return waitFor ([this] { return pane->hasKeyboardFocus (false); });
    }

    std::function<bool()> logged (size_t n)
    {
        return [this, n] { return log.calls.size() >= n; };
    }

    ~PalettePageRealKeys() override { window.reset(); }

    std::unique_ptr<DesktopWindow> window;
};

TEST_F (PalettePageRealKeys, LettersHeldInHoldModeHandTheSoundBack)
{
    QEL_REQUIRE_DISPLAY();
    if (! haveXdotool())
        GTEST_SKIP() << "needs xdotool (scripts/install-deps.sh installs it)";

    showPage (false, playbackHold);
    ASSERT_TRUE (focused());
    RealKeys keys;

    ASSERT_TRUE (keys.press ("a"));
    ASSERT_TRUE (waitFor (logged (1)));
    EXPECT_TRUE (juce::KeyPress::isKeyCurrentlyDown ('a'));
    ASSERT_TRUE (keys.press ("s"));
    ASSERT_TRUE (waitFor (logged (2)));
    EXPECT_EQ (pane->getHeldSlots(), (std::vector<int> { 0, 2 }));

    ASSERT_TRUE (keys.release ("s"));
    ASSERT_TRUE (waitFor (logged (3))) << "the poll hands the sound back to A";
    ASSERT_TRUE (keys.release ("a"));
    ASSERT_TRUE (waitFor (logged (4)));
    pump (100);
    EXPECT_EQ (log.joined(), "play 36 60 64 67 | play 38 62 65 69 | play 36 60 64 67 | allReleased");
    EXPECT_FALSE (pane->hasHeldKeys());
    EXPECT_FALSE (pane->isTimerRunning());
}

TEST_F (PalettePageRealKeys, ARepeatedKeyInToggleModePlaysOnce)
{
    QEL_REQUIRE_DISPLAY();
    if (! haveXdotool())
        GTEST_SKIP() << "needs xdotool (scripts/install-deps.sh installs it)";

    showPage (false, playbackToggle);
    ASSERT_TRUE (focused());
    PressCounter presses ('d');
    pane->addKeyListener (&presses);
    RealKeys keys;

    // Held down, the key auto-repeats after the server's delay.
    ASSERT_TRUE (keys.press ("d"));
    ASSERT_TRUE (waitFor (logged (1)));
    if (! waitFor ([&presses] { return presses.count >= 4; }))
    {
        pane->removeKeyListener (&presses);
        GTEST_SKIP() << "the X server repeats no held key (xset r on)";
    }
    EXPECT_EQ (log.joined(), "play 40 64 67 71") << "the repeats neither stop nor restart the chord";
    EXPECT_TRUE (pane->isSounding());

    ASSERT_TRUE (keys.release ("d"));
    pump (50);
    ASSERT_TRUE (keys.press ("d"));
    ASSERT_TRUE (waitFor (logged (2))) << "a new press after the key went up";
    EXPECT_EQ (log.calls.back(), "release");
    EXPECT_FALSE (pane->isTimerRunning()) << "no poll outside Hold";
    pane->removeKeyListener (&presses);
}

TEST_F (PalettePageRealKeys, ThePlugInsLettersPlayNothing)
{
    QEL_REQUIRE_DISPLAY();
    if (! haveXdotool())
        GTEST_SKIP() << "needs xdotool (scripts/install-deps.sh installs it)";

    showPage (true, playbackHold);
    ASSERT_TRUE (focused());
    RealKeys keys;
    ASSERT_TRUE (keys.press ("a"));
    pump (100);
    ASSERT_TRUE (keys.release ("a"));
    pump (100);
    EXPECT_EQ (log.joined(), "");
    EXPECT_FALSE (pane->isTimerRunning());
}
} // namespace
