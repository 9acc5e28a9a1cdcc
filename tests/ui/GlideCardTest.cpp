/*
 * Checks the glide card by rendering it and looking for ink at points given in the design
 * coordinates of its graph, then by clicking it in a window. The picture tests set the controls
 * without notification, render, and turn each design point into a pixel through the card's own
 * mapping, so they hold wherever the graph is placed. The window tests count onChange calls to see
 * that user input, unlike those silent settings, is announced.
 */
#include "UiTestSupport.h"

#include "theme/ThemeFonts.h"
#include "theme/ThemeTokens.h"
#include "ui/CardDrawing.h"
#include "ui/GlideCard.h"

#include <memory>

using namespace qel;
using namespace qel::ui;
using namespace qel::test;

namespace
{
juce::Colour curveColour()
{
    // Looked up on each call rather than kept, so it follows the theme that is in force at that
    // moment.
    return ThemeTokens::getInstance().getColour ("envelope.1");
}

// Ink of `colour` on the graph's background at the pixel of a design point, or one pixel
// above or below it (strokes are antialiased).
bool inkNear (const juce::Image& image, const GlideCard& card, juce::Point<float> design, juce::Colour colour)
{
    const auto p = card.designToGraph (design).roundToInt();
    const auto background = published().shellElevated;
    for (int dy = -1; dy <= 1; ++dy)
    {
        const auto c = image.getPixelAt (p.x, p.y + dy);
        // Both conditions are needed: the pixel must differ clearly from the background, and be
        // nearer to the wanted colour than to the background. The second one rejects ink of a
        // quite different colour.
        if (colourDistance (c, background) > 60 && colourDistance (c, colour) < colourDistance (c, background))
            return true;
    }
    return false;
}

class GlideCardPicture : public testing::TestWithParam<NamedTheme>
{};

TEST_P (GlideCardPicture, TheCurveReachesG4AfterTheGlideTimeAndStepsWhenOff)
{
    // Set before the colours are read and the card is rendered, and kept until the test ends.
    ScopedTheme theme (GetParam().make());
    const auto text = published().shellText;

    // The glide starts at x 70 and spans 170 units for 500 ms: 250 ms ends at 70 + 85 = 155.
    // Longer times are held at 240, and off means no width at all.
    const struct
    {
        double ms;
        bool on;
        float endX; // where the glide reaches G4
        const char* name;
    } cases[] = {
        { 500.0, true, 240.0f, "500ms" },
        { 250.0, true, 155.0f, "250ms" },
        { 1800.0, true, 240.0f, "long" }, // half a second and more fill the picture
        { 500.0, false, 70.0f, "off" },
    };

    for (const auto& c : cases)
    {
        GlideCard card;
        card.enableSwitch.setToggleState (c.on, juce::dontSendNotification);
        card.timeKnob.setValue (c.ms, juce::dontSendNotification);
        const auto image = render (card, juce::String ("glide_card_") + c.name + "_" + GetParam().name);
        SCOPED_TRACE (c.name);

        // Half way up (y 30) the curve stands at the middle of the glide, and nowhere near it.
        const float middle = (70.0f + c.endX) / 2.0f;
        // For 250 ms the middle is (70 + 155) / 2 = 112.5; for the step it is 70.
        EXPECT_TRUE (inkNear (image, card, { middle, 30.0f }, curveColour()));
        if (c.on)
        {
            // Fifteen units to either side must be empty, which shows that a line crosses here and
            // not a filled area.
            EXPECT_FALSE (inkNear (image, card, { middle - 15.0f, 30.0f }, curveColour()));
            EXPECT_FALSE (inkNear (image, card, { middle + 15.0f, 30.0f }, curveColour()));
        }
        else
        {
            EXPECT_FALSE (inkNear (image, card, { 80.0f, 30.0f }, curveColour())) << "a vertical step at x 70";
        }

        // The time bar runs from 70 to the end of the glide (a single unit while off).
        if (c.on)
        {
            // Five units before the end the bar must be present, five units after it must be gone,
            // which pins its length between the two.
            EXPECT_TRUE (inkNear (image, card, { c.endX - 5.0f, 58.0f }, text));
        }
        EXPECT_FALSE (inkNear (image, card, { c.endX + 5.0f, 58.0f }, text));

        // The time text, right-aligned at x 292 and clear of the bar: the knob's text while
        // on, "Off" while off.
        const auto right = card.designToGraph ({ 292.0f, 58.0f }).roundToInt();
        const int barEnd = card.designToGraph ({ c.endX, 58.0f }).roundToInt().x + 3;
        // The box reaches 70 px left from the text's right edge, but starts no earlier than 3 px
        // past the bar. The bar has the same colour and would otherwise be measured as text.
        const auto box = juce::Rectangle<int> (right.x - 70, right.y - 8, 70, 14).withLeft (juce::jmax (right.x - 70, barEnd));
        const auto ink = inkColumns (image, text, published().shellElevated, box);
        const auto expected = c.on ? card.timeKnob.getValueText() : juce::String ("Off");
        // The width of the ink is compared with the measured width of the expected text, which
        // tells the strings apart without reading them.
        EXPECT_NEAR (ink.getLength(), measureTextWidth (getAppFont (10.0f), expected), 3.0f) << expected;
        EXPECT_NEAR (ink.getEnd(), right.x, 2);
    }
}

TEST_P (GlideCardPicture, KeyScaledAddsAShorterGlideToALowerNote)
{
    ScopedTheme theme (GetParam().make());

    for (const bool keyScaled : { false, true })
    {
        GlideCard card;
        card.enableSwitch.setToggleState (true, juce::dontSendNotification);
        card.timeKnob.setValue (500.0, juce::dontSendNotification);
        // Index 1 selects key scaling; index 0 is the constant mode, where the second curve must
        // be absent.
        card.modeSelector.setSelectedIndex (keyScaled ? 1 : 0, juce::dontSendNotification);
        const auto image = render (card, juce::String ("glide_card_") + (keyScaled ? "key_scaled_" : "constant_") + GetParam().name);

        // The second curve levels out at y 34 from 70 + 0.45 * 170 on, dashed.
        int inked = 0;
        // Starts past x 155, where the first curve crosses y 30 on its way up, so only the second
        // can leave ink at y 34. It takes 65 samples, and because the line is dashed just over 20
        // have to hit.
        for (float x = 160.0f; x < 290.0f; x += 2.0f)
            inked += inkNear (image, card, { x, 34.0f }, curveColour()) ? 1 : 0;
        if (keyScaled)
        {
            EXPECT_GT (inked, 20);
        }
        else
        {
            EXPECT_EQ (inked, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Themes, GlideCardPicture, testing::ValuesIn (testThemes),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (GlideCardDrawing, TheKeyBadgeShowsOnlyForAHintAndLeavesTheTitleInPlace)
{
    const auto& colours = published();
    // Index 0 holds the title's bounds with a hint, index 1 without, for the comparison after the
    // loop.
    juce::Rectangle<int> titles[2];

    for (const bool withHint : { true, false })
    {
        GlideCard card;
        card.setKeyHint (withHint ? "Q" : "");
        const auto image = render (card, withHint ? "glide_card_badge" : "glide_card_no_badge");
        const auto title = card.getTitleBounds();
        titles[withHint ? 0 : 1] = title;

        const juce::Rectangle<int> badge (title.getRight() + 8, title.getCentreY() - 8, 20, 16);
        // One comparison covers both cases: ink is required with the hint and forbidden without
        // it.
        EXPECT_EQ (inkColumns (image, colours.shellTextDim, colours.shellCard, badge).isEmpty(), ! withHint);
        EXPECT_FALSE (inkColumns (image, colours.shellText, colours.shellCard, title).isEmpty()) << "the title";
    }

    EXPECT_EQ (titles[0], titles[1]);
}

TEST (GlideCardDrawing, AGraphLowerThan24PixelsIsAnEmptyBox)
{
    GlideCard card;
    // Switched on, so that a curve would be drawn if the graph were high enough.
    card.enableSwitch.setToggleState (true, juce::dontSendNotification);
    card.setSize (380, 128);
    const auto graph = card.getGraphArea();
    // Guards the premise: if the layout changes and the graph is no longer below 24 px, the test
    // stops here instead of checking the wrong case.
    ASSERT_EQ (graph.getHeight(), 22);

    const auto image = render (card, "glide_card_low_graph");
    // Leaves out the outline, which is checked on its own below.
    const auto inside = graph.reduced (2);
    int other = 0;
    for (int y = inside.getY(); y < inside.getBottom(); ++y)
        for (int x = inside.getX(); x < inside.getRight(); ++x)
            other += pixelIs (image, x, y, published().shellElevated, 2) ? 0 : 1;
    EXPECT_EQ (other, 0);
    EXPECT_TRUE (pixelIs (image, graph.getX(), graph.getCentreY(), published().shellBorder)) << "the outline";
}

//==============================================================================
class GlideCardWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        QEL_REQUIRE_DISPLAY();
        card.onChange = [this] { ++changes; };
        window = std::make_unique<DesktopWindow> (card, 380, 178);
    }

    void TearDown() override
    {
        // Comes before the window is closed, so no editor is left open for the next test.
        cancelOpenValueEditor();
        window.reset();
    }

    GlideCard card;
    int changes = 0;
    // Declared last and therefore destroyed first, while the card it shows still exists.
    std::unique_ptr<DesktopWindow> window;
};

TEST_F (GlideCardWindow, ClickingTheTitleTogglesLikeTheSwitchButNotWhileDisabled)
{
    const auto title = card.getTitleBounds().toFloat().getCentre();

    window->click (card, title);
    // The switch starts off, so the first click turns it on and the second one off, each with
    // exactly one change report.
    EXPECT_TRUE (card.enableSwitch.getToggleState());
    EXPECT_EQ (changes, 1);

    window->pause();
    window->click (card, title);
    EXPECT_FALSE (card.enableSwitch.getToggleState());
    EXPECT_EQ (changes, 2);

    // Outside the word: nothing.
    window->pause();
    window->click (card, { (float) card.getTitleBounds().getRight() + 40.0f, title.y });
    EXPECT_EQ (changes, 2);

    // The title follows the switch's enabled state: neither the toggle state nor the count may
    // move.
    card.enableSwitch.setEnabled (false);
    window->pause();
    window->click (card, title);
    EXPECT_FALSE (card.enableSwitch.getToggleState());
    EXPECT_EQ (changes, 2);
}

TEST_F (GlideCardWindow, TheKnobResetsTo150Milliseconds)
{
    // Set silently, so a change counted below can only come from the double click. It has to be
    // some value other than 150, or the reset would not show.
    card.timeKnob.setValue (640.0, juce::dontSendNotification);
    window->doubleClick (card.timeKnob, card.timeKnob.getKnobArea().getCentre());
    EXPECT_DOUBLE_EQ (card.timeKnob.getValue(), 150.0);
    EXPECT_EQ (card.timeKnob.getValueText(), "150 ms");
    EXPECT_GE (changes, 1);
}
} // namespace
