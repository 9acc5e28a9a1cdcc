/*
 * Checks the common frame of an effect card through a small concrete card: where its parts land at
 * a given size, which colours it paints, which changes count as edits, and when its picture timer
 * runs. Layout, look and edit tests use a card on no window and read its bounds or a rendered
 * image. Clicks, and tests that expect a running timer, need a real window because the timer
 * depends on the card showing. The hold switch drives those tests: its state answers whether the
 * card wants to move, and setting it with or without notification separates an edit from a silent
 * push.
 */
#include "UiTestSupport.h"

#include "ui/EffectCardFrame.h"
#include "ui/KnobText.h"

#include <memory>

using namespace qel::ui;
using namespace qel::test;

namespace
{

// A small card on the frame: two knobs, a "Hold" switch in the header that keeps the
// picture moving, and a picture that counts its paints.
struct TestCard : EffectCardFrame
{
    // The accent is handed over as a function, so the colour comes from whatever theme is
    // published at the moment it is called.
    TestCard() : EffectCardFrame (
        "Test Echo", [] { return qel::published().shellDelayCurve; }, 3)
    {
        time.setRange (20.0, 1500.0, 0.0, true);
        time.setValue (375.0, juce::dontSendNotification);
        time.setTextFromValue ([] (double v) { return formatTime (v); });
        mix.setRange (0.0, 100.0, 1.0, false);
        mix.setValue (40.0, juce::dontSendNotification);
        mix.setTextFromValue ([] (double v) { return formatPercent (v); });
        addKnob (time);
        addKnob (mix);

        hold.onClick = [this] { handleEdit(); };
        addAndMakeVisible (hold);
        // Comes after the children are added because setSize sets off a layout, which has to find
        // them in place.
        setSize (defaultWidth, defaultHeight);
    }

    // Read live from the switch, so a silent change takes effect the next time the frame asks.
    bool wantsAnimation() const override { return hold.getToggleState(); }
    void editMade() override { ++edits; }
    void paintPicture (juce::Graphics& g, juce::Rectangle<int> area) override
    {
        ++picturePaints;
        g.setColour (getAccentColour());
        // The 10 px rim is left free so that the look test can see the frame's own ground and
        // border: with the picture at (14, 54, 412, 160) the fill starts at (24, 64), and the test
        // samples (19, 59) and (15, 104) outside it.
        g.fillRect (area.reduced (10));
    }
    void layoutHeaderControls (juce::Rectangle<int> row) override
    {
        // Right-aligned and centred in height: a row 30 px high from y 14 puts the 24 px switch at
        // y 17, level with the enable switch.
        const int w = hold.getPreferredWidth();
        hold.setBounds (row.getRight() - w, row.getY() + (row.getHeight() - 24) / 2, w, 24);
    }

    RingKnob time { "Time" };
    RingKnob mix { "Mix" };
    SwitchToggle hold { "Hold" };
    int edits = 0;
    int picturePaints = 0;
};

//==============================================================================
TEST (EffectCardFrameLayout, DefaultCard)
{
    TestCard card;
    EXPECT_EQ (card.getBounds(), juce::Rectangle<int> (0, 0, 440, 332));
    EXPECT_EQ (card.orderHandle.getBounds(), juce::Rectangle<int> (14, 18, 34, 22));
    EXPECT_EQ (card.enableSwitch.getBounds(), juce::Rectangle<int> (58, 17, 34, 24));
    EXPECT_EQ (card.hold.getRight(), 426);
    // r = 274, r' = 264: the picture is 160 high, then 12 px and a 92 px knob row.
    EXPECT_EQ (card.getPictureArea(), juce::Rectangle<int> (14, 54, 412, 160));
    // The 412 px width is split into two cells of 206, and a 72 px knob is centred in its cell: x
    // is 81 for the first and 287 for the second. The row ends at 226 + 92 = 318, the bottom
    // margin of 14 px above the card's edge.
    EXPECT_EQ (card.time.getBounds(), juce::Rectangle<int> (14 + 103 - 36, 226, 72, 92));
    EXPECT_EQ (card.mix.getBounds(), juce::Rectangle<int> (14 + 206 + 103 - 36, 226, 72, 92));
    EXPECT_EQ (card.getOrderNumber(), 3);
    EXPECT_TRUE (card.enableSwitch.getToggleState());
}

// One height to share out, with the picture and knob row heights expected from it. The gap between
// the two belongs to neither: 100 is 40 + 12 + 48.
struct BodyCase
{
    int rPrime;
    int picture;
    int knobRow;
};

TEST (EffectCardFrameLayout, PictureAndKnobRowShareWhatIsLeft)
{
    // The values sit around the points where the rule changes. At 41 the picture takes 40 and the
    // 1 px left does not even fill the gap, so the row gets nothing; at 144 the row reaches its
    // full 92, and further height goes to the picture.
    const BodyCase cases[] = {
        { 20, 20, 0 }, // all picture, never more than r'
        { 41, 40, 0 }, // from 41 to 144 the picture is 40
        { 100, 40, 48 },
        { 144, 40, 92 },
        { 145, 41, 92 }, // then r' - 104
        { 300, 196, 92 },
    };

    for (const auto& c : cases)
    {
        // Adds back what the layout takes off: two 14 px margins, the 30 px header and the 10 px
        // gap, 68 in all. An rPrime of 264 would give the default height of 332.
        const auto layout = EffectCardFrame::computeLayout ({ 0, 0, 440, 28 + 30 + 10 + c.rPrime }, true);
        EXPECT_EQ (layout.picture.getY(), 14 + 30 + 10) << c.rPrime;
        EXPECT_EQ (layout.picture.getHeight(), c.picture) << c.rPrime;
        EXPECT_EQ (layout.knobRow.getHeight(), c.knobRow) << c.rPrime;
        if (c.knobRow > 0)
        {
            EXPECT_EQ (layout.knobRow.getY(), layout.picture.getBottom() + 12) << c.rPrime;
        }
    }
}

TEST (EffectCardFrameLayout, NarrowCardCentresHandleAndSwitchAndHasNoPicture)
{
    TestCard card;
    // 28 px is just the two margins, so nothing is left between them. The 34 px wide handle and
    // switch are centred on x 14 and stick out 3 px on both sides.
    card.setSize (28, 200);
    const auto layout = EffectCardFrame::computeLayout (card.getLocalBounds(), true);
    EXPECT_EQ (layout.header.inner.getWidth(), 0);
    EXPECT_EQ (card.orderHandle.getBounds(), juce::Rectangle<int> (-3, 18, 34, 22));
    EXPECT_EQ (card.enableSwitch.getBounds(), juce::Rectangle<int> (-3, 17, 34, 24));
    EXPECT_EQ (card.getPictureArea().getWidth(), 0);

    card.createComponentSnapshot (card.getLocalBounds());
    EXPECT_EQ (card.picturePaints, 0);
    card.setSize (440, 332);
    card.createComponentSnapshot (card.getLocalBounds());
    // The counter is not reset between the snapshots, so 1 means that the narrow card added
    // nothing and the wide one painted once.
    EXPECT_EQ (card.picturePaints, 1);
}

TEST (EffectCardFrameLayout, HiddenHandleMovesSwitchAndTitle44PixelsLeft)
{
    TestCard card;
    const auto withHandle = render (card, "effect_card_frame");
    const int switchX = card.enableSwitch.getX();

    card.orderHandle.setVisible (false);
    // 44 is the handle's 34 px and the 10 px gap after it. The new position is read straight after
    // hiding the handle, so the frame has to lay itself out without being told to.
    EXPECT_EQ (card.enableSwitch.getX(), switchX - 44);
    const auto without = render (card, "effect_card_frame_no_handle");

    const auto& colours = qel::published();
    const juce::Rectangle<int> titleRow (90, 14, 200, 30);
    const auto titleWith = inkColumns (withHandle, colours.shellText, colours.shellCard, titleRow);
    // The search window moves by the same 44 px, from 90 to 46, so both images are searched over
    // the same stretch of title.
    const auto titleWithout = inkColumns (without, colours.shellText, colours.shellCard, titleRow.withX (46));
    ASSERT_FALSE (titleWith.isEmpty());
    EXPECT_EQ (titleWithout.getStart(), titleWith.getStart() - 44);
    EXPECT_EQ (titleWithout.getLength(), titleWith.getLength());
}

TEST (EffectCardFrameLook, FrameAndAccentColouredKnobs)
{
    for (const auto& theme : testThemes)
    {
        // Set before the card is made and the colours are read, so that the render and the
        // expected values belong to the same theme.
        ScopedTheme scoped (theme.make());
        TestCard card;
        const auto image = render (card, juce::String ("effect_card_frame_") + theme.name);
        const auto& colours = qel::published();

        EXPECT_TRUE (pixelIs (image, 1, 100, colours.shellBorder, 4)) << theme.name;
        EXPECT_TRUE (pixelIs (image, 5, 100, colours.shellCard, 4));
        const auto picture = card.getPictureArea();
        EXPECT_TRUE (pixelIs (image, picture.getX() + 5, picture.getY() + 5, colours.shellElevated, 4));
        EXPECT_TRUE (pixelIs (image, picture.getX() + 1, picture.getY() + 50, colours.shellBorder, 4));
        EXPECT_TRUE (pixelIs (image, picture.getCentreX(), picture.getCentreY(), colours.shellDelayCurve, 4));
    }
}

//==============================================================================
TEST (EffectCardFrameEdits, PushedValuesFireNothingUserEditsFireOnce)
{
    TestCard card;
    int changes = 0;
    card.onChange = [&] { ++changes; };

    card.time.setValue (500.0, juce::dontSendNotification);
    card.mix.setValue (70.0, juce::dontSendNotification);
    card.enableSwitch.setToggleState (false, juce::dontSendNotification);
    card.repaint();
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (card.edits, 0);

    // The counts are read with no message loop in between, so the edit has to be reported before
    // setValue returns.
    card.mix.setValue (80.0, juce::sendNotification); // as a user's drag reports it
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (card.edits, 1) << "the card's own state is updated first";
}

class EffectCardFrameWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        QEL_REQUIRE_DISPLAY();
        card.onChange = [this] { ++changes; };
        window = std::make_unique<DesktopWindow> (card, 440, 332);
    }

    // The window was built on a reference to the card, so it goes while the card still exists. If
    // SetUp left early, resetting the empty pointer does nothing.
    void TearDown() override { window.reset(); }

    TestCard card;
    int changes = 0;
    std::unique_ptr<DesktopWindow> window;
};

TEST_F (EffectCardFrameWindow, SwitchClickAndKnobResetAreEdits)
{
    window->click (card, card.enableSwitch.getBounds().getCentre().toFloat());
    EXPECT_FALSE (card.enableSwitch.getToggleState());
    EXPECT_EQ (changes, 1);

    window->pause();
    // The whole double click counts as one edit: changes goes from 1 to 2.
    window->doubleClick (card, card.mix.getBounds().toFloat().getCentre().withY ((float) card.mix.getY() + 20.0f));
    EXPECT_DOUBLE_EQ (card.mix.getValue(), card.mix.getResetValue());
    EXPECT_EQ (changes, 2);
}

TEST_F (EffectCardFrameWindow, AnimationRunsAt60HzOnlyWhileShowing)
{
    EXPECT_FALSE (card.isAnimating());
    window->click (card, card.hold.getBounds().getCentre().toFloat());
    ASSERT_TRUE (card.hold.getToggleState());
    EXPECT_TRUE (card.isAnimating());
    // Integer division: the interval is 16 ms.
    EXPECT_EQ (card.getTimerInterval(), 1000 / 60);
    EXPECT_GT (card.getAnimationStartTime(), 0.0);

    // Attached after the click, so the repaints of the switch itself are not recorded. The check
    // for a non-empty list keeps the loop below from passing without having compared anything.
    auto& recorder = RepaintRecorder::attach (card);
    pump (100);
    ASSERT_FALSE (recorder.requests.empty());
    for (const auto& r : recorder.requests)
        EXPECT_EQ (r, card.getPictureArea()) << "ticks repaint only the picture";

    card.setVisible (false);
    EXPECT_FALSE (card.isAnimating()) << "stopped when hidden";

    // Changed silently while hidden, so the frame hears of no edit and must ask again when it is
    // shown.
    card.hold.setToggleState (false, juce::dontSendNotification);
    card.setVisible (true);
    EXPECT_FALSE (card.isAnimating()) << "the card no longer wants it";
    card.hold.setToggleState (true, juce::dontSendNotification);
    card.setVisible (false);
    card.setVisible (true);
    EXPECT_TRUE (card.isAnimating()) << "shown again while it wants to move";

    card.hold.setToggleState (false, juce::dontSendNotification);
    // 60 ms leaves room for about three ticks; the first to find the switch off ends the timer.
    pump (60);
    EXPECT_FALSE (card.isAnimating()) << "a tick stops it once the condition ends";
}

TEST_F (EffectCardFrameWindow, AnimationFollowsItsWindowShowingAndHiding)
{
    card.hold.setToggleState (true, juce::sendNotification);
    ASSERT_TRUE (card.isAnimating());

    // The card's own visible flag stays true here, so the frame has to follow whether it is really
    // showing, not just its own visibility.
    window->getHolder().setVisible (false);
    EXPECT_FALSE (card.isAnimating()) << "hidden with an ancestor";
    window->getHolder().setVisible (true);
    EXPECT_TRUE (card.isAnimating()) << "shown again with it";
}

TEST (EffectCardFrameAnimation, StartsWhenItJoinsAShowingWindow)
{
    QEL_REQUIRE_DISPLAY();
    TestCard card;
    card.hold.setToggleState (true, juce::sendNotification);
    ASSERT_FALSE (card.isAnimating());

    // Reverses the usual order: the wish to move comes first and the window second, so joining the
    // window must start the timer without a further edit.
    DesktopWindow window (card, 440, 332);
    EXPECT_TRUE (card.isAnimating()) << "a card that wants to move moves once it shows";
}

TEST (EffectCardFrameAnimation, NeverStartsOffScreen)
{
    TestCard card; // not on the desktop: not showing
    card.hold.setToggleState (true, juce::sendNotification);
    EXPECT_FALSE (card.isAnimating());
}

} // namespace
