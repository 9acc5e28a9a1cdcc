/*
 * Draws a flat text button whose fill, outline and text colour follow from its state. The
 * constructor gives the button a look of its own, and JUCE calls that look for the background and
 * then for the text. Both passes ask drawsActive, so the fill and the text colour agree on whether
 * the button is active. The active flag set from outside is combined with JUCE's toggle state, and
 * a disabled button shows neither.
 */
#include "ui/RuledButton.h"

#include "theme/LegacyColourSet.h"
#include "theme/ThemeFonts.h"
#include "theme/ThemeTokens.h"
#include "ui/CardDrawing.h"

#include <cmath>

namespace qel::ui
{

namespace
{
juce::Font buttonFont()
{
    return getAppFont (13.0f).boldened();
}

// The look's callbacks get plain JUCE button types, so the cast is needed to reach the active
// flag. A button of another type has only its toggle state to go by.
bool drawsActive (const juce::Button& button)
{
    if (auto* ruled = dynamic_cast<const RuledButton*> (&button))
        return ruled->showsActive();

    return button.isEnabled() && button.getToggleState();
}
} // namespace

RuledButton::RuledButton (const juce::String& text) : juce::TextButton (text), look (std::make_unique<Look>())
{
    setWantsKeyboardFocus (false);
    setLookAndFeel (look.get());
}

RuledButton::~RuledButton()
{
    // The look is a member and dies before the base class does, so the button must let go of its
    // pointer first.
    setLookAndFeel (nullptr);
}

void RuledButton::setActive (bool shouldBeActive)
{
    if (active == shouldBeActive)
        return;

    active = shouldBeActive;
    repaint();
}

bool RuledButton::showsActive() const
{
    return isEnabled() && (active || getToggleState());
}

int RuledButton::getPreferredWidth() const
{
    // Measured in the font drawButtonText uses, so the two must change together. A text 40.3 wide
    // gives 41 + 28 = 69.
    return (int) std::ceil (measureTextWidth (buttonFont(), getButtonText())) + 28;
}

void RuledButton::Look::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto& colours = published();
    const auto bounds = button.getLocalBounds().toFloat();
    const bool enabled = button.isEnabled();
    const bool isActive = drawsActive (button);

    juce::Colour fill;
    // The first match wins: an active button keeps its fill while pressed or hovered. A disabled
    // one is never active here, so it reaches the second branch even when toggled on.
    if (isActive)
        fill = colours.shellControlActive;
    else if (! enabled)
        fill = colours.chordCellFill;
    else if (shouldDrawButtonAsDown)
        fill = colours.shellControlActive.darker (0.2f);
    else if (shouldDrawButtonAsHighlighted)
        fill = colours.shellElevated;
    else
        fill = colours.shellControlInactive;

    g.setColour (fill);
    g.fillRect (bounds);

    // An active button is not darkened when pressed; a light veil shows hover and press instead.
    if (isActive && (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown))
    {
        g.setColour (colours.shellText.withAlpha (shouldDrawButtonAsDown ? 0.16f : 0.08f));
        g.fillRect (bounds);
    }

    if (! enabled)
        g.setColour (colours.chordCellOutline);
    else if (button.hasKeyboardFocus (false))
        g.setColour (colours.shellAccent);
    else
        g.setColour (colours.shellControlBorder);

    g.drawRect (bounds, 2.0f);
}

void RuledButton::Look::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto& colours = published();

    if (drawsActive (button))
        g.setColour (ThemeTokens::getInstance().getColour ("text.onActive"));
    else
        g.setColour (button.isEnabled() ? colours.shellText : colours.shellTextDim);

    g.setFont (buttonFont());

    auto area = button.getLocalBounds();
    area = area.withTrimmedLeft (4).withTrimmedRight (4);
    area.setWidth (juce::jmax (0, area.getWidth()));
    g.drawText (button.getButtonText(), area, juce::Justification::centred, false);
}

} // namespace qel::ui
