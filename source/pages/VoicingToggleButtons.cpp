/*
 * Draws two square icon toggles from plain shapes and keeps right presses on one of them away from
 * its click handling. Each paint fits a square, draws the frame for the current state and lays the
 * icon over it in the two colours the frame returns. Icon shapes are fractions of the square's
 * side, so they scale with the button, while line widths stay fixed. The press, drag and release
 * handlers share rightPress, which the press sets and the release clears.
 */
#include "pages/VoicingToggleButtons.h"

#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "theme/ThemeTokens.h"

#include <algorithm>
#include <utility>

namespace qel
{
namespace
{
// Both colours go back to the caller because the icon also uses the fill, to make parts look cut
// out.
struct ToggleInk
{
    juce::Colour fill, icon;
};

// Fills and outlines the square; returns the fill and the icon colour for the state.
ToggleInk drawToggleFrame (juce::Graphics& g, juce::Rectangle<float> square, bool on)
{
    const auto& colours = published();
    const ToggleInk ink { on ? colours.shellAccent : colours.shellControlInactive,
                          on ? ThemeTokens::getInstance().getColour ("text.onActive") : colours.shellText };
    g.setColour (ink.fill);
    g.fillRect (square);
    g.setColour (colours.shellBorder);
    // The outline lies inside the square, over the outer 2 units of the fill.
    g.drawRect (square, 2.0f);
    return ink;
}

void setUpToggle (juce::ToggleButton& button, const char* tooltip)
{
    button.setClickingTogglesState (true);
    button.setWantsKeyboardFocus (false);
    button.setMouseClickGrabsKeyboardFocus (false);
    button.setTooltip (tooltip);
}
} // namespace

juce::Rectangle<float> voicingToggleSquare (juce::Rectangle<float> bounds)
{
    // Bounds of 40 by 24 give a side of 24, set 8 in from the left and right.
    const float side = std::min (bounds.getWidth(), bounds.getHeight());
    return bounds.withSizeKeepingCentre (side, side);
}

//==============================================================================
SaveToggleButton::SaveToggleButton() : juce::ToggleButton (juce::String())
{
    setUpToggle (*this, "Save this chord's voicing (disable auto-inversion)");
}

SaveToggleButton::~SaveToggleButton() = default;

void SaveToggleButton::paintButton (juce::Graphics& g, bool, bool)
{
    QEL_PROFILE_SCOPE ("SaveToggleButton::paintButton");

    const auto square = voicingToggleSquare (getLocalBounds().toFloat());
    const float l = square.getWidth();
    if (l <= 0.0f)
        return;
    const auto ink = drawToggleFrame (g, square, getToggleState());

    // With l = 100, r is 66 and the disk body starts 17 in from each edge.
    const float r = 0.66f * l;
    const juce::Rectangle<float> disk (square.getX() + l / 2.0f - r / 2.0f, square.getY() + l / 2.0f - r / 2.0f, r, r);
    g.setColour (ink.icon);
    g.fillRoundedRectangle (disk, 0.06f * l);

    // Painted in the fill colour over the body, so it must come after it. It starts 0.08 r below
    // the body's top and ends at 0.30 r.
    const float shutterWidth = 0.62f * r, shutterHeight = 0.22f * r;
    const juce::Rectangle<float> shutter (disk.getCentreX() - shutterWidth / 2.0f, disk.getY() + 0.08f * r, shutterWidth,
                                          shutterHeight);
    g.setColour (ink.fill);
    g.fillRect (shutter);

    // Back in the icon colour, inside the shutter: 0.18 of its width stays free on each side of
    // the 0.64 wide slot.
    const float slotHeight = 0.22f * shutterHeight;
    g.setColour (ink.icon);
    g.fillRect (juce::Rectangle<float> (shutter.getX() + 0.18f * shutterWidth, shutter.getCentreY() - slotHeight / 2.0f,
                                        0.64f * shutterWidth, slotHeight));

    // Sits 0.08 r above the body's bottom, matching the shutter's gap at the top; it starts at
    // 0.66 r, well below the shutter.
    const float labelWidth = 0.6f * r, labelHeight = 0.26f * r;
    g.setColour (ink.fill);
    g.fillRect (juce::Rectangle<float> (disk.getCentreX() - labelWidth / 2.0f, disk.getBottom() - 0.08f * r - labelHeight,
                                        labelWidth, labelHeight));
}

//==============================================================================
LockToggleButton::LockToggleButton() : juce::ToggleButton (juce::String())
{
    setUpToggle (*this, "Lock this chord's voicing (disable auto-inversion)");
}

LockToggleButton::~LockToggleButton() = default;

void LockToggleButton::mouseDown (const juce::MouseEvent& e)
{
    // Set on each press, so drag and release follow the button that began the gesture and not the
    // modifiers they carry.
    rightPress = e.mods.isRightButtonDown();
    if (! rightPress)
    {
        juce::ToggleButton::mouseDown (e);
        return;
    }
    if (onRightClick)
        onRightClick (e);
}

void LockToggleButton::mouseDrag (const juce::MouseEvent& e)
{
    // The base class did not see a right press, so a drag passed on from one could make the button
    // look held down.
    if (! rightPress)
        juce::ToggleButton::mouseDrag (e);
}

void LockToggleButton::mouseUp (const juce::MouseEvent& e)
{
    // The release of a right press must not reach the button's click handling either.
    if (std::exchange (rightPress, false))
        return;
    juce::ToggleButton::mouseUp (e);
}

void LockToggleButton::paintButton (juce::Graphics& g, bool, bool)
{
    QEL_PROFILE_SCOPE ("LockToggleButton::paintButton");

    const auto square = voicingToggleSquare (getLocalBounds().toFloat());
    const float l = square.getWidth();
    if (l <= 0.0f)
        return;
    const auto ink = drawToggleFrame (g, square, getToggleState());

    const float sx = square.getX(), sy = square.getY();
    // Here r is the ring's diameter, as drawEllipse takes width and height. With l = 100, o is 50
    // and r is 31, so the ring starts 34.5 in and 16 down.
    const float o = l / 2.0f, r = 0.62f * o;
    g.setColour (ink.icon);
    g.drawEllipse (sx + o - r / 2.0f, sy + 0.16f * l, r, r, 1.5f);
    // Starts 0.55 r down the ring and shares its colour, so the ring's lower part merges into the
    // body and the upper arc reads as the shackle.
    g.fillRoundedRectangle (sx + o - o / 2.0f, sy + 0.16f * l + 0.55f * r, o, 0.85f * o, 0.12f * o);
}
} // namespace qel
