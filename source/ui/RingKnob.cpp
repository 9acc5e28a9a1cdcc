/*
 * Draws a rotary control and turns drags, keys, double clicks and typed text into a stored value.
 * valueAtProportion and proportionOfValue convert between the value and a 0 to 1 position on a
 * linear or logarithmic scale, and snapValue brings a value onto the step grid. User changes run
 * through storeUserValue to setValue, which drops repeats, repaints and calls onValueChange. A
 * separate live position, where a negative number means none, is drawn beside the stored value and
 * leaves it unchanged.
 */
#include "ui/RingKnob.h"

#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "theme/ThemeFonts.h"
#include "ui/CardDrawing.h"
#include "ui/ValueEntry.h"

#include <cmath>

namespace qel::ui
{

namespace
{
// Spans 270 degrees: 0.5 gives 0, straight up, and 0.75 gives 67.5 degrees. Nothing is clamped
// here, so callers must pass a proportion from 0 to 1.
constexpr float angleOf (double proportion)
{
    return (float) proportion * 4.712389f - 2.3561945f; // -135 to +135 degrees, clockwise from twelve
}

// These repeat angleOf (0) and angleOf (1); changing one without the other would part the track
// from the value arc.
constexpr float ringStart = -2.3561945f;
constexpr float ringEnd = 2.3561945f;
constexpr double dragPixelsForFullRange = 160.0;

// Sine for x and minus cosine for y put angle 0 at twelve o'clock, as addCentredArc does, so dot
// and pointer line up with the arcs.
juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to, float width)
{
    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
} // namespace

RingKnob::RingKnob() : RingKnob (juce::String()) {}

RingKnob::RingKnob (const juce::String& labelIn) : label (labelIn)
{
    setWantsKeyboardFocus (true);
    setRepaintsOnMouseActivity (true);
}

//==============================================================================
double RingKnob::valueAtProportion (double p) const
{
    p = juce::jlimit (0.0, 1.0, p);

    // Equal turns multiply the value by equal factors: from 20 to 20000, p = 0.5 gives about 632.
    if (logarithmic)
        return minimum * std::pow (maximum / minimum, p);

    return minimum + (maximum - minimum) * p;
}

double RingKnob::proportionOfValue (double v) const
{
    if (logarithmic)
        return std::log (v / minimum) / std::log (maximum / minimum);

    return (v - minimum) / (maximum - minimum);
}

double RingKnob::snapValue (double v) const
{
    // Steps count from the minimum, not from zero. The clamp comes last because rounding can
    // overshoot: from 0 to 11 in steps of 3, 11 rounds to 12 and returns to 11.
    if (step > 0.0)
        v = std::round ((v - minimum) / step) * step + minimum;

    return juce::jlimit (minimum, maximum, v);
}

void RingKnob::setRange (double min, double max, double newStep, bool shouldBeLogarithmic)
{
    minimum = min;
    // The least width of 1e-9 keeps proportionOfValue from dividing by zero. The new limits must
    // be in place before the value is snapped to them; a value moved by this is not reported
    // through onValueChange.
    maximum = juce::jmax (max, min + 1e-9);
    step = juce::jmax (newStep, 0.0);
    logarithmic = shouldBeLogarithmic && min > 0.0;
    value = snapValue (value);
    resetValue = juce::jlimit (minimum, maximum, resetValue);
    repaint();
}

void RingKnob::setValue (double v, juce::NotificationType notification)
{
    const double snapped = snapValue (v);
    // Compares after snapping, so a change too small to reach another step neither repaints nor
    // notifies, and a callback that writes the same value back ends here.
    if (snapped == value)
        return;

    value = snapped;
    repaint();

    if (notification != juce::dontSendNotification && onValueChange)
        onValueChange (value);
}

void RingKnob::setProportion (double p, juce::NotificationType notification)
{
    setValue (valueAtProportion (p), notification);
}

void RingKnob::setResetValue (double v)
{
    resetValue = juce::jlimit (minimum, maximum, v);
}

double RingKnob::getProportion() const
{
    return proportionOfValue (value);
}

double RingKnob::getDisplayValue() const
{
    return liveProportion >= 0.0 ? valueAtProportion (liveProportion) : value;
}

void RingKnob::setLiveValue (double v)
{
    const double p = juce::jlimit (0.0, 1.0, proportionOfValue (juce::jlimit (minimum, maximum, v)));

    // Compared with the last accepted position, so a slow drift still shows once it adds up to
    // 0.0005.
    if (liveProportion >= 0.0 && std::abs (p - liveProportion) < 5e-4)
        return;

    liveProportion = p;

    // Repaints just the knob, as the text shows the stored value; the 4 px margin takes in the
    // live arc and dot, which reach past the knob's square.
    const auto dirty = getKnobArea().expanded (4.0f).toNearestInt();
    repaint (dirty.withSize (juce::jmax (0, dirty.getWidth()), juce::jmax (0, dirty.getHeight())));

    if (onLiveValueChange)
        onLiveValueChange();
}

juce::String RingKnob::getTextFromValue (double v) const
{
    if (textFromValue)
        return textFromValue (v);

    if (step >= 1.0)
        return juce::String ((juce::int64) std::nearbyint (v)); // halves to even

    return juce::String (v, 2);
}

juce::String RingKnob::getValueText() const
{
    return getTextFromValue (value);
}

void RingKnob::setTextFromValue (std::function<juce::String (double)> formatter)
{
    textFromValue = std::move (formatter);
    repaint();
}

void RingKnob::setColourProvider (std::function<juce::Colour()> provider)
{
    colourProvider = std::move (provider);
    repaint();
}

void RingKnob::setLabel (const juce::String& newLabel)
{
    label = newLabel;
    repaint();
}

void RingKnob::setInlineLayout (bool shouldBeInline)
{
    inlineLayout = shouldBeInline;
    repaint();
}

void RingKnob::setHighlighted (bool shouldBeHighlighted)
{
    if (highlighted == shouldBeHighlighted)
        return;

    highlighted = shouldBeHighlighted;
    repaint();
}

//==============================================================================
int RingKnob::getPreferredWidth() const
{
    if (! inlineLayout)
        return 72;

    const float labelWidth = measureTextWidth (getAppFont (11.0f).boldened(), label);
    const float valueWidth = measureTextWidth (getMonoFont (13.0f).boldened(), getValueText());
    // 34 for the knob and 6 for the gap, with 4 to spare. The width follows the current value
    // text, so it can change with the value.
    return (int) std::ceil (juce::jmax (labelWidth, valueWidth)) + 44;
}

float RingKnob::getKnobSize() const
{
    const float w = (float) getWidth(), h = (float) getHeight();

    if (inlineLayout)
        return juce::jmin (h, 34.0f);

    // Leaves 34 px below for the value and label: a height of 80 gives a knob of 46 if the width
    // allows.
    return juce::jmax (0.0f, juce::jmin (h - 34.0f, w, 58.0f));
}

juce::Rectangle<float> RingKnob::getKnobArea() const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float k = getKnobSize();

    if (inlineLayout)
        return { 0.0f, (h - k) / 2.0f, k, k };

    return { (w - k) / 2.0f, 0.0f, k, k };
}

// Serves for drawing the text, for recognising a press on it in mouseDown and for placing the
// editor, so the three stay together.
juce::Rectangle<float> RingKnob::getValueTextBounds() const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float k = getKnobSize();

    if (inlineLayout)
        return { k + 6.0f, h / 2.0f - 16.0f, juce::jmax (w - (k + 6.0f), 0.0f), 16.0f };

    return { 0.0f, k + 2.0f, w, 16.0f };
}

juce::Rectangle<int> RingKnob::getValueEditorArea() const
{
    auto area = getValueTextBounds().toNearestInt();

    if (! inlineLayout)
    {
        const int boxWidth = juce::jmin (getWidth(), 64);
        const int boxHeight = 20;
        // Centres the box on the text strip: at a width of 72 and a knob of 58, the strip at 0, 60
        // of 72 x 16 becomes a box at 4, 58 of 64 x 20.
        area = { area.getX() + (area.getWidth() - boxWidth) / 2, area.getY() + (area.getHeight() - boxHeight) / 2,
                 boxWidth, boxHeight };
    }

    return area;
}

void RingKnob::showValueEditor()
{
    if (! isEnabled())
        return;

    ValueEntry::ValueSpec valueSpec;
    valueSpec.min = minimum;
    valueSpec.max = maximum;
    valueSpec.step = step;
    valueSpec.value = value;
    valueSpec.formatter = [this] (double v) { return getTextFromValue (v); };

    // The editor drops its callback when this knob is deleted, so `this` cannot dangle.
    ValueEntry::openForValue (*this, getValueEditorArea(), std::move (valueSpec), [this] (double typed) { storeUserValue (typed); });
}

// Typed, dragged, keyed and reset values come through here, so they notify alike.
void RingKnob::storeUserValue (double v)
{
    setValue (v, juce::sendNotification);
}

//==============================================================================
void RingKnob::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("RingKnob::paint");

    const auto& colours = published();
    const bool enabled = isEnabled();
    const double p = juce::jlimit (0.0, 1.0, getProportion());
    const float k = getKnobSize();
    const float w = (float) getWidth();

    const auto arcColour = [&] { return colourProvider ? colourProvider() : colours.shellAccent; };
    const auto pointerColour = enabled ? colours.shellText : colours.shellTextDim;

    if (k > 4.0f)
    {
        // The sizes below are for a knob of 58 px and scale with it.
        const float s = k / 58.0f;
        const auto centre = getKnobArea().getCentre();
        const float radius = 22.0f * s;
        const float ringWidth = 7.0f * s;

        g.setColour (colours.shellTextDim.withAlpha (0.2f));
        strokeArc (g, centre, radius, ringStart, ringEnd, ringWidth);

        if (p > 0.001)
        {
            auto c = arcColour();
            if (! enabled)
                c = c.withMultipliedSaturation (0.2f).withMultipliedAlpha (0.6f);

            g.setColour (c);
            strokeArc (g, centre, radius, ringStart, angleOf (p), ringWidth);
        }

        if (ringColourProvider)
        {
            auto c = ringColourProvider();
            if (! enabled)
                c = c.withMultipliedSaturation (0.2f);

            g.setColour (c);
            strokeArc (g, centre, radius + ringWidth / 2.0f + 2.0f * s, ringStart, ringEnd, 1.75f * s);
        }

        if (liveProportion >= 0.0 && enabled)
        {
            g.setColour (ringColourProvider ? ringColourProvider() : colours.shellAccent);
            // At full size the dot reaches 22 + 3.5 + 2.6 + 3 = 31.1 px from the centre, past the
            // 29 px half square. The live position may lie on either side of the stored one, so
            // the arc runs from the smaller to the larger.
            const float liveRadius = radius + ringWidth / 2.0f + 2.6f * s;
            strokeArc (g, centre, liveRadius, angleOf (juce::jmin (p, liveProportion)),
                       angleOf (juce::jmax (p, liveProportion)), 3.4f * s);

            const float dot = 6.0f * s;
            const auto dotCentre = onCircle (centre, liveRadius, angleOf (liveProportion));
            g.fillEllipse (dotCentre.x - dot / 2.0f, dotCentre.y - dot / 2.0f, dot, dot);
        }

        const float disc = 28.0f * s;
        const juce::Rectangle<float> discArea (centre.x - disc / 2.0f, centre.y - disc / 2.0f, disc, disc);
        g.setColour (colours.shellCard);
        g.fillEllipse (discArea);

        if (highlighted)
        {
            auto c = arcColour();
            if (! enabled)
                c = c.withMultipliedSaturation (0.2f);

            g.setColour (c.withMultipliedAlpha (0.55f));
            g.fillEllipse (discArea);
        }

        g.setColour (hasKeyboardFocus (false) ? colours.shellAccent : pointerColour);
        g.drawEllipse (discArea, 2.5f * s);

        const float angle = angleOf (p);
        g.setColour (pointerColour);
        g.drawLine (juce::Line<float> (onCircle (centre, 5.0f * s, angle), onCircle (centre, 13.0f * s, angle)), 3.0f * s);
    }

    const auto textColour = enabled ? colours.shellText : colours.shellTextDim;
    const auto valueArea = getValueTextBounds();

    if (inlineLayout)
    {
        g.setColour (textColour);
        g.setFont (getMonoFont (13.0f).boldened());
        g.drawText (getValueText(), valueArea, juce::Justification::bottomLeft);

        const float h = (float) getHeight();
        g.setColour (colours.shellTextDim);
        g.setFont (getAppFont (11.0f).boldened());
        g.drawText (label, juce::Rectangle<float> (k + 6.0f, h / 2.0f, w - (k + 6.0f), 13.0f), juce::Justification::topLeft);
    }
    else
    {
        g.setColour (textColour);
        g.setFont (getMonoFont (12.0f).boldened());
        g.drawText (getValueText(), valueArea, juce::Justification::centred);

        g.setFont (getAppFont (12.0f).boldened());
        g.drawFittedText (label, juce::Rectangle<int> (0, juce::roundToInt (k + 18.0f), juce::roundToInt (w), 16),
                          juce::Justification::centredTop, 2, 0.8f);
    }
}

//==============================================================================
void RingKnob::mouseDown (const juce::MouseEvent& e)
{
    QEL_PROFILE_SCOPE ("RingKnob::mouseDown");

    // The drag is measured from this position rather than added up move by move, so movements too
    // small for a step are not lost.
    dragStartProportion = getProportion();
    dragging = false;

    const bool popup = e.mods.isPopupMenu();
    pressedOnValueText = ! popup && getValueTextBounds().contains (e.position);

    if (! popup)
    {
        grabKeyboardFocus();
        return;
    }

    // A set onRightClick takes the place of the menu, even on a disabled knob, where the click
    // does nothing.
    if (onRightClick)
    {
        if (isEnabled())
            onRightClick();
        return;
    }

    if (menuProvider)
    {
        auto menu = menuProvider();
        if (menu.getNumItems() > 0)
            menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this));
    }
}

void RingKnob::mouseDrag (const juce::MouseEvent& e)
{
    QEL_PROFILE_SCOPE ("RingKnob::mouseDrag");

    if (! isEnabled() || e.mods.isPopupMenu())
        return;

    // A press on the value text may become a click that opens the editor: small wobbles are no drag.
    if (pressedOnValueText && ! dragging && e.getDistanceFromDragStart() <= 2)
        return;

    // Stays set until the next press, so a drag that returns to its start does not open the editor
    // on release.
    dragging = true;

    // Upwards is negative in screen y, hence the minus: 40 px up adds 0.25. Sideways movement
    // counts for nothing.
    const double p = juce::jlimit (0.0, 1.0, dragStartProportion - e.getDistanceFromDragStartY() / dragPixelsForFullRange);
    const double v = snapValue (valueAtProportion (p));

    if (v != value)
        storeUserValue (v);
}

void RingKnob::mouseUp (const juce::MouseEvent& e)
{
    if (pressedOnValueText && ! dragging && e.mouseWasClicked())
        showValueEditor();

    pressedOnValueText = false;
}

void RingKnob::mouseDoubleClick (const juce::MouseEvent&)
{
    if (isEnabled())
        storeUserValue (snapValue (resetValue));
}

bool RingKnob::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();

    if (code == juce::KeyPress::returnKey)
    {
        // False lets the key go on to the parent component.
        if (! isEnabled())
            return false;

        showValueEditor();
        return true;
    }

    int direction = 0;
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        direction = 1;
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        direction = -1;

    if (direction == 0 || ! isEnabled())
        return false;

    const double increment = key.getModifiers().isShiftDown() ? 0.1 : 0.02;
    // A press moves by a share of the travel, which on a logarithmic scale is a fixed ratio of the
    // value.
    double next = valueAtProportion (juce::jlimit (0.0, 1.0, getProportion() + direction * increment));

    // Every press moves by at least one step.
    if (step > 0.0 && snapValue (next) == value)
        next = value + direction * step;

    // From 5 on a range of 0 to 10 in steps of 1, 0.02 leads to 5.2, which snaps back to 5 and is
    // replaced by 6. Snapping again holds the result within the range.
    next = snapValue (next);
    if (next != value)
        storeUserValue (next);

    // True even when the value is already at its limit, so the key does not go on to the parent.
    return true;
}

} // namespace qel::ui
