/*
 * Lays out the glide controls and draws the pitch curve they describe. The switch, knob and
 * selector hold the state, and paintGraph reads them at every paint, so no second copy has to be
 * kept in step. Their callbacks all run through controlChanged, which asks for a repaint before
 * telling the owner. The curve is built in 300 by 64 design units and mapped onto graphArea, which
 * resized sets; the constructor's closing setSize brings about the first layout.
 */
#include "ui/GlideCard.h"

#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "theme/ThemeFonts.h"
#include "theme/ThemeTokens.h"
#include "ui/CardDrawing.h"
#include "ui/KnobText.h"

namespace qel::ui
{

namespace
{
const juce::String title ("Glide");

constexpr float startX = 30.0f, glideX = 70.0f, endX = 292.0f;
// Design y grows downwards, so the higher note has the smaller value.
constexpr float lowY = 46.0f, highY = 14.0f, scaledY = 34.0f, barY = 58.0f;
// Added to glideX this gives 240, which leaves at least 52 units of held target note before endX.
constexpr float fullGlideWidth = 170.0f;

// From the low note, held until the glide starts, over w units to the target, then held.
juce::Path pitchCurve (float w, float targetY)
{
    juce::Path p;
    p.startNewSubPath (startX, lowY);
    p.lineTo (glideX, lowY);
    // Both control points sit halfway along the glide, one at each pitch, so the curve leaves and
    // arrives level and joins the held notes without a corner. With w at 0 it becomes a vertical
    // step.
    p.cubicTo (glideX + w * 0.5f, lowY, glideX + w * 0.5f, targetY, glideX + w, targetY);
    p.lineTo (endX, targetY);
    return p;
}

// The result is the outline of the dashes, so callers must fill it rather than stroke it.
juce::Path dashed (const juce::Path& path, float strokeWidth, float dash, float gap)
{
    const float lengths[] = { dash, gap };
    juce::Path out;
    juce::PathStrokeType (strokeWidth).createDashedStroke (out, path, lengths, 2);
    return out;
}
} // namespace

GlideCard::GlideCard()
{
    timeKnob.setRange (1.0, 2000.0, 0.0, true);
    timeKnob.setResetValue (150.0);
    // The handlers are assigned further down, so setting the starting value cannot reach
    // controlChanged.
    timeKnob.setValue (150.0, juce::dontSendNotification);
    timeKnob.setTextFromValue ([] (double ms) { return formatTime (ms); });

    modeSelector.setCompact (true);

    enableSwitch.onClick = [this] { controlChanged(); };
    timeKnob.onValueChange = [this] (double) { controlChanged(); };
    modeSelector.onChange = [this] (int) { controlChanged(); };

    addAndMakeVisible (enableSwitch);
    addAndMakeVisible (timeKnob);
    addAndMakeVisible (modeSelector);

    setSize (380, 178);
}

void GlideCard::controlChanged()
{
    repaint();

    if (onChange)
        onChange();
}

void GlideCard::setKeyHint (const juce::String& hint)
{
    keyHint = hint;
    repaint();
}

juce::Rectangle<int> GlideCard::getTitleBounds() const
{
    // The left edge is the card's inset, the switch width and a gap: 14 + 34 + 10 = 58. These
    // numbers and the height limit of 30 repeat those in resized and must change with them, or the
    // clickable word drifts away from the switch.
    return { 14 + 34 + 10, 14, (int) (measureTextWidth (getCardTitleFont(), title) + 2.0f), juce::jmin (juce::jmax (getHeight() - 28, 0), 30) };
}

float GlideCard::glideEndX (double timeMs, bool on)
{
    const double seconds = on ? timeMs / 1000.0 : 0.0;
    // The width grows linearly up to 500 ms and then stays put. For example, 150 ms gives 2 * 0.15
    // = 0.3 of 170, or 51 units, so the glide ends at 121.
    return glideX + (float) juce::jmin (2.0 * seconds, 1.0) * fullGlideWidth;
}

// The same mapping as the transform in paintGraph, for single points. Text and the time bar use it
// so that only their positions scale, not their font size or thickness.
juce::Point<float> GlideCard::designToGraph (juce::Point<float> design) const
{
    const auto area = graphArea.toFloat();
    return { area.getX() + design.x * area.getWidth() / designWidth, area.getY() + design.y * area.getHeight() / designHeight };
}

//==============================================================================
void GlideCard::mouseUp (const juce::MouseEvent& e)
{
    QEL_PROFILE_SCOPE ("GlideCard::mouseUp");

    if (! getTitleBounds().toFloat().contains (e.position) || ! enableSwitch.isEnabled())
        return;

    // The state is flipped quietly and the switch's own handler is then run by hand, so a click on
    // the title takes the same path as a click on the switch.
    enableSwitch.setToggleState (! enableSwitch.getToggleState(), juce::dontSendNotification);
    if (enableSwitch.onClick)
        enableSwitch.onClick();
}

void GlideCard::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("GlideCard::paint");

    const auto& colours = published();
    drawCardBackground (g, getLocalBounds().toFloat());

    const auto titleArea = getTitleBounds().toFloat();
    drawCardTitle (g, title, titleArea);

    drawKeyHintBadge (g, keyHint, titleArea, titleArea.getRight() + 8.0f, colours.shellTextDim);

    drawInsetPanel (g, graphArea.toFloat());

    if (graphArea.getHeight() >= 24)
        paintGraph (g);
}

void GlideCard::paintGraph (juce::Graphics& g) const
{
    const auto& colours = published();
    const auto area = graphArea.toFloat();
    const float sx = area.getWidth() / designWidth, sy = area.getHeight() / designHeight;
    const auto toGraph = juce::AffineTransform::scale (sx, sy).translated (area.getX(), area.getY());
    const auto smallFont = getAppFont (10.0f);

    g.setFont (smallFont);
    for (const auto& [y, name] : { std::pair { highY, "G4" }, std::pair { lowY, "C4" } })
    {
        juce::Path guide;
        guide.startNewSubPath (startX, y);
        guide.lineTo (endX, y);
        guide.applyTransform (toGraph);
        g.setColour (colours.shellTextDim.withMultipliedAlpha (0.5f));
        // The guide is already in pixels here, so the dash lengths are scaled by sx to keep the
        // pattern in proportion to the width, while the line stays one pixel thick.
        g.fillPath (dashed (guide, 1.0f, 3.0f * sx, 4.0f * sx));

        const auto at = designToGraph ({ 4.0f, y });
        g.setColour (colours.shellTextDim);
        g.drawText (name, juce::Rectangle<float> (at.x, at.y - 7.0f, 24.0f, 14.0f), juce::Justification::centredLeft, false);
    }

    const bool on = enableSwitch.getToggleState();
    // Back to a plain width, since pitchCurve adds glideX itself. It is 0 with the switch off.
    const float w = glideEndX (timeKnob.getValue(), on) - glideX;
    const auto curveColour = ThemeTokens::getInstance().getColour ("envelope.1");

    if (isKeyScaled())
    {
        // A smaller interval glides for a shorter time.
        auto scaled = pitchCurve (0.45f * w, scaledY);
        scaled.applyTransform (toGraph);
        g.setColour (curveColour.withMultipliedAlpha (0.7f));
        g.fillPath (dashed (scaled, 2.0f, 5.0f * sx, 4.0f * sx));
    }

    auto curve = pitchCurve (w, highY);
    curve.applyTransform (toGraph);
    g.setColour (curveColour);
    g.strokePath (curve, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const auto barStart = designToGraph ({ glideX, barY });
    // At least one unit long, so a mark remains under the start of the glide when the switch is
    // off.
    const auto barEnd = designToGraph ({ glideX + juce::jmax (1.0f, w), barY });
    g.setColour (colours.shellText);
    g.drawLine ({ barStart, barEnd }, 2.0f);

    const auto textRight = designToGraph ({ endX, barY });
    g.setFont (smallFont);
    g.drawText (on ? timeKnob.getValueText() : juce::String ("Off"),
                juce::Rectangle<float> (textRight.x - 70.0f, textRight.y - 8.0f, 70.0f, 14.0f), juce::Justification::centredRight,
                false);
}

void GlideCard::resized()
{
    QEL_PROFILE_SCOPE ("GlideCard::resized");

    const int ix = 14, iy = 14;
    const int iw = juce::jmax (getWidth() - 28, 0);
    const int ih = juce::jmax (getHeight() - 28, 0);
    const int hh = juce::jmin (ih, 30);

    // When the inner width is below 34 the switch moves left by half the shortfall, which keeps it
    // centred on the space.
    enableSwitch.setBounds (ix - juce::jmax (0, 34 - iw) / 2, iy + (hh - 24) / 2, 34, 24);

    // Each gap and height is capped by what is left, so nothing goes negative on a small card. At
    // the default 380 by 178 the body starts at 54 and is 110 high.
    const int gap = juce::jmin (ih - hh, 10);
    const int bodyY = iy + hh + gap;
    const int bh = ih - hh - gap;

    const int cw = juce::jmin (iw, 84);
    const int kh = juce::jmin (bh, 92);
    timeKnob.setBounds (ix + (cw - 72) / 2, bodyY + (bh - kh) / 2, 72, kh);

    const int g = juce::jmin (iw - cw, 10);
    const int rightX = ix + cw + g;
    const int rightW = iw - cw - g;
    const int mh = juce::jmin (bh, 30);
    modeSelector.setBounds (rightX, bodyY + bh - mh, rightW, mh);

    // The gap above the selector gives way before the graph height could drop below 0. By default
    // 110 - 30 - 8 leaves 72.
    const int graphH = bh - mh - juce::jmin (8, bh - mh);
    graphArea = { rightX, bodyY, rightW, graphH };
}

} // namespace qel::ui
