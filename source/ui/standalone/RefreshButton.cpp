/*
 * Draws a circular arrow and turns it once after each left press. The press resets the angle,
 * starts the timer and then calls onClick; each tick adds a step and repaints, until a full turn
 * stops the timer and puts the angle back to zero. Painting only reads the angle and the hover
 * flag.
 */
#include "ui/standalone/RefreshButton.h"

#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"

#include <cmath>

namespace qel::ui
{

namespace
{
constexpr float fullTurn = 6.2831855f;
// JUCE measures arc angles clockwise from the top. The end lies 0.35 short of a full turn, which
// leaves a gap of 1.25 radians around the top.
constexpr float arcStart = 0.9f;
constexpr float arcEnd = 5.9331856f;
} // namespace

RefreshButton::RefreshButton()
{
    setInterceptsMouseClicks (true, false);
}

RefreshButton::~RefreshButton()
{
    stopTimer();
}

void RefreshButton::mouseEnter (const juce::MouseEvent&)
{
    if (! hovered)
    {
        hovered = true;
        repaint();
    }
}

void RefreshButton::mouseExit (const juce::MouseEvent&)
{
    if (hovered)
    {
        hovered = false;
        repaint();
    }
}

void RefreshButton::mouseDown (const juce::MouseEvent& e)
{
    QEL_PROFILE_SCOPE ("RefreshButton::mouseDown");

    if (! e.mods.isLeftButtonDown())
        return;

    // A press during a spin starts the turn again from the beginning.
    spinAngle = 0.0f;
    startTimer (tickIntervalMs);

    if (onClick)
        onClick();
}

void RefreshButton::timerCallback()
{
    QEL_PROFILE_SCOPE ("RefreshButton::timerCallback");

    spinAngle += spinStep;

    // 30 steps reach 6.2799, just short of a turn, so the 31st tick ends the spin after about 496
    // ms.
    if (spinAngle >= fullTurn)
    {
        spinAngle = 0.0f;
        stopTimer();
    }

    repaint();
}

void RefreshButton::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("RefreshButton::paint");

    const auto bounds = getLocalBounds().toFloat();
    const float innerW = juce::jmax (0.0f, bounds.getWidth() - 2.0f);
    const float innerH = juce::jmax (0.0f, bounds.getHeight() - 2.0f);
    const float d = juce::jmin (innerW, innerH);

    if (d < 6.0f)
        return;

    const juce::Point<float> c (bounds.getX() + 1.0f + innerW / 2.0f, bounds.getY() + 1.0f + innerH / 2.0f);
    const float r = 0.31f * d;
    const float s = juce::jmax (2.0f, 0.11f * d);

    juce::Path arc;
    arc.addCentredArc (c.x, c.y, r, r, 0.0f, arcStart, arcEnd, true);

    // With angles clockwise from the top, (sin, -cos) points outwards and its derivative (cos,
    // sin) points along the direction of travel.
    const juce::Point<float> radial (std::sin (arcEnd), -std::cos (arcEnd));
    const juce::Point<float> tangent (std::cos (arcEnd), std::sin (arcEnd));
    const auto end = c + radial * r;
    juce::Path head;
    // The base lies across the flat end of the arc, 3.4 stroke widths long, and the tip is 2.4
    // ahead.
    head.addTriangle (end - radial * (1.7f * s), end + radial * (1.7f * s), end + tangent * (2.4f * s));

    const auto transform = spinAngle != 0.0f ? juce::AffineTransform::rotation (spinAngle, c.x, c.y) : juce::AffineTransform();

    g.setColour (hovered ? published().shellAccent : published().shellText);
    g.strokePath (arc, juce::PathStrokeType (s, juce::PathStrokeType::mitered, juce::PathStrokeType::butt), transform);
    g.fillPath (head, transform);
}

} // namespace qel::ui
