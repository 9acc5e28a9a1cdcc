/*
 * Checks where the play card puts its mode control and two switches at different widths, how they
 * start out, and that clicks in a real window reach the card's hooks. The layout tests take the
 * preferred widths from the controls themselves and work out the expected positions from them, so
 * they do not depend on font metrics. The click tests share a fixture that records the hook calls
 * of all three controls in one list, so their order is checked too.
 */
#include "ui/UiTestSupport.h"

#include "pages/PlayCard.h"

#include <memory>
#include <string>
#include <vector>

using namespace qel;
using namespace qel::test;

namespace
{
TEST (PlayCardLayout, TheSwitchesShareARowOnlyWhenBothFitWithTheirGap)
{
    PlayCard card;
    const int rootBass = card.rootBassSwitch.getPreferredWidth();
    const int limit = card.limitVoicesSwitch.getPreferredWidth();
    // The smallest width at which both fit: 14 px of margin on both sides, the two switches and a
    // gap of 24 px.
    const int fitting = 28 + rootBass + limit + 24;

    const struct
    {
        // The widths one pixel below and exactly at the limit pin down where the layout changes.
        int width;
        bool sideBySide;
    } cases[] = { { 150, false }, { fitting - 1, false }, { fitting, true }, { fitting + 60, true } };

    for (const auto& c : cases)
    {
        card.setSize (c.width, 126);
        SCOPED_TRACE (c.width);
        // The first switch stays at the same place in both layouts, 40 px below the top margin. It
        // is narrowed when the inner width is too small, which is 122 px for a card of 150.
        EXPECT_EQ (card.rootBassSwitch.getBounds(), juce::Rectangle<int> (14, 14 + 40, juce::jmin (c.width - 28, rootBass), 24));
        const auto limitBounds = card.limitVoicesSwitch.getBounds();
        if (c.sideBySide)
        {
            EXPECT_EQ (limitBounds, juce::Rectangle<int> (14 + rootBass + 24, 54, limit, 24));
        }
        else
        {
            // The second row starts 34 px lower, a switch height of 24 and a gap of 10.
            EXPECT_EQ (limitBounds, juce::Rectangle<int> (14, 54 + 34, juce::jmin (c.width - 28, limit), 24)) << "a row of its own";
        }
    }
}

TEST (PlayCardLayout, TheModeControlSitsRightInTheTitleRowOrCentredWhenWiderThanTheCard)
{
    PlayCard card;
    const int p = card.modeControl.getPreferredWidth();

    card.setSize (p + 100, 92);
    // The right edge keeps the 14 px margin, and the control sits 2 px below the top margin.
    EXPECT_EQ (card.modeControl.getBounds(), juce::Rectangle<int> (card.getWidth() - 14 - p, 14 + 2, p, 26));

    card.setSize (p - 20, 92); // inner width p - 48
    const auto bounds = card.modeControl.getBounds();
    EXPECT_EQ (bounds.getWidth(), p) << "keeps its width";
    // The control is 48 px wider than the inner width, so centring it puts about 24 px beyond the
    // margin on both sides.
    const int leftOverhang = 14 - bounds.getX();
    const int rightOverhang = bounds.getRight() - (card.getWidth() - 14);
    EXPECT_GT (leftOverhang, 0);
    // Allows one pixel of difference, as an odd excess cannot be halved evenly.
    EXPECT_LE (std::abs (leftOverhang - rightOverhang), 1);
    EXPECT_FALSE (card.modeControl.showsSelectBox()) << "at its own width it stays a row of segments";
}

TEST (PlayCardControls, StartInHoldWithBothSwitchesOffAndNeverTakeTheFocus)
{
    PlayCard card;
    EXPECT_EQ (card.modeControl.getSelectedIndex(), 1);
    EXPECT_TRUE (card.modeControl.isCompact());
    EXPECT_FALSE (card.rootBassSwitch.getToggleState());
    EXPECT_FALSE (card.limitVoicesSwitch.getToggleState());
    EXPECT_EQ (card.rootBassSwitch.getTooltip(), "Add a root bass note below the chord");
    EXPECT_EQ (card.limitVoicesSwitch.getTooltip(), "Cap how many voices play at once");
    for (auto* c : card.getChildren())
    {
        EXPECT_FALSE (c->getWantsKeyboardFocus());
        EXPECT_FALSE (c->getMouseClickGrabsKeyboardFocus());
    }
}

//==============================================================================
class PlayCardWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        QEL_REQUIRE_DISPLAY();
        card.onTriggerModeChanged = [this] (int mode) { calls.push_back ("mode " + std::to_string (mode)); };
        card.onRootBassChanged = [this] (bool on) { calls.push_back (std::string ("root bass ") + (on ? "on" : "off")); };
        card.onLimitVoicesChanged = [this] (bool on) { calls.push_back (std::string ("limit ") + (on ? "on" : "off")); };
        card.setSize (400, 92);
        window = std::make_unique<DesktopWindow> (card, 400, 92);
    }

    void clickSegment (int index)
    {
        window->pause();
        // The click point comes from the control's own segment rectangles, so it stays right when
        // labels or fonts change the widths.
        window->click (card.modeControl, card.modeControl.getSegmentRects()[(size_t) index].getCentre());
    }

    void clickSwitch (juce::Component& s)
    {
        window->pause();
        window->click (s, { 17.0f, 12.0f });
    }

    PlayCard card;
    std::vector<std::string> calls;
    // Declared last and so destroyed first, while the card it shows still exists.
    std::unique_ptr<DesktopWindow> window;
};

TEST_F (PlayCardWindow, EveryControlReportsThroughItsHook)
{
    // The card starts with index 1 selected, so index 0 is a real change. The hook counts from 1:
    // index 0 is reported as mode 1.
    clickSegment (0);
    clickSegment (0); // already Toggle: nothing
    clickSegment (1);
    clickSwitch (card.rootBassSwitch);
    clickSwitch (card.limitVoicesSwitch);
    clickSwitch (card.rootBassSwitch);

    EXPECT_EQ (calls, (std::vector<std::string> { "mode 1", "mode 2", "root bass on", "limit on", "root bass off" }));
    // Passing true includes the child components, so the clicked controls are covered as well.
    EXPECT_FALSE (card.hasKeyboardFocus (true));
}
} // namespace
