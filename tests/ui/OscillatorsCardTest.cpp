/*
 * Covers the two-oscillator card from the wave numbering up to the painted result. Edits on Osc 1
 * are copied into Osc 2's preview as a ghost wave, and user edits on either panel reach the card's
 * single onChange callback, which the tests count. Layout tests check exact rectangles on both
 * sides of the width where the panels stack. Keyboard, click and hover tests need a desktop
 * window, while the render tests compare pixels with the theme's colours and with the engine's own
 * waveform.
 */
#include "UiTestSupport.h"

#include "sound/SynthOscillator.h"
#include "theme/Theme.h"
#include "ui/OscillatorsCard.h"

#include <cmath>
#include <memory>

using namespace qel::ui;
using namespace qel::test;

namespace
{

TEST (Waveform, PickerAndEngineOrdersSwapTriangleAndSine)
{
    // The picker shows Triangle first and the engine numbers it 1, so indices 0 and 1 trade places
    // while 2 and 3 stay. Both directions are checked, since a swap applied on one side only would
    // select the wrong wave.
    const struct
    {
        int picker;
        int engine;
    } cases[] = { { 0, 1 }, { 1, 0 }, { 2, 2 }, { 3, 3 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (engineWaveOfPickerIndex (c.picker), c.engine);
        EXPECT_EQ (pickerIndexOfEngineWave (c.engine), c.picker);
    }
    EXPECT_EQ (engineWaveOfPickerIndex (0), (int) qel_chords::SynthOscillator::triangle);
}

TEST (Waveform, ShapePathFollowsTheEngineWave)
{
    // Square, shape 0.5: high for the last half of each cycle.
    const auto path = waveShapePath (3, 0.5f, { 0.0f, 0.0f, 240.0f, 100.0f }, 1.0f, 0.5f, 0.0f);
    // The path spans the full width but half of the 100 pixel height, centred on y 50, hence 25 to
    // 75. y grows downwards, so a point below 70 is in the low part of the square.
    EXPECT_EQ (path.getBounds(), juce::Rectangle<float> (0.0f, 25.0f, 240.0f, 50.0f));
    EXPECT_TRUE (path.getPointAlongPath (1.0f).y > 70.0f) << "starts low";
}

//==============================================================================
struct TextCase
{
    const char* what;
    double value;
    const char* text;
};

TEST (OscillatorPanelKnobs, ValueTexts)
{
    OscillatorPanel osc1 (0), osc2 (1);

    // A plus sign marks raised pitch, and the sign depends on the rounded text: -0.04 rounds to
    // zero at one decimal and must not read "-0.0".
    const TextCase detune[] = { { "detune", 0.0, "0.0 ct" }, { "detune", 1.5, "+1.5 ct" }, { "detune", -3.0, "-3.0 ct" }, { "detune", 12.0, "+12.0 ct" }, { "detune", -0.04, "0.0 ct" } };
    for (const auto& c : detune)
        EXPECT_EQ (osc2.fourthKnob.getTextFromValue (c.value), c.text) << c.value;

    const TextCase others[] = { { "octave", -1.0, "-1 oct" }, { "octave", 0.0, "0 oct" }, { "octave", 2.0, "+2 oct" } };
    for (const auto& c : others)
        EXPECT_EQ (osc1.octaveKnob.getTextFromValue (c.value), c.text) << c.value;

    // The fourth knob differs by panel: on Osc 1 it is Slop, which shows no plus sign, and on Osc
    // 2 it is Detune, which does.
    EXPECT_EQ (osc1.fourthKnob.getTextFromValue (12.5), "12.5 ct");
    EXPECT_EQ (osc1.fourthKnob.getLabel(), "Slop");
    EXPECT_EQ (osc2.fourthKnob.getLabel(), "Detune");
    EXPECT_EQ (osc1.levelKnob.getValueText(), "100%");
    EXPECT_EQ (osc2.levelKnob.getValueText(), "60%");
    EXPECT_EQ (osc1.shapeKnob.getValueText(), "0.50");
}

// Detune snaps to steps of 0.1 from -12: 0 lands a hair above zero and must not read "+0.0".
TEST (OscillatorPanelKnobs, SnappedZeroDetuneReadsUnsigned)
{
    OscillatorPanel osc2 (1);
    // Moving away first makes the 0.0 below a real change that goes through the snapping, whatever
    // value the knob started with.
    osc2.fourthKnob.setValue (0.7, juce::dontSendNotification);
    osc2.fourthKnob.setValue (0.0, juce::dontSendNotification);
    EXPECT_EQ (osc2.fourthKnob.getValueText(), "0.0 ct");
}

//==============================================================================
TEST (OscillatorsCardGhost, Osc1IsCopiedIntoTheOsc2Preview)
{
    OscillatorsCard card;
    EXPECT_EQ (card.osc2.getGhostWave(), 0);
    EXPECT_FLOAT_EQ (card.osc2.getGhostLevel(), 1.0f) << "set at construction";

    // Counting starts after construction, so the first copy into the ghost is not included. The
    // four edits below must give one report each.
    int changes = 0;
    card.onChange = [&] { ++changes; };
    card.osc1.picker.setWaveform (2, true);
    card.osc1.shapeKnob.setValue (0.3, juce::sendNotification);
    card.osc1.octaveKnob.setValue (-1.0, juce::sendNotification);
    card.osc1.levelKnob.setValue (40.0, juce::sendNotification);
    EXPECT_EQ (changes, 4);
    EXPECT_EQ (card.osc2.getGhostWave(), 2);
    EXPECT_FLOAT_EQ (card.osc2.getGhostShape(), 0.3f);
    EXPECT_EQ (card.osc2.getGhostOctave(), -1);
    // The knob works in percent and the ghost in a 0 to 1 level: 40 becomes 0.4.
    EXPECT_FLOAT_EQ (card.osc2.getGhostLevel(), 0.4f);

    // The copy goes one way: an edit on Osc 2 is reported too, but Osc 1's ghost level stays at
    // zero.
    card.osc2.levelKnob.setValue (10.0, juce::sendNotification);
    EXPECT_EQ (changes, 5);
    EXPECT_FLOAT_EQ (card.osc1.getGhostLevel(), 0.0f) << "Osc 1 shows no ghost";
}

TEST (OscillatorsCardGhost, Osc1AtLevelZeroShowsNoGhost)
{
    OscillatorsCard card;
    // Sent with a notification because that is how the new level reaches Osc 2's ghost. Osc 2's
    // own level below needs none.
    card.osc1.levelKnob.setValue (0.0, juce::sendNotification);
    card.osc2.levelKnob.setValue (0.0, juce::dontSendNotification); // leave only what a ghost would draw

    const auto image = card.osc2.createComponentSnapshot (card.osc2.getLocalBounds());
    // The left half: the detune badge sits at the right.
    auto preview = card.osc2.getPreviewArea().reduced (10);
    preview.setWidth (preview.getWidth() / 2);
    // The ghost colour goes through the panel's own legibility step, so the test looks for the
    // colour that is painted and not for the raw theme colour.
    const auto ghost = OscillatorPanel::legibleOnPreview (qel::ThemeTokens::getInstance().getColour ("envelope.1"));
    const auto background = qel::published().shellElevated;

    // Level 0 draws Osc 2's own wave flat on the centre line: look away from it.
    const auto offCentre = [&] (int y) { return std::abs (y - preview.getCentreY()) > 3; };
    // A pixel counts as ghost when it stands out from the background by more than 12 and is nearer
    // to the ghost colour than to the dim text colour.
    int tinted = 0;
    for (int y = preview.getY(); y < preview.getBottom(); ++y)
        for (int x = preview.getX(); x < preview.getRight(); ++x)
            if (offCentre (y) && colourDistance (image.getPixelAt (x, y), background) > 12
                && colourDistance (image.getPixelAt (x, y), ghost) < colourDistance (image.getPixelAt (x, y), qel::published().shellTextDim))
                ++tinted;
    EXPECT_EQ (tinted, 0);

    // The counterpart to the zero count: with Osc 1 loud, the same region must fill with pixels.
    // Otherwise the check above could pass by looking in the wrong place.
    card.osc1.levelKnob.setValue (100.0, juce::sendNotification);
    const auto withGhost = card.osc2.createComponentSnapshot (card.osc2.getLocalBounds());
    int ghostPixels = 0;
    for (int y = preview.getY(); y < preview.getBottom(); ++y)
        for (int x = preview.getX(); x < preview.getRight(); ++x)
            if (offCentre (y) && colourDistance (withGhost.getPixelAt (x, y), background) > 12)
                ++ghostPixels;
    EXPECT_GT (ghostPixels, 300);
}

//==============================================================================
struct HeightCase
{
    bool header;
    int width;
    int height;
};

TEST (OscillatorsCardLayout, PreferredHeightsAndPanelsFitThem)
{
    // Each panel is 280 high with margins of 14. From 560 wide they sit side by side: 280 + 28 =
    // 308. Below that they stack with a gap of 14: 560 + 14 + 28 = 602. The title row adds 40,
    // giving 348 and 642, and a second row of controls adds 34 more, giving 676.
    const HeightCase cases[] = {
        { false, 559, 602 }, { false, 560, 308 }, { true, 559, 642 }, { true, 560, 348 }, { true, 642, 348 }, { true, 400, 676 }, // the play controls take a second row
    };

    for (const auto& c : cases)
    {
        OscillatorsCard card;
        card.setHeaderShown (c.header);
        EXPECT_EQ (card.getPreferredHeight (c.width), c.height) << c.header << " " << c.width;

        // Given exactly its preferred height, the card must leave the 14 pixel margin under Osc 2
        // and squeeze neither panel.
        card.setSize (c.width, c.height);
        EXPECT_EQ (card.osc2.getBottom(), c.height - 14) << c.header << " " << c.width;
        EXPECT_EQ (card.osc1.getHeight(), 280);
        EXPECT_EQ (card.osc2.getHeight(), 280);
        if (c.width >= 560)
        {
            EXPECT_EQ (card.osc2.getX(), card.osc1.getRight() + 14);
        }
        else
        {
            EXPECT_EQ (card.osc2.getY(), card.osc1.getBottom() + 14);
        }
    }
}

TEST (OscillatorsCardLayout, PlayControlsRightAlignedInTheTitleRow)
{
    OscillatorsCard card; // 642 x 348
    // 642 less the margin of 14. The controls are then chained leftwards from this edge with gaps
    // of 14, so a change in one control's width moves the ones to its left.
    EXPECT_EQ (card.triggerMode.getRight(), 628);
    EXPECT_EQ (card.triggerMode.getHeight(), 26);
    EXPECT_EQ (card.limitVoicesSwitch.getRight() + 14, card.triggerMode.getX());
    EXPECT_EQ (card.legatoSwitch.getRight() + 14, card.limitVoicesSwitch.getX());
    EXPECT_EQ (card.legatoSwitch.getBounds().getCentreY(), 29);
    // The panels start below the margin and the 40 pixel title row, at 54. Two panels and a gap of
    // 14 share 642 - 28 = 614 pixels, so each is 300 wide.
    EXPECT_EQ (card.osc1.getBounds(), juce::Rectangle<int> (14, 54, 300, 280));
}

TEST (OscillatorsCardLayout, HidingTheHeaderHidesThePlayControls)
{
    OscillatorsCard card;
    card.setHeaderShown (false);
    EXPECT_FALSE (card.legatoSwitch.isVisible());
    EXPECT_FALSE (card.limitVoicesSwitch.isVisible());
    EXPECT_FALSE (card.triggerMode.isVisible());
    EXPECT_EQ (card.osc1.getY(), 14);

    // Showing the header again must bring the layout back: Osc 1 returns from 14 to 54 without a
    // call to setSize.
    card.setHeaderShown (true);
    EXPECT_EQ (card.getPreferredHeight (642), 348) << "title row only";
    EXPECT_EQ (card.osc1.getY(), 54);
}

TEST (OscillatorPanelLayout, CaptionPreviewPickerAndKnobRow)
{
    OscillatorPanel panel (1);
    panel.setSize (300, 280);
    // Downwards: caption 24, gap 8, preview 96, gap 8, picker 42, gap 10 and knobs 92, which add
    // up to 280. Across, a 72 wide knob sits in a 75 wide column, so the first starts at 1 and the
    // last at 225 + 1.
    EXPECT_EQ (panel.oscSwitch.getBounds(), juce::Rectangle<int> (0, 0, panel.oscSwitch.getPreferredWidth(), 24));
    EXPECT_EQ (panel.getPreviewArea(), juce::Rectangle<int> (0, 32, 300, 96));
    EXPECT_EQ (panel.picker.getBounds(), juce::Rectangle<int> (0, 136, 300, 42));
    EXPECT_EQ (panel.levelKnob.getBounds(), juce::Rectangle<int> (1, 188, 72, 92));
    EXPECT_EQ (panel.fourthKnob.getBounds(), juce::Rectangle<int> (226, 188, 72, 92));

    // Caption, picker and gaps take 92 of the 200 pixels. Full knobs would leave 16 for the
    // preview, so it stops at its minimum of 40 and the knobs shrink to 68.
    panel.setSize (300, 200); // the preview gives way first, down to 40
    EXPECT_EQ (panel.getPreviewArea().getHeight(), 40);
    EXPECT_EQ (panel.fourthKnob.getHeight(), 200 - 32 - 40 - 8 - 42 - 10);
}

//==============================================================================
class PickerWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        QEL_REQUIRE_DISPLAY();
        picker.onChange = [this] (Waveform w) { changes.push_back ((int) w); };
        window = std::make_unique<DesktopWindow> (picker, 240, 42);
        // The key tests send their presses through the window, so the picker has to hold the focus
        // before they start.
        picker.grabKeyboardFocus();
        pump (20);
    }

    void TearDown() override { window.reset(); }

    WaveformPicker picker;
    std::vector<int> changes;
    std::unique_ptr<DesktopWindow> window;
};

TEST_F (PickerWindow, ArrowsWrapAround)
{
    // Without the focus the key checks below would mean nothing, so the test stops here if it is
    // missing.
    ASSERT_TRUE (picker.hasKeyboardFocus (false));
    EXPECT_TRUE (window->key (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_EQ (picker.getSelected(), 3) << "Left on Triangle gives Square";
    EXPECT_TRUE (window->key (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (picker.getSelected(), 0) << "Right on Square gives Triangle";
    EXPECT_EQ (changes, (std::vector<int> { 3, 0 }));
    // Up is not used by the picker, and false tells the caller that the key was left unhandled.
    EXPECT_FALSE (window->key (juce::KeyPress (juce::KeyPress::upKey)));
}

TEST_F (PickerWindow, ClicksPickCellsAndNothingWhileDisabled)
{
    window->click (picker, picker.getCellBounds (2).getCentre());
    EXPECT_EQ (picker.getSelected(), 2);
    window->pause();
    window->click (picker, picker.getCellBounds (2).getCentre());
    EXPECT_EQ (changes, (std::vector<int> { 2 })) << "the selected cell again changes nothing";

    // Both ways of choosing are tried on the disabled picker: a click on another cell and an arrow
    // key. Neither may move the selection or add a report to the one already there.
    picker.setEnabled (false);
    window->pause();
    window->click (picker, picker.getCellBounds (1).getCentre());
    window->key (juce::KeyPress (juce::KeyPress::rightKey));
    EXPECT_EQ (picker.getSelected(), 2);
    EXPECT_EQ (changes.size(), 1u);
}

TEST_F (PickerWindow, HoverFollowsThePointer)
{
    window->moveTo (picker, picker.getCellBounds (0).getCentre());
    EXPECT_EQ (picker.getHovered(), 0);
    window->moveTo (picker, picker.getCellBounds (1).getCentre());
    EXPECT_EQ (picker.getHovered(), 1);
    window->moveTo (picker, { 1.0f, 20.0f });
    EXPECT_EQ (picker.getHovered(), -1) << "on the 2 px frame";
}

TEST (OscillatorsCardWindow, Osc2SwitchOffDimsItsControlsAndReports)
{
    QEL_REQUIRE_DISPLAY();
    OscillatorsCard card;
    int changes = 0;
    card.onChange = [&] { ++changes; };
    DesktopWindow window (card, card.getWidth(), card.getHeight());

    auto& toggle = card.osc2.oscSwitch;
    // The click is sent through the card, so the point inside the switch is first converted to the
    // card's coordinates.
    window.click (card, card.getLocalPoint (&toggle, juce::Point<float> (17.0f, 12.0f)));
    EXPECT_FALSE (card.osc2.isOscOn());
    EXPECT_EQ (changes, 1);
    // JUCE stores a component's alpha in 8 bits, so 0.45 comes back as 115 / 255, about 0.451. The
    // tolerance allows for that step.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &card.osc2.picker, &card.osc2.levelKnob, &card.osc2.shapeKnob,
                                                                        &card.osc2.octaveKnob, &card.osc2.fourthKnob })
        EXPECT_NEAR (c->getAlpha(), 0.45f, 0.005f);
    EXPECT_NEAR (card.osc1.picker.getAlpha(), 1.0f, 0.005f);
}

//==============================================================================
class OscillatorsCardRender : public testing::TestWithParam<NamedTheme>
{};

TEST_P (OscillatorsCardRender, PanelsWavesAndBadge)
{
    ScopedTheme theme (GetParam().make());
    OscillatorsCard card;
    card.osc2.picker.setWaveform (2, false);
    // A detune other than zero gives the badge something to show, and the notification lets the
    // panel react to the new value.
    card.osc2.fourthKnob.setValue (1.5, juce::sendNotification);
    const auto image = render (card, juce::String ("oscillators_card_") + GetParam().name);

    const auto& colours = qel::published();
    // The detune badge at the preview's top right, outlined in the text colour.
    const auto preview = card.getLocalArea (&card.osc2, card.osc2.getPreviewArea());
    EXPECT_TRUE (pixelIs (image, preview.getRight() - 10, preview.getY() + 6, colours.shellCard, 6)) << "badge fill";

    // Osc 1's triangle reaches the drawing area's top where the engine's wave peaks.
    const auto p1 = card.getLocalArea (&card.osc1, card.osc1.getPreviewArea()).reduced (10);
    const auto wave = card.osc1.getWaveColour();
    // Finds the peak by asking the engine for 241 samples over two cycles, so the test does not
    // assume where in the cycle the triangle is highest. The start value lies below the wave's
    // range, and the strict comparison keeps the first of equal peaks.
    float peakT = 0.0f, peak = -2.0f;
    for (int i = 0; i <= 240; ++i)
    {
        const float t = (float) i / 240.0f;
        const float v = qel_chords::SynthOscillator::waveformSample (qel_chords::SynthOscillator::triangle, 2.0f * t + 0.0001f, 0.5f);
        if (v > peak)
            peak = v, peakT = t;
    }
    ASSERT_GT (peak, 0.99f);
    const int x = p1.getX() + (int) std::round (peakT * (float) p1.getWidth());
    // Looks through a few rows around the top edge, since line thickness and antialiasing can move
    // the wave's colour by a pixel or two.
    bool found = false;
    for (int y = p1.getY() - 2; y <= p1.getY() + 3 && ! found; ++y)
        found = colourDistance (image.getPixelAt (x, y), wave) < 40;
    EXPECT_TRUE (found) << "wave colour near the top at x " << x;

    // The next two renders have no checks of their own. Their sizes match the preferred heights:
    // 308 without a header side by side, and 602 when stacked.
    card.setHeaderShown (false);
    card.setSize (642, 308);
    render (card, juce::String ("oscillators_card_no_header_") + GetParam().name);
    card.setSize (420, 602);
    render (card, juce::String ("oscillators_card_stacked_") + GetParam().name);
}

INSTANTIATE_TEST_SUITE_P (Themes, OscillatorsCardRender, testing::ValuesIn (testThemes),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
