/*
 * Checks the preferred widths, painted colours, repaint requests and mouse or focus behaviour of
 * SwitchToggle and RuledButton. The parameterised render tests activate a theme, set up a control
 * under a parent, paint it straight into an image, work out the expected colours from the
 * published set and then compare single pixels. Their case tables are crossed with the test
 * themes, and the names in both also label the saved PNGs. Tests that need real clicks or focus
 * open a DesktopWindow and are skipped without a display.
 */
#include "UiTestSupport.h"

#include "theme/ThemeFonts.h"
#include "ui/CardDrawing.h"
#include "ui/RuledButton.h"
#include "ui/SwitchToggle.h"

#include <cmath>
#include <memory>

using namespace qel::ui;
using namespace qel::test;

namespace
{

TEST (SwitchTogglePreferredWidth, SwitchTextAndBadge)
{
    // With no text the 8 px gap is dropped as well, leaving the 34 px switch plus 2: 36.
    SwitchToggle bare ("");
    EXPECT_EQ (bare.getPreferredWidth(), 36);

    bare.setKeyHint ("C");
    EXPECT_EQ (bare.getPreferredWidth(), 34 + 16 + 6 + 2);

    SwitchToggle legato ("Legato");
    const float text = measureTextWidth (qel::getAppFont (14.0f).boldened(), "Legato");
    // Rounding comes before the final 2 px are added, so a text measuring 40.3 would give ceil
    // (82.3) + 2 = 85.
    EXPECT_EQ (legato.getPreferredWidth(), (int) std::ceil (text + 8.0f + 34.0f) + 2);

    legato.setKeyHint ("L");
    EXPECT_EQ (legato.getPreferredWidth(), (int) std::ceil (text + 8.0f + 34.0f + 16.0f + 6.0f) + 2);
}

TEST (RuledButtonPreferredWidth, TextPlusMargins)
{
    RuledButton save ("Save");
    EXPECT_EQ (save.getPreferredWidth(), (int) std::ceil (measureTextWidth (qel::getAppFont (13.0f).boldened(), "Save")) + 28);
    EXPECT_FALSE (save.getWantsKeyboardFocus());
}

//==============================================================================
struct SwitchCase
{
    const char* name;
    bool on, enabled, hovered;
};

// Each test gets one theme and one state. The theme is held as a factory function, so it is built
// when the test runs.
class SwitchRender : public testing::TestWithParam<std::tuple<NamedTheme, SwitchCase>>
{};

TEST_P (SwitchRender, TrackKnobAndOutlineByState)
{
    const auto& [named, state] = GetParam();
    // Must come before the colours are read and the switch is painted, so both use the same theme.
    // Its destructor puts the default theme back for the tests that follow.
    ScopedTheme theme (named.make());
    const auto& colours = qel::published();

    juce::Component parent;
    SwitchToggle toggle ("Glide");
    parent.setBounds (0, 0, 120, 24);
    toggle.setBounds (0, 0, 120, 24);
    parent.addAndMakeVisible (toggle);
    toggle.setToggleState (state.on, juce::dontSendNotification);
    // Disabling the parent checks that the switch follows inherited enablement, as JUCE's
    // isEnabled() also asks the parents.
    parent.setEnabled (state.enabled);

    // Painted over a card, as on a page. Hover is drawn from the highlighted flag that JUCE
    // passes while the mouse is over the button.
    const auto card = colours.shellCard;
    juce::Image image (juce::Image::ARGB, 120, 24, true);
    {
        // The inner scope ends the graphics context before the image is saved and sampled.
        juce::Graphics g (image);
        g.fillAll (card);
        toggle.paintButton (g, state.hovered, false);
    }
    savePng (image, juce::String ("switch_toggle_") + named.name + "_" + state.name);

    juce::Colour fill, outline, knobBase;
    if (state.enabled)
    {
        fill = state.on ? colours.shellControlActive : colours.shellControlInactive;
        outline = colours.shellControlBorder;
        knobBase = colours.shellCheckboxMark;
        // Hover recolours the outline only where it would stand out from the fill. When on, the
        // fill is the active colour itself, so the ratio is 1 and the border colour stays; when
        // off, the theme's colours decide.
        if (state.hovered && qel::contrastRatio (colours.shellControlActive, fill) >= 2.0f)
            outline = colours.shellControlActive;
    }
    else
    {
        // The disabled "on" fill is translucent, which is why the expected pixels below are
        // blended over the card first.
        fill = state.on ? colours.shellControlActive.withMultipliedAlpha (0.35f) : colours.chordCellFill;
        outline = colours.chordCellOutline;
        knobBase = colours.chordCellOutline;
    }
    const auto knob = qel::contrastingColour (knobBase, fill, 3.0f);

    // Track (1, 3, 32, 18) with a 2 px outline inside; knob (19 or 5, 7, 10, 10).
    EXPECT_TRUE (pixelIsOpaque (image, 1, 12, card.overlaidWith (outline)));
    EXPECT_TRUE (pixelIsOpaque (image, 20, 3, card.overlaidWith (outline)));
    // Sampled at the end away from the knob: on, the knob spans x 19 to 28 and 8 is clear; off, it
    // spans 5 to 14 and 30 is the last column before the right outline.
    EXPECT_TRUE (pixelIsOpaque (image, state.on ? 8 : 30, 12, card.overlaidWith (fill))) << "track fill";
    EXPECT_TRUE (pixelIsOpaque (image, state.on ? 23 : 9, 11, card.overlaidWith (fill).overlaidWith (knob))) << "knob";
    EXPECT_TRUE (pixelIsOpaque (image, 0, 12, card)) << "nothing left of the track";

    // The search area starts at 36, past the track's right edge at 33, so the outline cannot count
    // as text.
    const auto text = inkColumns (image, state.enabled ? colours.shellText : colours.shellTextDim, card, { 36, 0, 84, 24 });
    // Stops here when no text is found, because an empty range ends at 0 and would pass the upper
    // limit below.
    ASSERT_FALSE (text.isEmpty());
    // 42 is the 34 px switch plus the 8 px gap, matching the preferred width.
    EXPECT_GE (text.getStart(), 42);
    EXPECT_LE (text.getEnd(), 42 + (int) std::ceil (measureTextWidth (qel::getAppFont (14.0f).boldened(), "Glide")) + 2);
}

// Values after the name are on, enabled, hovered. Names become part of the test names, so they
// must be unique and hold only letters, digits and underscores.
const SwitchCase switchCases[] = {
    { "off", false, true, false },
    { "on", true, true, false },
    { "off_hovered", false, true, true },
    { "on_hovered", true, true, true },
    { "off_disabled", false, false, false },
    { "on_disabled", true, false, false },
};

// Two themes by six states give 12 tests, with names such as light_on_hovered.
INSTANTIATE_TEST_SUITE_P (Themes, SwitchRender, testing::Combine (testing::ValuesIn (testThemes), testing::ValuesIn (switchCases)),
                          [] (const auto& info) {
                              return std::string (std::get<0> (info.param).name) + "_" + std::get<1> (info.param).name;
                          });

TEST (SwitchRenderStates, HoveredOnSwitchKeepsTheBorderOutline)
{
    const auto& colours = qel::published();
    SwitchToggle toggle ("Legato");
    toggle.setBounds (0, 0, 120, 24);
    toggle.setToggleState (true, juce::dontSendNotification);

    juce::Image image (juce::Image::ARGB, 120, 24, true);
    {
        juce::Graphics g (image);
        toggle.paintButton (g, true, false);
    }
    // The fill is the active colour itself: contrast 1, so the outline stays the border colour.
    EXPECT_TRUE (pixelIsOpaque (image, 1, 12, colours.shellControlBorder));
}

TEST (SwitchRenderStates, BadgeAfterTheTextOrAtFortyTwo)
{
    const auto& colours = qel::published();
    for (const auto& text : { juce::String(), juce::String ("Mute") })
    {
        SwitchToggle toggle (text);
        toggle.setKeyHint ("M");
        toggle.setBounds (0, 0, 140, 24);
        const auto image = render (toggle, "switch_toggle_badge_" + (text.isEmpty() ? juce::String ("no_text") : text));

        // With text the badge starts after switch, gap, text and a further 6 px: 34 + 8 + text +
        // 6. Without text it starts at 42 and ends at 58, exactly the preferred width of a bare
        // switch with a hint.
        const float left = text.isEmpty() ? 42.0f : measureTextWidth (qel::getAppFont (14.0f).boldened(), text) + 48.0f;
        // The left edge may fall inside a pixel, so this column can be only partly covered. That
        // is why the checks ignore alpha and allow 20 per channel.
        const int x = (int) std::floor (left);
        // Badge: 16 x 15 at y 4.5, outline 1.5 px in the dim text colour.
        EXPECT_TRUE (pixelIs (image, x, 12, colours.shellTextDim, 20)) << "left edge at " << left;
        EXPECT_TRUE (pixelIs (image, x + 8, 5, colours.shellTextDim, 20)) << "top edge";
        // Counting 1.5 px inwards, the outline ends before x + 2.5 and at y 6, so this pixel lies
        // inside the badge and must stay empty.
        EXPECT_TRUE (isTransparent (image, x + 3, 7)) << "not filled";
    }
}

TEST (SwitchToggleHint, EqualHintChangesNothing)
{
    SwitchToggle toggle ("Glide");
    toggle.setBounds (0, 0, 120, 24);
    // An invisible component reports no repaint requests, so this has to precede the counting.
    toggle.setVisible (true);
    // The toggle owns the recorder, so this reference is valid only while the toggle lives.
    auto& repaints = RepaintRecorder::attach (toggle);
    toggle.setKeyHint ("G");
    EXPECT_EQ (toggle.getKeyHint(), "G");
    EXPECT_EQ (repaints.requests.size(), 1u);
    toggle.setKeyHint ("G");
    EXPECT_EQ (repaints.requests.size(), 1u) << "an equal hint repaints nothing";
    toggle.setKeyHint ("");
    EXPECT_EQ (repaints.requests.size(), 2u);
    EXPECT_EQ (toggle.getKeyHint(), "");
}

TEST (SwitchToggleClick, ClicksToggle)
{
    QEL_REQUIRE_DISPLAY();
    SwitchToggle toggle ("Glide");
    toggle.setBounds (0, 0, 120, 24);
    int changes = 0;
    toggle.onClick = [&] { ++changes; };
    // Declared after the toggle so that it is destroyed first: its destructor still sends mouse
    // events and detaches the toggle.
    DesktopWindow window (toggle, 120, 24);

    // The point is in the toggle's own coordinates, inside the track. Nothing here calls
    // setClickingTogglesState, so the switch has to flip by itself.
    window.click (toggle, { 16.0f, 12.0f });
    EXPECT_TRUE (toggle.getToggleState());
    // Moves the simulated event clock on by 2000 ms without waiting, so the next click is not
    // joined into a double click.
    window.pause();
    window.click (toggle, { 16.0f, 12.0f });
    EXPECT_FALSE (toggle.getToggleState());
    EXPECT_EQ (changes, 2);
}

//==============================================================================
struct RuledCase
{
    const char* name;
    bool active, toggled, enabled, hovered, down;
};

class RuledRender : public testing::TestWithParam<std::tuple<NamedTheme, RuledCase>>
{};

TEST_P (RuledRender, FillOutlineAndTextByState)
{
    const auto& [named, state] = GetParam();
    ScopedTheme theme (named.make());
    const auto& colours = qel::published();

    juce::Component parent;
    RuledButton button ("Save");
    parent.setBounds (0, 0, 90, 30);
    button.setBounds (0, 0, 90, 30);
    parent.addAndMakeVisible (button);
    button.setActive (state.active);
    // A toggled-on button has to look the same as one marked with setActive, so the two flags are
    // set independently.
    button.setClickingTogglesState (state.toggled);
    button.setToggleState (state.toggled, juce::dontSendNotification);
    parent.setEnabled (state.enabled);

    juce::Image image (juce::Image::ARGB, 90, 30, true);
    {
        juce::Graphics g (image);
        button.paintButton (g, state.hovered, state.down);
    }
    savePng (image, juce::String ("ruled_button_") + named.name + "_" + state.name);

    // Disabled beats active and toggled. After that the fill is chosen in the order active,
    // disabled, pressed, hovered, idle.
    const bool shownActive = state.enabled && (state.active || state.toggled);
    juce::Colour fill;
    if (shownActive)
        fill = colours.shellControlActive;
    else if (! state.enabled)
        fill = colours.chordCellFill;
    else if (state.down)
        fill = colours.shellControlActive.darker (0.2f);
    else if (state.hovered)
        fill = colours.shellElevated;
    else
        fill = colours.shellControlInactive;

    // An active button keeps its fill and gets a tint of the text colour instead: 8% for hover,
    // 16% for pressed, with pressed winning when both are set.
    if (shownActive && (state.hovered || state.down))
        fill = fill.overlaidWith (colours.shellText.withAlpha (state.down ? 0.16f : 0.08f));

    const auto outline = state.enabled ? colours.shellControlBorder : colours.chordCellOutline;
    const auto textColour = shownActive ? qel::ThemeTokens::getInstance().getColour ("text.onActive")
                                        : (state.enabled ? colours.shellText : colours.shellTextDim);

    // Columns 0 and 1 together check that the outline is 2 px wide; row 29 is the button's last.
    EXPECT_TRUE (pixelIsOpaque (image, 0, 15, outline));
    EXPECT_TRUE (pixelIsOpaque (image, 1, 15, outline));
    EXPECT_TRUE (pixelIsOpaque (image, 45, 29, outline));
    // Just inside the outline and clear of the text, with a tolerance of 4 instead of the usual 6
    // because hover tints shift the fill only slightly.
    EXPECT_TRUE (pixelIsOpaque (image, 4, 4, fill, 4));
    EXPECT_FALSE (inkColumns (image, textColour, fill, { 20, 4, 50, 22 }).isEmpty()) << "text";
}

// Values after the name are active, toggled, enabled, hovered, down. The last case sets everything
// but enabled and must still come out in the plain disabled colours.
const RuledCase ruledCases[] = {
    { "idle", false, false, true, false, false },
    { "hovered", false, false, true, true, false },
    { "pressed", false, false, true, false, true },
    { "active", true, false, true, false, false },
    { "active_hovered", true, false, true, true, false },
    { "active_pressed", true, false, true, false, true },
    { "toggled_on", false, true, true, false, false },
    { "disabled", false, false, false, false, false },
    { "disabled_active", true, true, false, true, true },
};

INSTANTIATE_TEST_SUITE_P (Themes, RuledRender, testing::Combine (testing::ValuesIn (testThemes), testing::ValuesIn (ruledCases)),
                          [] (const auto& info) {
                              return std::string (std::get<0> (info.param).name) + "_" + std::get<1> (info.param).name;
                          });

TEST (RuledButtonLook, LivesAndDiesWithItsButton)
{
    auto button = std::make_unique<RuledButton> ("Undo");
    // The pointer is only compared with null, and it dangles once the button is reset.
    auto* look = dynamic_cast<RuledButton::Look*> (&button->getLookAndFeel());
    EXPECT_NE (look, nullptr);
    button.reset(); // the look is detached before it is deleted: no dangling reference left behind
}

TEST (RuledButtonActive, SetActiveOnlyRepaintsOnChange)
{
    RuledButton button ("Redo");
    button.setBounds (0, 0, 90, 30);
    button.setVisible (true);
    auto& repaints = RepaintRecorder::attach (button);
    EXPECT_FALSE (button.isActive());
    button.setActive (false);
    EXPECT_TRUE (repaints.requests.empty()) << "an unchanged flag repaints nothing";
    button.setActive (true);
    EXPECT_EQ (repaints.requests.size(), 1u);
    button.setActive (true);
    EXPECT_EQ (repaints.requests.size(), 1u);
    EXPECT_TRUE (button.showsActive());
    // The active flag itself is not cleared here; showsActive() also takes enablement into
    // account.
    button.setEnabled (false);
    EXPECT_FALSE (button.showsActive()) << "a disabled active button looks like any disabled button";
}

TEST (RuledButtonFocus, FocusedOutlineIsTheAccent)
{
    QEL_REQUIRE_DISPLAY();
    RuledButton button ("Export");
    button.setBounds (0, 0, 90, 30);
    // The button refuses focus by default, so without this the grab below would have no effect.
    button.setWantsKeyboardFocus (true); // owners may still give it the focus
    DesktopWindow window (button, 90, 30);
    button.grabKeyboardFocus();
    // Without focus the outline would not be the accent, so the pixel check would say nothing
    // useful; the test stops here instead.
    ASSERT_TRUE (button.hasKeyboardFocus (false));
    EXPECT_TRUE (pixelIsOpaque (render (button, "ruled_button_focused"), 0, 15, qel::published().shellAccent));
}

} // namespace
