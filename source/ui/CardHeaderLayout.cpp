/*
 * Turns a card's bounds into rectangles with integer arithmetic and hands them to the components
 * and painters. layoutCardHeader comes first: its result is the input for the switches, the
 * right-hand control, the title area and the insert card's body. Nothing is remembered between
 * calls, so new bounds or a changed handle need a fresh layout.
 */
#include "ui/CardHeaderLayout.h"

#include "theme/ThemeTokens.h"
#include "ui/CardDrawing.h"

namespace qel::ui
{

CardHeaderLayout layoutCardHeader (juce::Rectangle<int> bounds, bool handleVisible)
{
    CardHeaderLayout h;
    h.inner = { bounds.getX() + cardMargin, bounds.getY() + cardMargin, juce::jmax (bounds.getWidth() - 2 * cardMargin, 0),
                juce::jmax (bounds.getHeight() - 2 * cardMargin, 0) };
    h.headerHeight = juce::jmin (h.inner.getHeight(), 30);

    const int W = h.inner.getWidth();
    const int top = h.inner.getY();
    int x = h.inner.getX();
    int used = 0;

    // Too little room: centred on what there is, i.e. moved left by half the shortfall.
    const auto centredStart = [] (int start, int room, int size) { return room < size ? start + (room - size) / 2 : start; };

    if (handleVisible)
    {
        h.handle = { centredStart (x, W, orderHandleWidth), top + (h.headerHeight - orderHandleHeight) / 2,
                     orderHandleWidth, orderHandleHeight };
        const int step = juce::jmin (W, orderHandleWidth);
        // The 10 px gap shrinks before the switch's start could pass the inner edge: 40 px of
        // width leaves 34 + 6.
        used = step + juce::jmin (W - step, 10);
        x += used;
    }

    h.enableSwitch = { centredStart (x, W - used, enableSwitchWidth), top + (h.headerHeight - enableSwitchHeight) / 2,
                       enableSwitchWidth, enableSwitchHeight };
    // 44 is a 34 px switch and its 10 px gap. This offset does not shrink with the card, so
    // getTitleArea clamps the width at 0.
    h.titleX = h.inner.getX() + 44 + (handleVisible ? 44 : 0);
    return h;
}

juce::Rectangle<float> CardHeaderLayout::getTitleArea() const
{
    return juce::Rectangle<int> (titleX, inner.getY(), juce::jmax (inner.getRight() - titleX, 0), headerHeight).toFloat();
}

void placeHeaderSwitches (const CardHeaderLayout& header, juce::Component& orderHandle, juce::Component& enableSwitch)
{
    // The header must have been laid out with this same visibility, since a hidden handle has an
    // empty rectangle.
    if (orderHandle.isVisible())
        orderHandle.setBounds (header.handle);
    enableSwitch.setBounds (header.enableSwitch);
}

juce::Rectangle<int> placeHeaderControlRight (const CardHeaderLayout& header, int width, int height)
{
    const int left = header.enableSwitch.getRight();
    const int room = header.inner.getRight() - left;
    const int x = room < width ? left + (room - width) / 2 : header.inner.getRight() - width;
    return { x, header.inner.getY() + (header.headerHeight - height) / 2, width, height };
}

InsertCardBody layoutInsertCardBody (const CardHeaderLayout& header)
{
    const auto& inner = header.inner;
    const int free = inner.getHeight() - header.headerHeight;
    const int gap = juce::jmin (free, 10);
    const int H = free - gap;
    const int T = inner.getY() + header.headerHeight + gap;

    // With H = 260 the picture gets 96 and leaves 164; below that it gives up height first, down
    // to 40.
    const int A = juce::jlimit (0, juce::jmax (H, 0), juce::jmax (H < 260 ? H - 164 : 96, 40));
    const int rest = H - A;
    const int S = juce::jmin (rest, 30);
    const int P = juce::jmin (rest - S, 18);
    const int K = rest - S - P;

    const int low = juce::jmin (juce::jmax (K - 92, 0), 14);
    const int high = juce::jmax (K - 92, 0);
    // For H = 260, K is 116 and d is 21, which leaves 3 px under the knobs. Below K = 92, d is 0
    // and the row keeps its 92 px.
    const int d = juce::jlimit (low, high, (K - 74) / 2);

    InsertCardBody body;
    body.area = { inner.getX(), T, inner.getWidth(), A };
    body.knobRow = { inner.getX(), T + A + d, inner.getWidth(), 92 };
    body.caption = { inner.getX(), T + A + K, inner.getWidth(), P };
    body.selectorRow = { inner.getX(), T + A + K + P, inner.getWidth(), S };
    return body;
}

void drawBottomCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area)
{
    g.setColour (ThemeTokens::getInstance().getColour ("text.dim"));
    g.setFont (getCaptionFont());
    g.drawText (text.toUpperCase(), area, juce::Justification::bottomLeft, false);
}

} // namespace qel::ui
