/*
 * Tests a row of segments that turns into a drop-down list when it gets too narrow. The control
 * and its inner select box hold the same selection, so many tests check both, along with how often
 * onChange fires. Plain tests cover items, widths and hit areas; SegmentedFixture sends mouse and
 * key input through a desktop window; the render tests sample pixels under each theme. The last
 * suite paints popup items straight through SelectBox::Look, with no menu open.
 */
#include "UiTestSupport.h"

#include "theme/ThemeFonts.h"
#include "ui/CardDrawing.h"
#include "ui/SegmentedControl.h"

#include <cmath>
#include <memory>
#include <vector>

using namespace qel::ui;
using namespace qel::test;

namespace
{

const juce::StringArray abc { "A", "B", "C" };

TEST (SegmentedControlItems, SelectionFollowsTheItemsQuietly)
{
    SegmentedControl control (abc, 1);
    std::vector<int> changes;
    control.onChange = [&] (int i) { changes.push_back (i); };
    EXPECT_EQ (control.getSelectedIndex(), 1);
    // Box ids are the index plus one, because JUCE reserves the id 0 for no selection.
    EXPECT_EQ (control.getSelectBox().getSelectedId(), 2);

    // The selection is kept by position, not by text: index 1 moves from B to Down. It is clamped
    // when the list gets shorter and becomes -1 when the list is empty.
    control.setItems ({ "Up", "Down" });
    EXPECT_EQ (control.getSelectedIndex(), 1);
    control.setItems ({ "Only" });
    EXPECT_EQ (control.getSelectedIndex(), 0) << "clamped into the new items";
    control.setItems ({});
    EXPECT_EQ (control.getSelectedIndex(), -1);
    control.setItems (abc);
    EXPECT_EQ (control.getSelectedIndex(), 0) << "nothing selected becomes the first item";
    EXPECT_EQ (control.getSelectBox().getNumItems(), 3);
    EXPECT_EQ (control.getSelectBox().getItemText (2), "C");
    EXPECT_TRUE (changes.empty());
}

TEST (SegmentedControlItems, ConstructorIndexOutsideTheItemsSelectsNothing)
{
    // Unlike setItems, which clamps an old index, the constructor turns one beyond the items into
    // no selection.
    SegmentedControl control (abc, 7);
    EXPECT_EQ (control.getSelectedIndex(), -1);
    EXPECT_EQ (control.getSelectBox().getSelectedId(), 0);
}

TEST (SegmentedControlItems, SetSelectedIndexNotifiesRealChangesOnly)
{
    SegmentedControl control (abc, 0);
    std::vector<int> changes;
    control.onChange = [&] (int i) { changes.push_back (i); };
    int boxChanges = 0;
    // The capture copies the box's own hook before the assignment replaces it. The new hook counts
    // and then calls the copy, so the link from the box to the control keeps working.
    control.getSelectBox().onChange = [&, original = control.getSelectBox().onChange] {
        ++boxChanges;
        original();
    };

    control.setSelectedIndex (0, juce::sendNotification);
    // The quiet call moves the selection to 2 without an entry. The step to 1 is then a real
    // change, and index 9 is reported as -1, the value that is actually stored.
    control.setSelectedIndex (2, juce::dontSendNotification);
    control.setSelectedIndex (1, juce::sendNotification);
    control.setSelectedIndex (9, juce::sendNotification);
    EXPECT_EQ (changes, (std::vector<int> { 1, -1 }));
    EXPECT_EQ (control.getSelectBox().getSelectedId(), 0);
    // JUCE can deliver a combo box change later through the message loop, so the count is checked
    // only after pumping.
    pump (20);
    EXPECT_EQ (boxChanges, 0) << "the control sets the box's id without its change hook";
}

TEST (SegmentedControlLayout, SegmentsShareTheSpareWidthAndTheLastAbsorbsRounding)
{
    SegmentedControl control ({ "Up", "Down", "Random" }, 0);
    const auto font = qel::getAppFont (15.0f).boldened();
    float natural[3], sum = 0.0f;
    for (int i = 0; i < 3; ++i)
        sum += natural[i] = measureTextWidth (font, control.getItems()[i]) + 28.0f;

    // The fixed part is 8 px: 2 px at the left edge and 2 px after each of the three segments.
    EXPECT_EQ (control.getPreferredWidth(), (int) std::ceil (2.0f + sum + 6.0f));

    control.setBounds (0, 0, 301, 30);
    const auto& rects = control.getSegmentRects();
    ASSERT_EQ (rects.size(), 3u);
    // Whatever is left after the fixed 8 px and the natural widths is shared equally, so longer
    // labels keep wider segments. The last one must end at 301 - 2 = 299 whatever the fractions
    // add up to.
    const float spare = (301.0f - 8.0f - sum) / 3.0f;
    EXPECT_FLOAT_EQ (rects[0].getX(), 2.0f);
    EXPECT_FLOAT_EQ (rects[0].getWidth(), natural[0] + spare);
    EXPECT_FLOAT_EQ (rects[1].getX(), 2.0f + natural[0] + spare + 2.0f);
    EXPECT_FLOAT_EQ (rects[2].getRight(), 299.0f);
    EXPECT_FLOAT_EQ (rects[1].getY(), 2.0f);
    EXPECT_FLOAT_EQ (rects[1].getHeight(), 26.0f);

    // Compact mode needs less width, yet the segments still fill the same bounds up to 299.
    control.setCompact (true);
    EXPECT_LT (control.getPreferredWidth(), (int) std::ceil (2.0f + sum + 6.0f));
    EXPECT_FLOAT_EQ (control.getSegmentRects()[2].getRight(), 299.0f);
}

TEST (SegmentedControlLayout, NarrowerThanPreferredShowsTheSelectBox)
{
    SegmentedControl control (abc, 1);
    const int preferred = control.getPreferredWidth();

    // The limit is exact: at the preferred width the segments still fit, and one pixel less
    // switches to the list, which then covers the whole control.
    control.setBounds (0, 0, preferred, 28);
    EXPECT_FALSE (control.showsSelectBox());

    control.setBounds (0, 0, preferred - 1, 28);
    EXPECT_TRUE (control.showsSelectBox());
    EXPECT_EQ (control.getSelectBox().getBounds(), control.getLocalBounds());
    EXPECT_EQ (control.getSelectBox().getSelectedId(), 2);

    control.setBounds (0, 0, 0, 28);
    EXPECT_FALSE (control.showsSelectBox()) << "a zero-width control shows nothing";

    SegmentedControl single ({ "Solo" }, 0);
    single.setBounds (0, 0, 3, 28);
    EXPECT_FALSE (single.showsSelectBox()) << "one item never becomes a list";
}

TEST (SegmentedControlLayout, HitTestWidensSegmentsByTheGap)
{
    SegmentedControl control (abc, 0);
    control.setBounds (0, 0, 150, 30);
    const auto& rects = control.getSegmentRects();

    // Each segment's hit area reaches 2 px beyond its sides, so two of them overlap in the gap and
    // the first match wins. The far edge is excluded, which is why 1.5 px past the last segment
    // still hits and 2 px does not.
    EXPECT_EQ (control.segmentAt ({ rects[1].getX() - 2.0f, 10.0f }), 0) << "the previous segment claims the gap first";
    EXPECT_EQ (control.segmentAt ({ rects[1].getX() - 1.0f, 10.0f }), 0);
    EXPECT_EQ (control.segmentAt ({ rects[0].getX() - 2.0f, 10.0f }), 0) << "2 px left of the first segment";
    EXPECT_EQ (control.segmentAt ({ rects[2].getRight() + 1.5f, 10.0f }), 2);
    EXPECT_EQ (control.segmentAt ({ rects[2].getRight() + 2.0f, 10.0f }), -1);
    // The same holds vertically: y = 30 is already outside a control that is 30 px high.
    EXPECT_EQ (control.segmentAt ({ 50.0f, 30.0f }), -1);
    EXPECT_EQ (control.segmentAt ({ 50.0f, -0.5f }), -1);
}

//==============================================================================
class SegmentedFixture : public testing::Test
{
protected:
    // At 180 px the control is wide enough for its three segments, so the tests can click them.
    // The hooks record into lists that hold both the order and the number of calls.
    void SetUp() override
    {
        QEL_REQUIRE_DISPLAY();
        control.setBounds (10, 10, 180, 30);
        control.onChange = [this] (int i) { changes.push_back (i); };
        control.onSegmentRightClick = [this] (int i) { rightClicks.push_back (i); };
        root.setBounds (0, 0, 200, 60);
        root.addAndMakeVisible (control);
        window = std::make_unique<DesktopWindow> (root, 200, 60);
        ASSERT_TRUE (window->isFocused());
    }

    // Menus are dismissed and the resulting messages handled while the control and window still
    // exist.
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        pump (20);
        window.reset();
    }

    // The point is relative to the control. The index is not checked, so it must name an existing
    // segment.
    juce::Point<float> centreOf (int i) const { return control.getSegmentRects()[(size_t) i].getCentre(); }

    juce::Component root;
    SegmentedControl control { abc, 0 };
    std::vector<int> changes, rightClicks;
    std::unique_ptr<DesktopWindow> window;
};

TEST_F (SegmentedFixture, LeftClickSelectsRightClickReports)
{
    // The focus is taken away first, since otherwise the last check could not tell whether a click
    // had grabbed it.
    control.giveAwayKeyboardFocus();
    window->click (control, centreOf (2));
    window->pause();
    // The second click on the same segment is no change and adds no entry. The right click reports
    // its segment but leaves the selection at 2.
    window->click (control, centreOf (2));
    window->pause();
    window->click (control, centreOf (1), juce::ModifierKeys::rightButtonModifier);

    EXPECT_EQ (control.getSelectedIndex(), 2);
    EXPECT_EQ (changes, (std::vector<int> { 2 }));
    EXPECT_EQ (rightClicks, (std::vector<int> { 1 }));
    EXPECT_FALSE (control.hasKeyboardFocus (false)) << "a click does not take the focus";
}

TEST_F (SegmentedFixture, ArrowKeysWrapBothWays)
{
    control.grabKeyboardFocus();
    control.setSelectedIndex (2, juce::dontSendNotification);
    EXPECT_TRUE (window->key (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (control.getSelectedIndex(), 0);

    // With nothing selected, left must go to the last item. Plain wrapping would not do that: (-1
    // - 1 + 3) % 3 is 1, not 2.
    control.setSelectedIndex (-1, juce::dontSendNotification);
    EXPECT_TRUE (window->key (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_EQ (control.getSelectedIndex(), 2);

    control.setSelectedIndex (-1, juce::dontSendNotification);
    EXPECT_TRUE (window->key (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (control.getSelectedIndex(), 0);

    // Up is not consumed, so it remains available to other components.
    EXPECT_FALSE (window->key (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (changes, (std::vector<int> { 0, 2, 0 }));
}

TEST_F (SegmentedFixture, DisabledControlIgnoresClicksAndKeys)
{
    control.grabKeyboardFocus();
    control.setEnabled (false);
    window->click (control, centreOf (1));
    window->pause();
    window->click (control, centreOf (2), juce::ModifierKeys::rightButtonModifier);
    // Calling keyPressed directly tests the control's own check, whatever component has the focus.
    EXPECT_FALSE (control.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_TRUE (changes.empty());
    EXPECT_TRUE (rightClicks.empty());
}

TEST_F (SegmentedFixture, HoverFollowsTheMouse)
{
    window->moveTo (control, centreOf (1));
    EXPECT_EQ (control.getHoverIndex(), 1);
    const auto image = render (control, "segmented_hover");
    // Sampling 9 px above the centre hits the segment's fill and keeps clear of the label.
    const auto p = centreOf (1).translated (0.0f, -9.0f).toInt();
    EXPECT_TRUE (pixelIsOpaque (image, p.x, p.y, qel::published().shellElevated));

    // This point lies outside the control, which covers x from 10 to 190 and y from 10 to 40, so
    // the hover ends.
    window->moveTo (root, { 195.0f, 55.0f });
    EXPECT_EQ (control.getHoverIndex(), -1);
}

TEST_F (SegmentedFixture, PickingFromTheVisibleSelectBoxUpdatesTheSegmentsOnce)
{
    control.setSize (control.getPreferredWidth() - 1, 30);
    ASSERT_TRUE (control.showsSelectBox());

    // The user's pick arrives as the box's own change.
    control.getSelectBox().setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (control.getSelectedIndex(), 2);
    EXPECT_EQ (changes, (std::vector<int> { 2 }));

    control.getSelectBox().setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (changes.size(), 1u);

    // A real click opens the box's list.
    window->click (control, { 20.0f, 15.0f });
    pump (60);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
}

//==============================================================================
class SegmentedRender : public testing::TestWithParam<NamedTheme>
{};

TEST_P (SegmentedRender, SelectedSegmentSeparatorsAndOutline)
{
    ScopedTheme theme (GetParam().make());
    const auto& colours = qel::published();

    SegmentedControl control ({ "Up", "Down", "Random" }, 1);
    control.setBounds (0, 0, 240, 30);
    const auto image = render (control, juce::String ("segmented_") + GetParam().name);
    const auto& rects = control.getSegmentRects();

    EXPECT_TRUE (pixelIsOpaque (image, 0, 15, colours.shellControlBorder)) << "outline";
    EXPECT_TRUE (pixelIsOpaque (image, 120, 29, colours.shellControlBorder));
    EXPECT_TRUE (pixelIsOpaque (image, (int) rects[0].getX() + 2, 4, colours.shellControlInactive));
    EXPECT_TRUE (pixelIsOpaque (image, (int) rects[1].getX() + 2, 4, colours.shellControlActive)) << "selected";
    // Segments can start at fractional positions, so the start is rounded down. The pixel before
    // it then falls into the 2 px gap where the separator is drawn.
    EXPECT_TRUE (pixelIsOpaque (image, (int) std::floor (rects[1].getX()) - 1, 15, colours.shellControlBorder)) << "separator";
    EXPECT_TRUE (pixelIsOpaque (image, (int) std::floor (rects[2].getX()) - 1, 15, colours.shellControlBorder));

    // The selected label has a text colour of its own, while the others use the normal shell text.
    const auto onActive = qel::ThemeTokens::getInstance().getColour ("text.onActive");
    EXPECT_FALSE (inkColumns (image, onActive, colours.shellControlActive, rects[1].toNearestInt()).isEmpty());
    EXPECT_FALSE (inkColumns (image, colours.shellText, colours.shellControlInactive, rects[2].toNearestInt()).isEmpty());
}

TEST_P (SegmentedRender, DisabledAndNarrow)
{
    ScopedTheme theme (GetParam().make());
    const auto& colours = qel::published();

    juce::Component parent;
    SegmentedControl control ({ "Up", "Down", "Random" }, 1);
    parent.setBounds (0, 0, 240, 30);
    parent.addAndMakeVisible (control);
    control.setBounds (0, 0, 240, 30);
    // Disabling the parent also disables the control, as JUCE counts a component as enabled only
    // if its parents are.
    parent.setEnabled (false);

    const auto image = render (control, juce::String ("segmented_disabled_") + GetParam().name);
    const auto& rects = control.getSegmentRects();
    // Segment 1 is the selected one, and it shows the same fill that segment 2 is checked against
    // below: the active colour is gone when disabled.
    EXPECT_TRUE (pixelIsOpaque (image, (int) rects[1].getX() + 2, 4, colours.chordCellFill));
    EXPECT_TRUE (pixelIsOpaque (image, 0, 15, colours.chordCellOutline));
    EXPECT_FALSE (inkColumns (image, colours.shellTextDim, colours.chordCellFill, rects[2].toNearestInt()).isEmpty());

    // Too narrow: the list box stands in, and the segments are not painted.
    parent.setEnabled (true);
    control.setBounds (0, 0, control.getPreferredWidth() - 1, 30);
    const auto narrow = render (control, juce::String ("segmented_narrow_") + GetParam().name);
    EXPECT_TRUE (pixelIsOpaque (narrow, 4, 4, colours.shellControlInactive)) << "the box's own fill";
    // The arrow part takes up the rightmost 26 px of the box.
    const int separatorX = control.getWidth() - 26;
    EXPECT_TRUE (pixelIsOpaque (narrow, separatorX, 15, colours.shellControlBorder)) << "the box's arrow separator";
    EXPECT_FALSE (inkColumns (narrow, colours.shellText, colours.shellControlInactive, { 4, 2, 60, 26 }).isEmpty())
        << "the selected item's text";
}

INSTANTIATE_TEST_SUITE_P (Themes, SegmentedRender, testing::ValuesIn (testThemes),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace

namespace
{

class SelectBoxRender : public testing::TestWithParam<NamedTheme>
{};

TEST_P (SelectBoxRender, PopupItemsTickedHighlightedInactiveAndSeparators)
{
    ScopedTheme theme (GetParam().make());
    const auto& colours = qel::published();
    SelectBox::Look look;

    juce::Image image (juce::Image::ARGB, 160, 100, true);
    {
        juce::Graphics g (image);
        look.drawPopupMenuBackground (g, 160, 100);
        // The flags after the area are, in JUCE's order, separator, active, highlighted, ticked
        // and submenu. The last item is highlighted but not active, to show that being inactive
        // wins.
        look.drawPopupMenuItem (g, { 0, 0, 160, 24 }, false, true, false, true, false, "Ticked", {}, nullptr, nullptr);
        look.drawPopupMenuItem (g, { 0, 24, 160, 24 }, false, true, true, false, false, "Hovered", {}, nullptr, nullptr);
        look.drawPopupMenuItem (g, { 0, 48, 160, 11 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
        look.drawPopupMenuItem (g, { 0, 59, 160, 24 }, false, false, true, false, false, "Inactive", {}, nullptr, nullptr);
    }
    savePng (image, juce::String ("select_box_popup_") + GetParam().name);

    EXPECT_TRUE (pixelIsOpaque (image, 0, 50, colours.shellControlBorder)) << "popup outline";
    EXPECT_TRUE (pixelIsOpaque (image, 3, 3, colours.shellControlActive)) << "ticked fill, inset 2 px";
    EXPECT_TRUE (pixelIsOpaque (image, 3, 27, colours.shellElevated)) << "highlighted fill";
    EXPECT_TRUE (pixelIsOpaque (image, 3, 61, colours.shellControlInactive)) << "an inactive item is not highlighted";
    // The separator row starts at y = 48 and is 11 px high, so its line lies in the middle at 48 +
    // 5 = 53. It is the border colour at 40% over the popup's fill.
    EXPECT_TRUE (pixelIsOpaque (image, 80, 53, colours.shellControlInactive.overlaidWith (colours.shellControlBorder.withAlpha (0.4f)))) << "separator";
    EXPECT_TRUE (pixelIsOpaque (image, 4, 53, colours.shellControlInactive)) << "separator inset 6 px";

    const auto onActive = qel::ThemeTokens::getInstance().getColour ("text.onActive");
    const auto ticked = inkColumns (image, onActive, colours.shellControlActive, { 2, 2, 156, 20 });
    ASSERT_FALSE (ticked.isEmpty());
    // The ticked label starts no further left than column 12, so it keeps a margin inside the
    // fill.
    EXPECT_GE (ticked.getStart(), 12);
    EXPECT_FALSE (inkColumns (image, colours.shellText, colours.shellElevated, { 0, 26, 160, 20 }).isEmpty());
    EXPECT_FALSE (inkColumns (image, colours.shellTextDim, colours.shellControlInactive, { 0, 60, 160, 20 }).isEmpty());
}

INSTANTIATE_TEST_SUITE_P (Themes, SelectBoxRender, testing::ValuesIn (testThemes),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
