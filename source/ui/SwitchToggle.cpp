/*
 * Paints a square-cornered switch with its caption and key hint to the right, and reports the
 * width that layout needs. The toggle state and click handling stay in juce::ToggleButton; this
 * code turns state, enablement, hover and focus into colours. Measuring and painting share the
 * caption font and the same gaps, so a change to one needs the matching change in the other.
 */
#include "ui/SwitchToggle.h"

#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "theme/Theme.h"
#include "theme/ThemeFonts.h"
#include "ui/CardDrawing.h"

#include <cmath>

namespace qel::ui
{

namespace
{
// The 32-pixel track plus one pixel on either side.
constexpr float switchWidth = 34.0f;
// The switch width plus the 8-pixel gap that getPreferredWidth() adds.
constexpr float textLeft = 42.0f;

juce::Font captionFont()
{
    return getAppFont (14.0f).boldened();
}
} // namespace

SwitchToggle::SwitchToggle (const juce::String& text) : juce::ToggleButton (text) {}

void SwitchToggle::setKeyHint (const juce::String& hint)
{
    if (hint == keyHint)
        return;

    keyHint = hint;
    repaint();
}

int SwitchToggle::getPreferredWidth() const
{
    // A 50-pixel caption gives 50 + 8 + 34 = 92; a 20-pixel badge with its gap makes 118, and the
    // spare 2 pixels make 120.
    float width = switchWidth;

    if (getButtonText().isNotEmpty())
        width = measureTextWidth (captionFont(), getButtonText()) + 8.0f + switchWidth;

    if (keyHint.isNotEmpty())
        width += getKeyHintBadgeWidth (keyHint) + 6.0f;

    return (int) std::ceil (width) + 2;
}

void SwitchToggle::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    QEL_PROFILE_SCOPE ("SwitchToggle::paintButton");

    const auto& colours = published();
    const bool on = getToggleState();
    const bool enabled = isEnabled();
    const float h = (float) getHeight();

    juce::Colour offFill, onFill, outline, knobBase;

    if (enabled)
    {
        offFill = colours.shellControlInactive;
        onFill = colours.shellControlActive;
        outline = colours.shellControlBorder;
        knobBase = colours.shellCheckboxMark;
    }
    else
    {
        offFill = colours.chordCellFill;
        onFill = colours.shellControlActive.withMultipliedAlpha (0.35f);
        outline = colours.chordCellOutline;
        knobBase = colours.chordCellOutline;
    }

    const auto fill = on ? onFill : offFill;

    // The active colour marks hover and focus only where it stands out from the fill.
    if (enabled && (shouldDrawButtonAsHighlighted || hasKeyboardFocus (false))
        && contrastRatio (colours.shellControlActive, fill) >= 2.0f)
        outline = colours.shellControlActive;

    // Takes the fill chosen above, because the knob must stand out from the on and off colours
    // alike.
    const auto knob = contrastingColour (knobBase, fill, 3.0f);

    const float top = (h - 20.0f) / 2.0f + 1.0f;
    const juce::Rectangle<float> track (1.0f, top, 32.0f, 18.0f);
    g.setColour (fill);
    g.fillRect (track);
    g.setColour (outline);
    g.drawRect (track, 2.0f);

    g.setColour (knob);
    // Leaves 4 pixels between knob and track at the near end: 5 - 1 when off, 33 - 29 when on.
    g.fillRect (juce::Rectangle<float> (on ? 19.0f : 5.0f, top + 4.0f, 10.0f, 10.0f));

    float badgeLeft = textLeft;
    const auto text = getButtonText();

    if (text.isNotEmpty())
    {
        const auto font = captionFont();
        const float textWidth = measureTextWidth (font, text);
        g.setColour (enabled ? colours.shellText : colours.shellTextDim);
        g.setFont (font);
        g.drawText (text, juce::Rectangle<float> (textLeft, 0.0f, textWidth + 2.0f, h), juce::Justification::centredLeft);
        // This is textLeft plus the caption and the 6-pixel badge gap counted in
        // getPreferredWidth().
        badgeLeft = textWidth + 48.0f;
    }

    drawKeyHintBadge (g, keyHint, getLocalBounds().toFloat(), badgeLeft, colours.shellTextDim);
}

} // namespace qel::ui
