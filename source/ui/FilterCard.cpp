/*
 * Shows a filter's response curve under a set of controls and lets the cutoff marker be dragged on
 * it. The controls hold the values: magnitudeDbAt() loads them into a private filter stage, and
 * paint() samples it along a logarithmic frequency axis. User edits end in changed(), which
 * repaints and then calls onChange, while a drag goes through the cutoff and resonance knobs to
 * the same place. resized() has to set the plot and caption areas first, since painting, dragging
 * and partial repaints all work from them.
 */
#include "ui/FilterCard.h"

#include "theme/ProfileScope.h"
#include "theme/ThemeFonts.h"
#include "theme/ThemeTokens.h"
#include "ui/CardDrawing.h"
#include "ui/CardHeaderLayout.h"
#include "ui/DistortionCard.h"
#include "ui/KnobText.h"
#include "ui/SettingKnob.h"

#include <cmath>

namespace qel::ui
{

namespace
{
// Indexed by the segment's place on screen, holding the engine type: segment 1, High Pass, is type
// 2 and segment 2, Band Pass, is type 1. It must follow the order of the selector's labels.
constexpr int segmentEngineTypes[3] = { 0, 2, 1 };
// 200 equal steps plus the end point. The loop in paint() divides by 200.0, so change both
// together or the curve no longer ends at 20 kHz.
constexpr int responsePoints = 201;

// Used both to measure and to draw the pills, so a pill's width matches its text.
juce::Font pillFont()
{
    return getAppFont (12.0f).boldened();
}
} // namespace

FilterCard::FilterCard()
{
    typeSelector.setCompact (true);

    // Item ids are the style number plus one, since getStyle() reads 0 as no selection. A fifth
    // style would also need the upper limit there raised.
    styleBox.addItem ("Ladder", 1);
    styleBox.addItem ("Dual Stage", 2);
    styleBox.addItem ("Precision", 3);
    styleBox.addItem ("Smooth", 4);
    styleBox.setSelectedId (2, juce::dontSendNotification);

    showSetting (cutoffKnob, presetSetting ("filter_cutoff"));
    cutoffKnob.setTextFromValue ([] (double v) { return formatFrequency (v); });

    showSetting (resonanceKnob, presetSetting ("filter_resonance"));
    resonanceKnob.setTextFromValue ([] (double v) { return juce::String (v, 2); });

    showSetting (mixKnob, presetSetting ("filter_mix"));
    mixKnob.setTextFromValue ([] (double v) { return formatPercent (v); });

    // The starting values are set before the handlers below are assigned, so they cannot reach
    // changed().
    enableSwitch.setToggleState (true, juce::dontSendNotification);
    keyTrackingSwitch.setToggleState (true, juce::dontSendNotification);

    // The curve is worked out for this fixed rate, whatever rate the audio runs at.
    stage.prepare (48000.0f);

    enableSwitch.onClick = [this] { changed(); };
    keyTrackingSwitch.onClick = [this] { changed(); };
    typeSelector.onChange = [this] (int) { changed(); };
    styleBox.onChange = [this] { changed(); };

    for (auto* knob : { &cutoffKnob, &resonanceKnob, &mixKnob })
    {
        knob->setColourProvider ([] { return token ("filter.curve"); });
        knob->onValueChange = [this] (double) { changed(); };
        // A live change redraws just the plot and does not call onChange. The curve follows
        // because magnitudeDbAt() reads the display values.
        knob->onLiveValueChange = [this] { repaint (plotArea); };
        addAndMakeVisible (*knob);
    }

    addAndMakeVisible (enableSwitch);
    addAndMakeVisible (keyTrackingSwitch);
    addAndMakeVisible (typeSelector);
    addAndMakeVisible (styleBox);
    addAndMakeVisible (orderHandle);
    orderHandle.setOrderNumber (2);

    // This runs resized(), which asks whether the order handle is visible, so it comes after the
    // children are added.
    setSize (400, 326);
}

FilterCard::~FilterCard() = default;

//==============================================================================
int FilterCard::engineTypeOfSegment (int segment)
{
    return valueOfSegment (segmentEngineTypes, segment);
}

int FilterCard::segmentOfEngineType (int engineType)
{
    return segmentOfValue (segmentEngineTypes, engineType);
}

int FilterCard::getType() const
{
    return engineTypeOfSegment (typeSelector.getSelectedIndex());
}

void FilterCard::setType (int engineType, bool notify)
{
    // The table is searched for the engine type, so 2 selects segment 1, High Pass.
    selectSegmentOfValue (typeSelector, segmentEngineTypes, engineType,
                          notify ? juce::sendNotification : juce::dontSendNotification);
}

int FilterCard::getStyle() const
{
    const int id = styleBox.getSelectedId();
    // Id 2 gives style 1. Ids past the last style are held at 3.
    return id <= 0 ? 0 : juce::jlimit (0, 3, id - 1);
}

void FilterCard::setStyle (int style, bool notify)
{
    // The notification is synchronous: with notify set, changed() and the owner's onChange have
    // run by the time this returns.
    styleBox.setSelectedId (style + 1, notify ? juce::sendNotificationSync : juce::dontSendNotification);
}

void FilterCard::setOrderNumber (int number)
{
    orderHandle.setOrderNumber (number);
}

void FilterCard::setEnvelopeName (const juce::String& name)
{
    envelopeName = name;
    repaint (plotArea);
}

void FilterCard::changed()
{
    // User edits from the switches, selectors and knobs meet here. The quiet setters do not pass
    // through it.
    repaint();

    if (onChange)
        onChange();
}

//==============================================================================
double FilterCard::magnitudeDbAt (double hz) const
{
    // The stage is scratch state, reloaded from the controls on each call, so no handler has to
    // keep it in step. paint() calls this 202 times, for 201 curve points and the marker, so any
    // cost added here multiplies.
    stage.type = (uint8_t) getType();
    stage.style = (uint8_t) getStyle();
    stage.setCutoff ((float) cutoffKnob.getDisplayValue());
    stage.setResonance ((float) resonanceKnob.getDisplayValue());

    const double mix = mixKnob.getDisplayValue() / 100.0;
    // Blends the filtered magnitude with a dry gain of 1, ignoring phase. At 50 % mix a magnitude
    // of 0.1 gives 0.55, about -5.2 dB. The floor of 0.000001 keeps the logarithm finite when the
    // result is 0.
    const double m = (double) stage.magnitudeAt ((float) hz) * mix + (1.0 - mix);
    return juce::jlimit (-36.0, 18.0, 20.0 * std::log10 (juce::jmax (m, 0.000001)));
}

float FilterCard::plotInnerHeight (juce::Rectangle<float> area)
{
    // Takes off 12 px above the scale and 24 px below it, where the frequency labels go. A 196 px
    // area leaves 160; one under 36 px leaves 0.
    return juce::jmax (juce::jmax (area.getHeight() - 24.0f, 0.0f) - 12.0f, 0.0f);
}

float FilterCard::xOfFrequency (juce::Rectangle<float> area, double hz)
{
    // Equal ratios take equal widths: 200 Hz is a third of the way from 20 Hz to 20 kHz in
    // logarithm, so in an area 300 px wide it falls at 18 + 88 = 106 px. The frequency must be
    // above 0.
    return area.getX() + 0.06f * area.getWidth()
           + (float) (std::log (hz / 20.0) / std::log (1000.0)) * 0.88f * area.getWidth();
}

float FilterCard::yOfDb (juce::Rectangle<float> area, double db)
{
    // The scale spans 54 dB, so 0 dB lies a third of the way down: 12 + 53.3 px in a 196 px area.
    return area.getY() + 12.0f + plotInnerHeight (area) * (float) (18.0 - db) / 54.0f;
}

juce::Point<float> FilterCard::placeValuePills (juce::Point<float> marker, float pairWidth, juce::Rectangle<float> inner,
                                                std::optional<juce::Rectangle<float>> namePill)
{
    const float K = pairWidth;
    const auto keepOut = juce::Rectangle<float> (18.0f, 18.0f).withCentre (marker);

    // Centres the pair on the marker, then pulls it in from the right edge and last from the left,
    // so the left edge wins if the pair is wider than the plot.
    const float centredLeft = juce::jmax (juce::jmin (marker.x - K / 2.0f, inner.getRight() - K), inner.getX());
    // Beside the marker: not above the inner top nor below its bottom - 20, the top winning.
    const float besideTop = juce::jmax (juce::jmin (marker.y - 10.0f, inner.getBottom() - 20.0f), inner.getY());

    // The 20 px pair ends 12 px above the marker or starts 12 px below it, which clears the 9 px
    // half of the marker's box. With the inner top at 4, a marker at y = 30 would put the upper
    // pair at -2, so the lower place at 42 is tried next.
    const juce::Point<float> candidates[] = {
        { centredLeft, marker.y - 32.0f },
        { centredLeft, marker.y + 12.0f },
        { marker.x + 14.0f, besideTop },
        { marker.x - 14.0f - K, besideTop },
    };

    for (const auto& c : candidates)
    {
        const juce::Rectangle<float> r (c.x, c.y, K, 20.0f);
        if (inner.contains (r) && ! r.intersects (keepOut) && ! (namePill && r.intersects (*namePill)))
            return c;
    }

    // Nothing fitted, so take the opposite corner: a marker at the lower left sends the pair to
    // the upper right.
    return { marker.x < inner.getCentreX() ? inner.getRight() - K : inner.getX(),
             marker.y > inner.getCentreY() ? inner.getY() : inner.getBottom() - 20.0f };
}

float FilterCard::valuePillWidth (const juce::String& text)
{
    // The extra 14 px leaves 7 px at each side of the centred text.
    return measureTextWidth (pillFont(), text) + 14.0f;
}

void FilterCard::drawValuePill (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, bool highlighted)
{
    g.setColour (token (highlighted ? "accent.major" : "surface.card"));
    g.fillRect (area);
    g.setColour (token ("border.default"));
    g.drawRect (area, 1.5f);
    g.setColour (token ("text.primary"));
    g.setFont (pillFont());
    g.drawText (text, area, juce::Justification::centred, false);
}

//==============================================================================
void FilterCard::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("FilterCard::paint");

    const auto colours = CardColours::fromTokens();
    drawCardBackground (g, getLocalBounds().toFloat(), colours);

    if (captionArea.getWidth() > 0 && captionArea.getHeight() > 0)
    {
        // Type spans the type selector and Style starts at the style box's left edge, so both
        // captions follow the split made in resized().
        const auto c = captionArea.toFloat();
        drawBottomCaption (g, "Type", c.withWidth ((float) typeSelector.getWidth()));
        drawBottomCaption (g, "Style", c.withX ((float) styleBox.getX()).withWidth (c.getWidth()));
    }

    // The same arguments as in resized(), so the title area agrees with where the switches were
    // placed.
    const auto header = layoutCardHeader (getLocalBounds(), orderHandle.isVisible());
    drawCardTitle (g, "Filter", header.getTitleArea(), colours);
    drawInsetPanel (g, plotArea.toFloat(), colours);

    // Under 40 px the scale would have less than 4 px of height, so the panel stays empty.
    if (plotArea.getHeight() < 40)
        return;

    const auto area = plotArea.toFloat();
    const float X = area.getX(), Y = area.getY(), W = area.getWidth(), H = area.getHeight();
    const auto dim = token ("text.dim");
    const auto curve = token ("filter.curve");

    g.setFont (getAppFont (11.0f));
    for (const double f : { 100.0, 1000.0, 10000.0 })
    {
        const float x = xOfFrequency (area, f);
        g.setColour (dim.withAlpha (0.35f));
        g.drawLine (x, Y + 4.0f, x, Y + H - 4.0f, 1.5f);
        g.setColour (dim);
        const juce::String label = f >= 1000.0 ? juce::String ((int) (f / 1000.0)) + "k" : juce::String ((int) f);
        g.drawText (label, juce::Rectangle<float> (x + 4.0f, Y + H - 18.0f, 40.0f, 14.0f), juce::Justification::centredLeft, false);
    }

    const float left = xOfFrequency (area, 20.0), right = xOfFrequency (area, 20000.0);
    {
        juce::Path zero;
        zero.startNewSubPath (left, yOfDb (area, 0.0));
        zero.lineTo (right, yOfDb (area, 0.0));
        const float dashes[] = { 3.0f, 4.0f };
        juce::Path dashed;
        // createDashedStroke() produces the outline of the dashes, 3 px on and 4 px off, which is
        // why it is filled and not stroked.
        juce::PathStrokeType (1.0f).createDashedStroke (dashed, zero, dashes, 2);
        g.setColour (dim.withMultipliedAlpha (0.6f));
        g.fillPath (dashed);
    }

    juce::Path response;
    response.preallocateSpace (3 * responsePoints + 8);
    for (int i = 0; i < responsePoints; ++i)
    {
        // Steps by equal ratios, so the points are evenly spaced across the plot; i = 100 is about
        // 632 Hz.
        const double f = 20.0 * std::pow (1000.0, i / 200.0);
        const juce::Point<float> p (xOfFrequency (area, f), yOfDb (area, magnitudeDbAt (f)));
        if (i == 0)
            response.startNewSubPath (p);
        else
            response.lineTo (p);
    }

    // A copy is closed along the -36 dB line. The response itself stays open, or its stroke would
    // also draw the sides and the base.
    auto fill = response;
    fill.lineTo (right, yOfDb (area, -36.0));
    fill.lineTo (left, yOfDb (area, -36.0));
    fill.closeSubPath();
    g.setColour (curve.withAlpha (0.18f));
    g.fillPath (fill);

    g.setColour (curve.withAlpha (enableSwitch.getToggleState() ? 1.0f : 0.35f));
    g.strokePath (response, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

    const double cutoff = cutoffKnob.getDisplayValue();
    // The marker sits on the curve, while a drag reads resonance from the pointer's height on its
    // own scale, so the two heights can differ.
    const juce::Point<float> marker (xOfFrequency (area, cutoff), yOfDb (area, magnitudeDbAt (cutoff)));
    const auto keepOut = juce::Rectangle<float> (18.0f, 18.0f).withCentre (marker);
    const juce::Rectangle<float> inner (X + 4.0f, Y + 4.0f, juce::jmax (W - 8.0f, 0.0f), juce::jmax (H - 8.0f, 0.0f));

    std::optional<juce::Rectangle<float>> namePill;
    if (envelopeName.isNotEmpty())
    {
        const float width = valuePillWidth (envelopeName);
        juce::Rectangle<float> pill (inner.getRight() - width, Y + 4.0f, width, 20.0f);
        // The name pill prefers the top right and moves to the top left when the marker is in its
        // way. It is settled before the value pills because they have to avoid it.
        if (pill.intersects (keepOut))
            pill.setX (X + 4.0f);
        namePill = pill;
        drawValuePill (g, envelopeName, pill, false);
    }

    const auto cutoffText = cutoffKnob.getValueText();
    const auto resonanceText = "Q " + resonanceKnob.getValueText();
    const float w1 = valuePillWidth (cutoffText), w2 = valuePillWidth (resonanceText);
    const auto at = placeValuePills (marker, w1 + 4.0f + w2, inner, namePill);
    drawValuePill (g, cutoffText, { at.x, at.y, w1, 20.0f }, dragging);
    drawValuePill (g, resonanceText, { at.x + w1 + 4.0f, at.y, w2, 20.0f }, dragging);

    // Drawn last, over the curve. With its outline the dot is 16.5 px wide, inside the 18 px box
    // that the pills keep clear of.
    const auto dot = juce::Rectangle<float> (14.0f, 14.0f).withCentre (marker);
    g.setColour (token ("surface.card"));
    g.fillEllipse (dot);
    g.setColour (token (dragging ? "accent.major" : "text.primary"));
    g.drawEllipse (dot, 2.5f);
}

void FilterCard::resized()
{
    QEL_PROFILE_SCOPE ("FilterCard::resized");

    const auto header = layoutCardHeader (getLocalBounds(), orderHandle.isVisible());
    placeHeaderSwitches (header, orderHandle, enableSwitch);
    keyTrackingSwitch.setBounds (placeHeaderControlRight (header, keyTrackingSwitch.getPreferredWidth(), 24));

    const auto body = layoutInsertCardBody (header);
    plotArea = body.area;
    captionArea = body.caption;
    DistortionCard::layoutKnobRow ({ &cutoffKnob, &resonanceKnob, &mixKnob }, body.knobRow);

    // The style box takes a third (at most 130 px), or half when the type row would not fit.
    const auto row = body.selectorRow;
    const int Wi = row.getWidth();
    int B = juce::jmin (Wi / 3, 130);
    // In a 360 px row the style box first gets 120 and leaves 232 for the types. If they prefer
    // 240, both get 176.
    if (Wi - B - 8 < typeSelector.getPreferredWidth())
        B = (Wi - 8) / 2;
    // A tiny row can make the width negative: 4 px gives (4 - 8) / 2 = -2, which becomes 0.
    B = juce::jlimit (0, juce::jmax (Wi, 0), B);

    styleBox.setBounds (row.getRight() - B, row.getY(), B, row.getHeight());
    // The 8 px gap shrinks when less than that is left, so the width does not go below 0.
    typeSelector.setBounds (row.getX(), row.getY(), Wi - B - juce::jmin (Wi - B, 8), row.getHeight());
}

//==============================================================================
void FilterCard::setCutoffResonanceFromPoint (juce::Point<float> point)
{
    const auto area = plotArea.toFloat();
    const float W = area.getWidth();

    // Undoes the horizontal placing of xOfFrequency(): 106 px in a 300 px area is 88 / 264, a
    // third of the knob's travel. A pointer outside the scale gives a proportion below 0 or above
    // 1. The knobs are set one after the other, so an onChange from this one can still see the old
    // resonance.
    if (W > 0.0f)
        cutoffKnob.setProportion ((point.x - (area.getX() + 0.06f * W)) / (0.88f * W), juce::sendNotification);

    // A plot without inner height has no resonance scale: the resonance keeps its value.
    const float D = plotInnerHeight (area);
    // 0 at the bottom of the scale and 1 at the top. In a 196 px area, a point 92 px down gives
    // (172 - 92) / 160 = 0.5.
    if (D > 0.0f)
        resonanceKnob.setProportion ((area.getY() + 12.0f + D - point.y) / D, juce::sendNotification);
}

void FilterCard::mouseDown (const juce::MouseEvent& e)
{
    QEL_PROFILE_SCOPE ("FilterCard::mouseDown");

    // Decided at the press alone: a drag that began in the plot goes on outside it, and one that
    // began elsewhere is ignored.
    dragging = plotArea.toFloat().contains (e.position);
    if (dragging)
    {
        repaint (plotArea); // the marker and pills light up even when the values stay
        setCutoffResonanceFromPoint (e.position);
    }
}

void FilterCard::mouseDrag (const juce::MouseEvent& e)
{
    QEL_PROFILE_SCOPE ("FilterCard::mouseDrag");

    if (dragging)
        setCutoffResonanceFromPoint (e.position);
}

void FilterCard::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
    repaint();
}

} // namespace qel::ui
