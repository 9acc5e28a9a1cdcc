/*
 * Tests a stepper that holds an integer, with a lowering button on the left, a raising button on
 * the right and a value area between them that opens a ValueEntry editor. The first tests call
 * range, stepping and hit-zone methods directly. The fixture then sends mouse and key input
 * through a window and records each onChange call in a vector, so a test can check both the final
 * value and how often listeners were told. The last tests render the stepper and compare single
 * pixels with theme colours. Editors are opened through the window, so those tests pump before
 * they look for one.
 */
#include "UiTestSupport.h"

#include "ui/ValueEntry.h"
#include "ui/ValueStepper.h"

#include <memory>
#include <vector>

using qel::ui::ValueEntry;
using qel::ui::ValueStepper;
using namespace qel::test;

namespace
{

TEST (ValueStepperRange, EndsInEitherOrderAndQuietClamping)
{
    ValueStepper stepper (ValueStepper::plusMinus);
    std::vector<int> changes;
    stepper.onChange = [&] (int v) { changes.push_back (v); };

    stepper.setRange (10, 0);
    EXPECT_EQ (stepper.getMinimum(), 0);
    EXPECT_EQ (stepper.getMaximum(), 10);

    stepper.setValue (8, false);
    // The value 8 no longer fits and drops to 5. A range change clamps without calling onChange,
    // so an owner that needs to know must read the value afterwards.
    stepper.setRange (0, 5);
    EXPECT_EQ (stepper.getValue(), 5);
    EXPECT_TRUE (changes.empty());

    stepper.setValue (99, true);
    EXPECT_TRUE (changes.empty()) << "clamped to the value it already has";
    // Clamping to 0 does change the value from 5, so it is reported once, with the clamped value
    // and not the -4 that was passed.
    stepper.setValue (-4, true);
    EXPECT_EQ (changes, (std::vector<int> { 0 }));
}

TEST (ValueStepperWidth, ValueWidthHasAFloor)
{
    ValueStepper stepper (ValueStepper::chevrons);
    // 56 is the default width of the value area and 68 is the two buttons at 34 each. With the
    // floor of 24 the total is 24 + 68 = 92.
    EXPECT_EQ (stepper.getPreferredWidth(), 56 + 68);
    stepper.setValueWidth (10);
    EXPECT_EQ (stepper.getValueWidth(), 24);
    EXPECT_EQ (stepper.getPreferredWidth(), 92);
}

struct StepCase
{
    int value, delta, min, max;
    bool wrap;
    int expected;
};

// Wrapping works modulo the number of values, ends included. In 0..9 there are 10 values, so 5 -
// 13 = -8 becomes 2 and 5 + 23 = 28 becomes 8. The full int range holds 2^32 values, so both that
// count and the sum 2147483647 + 1 need a type wider than int.
TEST (ValueStepperStepping, WrapsOrStopsAtTheEnds)
{
    const StepCase cases[] = {
        { 127, 1, 0, 127, true, 0 },
        { 0, -1, 0, 127, true, 127 },
        { 5, -13, 0, 9, true, 2 }, // several times round
        { 5, 23, 0, 9, true, 8 },
        { -3, -1, -3, 3, true, 3 }, // negative ranges
        { 4, 1, 4, 4, true, 4 },    // one value: nothing to wrap to
        { 10, 1, 0, 10, false, 10 },
        { 0, -1, 0, 10, false, 0 },
        { 8, 5, 0, 10, false, 10 }, // clamps
        { 3, 0, 0, 10, true, 3 },
        { 0, -1, -2147483647 - 1, 2147483647, true, -1 },
        { 2147483647, 1, -2147483647 - 1, 2147483647, true, -2147483647 - 1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ValueStepper::steppedValue (c.value, c.delta, c.min, c.max, c.wrap), c.expected)
            << c.value << " + " << c.delta << " in " << c.min << ".." << c.max << (c.wrap ? " wrapping" : "");
}

// The value starts at 0, so the first step down changes nothing. It then goes to 1 with a call and
// to 2 without one. With wrapping on, 2 + 2 = 4 passes the end of the four values 0..3 and lands
// on 0, which is reported.
TEST (ValueStepperStepping, StepNotifiesOnlyRealChanges)
{
    ValueStepper stepper (ValueStepper::plusMinus);
    std::vector<int> changes;
    stepper.onChange = [&] (int v) { changes.push_back (v); };
    stepper.setRange (0, 3);

    stepper.step (-1, true);
    stepper.step (1, true);
    stepper.step (1, false);
    stepper.wrapAround = true;
    stepper.step (2, true);
    EXPECT_EQ (changes, (std::vector<int> { 1, 0 }));
}

// Part 1 is the lowering button, part 2 the raising one and 0 anything else, including points
// outside. At a width of 124 the zones are 0..33, 34..89 and 90..123. The editor area is the
// middle zone of 56 x 28 reduced by one pixel on each side, giving 54 x 26.
TEST (ValueStepperGeometry, HitZones)
{
    ValueStepper stepper (ValueStepper::plusMinus);
    stepper.setBounds (0, 0, 124, 28);

    EXPECT_EQ (stepper.partAt ({ 0, 0 }), 1);
    EXPECT_EQ (stepper.partAt ({ 33, 27 }), 1);
    EXPECT_EQ (stepper.partAt ({ 34, 10 }), 0);
    EXPECT_EQ (stepper.partAt ({ 89, 10 }), 0);
    EXPECT_EQ (stepper.partAt ({ 90, 10 }), 2);
    EXPECT_EQ (stepper.partAt ({ 123, 10 }), 2);
    EXPECT_EQ (stepper.partAt ({ 124, 10 }), 0);
    EXPECT_EQ (stepper.partAt ({ 10, 28 }), 0);
    EXPECT_EQ (stepper.getValueEditorArea(), juce::Rectangle<int> (35, 1, 54, 26));
}

//==============================================================================
class StepperFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        QEL_REQUIRE_DISPLAY();
        stepper.setRange (0, 127);
        // The starting value is set without notification and before onChange is attached, so
        // changes is empty when a test begins.
        stepper.setValue (64, false);
        stepper.onChange = [this] (int v) { changes.push_back (v); };
        stepper.setBounds (10, 10, 124, 28);
        root.setBounds (0, 0, 200, 60);
        root.addAndMakeVisible (stepper);
        window = std::make_unique<DesktopWindow> (root, 200, 60);
        ASSERT_TRUE (window->isFocused());
    }

    // Some tests finish with the editor still open. It is cancelled while the stepper and the
    // window still exist.
    void TearDown() override
    {
        cancelOpenValueEditor();
        window.reset();
    }

    void clickPart (juce::Point<float> p)
    {
        window->click (stepper, p);
        window->pause();
    }

    // The ASSERT returns from this helper only, so the calling test goes on. Typing replaces the
    // old value because the editor opens with its text selected.
    void typeIntoEditor (const juce::String& text)
    {
        window->click (stepper, valuePoint);
        pump (20);
        ASSERT_NE (ValueEntry::getActiveEditor(), nullptr);
        window->type (text);
        window->key (juce::KeyPress (juce::KeyPress::returnKey));
        pump (30);
        window->pause();
    }

    // Points in the stepper's own coordinates, one in each zone: x = 15 is in 0..33, 110 is in
    // 90..123 and 62 is in 34..89.
    const juce::Point<float> lowerPoint { 15.0f, 14.0f }, raisePoint { 110.0f, 14.0f }, valuePoint { 62.0f, 14.0f };
    juce::Component root;
    ValueStepper stepper { ValueStepper::chevrons };
    std::vector<int> changes;
    std::unique_ptr<DesktopWindow> window;
};

TEST_F (StepperFixture, ButtonsStepOnPressAndKeysStepWithFocus)
{
    // Press and release are sent separately to show that the step belongs to the press. The list
    // of changes further down proves that the release adds no second step.
    window->press (stepper, raisePoint);
    EXPECT_EQ (stepper.getValue(), 65) << "on the press, not the release";
    window->releaseAt (stepper, raisePoint);
    window->pause();
    clickPart (lowerPoint);
    clickPart (lowerPoint);
    EXPECT_EQ (changes, (std::vector<int> { 65, 64, 63 }));
    EXPECT_TRUE (stepper.hasKeyboardFocus (false));

    EXPECT_TRUE (window->key (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (window->key (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_TRUE (window->key (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_TRUE (window->key (juce::KeyPress (juce::KeyPress::leftKey)));
    // An unused key must be reported as not handled, so that a parent still gets the chance to use
    // it.
    EXPECT_FALSE (window->key (juce::KeyPress ('x', 0, 'x')));
    EXPECT_EQ (changes, (std::vector<int> { 65, 64, 63, 64, 65, 64, 63 }));
}

TEST_F (StepperFixture, WithoutWrapTheEndsStopQuietly)
{
    stepper.setValue (0, false);
    clickPart (lowerPoint);
    // Focus is taken explicitly, so the key reaches the stepper whatever the click before it did.
    stepper.grabKeyboardFocus();
    EXPECT_TRUE (window->key (juce::KeyPress (juce::KeyPress::downKey))) << "consumed even when it changes nothing";
    EXPECT_TRUE (changes.empty());
}

TEST_F (StepperFixture, WrapAroundFromTheTopAndTheBottom)
{
    stepper.wrapAround = true;
    stepper.setValue (127, false);
    // The buttons must stay active at an end while wrapAround is set: raising 127 gives 0 and
    // lowering 0 gives 127, each with one notification.
    clickPart (raisePoint);
    EXPECT_EQ (stepper.getValue(), 0);
    clickPart (lowerPoint);
    EXPECT_EQ (stepper.getValue(), 127);
    EXPECT_EQ (changes, (std::vector<int> { 0, 127 }));
}

TEST_F (StepperFixture, RightClicksDoNothing)
{
    window->click (stepper, raisePoint, juce::ModifierKeys::rightButtonModifier);
    window->pause();
    window->click (stepper, valuePoint, juce::ModifierKeys::rightButtonModifier);
    // Without the pump, an editor opened a little later would be missed and the check for none
    // would prove nothing.
    pump (20);
    EXPECT_TRUE (changes.empty());
    EXPECT_EQ (ValueEntry::getActiveEditor(), nullptr);
}

TEST_F (StepperFixture, ClickThatBecomesADragOpensNoEditor)
{
    window->press (stepper, valuePoint);
    // The pointer moves 12 pixels but stays inside the 28 pixel high value area, so it is the
    // movement, not leaving the zone, that rules out the editor.
    window->dragTo (stepper, valuePoint.translated (0.0f, 12.0f));
    window->releaseAt (stepper, valuePoint.translated (0.0f, 12.0f));
    pump (20);
    EXPECT_EQ (ValueEntry::getActiveEditor(), nullptr);
}

// Both halves are needed: 3.5 gives 4 under ordinary rounding too, but 2.5 giving 2 happens only
// when halves go to the even neighbour. Text without a number leaves the value alone and makes no
// call, so five entries yield four changes.
TEST_F (StepperFixture, TypedValuesRoundHalvesToEvenAndClamp)
{
    typeIntoEditor ("3.5");
    EXPECT_EQ (stepper.getValue(), 4);
    typeIntoEditor ("2.5");
    EXPECT_EQ (stepper.getValue(), 2);
    typeIntoEditor ("300");
    EXPECT_EQ (stepper.getValue(), 127);
    typeIntoEditor ("-9");
    EXPECT_EQ (stepper.getValue(), 0);
    typeIntoEditor ("nothing");
    EXPECT_EQ (stepper.getValue(), 0);
    EXPECT_EQ (changes, (std::vector<int> { 4, 2, 127, 0 }));
}

TEST_F (StepperFixture, TheShownTextSelectsItsValue)
{
    // Program numbers are shown one higher than they are stored.
    stepper.setTextFromValue ([] (int v) { return juce::String (v + 1); });
    window->click (stepper, valuePoint);
    pump (20);
    auto* editor = ValueEntry::getActiveEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getText(), "65");
    // At 54 x 26 the area is already larger than the editor's minimum of 48 x 20, so it is used
    // unchanged.
    EXPECT_EQ (editor->getBounds(), stepper.getValueEditorArea());

    // The stored value 9 is shown as "10", so the typed text selects 9. Storing the typed number
    // directly would give 10, one too high.
    window->type ("10");
    window->key (juce::KeyPress (juce::KeyPress::returnKey));
    pump (30);
    EXPECT_EQ (stepper.getValue(), 9);
}

TEST_F (StepperFixture, FocusedStepperIsOutlinedInTheAccent)
{
    stepper.giveAwayKeyboardFocus();
    // Pixel (60, 0) lies on the top edge between the two separators, so it shows the outline
    // alone.
    EXPECT_TRUE (pixelIsOpaque (render (stepper, "value_stepper_unfocused"), 60, 0, qel::published().shellControlBorder));
    stepper.grabKeyboardFocus();
    EXPECT_TRUE (pixelIsOpaque (render (stepper, "value_stepper_focused"), 60, 0, qel::published().shellAccent));
}

TEST_F (StepperFixture, ReturnOpensTheEditor)
{
    stepper.grabKeyboardFocus();
    EXPECT_TRUE (window->key (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_NE (ValueEntry::getActiveEditor(), nullptr);
    // The editor is a child of the stepper itself, so its bounds are in the stepper's coordinates.
    EXPECT_EQ (ValueEntry::getActiveEditor()->getParentComponent(), &stepper);
}

TEST_F (StepperFixture, DisabledStepperIgnoresMouseAndKeys)
{
    stepper.grabKeyboardFocus();
    stepper.setEnabled (false);
    clickPart (raisePoint);
    clickPart (valuePoint);
    // Called directly, because a key sent through the window would depend on where focus is once
    // the stepper is disabled. The same goes for showValueEditor, which has to check the enabled
    // state itself.
    EXPECT_FALSE (stepper.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_FALSE (stepper.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    stepper.showValueEditor();
    EXPECT_EQ (ValueEntry::getActiveEditor(), nullptr);
    EXPECT_TRUE (changes.empty());
}

TEST_F (StepperFixture, HoverFillsTheButtonThatCanStep)
{
    const auto& colours = qel::published();
    const auto onActive = qel::ThemeTokens::getInstance().getColour ("text.onActive");

    window->moveTo (stepper, raisePoint);
    EXPECT_EQ (stepper.getHoverPart(), 2);
    auto image = render (stepper, "value_stepper_hover_raise");
    // x = 94 is inside the raising zone, which starts at 90, and is clear of both its separator
    // and the glyph.
    EXPECT_TRUE (pixelIsOpaque (image, 124 - 30, 4, colours.shellControlActive));
    // The chevron's middle point sits at the button's centre (109, 14).
    EXPECT_TRUE (pixelCloserTo (image, 109, 14, onActive, colours.shellControlActive));

    // At the minimum the lowering button cannot step: no fill, dim glyph.
    stepper.setValue (0, false);
    window->moveTo (stepper, lowerPoint);
    // The hover part follows the pointer even when the button cannot step. The decision not to
    // fill is made while painting, from the value and the range.
    EXPECT_EQ (stepper.getHoverPart(), 1);
    image = render (stepper, "value_stepper_hover_at_minimum");
    EXPECT_TRUE (pixelIsOpaque (image, 4, 4, colours.shellControlInactive));

    // The stepper covers x 10..133 and y 10..37 of the root, so this point is outside it and the
    // hover must clear.
    window->moveTo (root, { 190.0f, 50.0f });
    EXPECT_EQ (stepper.getHoverPart(), 0);
}

//==============================================================================
struct StepperLook
{
    const char* name;
    int glyphStyle;
    int width, height;
};

class StepperRender : public testing::TestWithParam<std::tuple<NamedTheme, StepperLook>>
{};

// Runs once for each pair of theme and look. Sample points on the right are counted from the
// width, because the buttons keep their 34 pixels while the value area takes up the rest.
TEST_P (StepperRender, BackgroundSeparatorsGlyphsAndOutline)
{
    const auto& [named, look] = GetParam();
    // The theme has to be in place before the colours are fetched and the stepper is built, so
    // that both use the same palette.
    ScopedTheme theme (named.make());
    const auto& colours = qel::published();

    ValueStepper stepper (look.glyphStyle);
    stepper.setRange (0, 10);
    stepper.setValue (0, false); // lowering button cannot step
    stepper.setBounds (0, 0, look.width, look.height);
    const auto image = render (stepper, juce::String ("value_stepper_") + named.name + "_" + look.name);

    const int w = look.width, h = look.height;
    EXPECT_TRUE (pixelIsOpaque (image, 0, h / 2, colours.shellControlBorder)) << "outline";
    EXPECT_TRUE (pixelIsOpaque (image, w - 1, 1, colours.shellControlBorder));
    EXPECT_TRUE (pixelIsOpaque (image, 33, h / 2, colours.shellControlBorder)) << "left separator";
    EXPECT_TRUE (pixelIsOpaque (image, w - 33, h / 2, colours.shellControlBorder)) << "right separator";
    EXPECT_TRUE (pixelIsOpaque (image, 4, 3, colours.shellControlInactive)) << "background";
    EXPECT_TRUE (pixelIsOpaque (image, 35, 3, colours.shellControlInactive));

    // Glyph centres: the lowering one dim (it cannot step), the raising one in the text colour.
    const int lowerX = 17, raiseX = w - 17, cy = h / 2;
    if (look.glyphStyle == ValueStepper::plusMinus)
    {
        // The bars are compared with the colour itself, allowing a difference of 10. Three pixels
        // above the centre only the plus has ink, which tells the two glyphs apart.
        EXPECT_TRUE (pixelIsOpaque (image, lowerX - 2, cy, colours.shellTextDim, 10));
        EXPECT_TRUE (pixelIsOpaque (image, raiseX - 3, cy, colours.shellText, 10));
        EXPECT_TRUE (pixelIsOpaque (image, raiseX - 1, cy - 3, colours.shellText, 10)) << "the plus has an upright";
        EXPECT_TRUE (pixelIsOpaque (image, lowerX - 1, cy - 3, colours.shellControlInactive)) << "the minus has none";
    }
    else
    {
        // A slanted stroke need not cover a whole pixel, so the test asks only whether the colour
        // is nearer to the glyph than to the background.
        EXPECT_TRUE (pixelCloserTo (image, lowerX - 2, cy, colours.shellTextDim, colours.shellControlInactive));
        EXPECT_TRUE (pixelCloserTo (image, raiseX + 1, cy, colours.shellText, colours.shellControlInactive));
    }
}

// The name is used in both the test name and the label given to render, so it must be unique. 92
// is the smallest preferred width: the floor of 24 plus 68 for the buttons.
const StepperLook stepperLooks[] = {
    { "plus_124x28", ValueStepper::plusMinus, 124, 28 },
    { "plus_92x22", ValueStepper::plusMinus, 92, 22 },
    { "chevrons_124x28", ValueStepper::chevrons, 124, 28 },
    { "chevrons_160x34", ValueStepper::chevrons, 160, 34 },
};

INSTANTIATE_TEST_SUITE_P (Themes, StepperRender, testing::Combine (testing::ValuesIn (testThemes), testing::ValuesIn (stepperLooks)),
                          [] (const auto& info) {
                              // Joins theme and look with an underscore, since GoogleTest does not
                              // accept other punctuation in a parameter name.
                              return std::string (std::get<0> (info.param).name) + "_" + std::get<1> (info.param).name;
                          });

TEST (StepperRenderStates, DisabledUsesChordCellColoursAndDimGlyphs)
{
    const auto& colours = qel::published();
    ValueStepper stepper (ValueStepper::plusMinus);
    stepper.setRange (0, 10);
    // 5 lies in the middle of 0..10, so both buttons could step. Dim glyphs can then come only
    // from the disabled state, not from an end of the range.
    stepper.setValue (5, false);
    stepper.setBounds (0, 0, 124, 28);
    stepper.setEnabled (false);
    const auto image = render (stepper, "value_stepper_disabled");

    EXPECT_TRUE (pixelIsOpaque (image, 4, 3, colours.chordCellFill));
    EXPECT_TRUE (pixelIsOpaque (image, 0, 14, colours.chordCellOutline));
    EXPECT_TRUE (pixelIsOpaque (image, 33, 14, colours.chordCellOutline));
    // The same glyph points as in the themed test: 104 is three pixels left of the raising centre
    // at 107, and 15 is two left of the lowering centre at 17.
    EXPECT_TRUE (pixelIsOpaque (image, 124 - 20, 14, colours.shellTextDim, 10));
    EXPECT_TRUE (pixelIsOpaque (image, 15, 14, colours.shellTextDim, 10));
}

} // namespace
