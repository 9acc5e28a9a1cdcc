/*
 * Checks the chorus effect card: its voice selector and knobs, the flash and LFO phase that
 * animate its picture, the geometry of the voices and the painted result. Time is fed in by a
 * manual clock, so fades and phase steps can be compared with exact values. The render tests
 * rebuild the picture's layout from the card's picture area and compare single pixels, once for
 * each test theme. The last tests put the card in a window to check when its timer runs and how
 * clicks are reported.
 */
#include "EffectCardTestSupport.h"

#include "ui/ChorusCard.h"

#include <cmath>
#include <memory>

using namespace qel::ui;
using namespace qel::test;

namespace
{

//==============================================================================
TEST (ChorusVoices, CountsBelow2AndAbove4AreClampedToTheSegments)
{
    ChorusCard card;
    int changes = 0;
    card.onChange = [&] { ++changes; };

    // The selector offers 2, 3 and 4 voices as segments 0, 1 and 2, so a count is clamped to 2..4
    // and then lowered by 2. Thus 9 becomes 4 and selects segment 2, while -3 becomes 2 and
    // selects segment 0.
    const struct
    {
        int voices;
        int segment;
    } cases[] = { { 1, 0 }, { 2, 0 }, { 3, 1 }, { 4, 2 }, { 9, 2 }, { -3, 0 } };

    for (const auto& c : cases)
    {
        // With false as the second argument the selection moves without calling onChange, which
        // the counter confirms after the loop.
        card.setVoices (c.voices, false);
        EXPECT_EQ (card.voicesSelector.getSelectedIndex(), c.segment) << c.voices;
        EXPECT_EQ (card.voicesSelector.getItems()[c.segment], juce::String (c.segment + 2));
        EXPECT_EQ (card.getVoices(), c.segment + 2);
    }
    EXPECT_EQ (changes, 0) << "quiet sets";

    // Index -1 clears the selection. The card then falls back to the lowest count instead of
    // reporting 1, which is what index + 2 would give.
    card.voicesSelector.setSelectedIndex (-1, juce::dontSendNotification);
    EXPECT_EQ (card.getVoices(), 2) << "no selection";

    card.setVoices (4, true);
    EXPECT_EQ (changes, 1);
    // A notifying set reports only a real change, so repeating the count leaves the counter at 1.
    card.setVoices (4, true);
    EXPECT_EQ (changes, 1) << "the same count is no change";
}

TEST (ChorusCardDefaults, ControlsOrderAndTexts)
{
    ChorusCard card;
    EXPECT_EQ (card.getTitle(), "Chorus");
    EXPECT_EQ (card.getOrderNumber(), 3);
    EXPECT_EQ (card.getVoices(), 3);
    EXPECT_TRUE (card.voicesSelector.isCompact());
    EXPECT_TRUE (card.enableSwitch.getToggleState());

    // Each default is checked twice, as the current value and as the value a reset returns to,
    // because the two could drift apart when only one is edited.
    const struct
    {
        RingKnob* knob;
        double value;
        const char* text;
    } defaults[] = {
        { &card.rateKnob, 0.4, "0.40 Hz" },
        { &card.depthKnob, 2.5, "2.5 ms" },
        { &card.widthKnob, 70.0, "70%" },
        { &card.mixKnob, 50.0, "50%" },
    };
    for (const auto& d : defaults)
    {
        EXPECT_DOUBLE_EQ (d.knob->getValue(), d.value) << d.knob->getLabel();
        EXPECT_DOUBLE_EQ (d.knob->getResetValue(), d.value) << d.knob->getLabel();
        EXPECT_EQ (d.knob->getValueText(), d.text);
    }
    EXPECT_TRUE (card.rateKnob.isLogarithmic());
    // Rate texts depend on the size of the value: 0.4 is shown with two decimals as "0.40 Hz",
    // while 2.0 is shown without any.
    EXPECT_EQ (card.rateKnob.getTextFromValue (2.0), "2 Hz");
    EXPECT_EQ (card.depthKnob.getTextFromValue (0.3), "0.3 ms");

    // The order of getKnobs() must match the order on screen, so each knob has to start to the
    // right of the one before it.
    for (size_t i = 1; i < card.getKnobs().size(); ++i)
        EXPECT_LT (card.getKnobs()[i - 1]->getX(), card.getKnobs()[i]->getX());
    EXPECT_EQ (card.getKnobs()[0], &card.rateKnob);
    EXPECT_EQ (card.getKnobs()[3], &card.mixKnob);
}

TEST (ChorusCardLayout, SelectorAtTheRightOfTheHeaderWithItsCaptionBeforeIt)
{
    ChorusCard card;
    const auto selector = card.voicesSelector.getBounds();
    EXPECT_EQ (selector.getRight(), 426);
    EXPECT_EQ (selector.getHeight(), 26);
    // The selector is 26 px high and centred in a header row of 30 px that starts at y = 14, which
    // puts it at 16.
    EXPECT_EQ (selector.getY(), 14 + (30 - 26) / 2);
    EXPECT_EQ (selector.getWidth(), card.voicesSelector.getPreferredWidth());
    // The caption takes the 64 px directly left of the selector over the full row height, so it
    // moves along if the selector's preferred width changes.
    EXPECT_EQ (card.getCaptionArea(), juce::Rectangle<int> (selector.getX() - 64, 14, 64, 30));

    const auto image = render (card, "chorus_card_caption");
    const auto& colours = qel::published();
    EXPECT_FALSE (inkColumns (image, colours.shellTextDim, colours.shellCard, card.getCaptionArea()).isEmpty());
}

//==============================================================================
TEST (ChorusFlash, WidensLinesAndDotsThenFadesIn04Seconds)
{
    ChorusCard card;
    ManualClock clock;
    clock.attach (card);
    clock.tick (card, 0.0);

    EXPECT_FLOAT_EQ (card.getTraceWidth(), 3.5f);
    EXPECT_FLOAT_EQ (card.getHeadRadius(), 6.0f);

    // A full flash adds 4 px to the trace width and 3 px to the head radius.
    card.flash (1.0f);
    EXPECT_FLOAT_EQ (card.getTraceWidth(), 7.5f);
    EXPECT_FLOAT_EQ (card.getHeadRadius(), 9.0f);
    // A new flash only counts if it is stronger than what is left of the current one, so 0.3
    // leaves the level at 1.
    card.flash (0.3f);
    EXPECT_FLOAT_EQ (card.getFlash(), 1.0f) << "a weaker flash does not cut a stronger one short";

    // The fade is linear over 0.4 s. Twelve ticks of 1/60 s are 0.2 s, which takes half of the
    // level.
    for (int i = 0; i < 12; ++i)
        clock.tick (card, 1.0 / 60.0);
    EXPECT_NEAR (card.getFlash(), 0.5f, 1.0e-4) << "half gone after 0.2 s";
    for (int i = 0; i < 12; ++i)
        clock.tick (card, 1.0 / 60.0);
    EXPECT_NEAR (card.getFlash(), 0.0f, 1.0e-5) << "gone after 0.4 s";
    // After 24 ticks rounding may leave a tiny remainder, hence the tolerance above. One more tick
    // must bring the level to exactly zero, with no drop below it.
    clock.tick (card, 1.0 / 60.0);
    EXPECT_EQ (card.getFlash(), 0.0f);

    card.flash (7.0f);
    EXPECT_FLOAT_EQ (card.getFlash(), 1.0f) << "clamped";
    // A negative strength cannot lower a running flash either.
    card.flash (-1.0f);
    EXPECT_FLOAT_EQ (card.getFlash(), 1.0f);
}

TEST (ChorusPhase, OwnAdvanceOnlyWhileOnPushedPhaseAlways)
{
    ChorusCard card;
    ManualClock clock;
    clock.attach (card);
    card.rateKnob.setValue (2.0, juce::dontSendNotification);
    clock.tick (card, 0.0);

    card.setLfoPhase (0.1);
    // The phase advances by rate times elapsed time: 0.1 + 2 * 0.05 = 0.2.
    clock.tick (card, 0.05);
    EXPECT_NEAR (card.getLfoPhase(), 0.2, 1.0e-9) << "0.05 s at 2 Hz";
    // A full second counts as 0.1 s only, so the phase goes from 0.2 to 0.2 + 2 * 0.1 = 0.4.
    // Without the cap it would run two whole cycles and end at 0.2 again.
    clock.tick (card, 1.0);
    EXPECT_NEAR (card.getLfoPhase(), 0.4, 1.0e-9) << "a stalled tick counts at most 0.1 s";

    card.enableSwitch.setToggleState (false, juce::dontSendNotification);
    clock.tick (card, 0.05);
    EXPECT_NEAR (card.getLfoPhase(), 0.4, 1.0e-9) << "frozen while off";

    // Pushed phases are wrapped into the range from 0 up to but not including 1: 1.25 keeps 0.25,
    // -0.25 becomes 0.75 and a whole number such as 3.0 becomes 0.
    const struct
    {
        double pushed, stored;
    } pushes[] = { { 1.25, 0.25 }, { -0.25, 0.75 }, { 3.0, 0.0 }, { 0.5, 0.5 } };
    for (const auto& p : pushes)
    {
        card.setLfoPhase (p.pushed);
        EXPECT_NEAR (card.getLfoPhase(), p.stored, 1.0e-12) << p.pushed;
    }

    // The pushed phase moves the head dots even while off.
    const auto area = card.getPictureArea();
    card.setLfoPhase (0.0);
    const float before = card.getVoiceGeometry (1, area).headY;
    card.setLfoPhase (0.25);
    EXPECT_GT (std::abs (card.getVoiceGeometry (1, area).headY - before), 10.0f);
}

TEST (ChorusGeometry, WidthSpreadsTheVoicesAcrossTheBar)
{
    ChorusCard card;
    const auto area = card.getPictureArea();
    // The picture keeps 8 px free above and below, so F is its usable height and B its top. The
    // pan bar is inset by a further 12 px at each end.
    const float F = (float) area.getHeight() - 16.0f;
    const float B = (float) area.getY() + 8.0f;
    const float centre = B + F / 2.0f;
    const float barTop = B + 12.0f, barHeight = F - 24.0f;

    // Pans are spread evenly from -1 to 1 and scaled by the width. With four voices at 100% voice
    // 1 lies at -1 + 2/3 = -1/3, and with two voices at 70% the ends are -0.7 and 0.7.
    const struct
    {
        double width;
        int voices;
        std::vector<float> pans;
    } cases[] = {
        { 0.0, 4, { 0.0f, 0.0f, 0.0f, 0.0f } },
        { 0.0, 2, { 0.0f, 0.0f } },
        { 100.0, 3, { -1.0f, 0.0f, 1.0f } },
        { 70.0, 2, { -0.7f, 0.7f } },
        { 100.0, 4, { -1.0f, -1.0f / 3.0f, 1.0f / 3.0f, 1.0f } },
    };

    for (const auto& c : cases)
    {
        card.widthKnob.setValue (c.width, juce::dontSendNotification);
        card.setVoices (c.voices, false);
        for (int i = 0; i < c.voices; ++i)
        {
            const auto v = card.getVoiceGeometry (i, area);
            const float pan = c.pans[(size_t) i];
            EXPECT_NEAR (v.pan, pan, 1.0e-6) << c.width << "% voice " << i;
            // Pan also moves the resting line of a voice, by up to 22% of the usable height:
            // negative pans lie above the centre, positive ones below.
            EXPECT_NEAR (v.centreY, centre + 0.22f * F * pan, 1.0e-4);
            // markerY is the top of the marker, so 4 px are added to reach its middle. Pan -1 maps
            // to the top of the bar, 0 to its middle and 1 to its bottom.
            EXPECT_NEAR (v.markerY + 4.0f, barTop + (pan + 1.0f) / 2.0f * barHeight, 1.0e-4) << "marker centred on its pan";
        }
    }
}

//==============================================================================
class ChorusRender : public testing::TestWithParam<NamedTheme>
{
};

TEST_P (ChorusRender, SwitchedOffDimsTheVoicesTo40Percent)
{
    ScopedTheme theme (GetParam().make());
    const auto& colours = qel::published();

    for (const bool enabled : { true, false })
    {
        ChorusCard card;
        card.enableSwitch.setToggleState (enabled, juce::dontSendNotification);
        const auto image = render (card, juce::String ("chorus_card_") + (enabled ? "on_" : "off_") + GetParam().name);

        // The last voice's head dot, over the end of its own trace (a wide faint stroke and
        // the line, at Mix 50 both 0.65 of the voice's alpha).
        const auto area = card.getPictureArea();
        const float A = (float) area.getX() + 10.0f;
        // The traces end 18 px before the 16 px wide pan bar, and the head dots sit on that end.
        // Seen from the picture area's left edge this is x = width - 44.
        const float G = A + (float) area.getWidth() - 20.0f - 16.0f - 18.0f;
        const auto head = card.getVoiceGeometry (2, area);
        // The switch scales the alpha of every layer, not the final colour. When on, the layers
        // have alphas 0.1625, 0.65 and 1, so the opaque dot hides what is below it. When off they
        // have 0.065, 0.26 and 0.4, and the lower layers show through.
        const float dim = enabled ? 1.0f : 0.4f;
        const auto voice = colours.shellChorusCurve.brighter (0.35f);
        // The layers are blended in painting order: wide stroke, line, dot. Once they are
        // translucent, another order would give another colour.
        const auto expected = colours.shellElevated.overlaidWith (voice.withMultipliedAlpha (dim * 0.65f * 0.25f))
                                  .overlaidWith (voice.withMultipliedAlpha (dim * 0.65f))
                                  .overlaidWith (voice.withMultipliedAlpha (dim));
        EXPECT_TRUE (pixelIs (image, (int) G, (int) head.headY + 1, expected, 8)) << (enabled ? "on" : "off");
    }
}

TEST_P (ChorusRender, WidthZeroPutsEveryPanMarkerMidBar)
{
    ScopedTheme theme (GetParam().make());
    const auto& colours = qel::published();

    ChorusCard card;
    card.widthKnob.setValue (0.0, juce::dontSendNotification);
    card.setVoices (4, false);
    const auto image = render (card, juce::String ("chorus_card_width_0_") + GetParam().name);

    const auto area = card.getPictureArea();
    // Left edge of the pan bar. Adding 8 to it below samples the middle of its 16 px width.
    const int barX = area.getX() + 10 + area.getWidth() - 20 - 16;
    const float F = (float) area.getHeight() - 16.0f;
    const int middle = (int) ((float) area.getY() + 8.0f + F / 2.0f);
    // The last voice's marker covers the others at the middle; top and bottom of the bar stay empty.
    EXPECT_TRUE (pixelIs (image, barX + 8, middle, colours.shellChorusCurve.brighter (0.7f), 6));
    // Six pixels inside the top end of the bar, where only the bar's own colour may show. The next
    // check does the same at the bottom end.
    EXPECT_TRUE (pixelIs (image, barX + 8, area.getY() + 8 + 12 + 6, colours.shellCard, 4));
    EXPECT_TRUE (pixelIs (image, barX + 8, (int) ((float) area.getY() + 8.0f + F - 12.0f - 6.0f), colours.shellCard, 4));
}

// Renders two named pictures for comparison by eye and checks no pixel. Both cards use phase 0.15,
// so the difference between them comes from the voice count and the flash alone.
TEST_P (ChorusRender, FourVoicesFlashing)
{
    ScopedTheme theme (GetParam().make());
    ChorusCard card;
    card.setVoices (4, false);
    card.setLfoPhase (0.15);
    card.flash (1.0f);
    render (card, juce::String ("chorus_card_4_voices_flash_") + GetParam().name);

    ChorusCard still;
    still.setLfoPhase (0.15);
    render (still, juce::String ("chorus_card_default_") + GetParam().name);
}

// The theme's name becomes part of the test name. GoogleTest requires such names to be unique and
// free of spaces and punctuation, which therefore holds for each entry of testThemes.
INSTANTIATE_TEST_SUITE_P (Themes, ChorusRender, testing::ValuesIn (testThemes),
                          [] (const testing::TestParamInfo<NamedTheme>& info) { return std::string (info.param.name); });

TEST (ChorusPicture, AreasNarrowerThan100DrawNothing)
{
    // The picture area is 28 px narrower than the card, so 127 and 128 give areas of 99 and 100
    // px, one on each side of the limit.
    const struct
    {
        int width;
        bool drawn;
    } cases[] = { { 127, false }, { 128, true } };

    for (const auto& c : cases)
    {
        ChorusCard card;
        card.setSize (c.width, 332);
        const auto area = card.getPictureArea();
        ASSERT_EQ (area.getWidth(), c.width - 28);
        const auto image = render (card, "chorus_card_narrow");

        bool anything = false;
        // Looks for the first pixel that differs from the plain background, leaving out a 2 px rim
        // along the area's edges. The break ends the row and the loop condition ends the search.
        for (int y = area.getY() + 2; y < area.getBottom() - 2 && ! anything; ++y)
            for (int x = area.getX() + 2; x < area.getRight() - 2; ++x)
                if (! pixelIs (image, x, y, qel::published().shellElevated, 2))
                {
                    anything = true;
                    break;
                }
        EXPECT_EQ (anything, c.drawn) << c.width;
    }
}

//==============================================================================
using ChorusCardWindow = EffectCardWindow<ChorusCard>;

TEST_F (ChorusCardWindow, TimerRunsWhileOnOrFlashingAndOnlyWhileShowing)
{
    EXPECT_TRUE (card.isAnimating()) << "on and showing";
    // Integer division makes this 16 ms.
    EXPECT_EQ (card.getTimerInterval(), 1000 / 60);

    window->click (card, card.enableSwitch.getBounds().getCentre().toFloat());
    EXPECT_FALSE (card.enableSwitch.getToggleState());
    EXPECT_EQ (changes, 1);
    EXPECT_FALSE (card.isAnimating()) << "off with no flash";

    card.flash (1.0f);
    EXPECT_TRUE (card.isAnimating()) << "a flash fades even while off";
    // A full flash fades in 0.4 s, about 24 ticks. The limit of 30 leaves some room and still ends
    // the loop if the timer should keep running.
    for (int i = 0; i < 30 && card.isAnimating(); ++i)
        clock.tick (card, 1.0 / 60.0);
    EXPECT_FALSE (card.isAnimating()) << "stopped once the flash is gone";

    card.enableSwitch.setToggleState (true, juce::sendNotification);
    EXPECT_TRUE (card.isAnimating());
    card.setVisible (false);
    EXPECT_FALSE (card.isAnimating()) << "hidden";
    // The card is switched on and flashing here, so both reasons to animate are present, and being
    // hidden must outweigh them.
    card.flash (1.0f);
    EXPECT_FALSE (card.isAnimating()) << "never while hidden";
}

TEST_F (ChorusCardWindow, VoiceSegmentClickReports)
{
    // Segment 2 stands for four voices. Its rectangle is relative to the selector, so the click
    // goes to the selector and not to the card.
    const auto segment = card.voicesSelector.getSegmentRects()[2];
    window->click (card.voicesSelector, segment.getCentre());
    EXPECT_EQ (card.getVoices(), 4);
    EXPECT_EQ (changes, 1);
}

} // namespace
