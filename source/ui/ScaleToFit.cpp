/*
 * Fits a component with a fixed design size into a window by giving it bounds in its own
 * coordinates and one scale transform. The setters store a limit and call resized, which does the
 * whole layout: it picks the scale, then the content's bounds, then the transform. The content
 * pointer may be null; the scale is still computed then.
 */
#include "ui/ScaleToFit.h"

#include "theme/ProfileScope.h"

#include <cmath>
#include <limits>

namespace qel::ui
{

namespace
{
// The tolerance grows with the larger value, so it stays near the rounding error of a float at any
// size.
bool nearlyEqual (float a, float b)
{
    return std::abs (a - b) <= std::numeric_limits<float>::epsilon() * juce::jmax (std::abs (a), std::abs (b));
}
} // namespace

ScaleToFit::ScaleToFit (juce::Component* contentIn, int designWidthIn, int designHeightIn)
    : content (contentIn), designWidth (juce::jmax (1, designWidthIn)), designHeight (juce::jmax (1, designHeightIn))
{
    if (content != nullptr)
        addAndMakeVisible (content);

    // The size goes from zero to at least 1 by 1, so this also triggers the first layout.
    setSize (designWidth, designHeight);
}

ScaleToFit::~ScaleToFit()
{
    // The content belongs to the owner, which may show it elsewhere.
    if (content != nullptr)
        removeChildComponent (content);
}

void ScaleToFit::setMaxScale (float value)
{
    value = juce::jmax (value, 1.0f);
    if (nearlyEqual (value, maxScale))
        return;

    maxScale = value;
    // The window size has not changed, so JUCE would not call this by itself.
    resized();
}

void ScaleToFit::setMinimumContentSize (int width, int height)
{
    if (width == minContentWidth && height == minContentHeight)
        return;

    minContentWidth = width;
    minContentHeight = height;
    resized();
}

float ScaleToFit::computeScale (int width, int height, int designW, int designH, float maximumScale)
{
    const float w = (float) juce::jmax (1, width), h = (float) juce::jmax (1, height);
    const float dw = (float) juce::jmax (1, designW), dh = (float) juce::jmax (1, designH);
    // A 1500 by 800 window, a 1000 by 500 design and a maximum of 2 give min (1.5, 1.6, 2) = 1.5.
    // Shrinking has no lower limit.
    return juce::jmin (w / dw, h / dh, juce::jmax (1.0f, maximumScale));
}

ScaleToFit::Size ScaleToFit::getInitialSize (int designW, int designH, juce::Rectangle<int> area)
{
    const double dw = juce::jmax (1, designW), dh = juce::jmax (1, designH);
    // The factor stays within 0.6 to 1. A 1000 by 500 design on an 800 by 900 area gets 0.8, so
    // 800 by 400; on a very small area the result can be larger than the area.
    const double factor = juce::jmax (0.6, juce::jmin ((double) area.getWidth() / dw, (double) area.getHeight() / dh, 1.0));
    return { (int) std::floor (dw * factor), (int) std::floor (dh * factor) };
}

void ScaleToFit::resized()
{
    QEL_PROFILE_SCOPE ("ScaleToFit::resized");

    const int w = juce::jmax (1, getWidth()), h = juce::jmax (1, getHeight());

    // If width is the limit, a design 1000 wide in a window 1500 wide gets 1.5. A minimum content
    // width of 1200 then lowers that to 1500 / 1200 = 1.25.
    scale = computeScale (w, h, designWidth, designHeight, maxScale);

    // Enlarging stops where the content would fall under its minimum size; it never shrinks for it.
    if (scale > 1.0f && (minContentWidth > 0 || minContentHeight > 0))
        scale = juce::jmax (1.0f, computeScale (w, h, juce::jmax (designWidth, minContentWidth),
                                                juce::jmax (designHeight, minContentHeight), maxScale));

    if (content == nullptr)
        return;

    // Rounded up so that the scaled content leaves no uncovered strip at the right or bottom edge.
    const int contentWidth = (int) std::ceil ((float) w / scale);
    const int contentHeight = (int) std::ceil ((float) h / scale);

    // Needed for a scale of 1 too, where no new transform replaces the old one.
    content->setTransform ({});
    content->setBounds (0, 0, juce::jmax (designWidth, contentWidth), juce::jmax (designHeight, contentHeight));

    if (! nearlyEqual (scale, 1.0f))
        content->setTransform (juce::AffineTransform::scale (scale));
}

} // namespace qel::ui
