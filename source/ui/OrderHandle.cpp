/*
 * Draws the drag grip and passes mouse events on to the owner's hooks. Hover and press flags, set
 * by the mouse methods, decide in paint whether the handle looks active. The handle never moves
 * itself or changes its own number; that comes in through setOrderNumber.
 */
#include "ui/OrderHandle.h"

#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "theme/ThemeFonts.h"

namespace qel::ui
{

namespace
{
constexpr float numberBoxWidth = 22.0f;
}

OrderHandle::OrderHandle()
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

void OrderHandle::setOrderNumber (int n)
{
    if (n == orderNumber)
        return;

    orderNumber = n;
    repaint();
}

void OrderHandle::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void OrderHandle::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void OrderHandle::mouseDown (const juce::MouseEvent& e)
{
    // The flag is set before the hook runs, so an owner that asks isPressed there sees the new
    // state; mouseUp keeps the same order.
    pressed = true;
    repaint();

    if (onPress)
        onPress (e);
}

void OrderHandle::mouseDrag (const juce::MouseEvent& e)
{
    if (onDrag)
        onDrag (e);
}

void OrderHandle::mouseUp (const juce::MouseEvent& e)
{
    pressed = false;
    repaint();

    if (onRelease)
        onRelease (e);
}

void OrderHandle::visibilityChanged()
{
    // The card lays itself out again when its handle is shown or hidden.
    if (auto* parent = getParentComponent())
    {
        // Called directly because the parent's own size has not changed, so JUCE would not lay it
        // out by itself.
        parent->resized();
        parent->repaint();
    }
}

void OrderHandle::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("OrderHandle::paint");

    const auto& colours = published();
    const auto bounds = getLocalBounds().toFloat();
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const bool active = hovered || pressed;

    g.setColour (active ? colours.shellText : colours.shellTextDim);
    // Two columns 4.5 apart and three rows 5 apart about the middle. Taking off 1.25, the dot's
    // radius, turns each centre into the corner that fillEllipse expects.
    for (int c = 0; c < 2; ++c)
        for (int r = -1; r <= 1; ++r)
            g.fillEllipse (x + 1.0f + 4.5f * (float) c - 1.25f, y + h / 2.0f + 5.0f * (float) r - 1.25f, 2.5f, 2.5f);

    const float bx = x + w - numberBoxWidth;
    const juce::Rectangle<float> box (bx, y, juce::jmax (x + w - bx, 0.0f), h);
    g.setColour (colours.shellText);
    g.fillRect (box);

    g.setColour (colours.shellCard);
    g.setFont (getAppFont (12.0f));
    g.drawText (juce::String (orderNumber), box, juce::Justification::centred, false);

    if (active)
    {
        g.setColour (colours.shellAccent);
        g.drawRect (juce::Rectangle<float> (bx - 2.0f, y - 2.0f, numberBoxWidth + 4.0f, h + 4.0f), 2.0f);
    }
}

} // namespace qel::ui
