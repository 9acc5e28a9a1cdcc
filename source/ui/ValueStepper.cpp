/*
 * An integer field between two buttons, changed by mouse, arrow keys or typed text. Button presses
 * and arrow keys go through step(), which asks steppedValue() for the target and lets setValue()
 * store, repaint and notify; typed text comes back through a ValueEntry callback that does the
 * same work itself. partAt() maps a position to a part code, which the hover state, the press
 * handling and the painting share, so the painted button positions must agree with it.
 */
#include "ui/ValueStepper.h"

#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "theme/ThemeFonts.h"
#include "theme/ThemeTokens.h"
#include "ui/ValueEntry.h"

#include <cmath>

namespace qel::ui
{

namespace
{
// Matches paint(): 2 pixels of margin, a 30-pixel button and a 2-pixel separator.
constexpr int buttonZone = 34; // button, separator and margin

// Under the default rounding mode 2.5 becomes 2 and 3.5 becomes 4. The typed value is rounded by
// the same call when it is committed.
int roundHalfToEven (double v)
{
    return (int) std::nearbyint (v);
}
} // namespace

ValueStepper::ValueStepper (int glyphStyleIn) : glyphStyle (glyphStyleIn)
{
    setWantsKeyboardFocus (true);
}

//==============================================================================
int ValueStepper::steppedValue (int current, int delta, int min, int max, bool wrap)
{
    if (delta == 0)
        return current;

    if (wrap && min < max)
    {
        // Computed in 64 bits because the span of a full int range does not fit an int.
        const juce::int64 span = (juce::int64) max - min + 1;
        const juce::int64 offset = (juce::int64) current + delta - min;
        // The remainder of a negative number is negative in C++, hence the added span. From 1 in
        // the range 1 to 4, a step of -1 gives offset -1, then 3, and lands on 4.
        return (int) (min + ((offset % span) + span) % span);
    }

    if ((delta < 0 && current == min) || (delta > 0 && current == max))
        return current;

    return (int) juce::jlimit ((juce::int64) min, (juce::int64) max, (juce::int64) current + delta);
}

void ValueStepper::setRange (int a, int b)
{
    // The ends may come in either order. A value pulled in by the new range does not trigger
    // onChange.
    minimum = juce::jmin (a, b);
    maximum = juce::jmax (a, b);
    value = juce::jlimit (minimum, maximum, value);
    repaint();
}

void ValueStepper::setValue (int v, bool notify)
{
    // Clamping comes before the comparison, so pushing past an end that is already reached neither
    // repaints nor notifies.
    v = juce::jlimit (minimum, maximum, v);
    if (v == value)
        return;

    // Stored before onChange runs, so the callback finds the stepper already updated.
    value = v;
    repaint();

    if (notify && onChange)
        onChange (value);
}

void ValueStepper::step (int delta, bool notify)
{
    setValue (steppedValue (value, delta, minimum, maximum, wrapAround), notify);
}

void ValueStepper::setTextFromValue (std::function<juce::String (int)> newFormatter)
{
    formatter = std::move (newFormatter);
    repaint();
}

void ValueStepper::setValueWidth (int width)
{
    valueWidth = juce::jmax (width, 24);
    repaint();
}

int ValueStepper::getPreferredWidth() const
{
    // Two button zones of 34 pixels around the value.
    return valueWidth + 68;
}

juce::String ValueStepper::getValueText() const
{
    return formatter ? formatter (value) : juce::String (value);
}

// Returns 1 for the left, decreasing button, 2 for the right, increasing one, and 0 for the value
// or anywhere outside. If the zones overlap in a narrow stepper, the left one wins.
int ValueStepper::partAt (juce::Point<int> position) const
{
    const int w = getWidth(), h = getHeight();

    if (position.y < 0 || position.y >= h)
        return 0;

    if (position.x >= 0 && position.x < buttonZone)
        return 1;

    if (position.x >= w - buttonZone && position.x < w)
        return 2;

    return 0;
}

juce::Rectangle<int> ValueStepper::getValueEditorArea() const
{
    // One pixel inside the button zones; a stepper too narrow for both gets a zero width, which
    // ValueEntry then enlarges.
    return { 35, 1, juce::jmax (0, getWidth() - 70), juce::jmax (0, getHeight() - 2) };
}

void ValueStepper::showValueEditor()
{
    if (! isEnabled())
        return;

    ValueEntry::ValueSpec valueSpec;
    valueSpec.min = minimum;
    valueSpec.max = maximum;
    valueSpec.step = 1.0;
    valueSpec.value = value;
    valueSpec.formatter = [this] (double v) {
        const int shown = roundHalfToEven (v);
        return formatter ? formatter (shown) : juce::String (shown);
    };

    // The editor drops its callback when this stepper is deleted, so `this` cannot dangle.
    ValueEntry::openForValue (*this, getValueEditorArea(), std::move (valueSpec), [this] (double typed) {
        // Uses the range in force at commit time, which may have changed while the editor was
        // open. Clamping happens in double, before the conversion to int.
        const int v = (int) juce::jlimit ((double) minimum, (double) maximum, std::nearbyint (typed));
        if (v == value)
            return;

        value = v;
        repaint();

        if (onChange)
            onChange (value);
    });
}

//==============================================================================
void ValueStepper::mouseMove (const juce::MouseEvent& e)
{
    QEL_PROFILE_SCOPE ("ValueStepper::mouseMove");

    const int part = partAt (e.getPosition());
    if (part != hoverPart)
    {
        hoverPart = part;
        repaint();
    }
}

void ValueStepper::mouseExit (const juce::MouseEvent&)
{
    if (hoverPart != 0)
    {
        hoverPart = 0;
        repaint();
    }
}

void ValueStepper::mouseDown (const juce::MouseEvent& e)
{
    QEL_PROFILE_SCOPE ("ValueStepper::mouseDown");

    // Reset first, so a right-click or a press while disabled cannot leave an old press for
    // mouseUp() to act on.
    pressedOnValue = false;

    if (! e.mods.isLeftButtonDown() || ! isEnabled())
        return;

    const auto pos = e.getPosition();
    const int part = partAt (pos);

    // Part 0 also covers points outside the component, so the value zone is checked separately.
    // Buttons act on the press, the value on the release.
    if (part == 0)
        pressedOnValue = pos.x >= buttonZone && pos.x < getWidth() - buttonZone && pos.y >= 0 && pos.y < getHeight();
    else
        step (part == 1 ? -1 : 1, true);
}

void ValueStepper::mouseUp (const juce::MouseEvent& e)
{
    // A press that turned into a drag does not count as a click and opens nothing.
    if (pressedOnValue && e.mouseWasClicked())
        showValueEditor();

    pressedOnValue = false;
}

bool ValueStepper::keyPressed (const juce::KeyPress& key)
{
    // Returning false passes the key on to the parent component.
    if (! isEnabled())
        return false;

    const int code = key.getKeyCode();

    if (code == juce::KeyPress::returnKey)
    {
        showValueEditor();
        return true;
    }

    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::downKey)
    {
        step (-1, true);
        return true;
    }

    if (code == juce::KeyPress::rightKey || code == juce::KeyPress::upKey)
    {
        step (1, true);
        return true;
    }

    return false;
}

//==============================================================================
bool ValueStepper::canStep (int direction) const
{
    if (! isEnabled())
        return false;

    // A wrapping range with more than one value has no dead end; with a single value both buttons
    // are dimmed.
    if (wrapAround && maximum > minimum)
        return true;

    return direction < 0 ? value > minimum : value < maximum;
}

void ValueStepper::paintButton (juce::Graphics& g, juce::Rectangle<float> area, int part, int direction)
{
    const auto& colours = published();
    juce::Colour glyph = colours.shellText;

    // Tested before hover, so a button that cannot step is not highlighted.
    if (! canStep (direction))
    {
        glyph = colours.shellTextDim;
    }
    else if (hoverPart == part)
    {
        g.setColour (colours.shellControlActive);
        g.fillRect (area);
        glyph = ThemeTokens::getInstance().getColour ("text.onActive");
    }

    g.setColour (glyph);

    const auto centre = area.getCentre();
    const float s = juce::jmin (area.getWidth(), area.getHeight());

    if (glyphStyle == plusMinus)
    {
        const float d = 0.2f * s;
        g.fillRect (juce::Rectangle<float> (centre.x - d, centre.y - 1.25f, 2.0f * d, 2.5f));
        if (direction > 0)
            g.fillRect (juce::Rectangle<float> (centre.x - 1.25f, centre.y - d, 2.5f, 2.0f * d));
    }
    else
    {
        const float d = 0.18f * s;
        // The sign of direction mirrors the chevron, so its tip points right for 1 and left for
        // -1.
        const float e = 0.5f * d * (float) direction;
        juce::Path chevron;
        chevron.startNewSubPath (centre.x - e, centre.y - d);
        chevron.lineTo (centre.x + e, centre.y);
        chevron.lineTo (centre.x - e, centre.y + d);
        g.strokePath (chevron, juce::PathStrokeType (2.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::square));
    }
}

void ValueStepper::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("ValueStepper::paint");

    const auto& colours = published();
    const bool enabled = isEnabled();
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto border = enabled ? colours.shellControlBorder : colours.chordCellOutline;

    g.setColour (enabled ? colours.shellControlInactive : colours.chordCellFill);
    g.fillRect (getLocalBounds());

    paintButton (g, { 2.0f, 2.0f, 30.0f, h - 4.0f }, 1, -1);
    paintButton (g, { w - 32.0f, 2.0f, 30.0f, h - 4.0f }, 2, 1);

    g.setColour (border);
    g.fillRect (juce::Rectangle<float> (32.0f, 0.0f, 2.0f, h));
    g.fillRect (juce::Rectangle<float> (w - 34.0f, 0.0f, 2.0f, h));

    g.setColour (enabled ? colours.shellText : colours.shellTextDim);
    g.setFont (getAppFont (13.0f));
    // Inset 4 pixels beyond each button zone. With a value width of 60 the preferred width is 128,
    // which leaves 52 for the text.
    g.drawFittedText (getValueText(), { 38, 0, juce::jmax (0, getWidth() - 76), juce::jmax (0, getHeight()) },
                      juce::Justification::centred, 1, 0.8f);

    // Drawn last so the focus colour covers the ends of the separators.
    g.setColour (hasKeyboardFocus (false) ? colours.shellAccent : border);
    g.drawRect (getLocalBounds().toFloat(), 2.0f);
}

} // namespace qel::ui
