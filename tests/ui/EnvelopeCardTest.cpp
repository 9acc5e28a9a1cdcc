/*
 * Checks an envelope card from its plain value rules up to its drawn pixels. The first tests build
 * a bare card or call its static helpers for index, clamping, texts and curve geometry. The
 * windowed tests put a card on the desktop and send it mouse and key input, aiming through
 * designPoints and fromDesign, so that a press lands on a handle wherever the current envelope has
 * put it. A counter bound to onChange tells reported edits from quiet ones. The last tests render
 * the card under each theme and compare single pixels with blended theme colours.
 */
#include "UiTestSupport.h"

#include "theme/ThemeTokens.h"
#include "ui/EnvelopeCard.h"

#include <algorithm>
#include <cmath>
#include <memory>

using namespace qel::ui;
using namespace qel::test;
using Envelope = EnvelopeCard::Envelope;

namespace
{

// An index outside 1 to 4 is held at the nearer end, so 0 becomes 1 and 7 becomes 4. The title
// follows the held index, not the given one. Of the indices tried, only 1 starts with its switch
// on.
TEST (EnvelopeCardIndex, ClampedToOneToFour)
{
    const struct
    {
        int given;
        int index;
        const char* title;
        bool on;
    } cases[] = {
        { 0, 1, "ADSR 1", true },
        { 1, 1, "ADSR 1", true },
        { 2, 2, "ADSR 2", false },
        { 7, 4, "ADSR 4", false },
    };
    for (const auto& c : cases)
    {
        EnvelopeCard card (c.given);
        EXPECT_EQ (card.getIndex(), c.index);
        EXPECT_EQ (card.getTitle(), c.title);
        EXPECT_EQ (card.enableSwitch.getToggleState(), c.on);
    }

    EnvelopeCard card (2);
    card.setTitle ("Filter");
    EXPECT_EQ (card.getTitle(), "Filter");
    EXPECT_EQ (card.depthKnob.getValueText(), "100%");
}

// The values stand in the order attack, decay, sustain, release. Here 0 rises to 1 ms, 5000 falls
// to 2000 ms, 120 falls to 100 percent and -3 rises to 1 ms. Clamping alone does not report a
// change; the second argument decides.
TEST (EnvelopeCardValues, SetEnvelopeClampsAndNotifiesOnlyWhenAsked)
{
    EnvelopeCard card (1);
    int changes = 0;
    card.onChange = [&] { ++changes; };

    card.setEnvelope ({ 0.0, 5000.0, 120.0, -3.0 }, false);
    EXPECT_DOUBLE_EQ (card.getAttack(), 1.0);
    EXPECT_DOUBLE_EQ (card.getDecay(), 2000.0);
    EXPECT_DOUBLE_EQ (card.getSustain(), 100.0);
    EXPECT_DOUBLE_EQ (card.getRelease(), 1.0);
    EXPECT_EQ (changes, 0);

    // All four values change in one call, yet the owner hears of it once.
    card.setEnvelope ({ 10.0, 20.0, 30.0, 40.0 }, true);
    EXPECT_EQ (changes, 1);
}

// The unit switches at exactly 1000 ms, from milliseconds without decimals to seconds with two.
// Sustain is rounded to the nearest percent, so 55.6 reads 56%.
TEST (EnvelopeCardValues, Texts)
{
    const struct
    {
        double ms;
        const char* text;
    } times[] = { { 1.0, "1 ms" }, { 999.0, "999 ms" }, { 1000.0, "1.00 s" }, { 1500.0, "1.50 s" } };
    for (const auto& t : times)
        EXPECT_EQ (EnvelopeCard::timeText (t.ms), t.text);
    EXPECT_EQ (EnvelopeCard::sustainText (55.6), "56%");
}

//==============================================================================
TEST (EnvelopeCardGeometry, SegmentsGrowWithTheSquareRootOfTheirTime)
{
    // Each time takes 60 * sqrt (ms / 2000) units, starting at x = 10. For 500 ms that is 30, so
    // the attack ends at 40, the decay at 70, the plateau at 110 and the release at 140. Sustain
    // runs from y = 10 at 100 percent to y = 100 at zero, which puts 50 percent at 55.
    const struct
    {
        Envelope e;
        float xA, xD, yS, xR;
    } cases[] = {
        { { 2000.0, 2000.0, 0.0, 2000.0 }, 70.0f, 130.0f, 100.0f, 230.0f },
        { { 1.0, 1.0, 100.0, 1.0 }, 11.342f, 12.683f, 10.0f, 54.025f },
        { { 500.0, 500.0, 50.0, 500.0 }, 40.0f, 70.0f, 55.0f, 140.0f },
    };
    for (const auto& c : cases)
    {
        const auto p = EnvelopeCard::designPoints (c.e);
        EXPECT_NEAR (p[0].x, c.xA, 1e-3f);
        EXPECT_FLOAT_EQ (p[0].y, 10.0f);
        EXPECT_NEAR (p[1].x, c.xD, 1e-3f);
        EXPECT_NEAR (p[1].y, c.yS, 1e-3f);
        EXPECT_NEAR (p[2].x, c.xD + 40.0f, 1e-3f) << "the sustain plateau is 40 wide";
        EXPECT_NEAR (p[3].x, c.xR, 1e-3f);
        EXPECT_FLOAT_EQ (p[3].y, 100.0f);
    }
}

// Handle 1 is the attack peak, 2 the decay end and 3 the release end; 0 means none. The end of the
// plateau, p[2], is not a handle.
TEST (EnvelopeCardGeometry, PickingTakesTheNearestWithinThirtyAndTheLowerOnATie)
{
    // Sustain 100 and a decay that puts the decay end 50 units right of the attack peak.
    const Envelope e { 500.0, 2000.0 * (50.0 / 60.0) * (50.0 / 60.0), 100.0, 500.0 };
    // The decay is about 1389 ms, whose root scales to 60 * 50 / 60 = 50 units. The attack peak is
    // then at x = 40, the decay end at 90 and the release end at (160, 100).
    const auto p = EnvelopeCard::designPoints (e);
    ASSERT_NEAR (p[1].x - p[0].x, 50.0f, 1e-3f);

    // At x = 66 the first handle is 26 away and the second 24, so the second wins. The last point,
    // (120, 60), is about 58 from the decay end and 57 from the release end, beyond the limit for
    // both.
    const struct
    {
        juce::Point<float> at;
        int handle;
    } cases[] = {
        { { p[0].x + 25.0f, 10.0f }, 1 }, // 25 from both
        { { p[0].x + 26.0f, 10.0f }, 2 },
        { p[3], 3 },
        { { p[3].x + 29.9f, 100.0f }, 3 },
        { { p[3].x + 30.0f, 100.0f }, 0 }, // not below 30
        { { 120.0f, 60.0f }, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (EnvelopeCard::pickHandle (e, c.at), c.handle) << c.at.toString();
}

//==============================================================================
class EnvelopeCardWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        QEL_REQUIRE_DISPLAY();
        card.onChange = [this] { ++changes; };
        window = std::make_unique<DesktopWindow> (card, 330, 178);
    }

    // An open editor is a child of the card, so it is cancelled while the window still stands.
    // GoogleTest calls TearDown even when SetUp ends early, and resetting an empty pointer does
    // nothing.
    void TearDown() override
    {
        cancelOpenValueEditor();
        window.reset();
    }

    // Works from the current envelope on each call, because an earlier drag in the same test moves
    // the handles. Handle 3 maps to p[3], skipping the plateau's end.
    juce::Point<float> handleAt (int handle)
    {
        const auto p = EnvelopeCard::designPoints (card.getEnvelope());
        return card.fromDesign (handle == 1 ? p[0] : handle == 2 ? p[1]
                                                                 : p[3]);
    }

    // The readout is split into four equal columns, counted from 0 in the order attack, decay,
    // sustain, release. The point is the column's centre, three quarters down: column 0 of the
    // default card gives (51.75, 155).
    juce::Point<float> readoutValue (int column)
    {
        const auto r = card.getReadoutArea().toFloat();
        return { r.getX() + r.getWidth() * (column + 0.5f) / 4.0f, r.getY() + r.getHeight() * 0.75f };
    }

    // Members are destroyed in reverse order, so the card must stay declared before the window
    // that shows it.
    EnvelopeCard card { 1 };
    int changes = 0;
    std::unique_ptr<DesktopWindow> window;
};

TEST_F (EnvelopeCardWindow, LayoutOfTheDefaultCard)
{
    // The lower parts are placed from the bottom edge. 178 less a margin of 14 is 164, the
    // readout's 36 px start at 128, and a gap of 8 ends the graph at 120.
    EXPECT_EQ (card.enableSwitch.getBounds(), juce::Rectangle<int> (14, 19, 34, 24));
    EXPECT_EQ (card.getReadoutArea(), juce::Rectangle<int> (14, 128, 302, 36));
    EXPECT_EQ (card.getGraphArea(), juce::Rectangle<int> (14, 58, 302, 62));
    EXPECT_EQ (card.depthKnob.getRight(), 316);
    EXPECT_EQ (card.depthKnob.getHeight(), 34);
    EXPECT_EQ (card.depthKnob.getLabel(), "Depth");

    // On a narrow card the knob gives up its label first and stays at least as wide as its height
    // of 34.
    card.setSize (150, 178);
    EXPECT_TRUE (card.depthKnob.getLabel().isEmpty()) << "no room for the label";
    EXPECT_GE (card.depthKnob.getWidth(), 34);
}

TEST_F (EnvelopeCardWindow, DecayHandleDragsToTheEndsOfSustainAndTime)
{
    const auto graph = card.getGraphArea().toFloat();
    // A target of -1 marks a value this case does not check. The drags go well past the graph, so
    // the expected ends come from clamping and not from hitting an exact pixel.
    const struct
    {
        juce::Point<float> to;
        const char* what;
        double decay;
        double sustain;
    } cases[] = {
        { { graph.getCentreX(), graph.getY() - 40.0f }, "above the top", -1.0, 100.0 },
        { { graph.getCentreX(), graph.getBottom() + 40.0f }, "below the floor", -1.0, 0.0 },
        { { graph.getX() - 100.0f, graph.getCentreY() }, "far left", 1.0, -1.0 },
        { { graph.getRight() + 200.0f, graph.getCentreY() }, "far right", 2000.0, -1.0 },
    };

    // The cases share one card, so each starts from the envelope the last one left. A drag may
    // report several times, hence the check for an increase and not for a count.
    for (const auto& c : cases)
    {
        const int before = changes;
        window->press (card, handleAt (2));
        EXPECT_EQ (card.getDraggedHandle(), 2) << c.what;
        window->dragTo (card, c.to);
        window->releaseAt (card, c.to);
        window->pause();
        EXPECT_EQ (card.getDraggedHandle(), 0);
        EXPECT_GT (changes, before) << c.what;
        if (c.decay >= 0.0)
        {
            EXPECT_DOUBLE_EQ (card.getDecay(), c.decay) << c.what;
        }
        if (c.sustain >= 0.0)
        {
            EXPECT_DOUBLE_EQ (card.getSustain(), c.sustain) << c.what;
        }
    }
}

// Undoing the square root turns 30 of 60 units into 0.5 * 0.5 * 2000 = 500 ms. The release is
// dragged beyond the right edge and up to the top, which shows that its vertical movement is
// ignored.
TEST_F (EnvelopeCardWindow, AttackAndReleaseHandlesSetTheirTimes)
{
    const auto graph = card.getGraphArea().toFloat();
    window->press (card, handleAt (1));
    window->dragTo (card, card.fromDesign ({ 40.0f, 10.0f }));
    window->releaseAt (card, card.fromDesign ({ 40.0f, 10.0f }));
    EXPECT_NEAR (card.getAttack(), 500.0, 20.0) << "30 units: a quarter of 2000 ms";

    window->pause();
    window->press (card, handleAt (3));
    window->dragTo (card, { graph.getRight() + 100.0f, graph.getY() });
    window->releaseAt (card, { graph.getRight() + 100.0f, graph.getY() });
    EXPECT_DOUBLE_EQ (card.getRelease(), 2000.0);
    EXPECT_DOUBLE_EQ (card.getSustain(), 100.0) << "the release handle moves only the release";
}

// The same tie as in the geometry test, now through a real press, so the conversion from card to
// design coordinates is covered too.
TEST_F (EnvelopeCardWindow, APressTwentyFiveUnitsFromTwoHandlesPicksTheLower)
{
    card.setEnvelope ({ 500.0, 2000.0 * (50.0 / 60.0) * (50.0 / 60.0), 100.0, 500.0 }, false);
    const auto p = EnvelopeCard::designPoints (card.getEnvelope());
    window->press (card, card.fromDesign ({ p[0].x + 25.0f, 10.0f }));
    EXPECT_EQ (card.getDraggedHandle(), 1);
    window->releaseAt (card, card.fromDesign ({ p[0].x + 25.0f, 10.0f }));
}

// Typed input passes the same 2000 ms limit as setEnvelope, but a typed sustain is stored rounded,
// 56 and not 55.6. Each committed entry reports exactly once.
TEST_F (EnvelopeCardWindow, TypedValuesAreClampedAndSustainRounded)
{
    window->click (card, readoutValue (0));
    ASSERT_NE (ValueEntry::getActiveEditor(), nullptr);
    window->type ("2500");
    window->key (juce::KeyPress (juce::KeyPress::returnKey));
    pump (30);
    EXPECT_DOUBLE_EQ (card.getAttack(), 2000.0);
    EXPECT_EQ (changes, 1);

    window->pause();
    window->click (card, readoutValue (2));
    ASSERT_NE (ValueEntry::getActiveEditor(), nullptr);
    window->type ("55.6");
    window->key (juce::KeyPress (juce::KeyPress::returnKey));
    pump (30);
    EXPECT_DOUBLE_EQ (card.getSustain(), 56.0);
    EXPECT_EQ (changes, 2);
}

TEST_F (EnvelopeCardWindow, TheEditorOpensOverTheClickedColumn)
{
    window->click (card, readoutValue (3));
    auto* editor = ValueEntry::getActiveEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getParentComponent(), &card);
    EXPECT_EQ (editor->getText(), "200 ms");
    // Column 3 starts at 14 + 3 * 302 / 4 = 240 in whole pixels, and the editor may begin up to 10
    // px before it.
    const auto r = card.getReadoutArea();
    EXPECT_GE (editor->getX(), r.getX() + 3 * r.getWidth() / 4 - 10);
}

// A right press must not start a drag, so the movement that follows leaves the sustain alone. A
// right click on a readout value opens no editor, and neither gesture reports a change.
TEST_F (EnvelopeCardWindow, RightPressesPickNothingAndOpenNothing)
{
    const auto before = card.getEnvelope();
    window->press (card, handleAt (2), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (card.getDraggedHandle(), 0);
    window->dragTo (card, card.fromDesign ({ 200.0f, 100.0f }));
    window->releaseAt (card, card.fromDesign ({ 200.0f, 100.0f }));
    pump (30);
    EXPECT_DOUBLE_EQ (card.getSustain(), before.sustain);

    window->pause();
    window->click (card, readoutValue (1), juce::ModifierKeys::rightButtonModifier);
    pump (30);
    EXPECT_EQ (ValueEntry::getActiveEditor(), nullptr);
    EXPECT_EQ (changes, 0);
}

TEST_F (EnvelopeCardWindow, SwitchClickFadesTheDepthKnobAndReports)
{
    window->click (card, card.enableSwitch.getBounds().getCentre().toFloat());
    EXPECT_FALSE (card.enableSwitch.getToggleState());
    EXPECT_NEAR (card.depthKnob.getAlpha(), 0.45f, 0.005f);
    EXPECT_EQ (changes, 1);
}

// The owner pushes the sound's switch state quietly; the Depth knob and the curve must
// show it as they do after a click.
TEST (EnvelopeCardDepthOpacity, FollowsTheSwitchEvenWhenSetQuietly)
{
    EnvelopeCard card (1);
    card.setBounds (0, 0, 330, 178);
    // A JUCE component starts invisible and drops repaint requests while it is, so without this
    // the recorder would have nothing to see.
    card.setVisible (true);
    int changes = 0;
    card.onChange = [&] { ++changes; };
    auto& repaints = RepaintRecorder::attach (card);
    // One request must cover the whole graph; several partial ones would not count.
    const auto coversGraph = [&] {
        return std::any_of (repaints.requests.begin(), repaints.requests.end(),
                            [&] (const auto& area) { return area.contains (card.getGraphArea()); });
    };
    ASSERT_NEAR (card.depthKnob.getAlpha(), 1.0f, 0.005f);

    card.enableSwitch.setToggleState (false, juce::dontSendNotification);
    EXPECT_NEAR (card.depthKnob.getAlpha(), 0.45f, 0.005f);
    EXPECT_TRUE (coversGraph()) << "the faded curve is drawn";

    // Clearing keeps the request from switching off from satisfying the check for switching on.
    repaints.requests.clear();
    card.enableSwitch.setToggleState (true, juce::dontSendNotification);
    EXPECT_NEAR (card.depthKnob.getAlpha(), 1.0f, 0.005f);
    EXPECT_TRUE (coversGraph());
    EXPECT_EQ (changes, 0);

    EnvelopeCard second (2);
    EXPECT_NEAR (second.depthKnob.getAlpha(), 0.45f, 0.005f) << "starts off";
}

//==============================================================================
class EnvelopeCardRender : public testing::TestWithParam<NamedTheme>
{};

TEST_P (EnvelopeCardRender, SwitchedOffFadesCurveHandlesAndFill)
{
    ScopedTheme theme (GetParam().make());
    const auto& colours = qel::published();
    // The fill has its own colour token for envelope 1, while the line and the handles use the
    // shell text colour.
    const auto fillColour = qel::ThemeTokens::getInstance().getColour ("mod.env.1");

    EnvelopeCard card (1);
    card.setEnvelope ({ 500.0, 500.0, 50.0, 500.0 }, false); // xA 40, xD 70, yS 55, xS 110, xR 140
    const auto on = render (card, juce::String ("envelope_card_") + GetParam().name);
    card.enableSwitch.setToggleState (false, juce::dontSendNotification);
    const auto off = render (card, juce::String ("envelope_card_off_") + GetParam().name);

    const auto inside = card.fromDesign ({ 90.0f, 80.0f }).toInt(); // under the sustain plateau
    EXPECT_TRUE (pixelIs (on, inside.x, inside.y, colours.shellElevated.interpolatedWith (fillColour, 0.3f), 6));
    // The off state multiplies the opacity by 0.45, so the fill goes from 0.3 to 0.3 * 0.45 =
    // 0.135.
    EXPECT_TRUE (pixelIs (off, inside.x, inside.y, colours.shellElevated.interpolatedWith (fillColour, 0.135f), 6));

    // The plateau line and a handle's outline.
    const auto plateau = card.fromDesign ({ 90.0f, 55.0f });
    const auto onLine = on.getPixelAt ((int) plateau.x, (int) std::floor (plateau.y));
    EXPECT_LT (colourDistance (onLine, colours.shellText), 40);
    const auto offLine = off.getPixelAt ((int) plateau.x, (int) std::floor (plateau.y));
    // The faded line lies on the faded fill, so the expected colour is blended in that order: card
    // ground, fill, then line.
    const auto expectedOff = colours.shellElevated.interpolatedWith (fillColour, 0.135f).interpolatedWith (colours.shellText, 0.45f);
    EXPECT_LT (colourDistance (offLine, expectedOff), 40) << argb (offLine) << " vs " << argb (expectedOff);

    const auto handle = card.fromDesign ({ 140.0f, 100.0f }).toInt(); // release end: its outline 4 px left
    EXPECT_TRUE (pixelIs (on, handle.x - 4, handle.y - 1, colours.shellText, 30));
    // The outline is blended with the card colour and not with the graph's ground, because the
    // handle's opaque face lies beneath it.
    EXPECT_TRUE (pixelIs (off, handle.x - 4, handle.y - 1, colours.shellCard.interpolatedWith (colours.shellText, 0.45f), 30));
    EXPECT_TRUE (pixelIs (off, handle.x, handle.y - 1, colours.shellCard, 4)) << "the handle's face stays opaque";
}

TEST_P (EnvelopeCardRender, LowGraphShowsNoCurve)
{
    ScopedTheme theme (GetParam().make());
    EnvelopeCard card (3);
    // The parts around the graph keep their heights, so 58 px less card than the default leaves 62
    // - 58 = 4 px of graph.
    card.setSize (330, 120); // graph 4 px high
    ASSERT_LE (card.getGraphArea().getHeight(), 20);
    const auto image = render (card, juce::String ("envelope_card_low_") + GetParam().name);
    const auto g = card.getGraphArea();
    // Samples the middle row inside the box's edges; one pixel near the text colour would mean
    // that a line was drawn.
    for (int x = g.getX() + 3; x < g.getRight() - 3; x += 3)
        ASSERT_FALSE (colourDistance (image.getPixelAt (x, g.getCentreY()), qel::published().shellText) < 60) << x;
}

// The theme's name becomes part of each test's name, so it must be unique and hold only characters
// GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P (Themes, EnvelopeCardRender, testing::ValuesIn (testThemes),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
