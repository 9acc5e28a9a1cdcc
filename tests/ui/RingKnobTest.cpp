/*
 * Exercises the rotary knob from its arithmetic up to its pixels. The first tests drive a bare
 * RingKnob without a window and check its range, snapping, text, live value and layout numbers.
 * KnobFixture then puts a knob into a desktop window, sends it presses, drags, clicks and keys,
 * and records what reaches onValueChange, so a test can check both the final value and how often
 * it was reported. The render tests draw a knob into an image and sample single pixels, whose
 * places are worked out from getKnobArea.
 */
#include "UiTestSupport.h"

#include "ui/RingKnob.h"
#include "ui/ValueEntry.h"

#include <cmath>
#include <memory>
#include <vector>

using qel::ui::RingKnob;
using qel::ui::ValueEntry;
using namespace qel::test;

namespace
{

//==============================================================================
TEST (RingKnobRange, EmptyRangeIsWidenedAndLogNeedsAPositiveMinimum)
{
    RingKnob knob;
    // A range without width would leave proportions dividing by zero, so the maximum is pushed up
    // by 1e-9.
    knob.setRange (10.0, 10.0, 0.0, false);
    EXPECT_EQ (knob.getMaximum(), 10.0 + 1e-9);

    // Zero has no logarithm, so the request for a logarithmic scale is dropped and the middle of
    // the range is plainly 500.
    knob.setRange (0.0, 1000.0, 0.0, true);
    EXPECT_FALSE (knob.isLogarithmic());
    EXPECT_DOUBLE_EQ (knob.valueAtProportion (0.5), 500.0);

    knob.setRange (20.0, 20000.0, 0.0, true);
    EXPECT_TRUE (knob.isLogarithmic());
    // Halfway on a logarithmic scale is the geometric mean, here about 632.5. Likewise 2000 is 100
    // times the minimum in a range that spans a factor of 1000, which gives log 100 / log 1000 =
    // 2/3.
    EXPECT_NEAR (knob.valueAtProportion (0.5), std::sqrt (20.0 * 20000.0), 1e-6);
    EXPECT_NEAR (knob.proportionOfValue (2000.0), std::log (100.0) / std::log (1000.0), 1e-12);
    EXPECT_DOUBLE_EQ (knob.valueAtProportion (1.7), 20000.0); // proportions are clamped first
}

TEST (RingKnobRange, NewRangeSnapsTheValueAndClampsTheResetValueQuietly)
{
    RingKnob knob;
    int calls = 0;
    knob.onValueChange = [&] (double) { ++calls; };

    knob.setRange (0.0, 10.0, 0.0, false);
    knob.setResetValue (8.0);
    knob.setValue (7.3, juce::dontSendNotification);
    // Snapping runs before clamping, so the result may be a maximum that is no multiple of the
    // step, as 5 is here with a step of 2. The callback stays silent although the value has moved,
    // so code that mirrors the value must read it again after changing the range.
    knob.setRange (0.0, 5.0, 2.0, false);

    EXPECT_EQ (knob.getValue(), 5.0); // 7.3 snaps to 8, then clamps to 5
    EXPECT_EQ (knob.getResetValue(), 5.0);
    EXPECT_EQ (calls, 0);
}

TEST (RingKnobRange, SnappingRoundsHalvesAwayFromZero)
{
    RingKnob knob;
    knob.setRange (-1.0, 1.0, 0.5, false);
    // Steps are counted from the minimum, and halves round away from zero in that count, not in
    // the value: (0.25 + 1) / 0.5 = 2.5 becomes 3 steps, which is 0.5. This is why -0.75 below
    // moves towards zero.
    EXPECT_EQ (knob.snapValue (0.25), 0.5);
    EXPECT_EQ (knob.snapValue (-0.75), -0.5); // (-0.75 + 1) / 0.5 = 0.5 rounds up to 1
    EXPECT_EQ (knob.snapValue (3.0), 1.0);
}

TEST (RingKnobValue, SetterNotifiesOnlyRealChangesWhenAsked)
{
    RingKnob knob;
    std::vector<double> seen;
    knob.onValueChange = [&] (double v) { seen.push_back (v); };

    // The quiet call still stores 0.5, so the second call finds an equal value and reports
    // nothing. That is why 0.5 is missing from the expected list.
    knob.setValue (0.5, juce::dontSendNotification);
    knob.setValue (0.5, juce::sendNotification);
    // No messages are pumped before the final check, so 0.75 can only be in the list if the
    // callback ran inside setValue.
    knob.setValue (0.75, juce::sendNotificationAsync); // still synchronous
    knob.setProportion (0.25, juce::sendNotification);

    EXPECT_EQ (seen, (std::vector<double> { 0.75, 0.25 }));
}

TEST (RingKnobText, DefaultFormatting)
{
    RingKnob knob;
    knob.setRange (0.0, 10.0, 1.0, false);
    // With a step of 1 no decimals are shown, and exact halves go to the even neighbour: 3.5
    // becomes 4, but 2.5 becomes 2. This differs from snapValue, which would take 2.5 up to 3.
    EXPECT_EQ (knob.getTextFromValue (3.5), "4");
    EXPECT_EQ (knob.getTextFromValue (2.5), "2");
    EXPECT_EQ (knob.getTextFromValue (-2.5), "-2");

    // Two decimals appear both for a step of 0.01 and for a continuous range with step 0.
    knob.setRange (0.0, 1.0, 0.01, false);
    EXPECT_EQ (knob.getTextFromValue (0.5), "0.50");
    knob.setRange (0.0, 1.0, 0.0, false);
    EXPECT_EQ (knob.getTextFromValue (1.0 / 3.0), "0.33");

    knob.setTextFromValue ([] (double v) { return juce::String (v * 100.0, 0) + "%"; });
    EXPECT_EQ (knob.getTextFromValue (0.5), "50%");
}

TEST (RingKnobLive, CloseLiveValuesAreIgnored)
{
    RingKnob knob;
    knob.setBounds (0, 0, 72, 100);
    int calls = 0;
    knob.onLiveValueChange = [&] { ++calls; };

    // The knob is sized and shown before the recorder is attached, so the repaints caused by these
    // steps stay out of the expected list.
    knob.setVisible (true);
    auto& repaints = RepaintRecorder::attach (knob);

    // A negative proportion means that no live value has been set yet.
    EXPECT_LT (knob.getLiveProportion(), 0.0);
    knob.setLiveValue (0.5);
    // A change of 0.0004 is dropped without a callback or a repaint, and the stored value stays at
    // 0.5. The repaint rectangle below starts as the square grown to (3, -4, 66, 66); cutting it
    // at the top edge leaves y = 0 and a height of 62.
    knob.setLiveValue (0.5004);
    EXPECT_EQ (calls, 1);
    EXPECT_DOUBLE_EQ (knob.getLiveProportion(), 0.5);
    // Only the knob square (7, 0, 58, 58) grown by 4 px, inside the component.
    EXPECT_EQ (repaints.requests, (std::vector<juce::Rectangle<int>> { { 3, 0, 66, 62 } }));

    // The distance is measured from the last accepted value, 0.5, not from the ignored 0.5004. At
    // 0.0006 it is large enough to count, whereas 0.0002 would not have been.
    knob.setLiveValue (0.5006);
    knob.setLiveValue (7.0); // clamped into the range
    EXPECT_EQ (calls, 3);
    EXPECT_DOUBLE_EQ (knob.getLiveProportion(), 1.0);
    EXPECT_DOUBLE_EQ (knob.getDisplayValue(), 1.0);
}

TEST (RingKnobGeometry, PreferredWidthAndTextAreas)
{
    RingKnob knob ("Cutoff");
    knob.setBounds (0, 0, 72, 100);
    EXPECT_EQ (knob.getPreferredWidth(), 72);
    // The 58 px square is centred in the 72 px width, (72 - 58) / 2 = 7. The value text starts 2
    // px below it, and the editor is 2 px taller than the text at the top and the bottom but 4 px
    // narrower at each side.
    EXPECT_EQ (knob.getKnobArea(), juce::Rectangle<float> (7.0f, 0.0f, 58.0f, 58.0f));
    EXPECT_EQ (knob.getValueTextBounds(), juce::Rectangle<float> (0.0f, 60.0f, 72.0f, 16.0f));
    EXPECT_EQ (knob.getValueEditorArea(), juce::Rectangle<int> (4, 58, 64, 20));

    knob.setInlineLayout (true);
    knob.setBounds (0, 0, 160, 40);
    // Inline, the knob stands at the left and is centred vertically, (40 - 34) / 2 = 3. The text
    // begins 6 px to its right and takes the remaining 160 - 40 = 120 px, and here the editor
    // covers exactly the text area.
    EXPECT_EQ (knob.getKnobArea(), juce::Rectangle<float> (0.0f, 3.0f, 34.0f, 34.0f));
    EXPECT_EQ (knob.getValueTextBounds(), juce::Rectangle<float> (40.0f, 4.0f, 120.0f, 16.0f));
    EXPECT_EQ (knob.getValueEditorArea(), juce::Rectangle<int> (40, 4, 120, 16));
    EXPECT_GT (knob.getPreferredWidth(), 44);
}

//==============================================================================
// Pointer and keys on a knob in a real window.
class KnobFixture : public testing::Test
{
protected:
    // Puts the knob at 0.5 on a plain 0 to 1 range, which the tests below take as their starting
    // point. The final assertion matters for the key tests, since key presses go to the component
    // that has the focus in a focused window.
    void SetUp() override
    {
        QEL_REQUIRE_DISPLAY();
        knob.setRange (0.0, 1.0, 0.0, false);
        knob.setValue (0.5, juce::dontSendNotification);
        knob.onValueChange = [this] (double v) { changes.push_back (v); };
        knob.setBounds (10, 10, 72, 100);
        root.setBounds (0, 0, 200, 200);
        root.addAndMakeVisible (knob);
        window = std::make_unique<DesktopWindow> (root, 200, 200);
        ASSERT_TRUE (window->isFocused());
    }

    // Menus and the value editor are closed while the window and the knob still exist. GoogleTest
    // also calls this after a SetUp that stopped early; the window may then be null, and resetting
    // it does nothing.
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        cancelOpenValueEditor();
        window.reset();
    }

    // Both helpers return points in the knob's own coordinates, which is what the window's mouse
    // methods are given together with the knob.
    juce::Point<float> knobCentre() const { return knob.getKnobArea().getCentre(); }
    juce::Point<float> valueTextCentre() const { return knob.getValueTextBounds().getCentre(); }

    // One whole gesture with a single move, so a drag yields at most one value change. Negative dy
    // goes up and raises the value. The pause sets the gesture apart from the next press, because
    // JUCE counts quick presses at one spot as a multiple click.
    void dragBy (juce::Point<float> from, float dy)
    {
        window->press (knob, from);
        window->dragTo (knob, from.translated (0.0f, dy));
        window->releaseAt (knob, from.translated (0.0f, dy));
        window->pause();
    }

    // Members are destroyed in reverse order: the window goes before the components it shows, and
    // the knob before its parent.
    juce::Component root;
    RingKnob knob { "Level" };
    std::vector<double> changes;
    std::unique_ptr<DesktopWindow> window;
};

TEST_F (KnobFixture, DraggingEightyPixelsDownFromTheMiddleReachesTheMinimum)
{
    const auto start = knobCentre();
    window->press (knob, start);
    // The full range corresponds to 160 px of travel, so 40 px down takes off 0.25 and 80 px takes
    // off 0.5.
    window->dragTo (knob, start.translated (0.0f, 40.0f));
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.25);
    window->dragTo (knob, start.translated (0.0f, 80.0f));
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.0);
    // Going further than the minimum is clamped to 0 again. As this is no real change, the list
    // keeps two entries, and the press itself added none.
    window->dragTo (knob, start.translated (0.0f, 120.0f));
    window->releaseAt (knob, start.translated (0.0f, 120.0f));

    EXPECT_EQ (changes, (std::vector<double> { 0.25, 0.0 }));
    EXPECT_TRUE (knob.hasKeyboardFocus (false));
}

TEST_F (KnobFixture, FocusedKnobOutlinesItsDiscInTheAccent)
{
    const auto c = knobCentre();
    // A point 14 px right of the centre lies on the disc's outline at this size. Rounding down
    // picks the pixel that contains it.
    const auto outlinePixel = juce::Point<int> ((int) std::floor (c.x + 14.0f), (int) std::floor (c.y));

    // Each focus state is set explicitly, so neither image depends on where the focus was left
    // after SetUp.
    knob.giveAwayKeyboardFocus();
    EXPECT_TRUE (pixelIsOpaque (render (knob, "ring_knob_unfocused"), outlinePixel.x, outlinePixel.y, qel::published().shellText, 16));

    knob.grabKeyboardFocus();
    ASSERT_TRUE (knob.hasKeyboardFocus (false));
    EXPECT_TRUE (pixelIsOpaque (render (knob, "ring_knob_focused"), outlinePixel.x, outlinePixel.y, qel::published().shellAccent, 16));
}

TEST_F (KnobFixture, DraggingUpIsRelativeToThePressAndSnaps)
{
    knob.setRange (0.0, 10.0, 1.0, false);
    knob.setValue (5.0, juce::dontSendNotification);
    // The unsnapped value is 5 + 2.06 = 7.06, which snaps to 7. Starting from the pressed spot's
    // own position instead of the current value would give another result.
    dragBy (knobCentre(), -33.0f); // 33 / 160 of the range = 2.06 steps
    EXPECT_EQ (knob.getValue(), 7.0);
}

TEST_F (KnobFixture, LogarithmicKnobMovesEvenlyInProportionByDragKeysAndTypedValues)
{
    knob.setRange (20.0, 20000.0, 0.0, true);
    knob.setProportion (0.5, juce::dontSendNotification);
    knob.setTextFromValue ([] (double v) { return juce::String (juce::roundToInt (v)) + " Hz"; });
    // The expected value at proportion p: the range spans a factor of 1000, so p = 0.75 gives
    // about 3557 and p = 0.73 about 3098.
    const auto at = [] (double p) { return 20.0 * std::pow (1000.0, p); };
    ASSERT_NEAR (knob.getValue(), at (0.5), 1e-9);

    dragBy (knobCentre(), -40.0f); // a quarter of the travel
    EXPECT_NEAR (knob.getValue(), at (0.75), 1e-6);

    knob.grabKeyboardFocus();
    window->key (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_NEAR (knob.getValue(), at (0.73), 1e-6) << "keys step the proportion, not the value";

    window->key (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_NE (ValueEntry::getActiveEditor(), nullptr);
    // The typed text replaces the shown one, and the suffix k multiplies by 1000. The result is
    // 2000, not a number limited by the unit that the formatter adds.
    window->type ("2k");
    window->key (juce::KeyPress (juce::KeyPress::returnKey));
    pump (30);
    EXPECT_NEAR (knob.getValue(), 2000.0, 1e-6);
    EXPECT_NEAR (knob.getProportion(), 2.0 / 3.0, 1e-9);
    // One entry each for the drag, the arrow key and the typed value.
    EXPECT_EQ (changes.size(), 3u);
}

TEST_F (KnobFixture, APressOnTheValueTextNeedsMoreThanTwoPixelsToDrag)
{
    const auto start = valueTextCentre();
    window->press (knob, start);
    // Exactly 2 px still counts as a click in the making. Once 3 px is reached, the whole distance
    // from the press counts, not just the part beyond the threshold: 0.5 - 3 / 160 = 0.48125.
    window->dragTo (knob, start.translated (0.0f, 2.0f));
    EXPECT_TRUE (changes.empty());
    window->dragTo (knob, start.translated (0.0f, 3.0f));
    window->releaseAt (knob, start.translated (0.0f, 3.0f));

    ASSERT_EQ (changes.size(), 1u);
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.5 - 3.0 / 160.0);
    EXPECT_EQ (ValueEntry::getActiveEditor(), nullptr) << "a drag opens no editor";
}

TEST_F (KnobFixture, ClickOnTheValueTextOpensTheEditorWithTheShownText)
{
    knob.setTextFromValue ([] (double v) { return juce::String (juce::roundToInt (v * 100.0)) + "%"; });
    window->click (knob, valueTextCentre());
    pump (20);

    auto* editor = ValueEntry::getActiveEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getParentComponent(), &knob);
    // The editor opens with the formatter's text, not with the raw value 0.5.
    EXPECT_EQ (editor->getText(), "50%");
    EXPECT_EQ (editor->getBounds(), knob.getValueEditorArea());

    // The entry is read in the unit on display, so 30 means 30% and is stored as 0.3. Taken as a
    // raw value it would have been clamped to 1.
    window->type ("30");
    window->key (juce::KeyPress (juce::KeyPress::returnKey));
    pump (30);

    EXPECT_DOUBLE_EQ (knob.getValue(), 0.3);
    EXPECT_EQ (changes, (std::vector<double> { 0.3 }));
    // Closing the editor hands the focus back to the knob, so the arrow keys work again without
    // another click.
    EXPECT_TRUE (knob.hasKeyboardFocus (false));
}

TEST_F (KnobFixture, ReturnOpensTheEditorAndTypedValuesAreSnapped)
{
    knob.setRange (0.0, 10.0, 1.0, false);
    knob.grabKeyboardFocus();
    EXPECT_TRUE (window->key (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_NE (ValueEntry::getActiveEditor(), nullptr);

    // 6.6 lies between steps and ends at 7, so typed values pass through the same snapping as
    // dragged ones.
    window->type ("6.6");
    window->key (juce::KeyPress (juce::KeyPress::returnKey));
    pump (30);
    EXPECT_EQ (knob.getValue(), 7.0);
}

TEST_F (KnobFixture, DoubleClickRestoresTheResetValue)
{
    knob.setResetValue (0.2);
    window->doubleClick (knob, knobCentre());
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.2);
    // The two presses of a double click do not count as drags, so the reset is the sole entry.
    EXPECT_EQ (changes, (std::vector<double> { 0.2 }));

    window->pause();
    window->doubleClick (knob, knobCentre());
    EXPECT_EQ (changes.size(), 1u) << "already at the reset value";
}

// One row of the arrow key table: the range and value to set up, the key to send, and the value it
// should lead to. Equal start and expected values mean that no change may be reported.
struct ArrowCase
{
    double min, max, step, start;
    int keyCode;
    bool shift;
    double expected;
};

TEST_F (KnobFixture, ArrowKeysStepByAFractionOrAtLeastOneStep)
{
    // A plain arrow moves by 0.02 of the range and one with shift by 0.1, but by no less than one
    // step. From 0.99, shift and up would give 1.09, which is clamped to 1. With step 0.25 the
    // move of 0.02 grows to 0.25, while 0.1 of 100 already equals the step of 10.
    const ArrowCase cases[] = {
        { 0.0, 1.0, 0.0, 0.5, juce::KeyPress::upKey, false, 0.52 },
        { 0.0, 1.0, 0.0, 0.5, juce::KeyPress::leftKey, false, 0.48 },
        { 0.0, 1.0, 0.0, 0.5, juce::KeyPress::rightKey, true, 0.6 },
        { 0.0, 1.0, 0.0, 0.99, juce::KeyPress::upKey, true, 1.0 },
        { 0.0, 1.0, 0.25, 0.0, juce::KeyPress::upKey, false, 0.25 }, // 0.02 would snap back to 0
        { 0.0, 1.0, 0.25, 1.0, juce::KeyPress::downKey, false, 0.75 },
        { 0.0, 100.0, 10.0, 50.0, juce::KeyPress::upKey, true, 60.0 }, // 0.1 of the range is one step
        { 0.0, 1.0, 0.25, 1.0, juce::KeyPress::upKey, false, 1.0 },    // at the end: nothing
    };

    knob.grabKeyboardFocus();

    for (const auto& c : cases)
    {
        knob.setRange (c.min, c.max, c.step, false);
        knob.setValue (c.start, juce::dontSendNotification);
        // The list is emptied for each row, so the count below covers this key press alone.
        changes.clear();

        const juce::KeyPress key (c.keyCode, c.shift ? juce::ModifierKeys::shiftModifier : 0, 0);
        // The key is consumed even in the last row, where the value cannot move.
        EXPECT_TRUE (window->key (key)) << "arrow keys are consumed";
        EXPECT_NEAR (knob.getValue(), c.expected, 1e-12) << "from " << c.start << " step " << c.step;
        EXPECT_EQ (changes.size(), c.expected != c.start ? 1u : 0u);
    }

    EXPECT_FALSE (window->key (juce::KeyPress ('a', 0, 'a'))) << "other keys pass through";
}

TEST_F (KnobFixture, DisabledKnobIgnoresDragsKeysAndDoubleClicksButStillShowsItsMenu)
{
    int menuBuilt = 0;
    knob.menuProvider = [&] {
        ++menuBuilt;
        juce::PopupMenu menu;
        // The menu needs an item, because an empty one is not shown and the last check would then
        // fail.
        menu.addItem ("Reset", [] {});
        return menu;
    };
    knob.grabKeyboardFocus();
    knob.setEnabled (false);

    dragBy (knobCentre(), 60.0f);
    window->doubleClick (knob, knobCentre());
    // keyPressed is called directly, so the refusal comes from the knob itself and not from the
    // way the window routes keys to the focus.
    EXPECT_FALSE (knob.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_FALSE (knob.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    knob.showValueEditor();
    EXPECT_EQ (ValueEntry::getActiveEditor(), nullptr);
    EXPECT_TRUE (changes.empty());
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.5);

    window->click (knob, knobCentre(), juce::ModifierKeys::rightButtonModifier);
    pump (50);
    EXPECT_EQ (menuBuilt, 1);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "the menu is showing";
}

TEST_F (KnobFixture, RightClickHookReplacesTheMenuAndOnlyWhileEnabled)
{
    int menuBuilt = 0, rightClicks = 0;
    knob.menuProvider = [&] { ++menuBuilt; return juce::PopupMenu(); };
    knob.onRightClick = [&] { ++rightClicks; };

    // While enabled, the hook takes the place of the menu provider. Once disabled, the knob calls
    // neither: a knob with a hook shows no menu then, unlike one that has just a provider.
    window->click (knob, knobCentre(), juce::ModifierKeys::rightButtonModifier);
    window->pause();
    knob.setEnabled (false);
    window->click (knob, knobCentre(), juce::ModifierKeys::rightButtonModifier);

    EXPECT_EQ (rightClicks, 1);
    EXPECT_EQ (menuBuilt, 0);

    // A right drag never moves the value.
    knob.setEnabled (true);
    window->pause();
    window->press (knob, knobCentre(), juce::ModifierKeys::rightButtonModifier);
    window->dragTo (knob, knobCentre().translated (0.0f, 50.0f));
    window->releaseAt (knob, knobCentre().translated (0.0f, 50.0f));
    EXPECT_TRUE (changes.empty());
}

TEST_F (KnobFixture, EmptyMenuIsNotShown)
{
    knob.menuProvider = [] { return juce::PopupMenu(); };
    window->click (knob, knobCentre(), juce::ModifierKeys::rightButtonModifier);
    pump (50);
    // dismissAllActiveMenus returns whether there was a menu to close, so false shows that none
    // was opened.
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
}

TEST_F (KnobFixture, KnobDeletedWhileItsEditorIsOpenDiscardsTheText)
{
    auto doomed = std::make_unique<RingKnob> ("Doomed");
    bool called = false;
    doomed->onValueChange = [&] (double) { called = true; };
    doomed->setBounds (100, 10, 72, 100);
    root.addAndMakeVisible (*doomed);

    doomed->showValueEditor();
    ASSERT_NE (ValueEntry::getActiveEditor(), nullptr);
    window->type ("0.9");

    // The knob goes away while it is still the editor's parent and 0.9 is typed but not confirmed.
    // Pumping afterwards lets messages that were still waiting run, which must neither report the
    // text nor touch the deleted knob.
    doomed.reset();
    pump (50);
    EXPECT_FALSE (called);
    EXPECT_EQ (ValueEntry::getActiveEditor(), nullptr);
}

//==============================================================================
// Offscreen renders, sampled against the theme's colours.
struct RenderCase
{
    const char* name;
    int width, height;
    bool inlineLayout;
};

class KnobRender : public testing::TestWithParam<std::tuple<NamedTheme, RenderCase>>
{};

TEST_P (KnobRender, DrawsTrackArcDiscAndPointerInThemeColours)
{
    const auto& [named, size] = GetParam();
    // The theme is in place before the knob is built and drawn, so the image and the expected
    // colours come from the same theme.
    ScopedTheme theme (named.make());
    const auto& colours = qel::published();

    RingKnob knob ("Resonance");
    knob.setInlineLayout (size.inlineLayout);
    knob.setBounds (0, 0, size.width, size.height);
    knob.setValue (0.5, juce::dontSendNotification); // arc up to twelve o'clock

    const auto image = render (knob, juce::String ("ring_knob_") + named.name + "_" + size.name);

    const auto area = knob.getKnobArea();
    // Distances are given for a 58 px knob and scaled to the actual one. A 34 px knob has s =
    // 0.586, which puts the middle of the ring at a radius of about 12.9 px.
    const float s = area.getWidth() / 58.0f;
    const auto c = area.getCentre();
    const float radius = 22.0f * s;
    auto at = [&] (float dx, float dy) { return juce::Point<int> ((int) std::floor (c.x + dx), (int) std::floor (c.y + dy)); };

    // Nine o'clock lies on the value arc, three o'clock on the bare track.
    const auto arc = at (-radius, 0.0f);
    EXPECT_TRUE (pixelIsOpaque (image, arc.x, arc.y, colours.shellAccent));
    const auto track = at (radius, 0.0f);
    EXPECT_TRUE (pixelIs (image, track.x, track.y, colours.shellTextDim, 10));
    EXPECT_NEAR (image.getPixelAt (track.x, track.y).getAlpha(), 51, 12) << "track at 20% alpha";

    // Inside the disc, beside the upright pointer: the card colour; on the pointer: the text colour.
    const auto disc = at (9.0f * s, 0.0f);
    EXPECT_TRUE (pixelIsOpaque (image, disc.x, disc.y, colours.shellCard));
    const auto pointer = at (0.0f, -9.0f * s);
    // The pointer is thin on small knobs, and its edge pixels blend with the disc. The test
    // therefore asks which colour is nearer instead of demanding an exact match.
    EXPECT_TRUE (pixelCloserTo (image, pointer.x, pointer.y, colours.shellText, colours.shellCard));

    // Seven-thirty (the start) to the bottom is never drawn: the ring's gap.
    const auto gap = at (0.0f, radius);
    EXPECT_TRUE (isTransparent (image, gap.x, gap.y));
}

const RenderCase renderSizes[] = {
    { "normal72x100", 72, 100, false },
    { "normal48x80", 48, 80, false },
    { "normal100x70", 100, 70, false },
    { "inline160x40", 160, 40, true },
    { "inline120x24", 120, 24, true },
};

INSTANTIATE_TEST_SUITE_P (Themes, KnobRender, testing::Combine (testing::ValuesIn (testThemes), testing::ValuesIn (renderSizes)),
                          [] (const auto& info) {
                              // GoogleTest accepts only letters, digits and underscores in these
                              // names and needs each one to be unique, so new sizes must be named
                              // accordingly.
                              return std::string (std::get<0> (info.param).name) + "_" + std::get<1> (info.param).name;
                          });

TEST (KnobRenderStates, DisabledKnobDrawsAFadedArcAndDimPointer)
{
    const auto& colours = qel::published();
    juce::Component parent;
    RingKnob knob ("Off");
    parent.setBounds (0, 0, 72, 100);
    parent.addAndMakeVisible (knob);
    knob.setBounds (0, 0, 72, 100);
    knob.setValue (0.5, juce::dontSendNotification);
    parent.setEnabled (false); // a disabled parent disables the knob

    const auto image = render (knob, "ring_knob_disabled");
    const auto c = knob.getKnobArea().getCentre();

    // The faded arc (saturation and alpha cut) lies over the 20% track.
    const auto faded = colours.shellAccent.withMultipliedSaturation (0.2f).withMultipliedAlpha (0.6f);
    // The two layers are blended as the knob paints them. With opaque theme colours, 60% over 20%
    // gives an alpha of 0.6 + 0.4 * 0.2 = 0.68, about 173 of 255.
    const auto expected = colours.shellTextDim.withAlpha (0.2f).overlaidWith (faded);
    EXPECT_TRUE (pixelIs (image, (int) (c.x - 22.0f), (int) c.y, expected, 8));
    EXPECT_NEAR (image.getPixelAt ((int) (c.x - 22.0f), (int) c.y).getAlpha(), expected.getAlpha(), 6);
    EXPECT_TRUE (pixelIsOpaque (image, (int) c.x, (int) (c.y - 9.0f), colours.shellTextDim, 12));
}

TEST (KnobRenderStates, LiveArcHighlightAndOuterRing)
{
    const auto& colours = qel::published();
    const juce::Colour ring (0xff33cc99u), arcColour (0xffcc3366u);

    RingKnob knob ("Cutoff");
    knob.setBounds (0, 0, 72, 100);
    knob.setValue (0.25, juce::dontSendNotification);
    knob.setColourProvider ([=] { return arcColour; });
    knob.ringColourProvider = [=] { return ring; };
    knob.setLiveValue (0.75);
    knob.setHighlighted (true);

    const auto image = render (knob, "ring_knob_live_highlight");
    const auto c = knob.getKnobArea().getCentre();

    // The live arc runs from the value (-67.5 degrees) to the live value (+67.5 degrees): twelve o'clock is on it.
    const float liveRadius = 22.0f + 3.5f + 2.6f;
    EXPECT_TRUE (pixelIsOpaque (image, (int) c.x, (int) std::floor (c.y - liveRadius), ring));
    // Nine o'clock (-90 degrees) lies on the value arc, drawn in the provider's colour.
    EXPECT_TRUE (pixelIsOpaque (image, (int) (c.x - 22.0f), (int) c.y, arcColour));
    // The highlighted disc mixes the arc colour over the card.
    const auto expectedDisc = colours.shellCard.overlaidWith (arcColour.withMultipliedAlpha (0.55f));
    EXPECT_TRUE (pixelIsOpaque (image, (int) (c.x + 9.0f), (int) c.y, expectedDisc, 8));
}

TEST (KnobRenderStates, SmallKnobsDrawOnlyTheirTexts)
{
    struct Case
    {
        int width, height;
        bool inlineLayout;
        bool drawsRing;
    };
    // Pairs on either side of the limit: the ring appears from a height of 39 px in the normal
    // layout and from 5 px in the inline one.
    const Case cases[] = { { 72, 38, false, false }, { 72, 39, false, true }, { 100, 4, true, false }, { 100, 5, true, true } };

    for (const auto& c : cases)
    {
        RingKnob knob ("Tiny");
        knob.setInlineLayout (c.inlineLayout);
        knob.setBounds (0, 0, c.width, c.height);
        // The full value makes the arc as long as possible, so a ring that is drawn leaves pixels
        // to find. If the knob area is empty, the loops below do not run and the flag stays false.
        knob.setValue (1.0, juce::dontSendNotification);
        const auto image = render (knob, "ring_knob_small_" + juce::String (c.width) + "x" + juce::String (c.height));

        bool anyRingPixel = false;
        const auto area = knob.getKnobArea().toNearestInt();
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    anyRingPixel = true;

        EXPECT_EQ (anyRingPixel, c.drawsRing) << c.width << "x" << c.height;
    }
}

} // namespace
