/*
 * Draws one of four ADSR envelopes as a graph with three draggable handles above four numeric
 * readouts, and edits it through either. The graph lives in a fixed 240 by 110 design space:
 * designPoints turns values into points there, fromDesign scales these to pixels for paint, and a
 * press or drag goes back through toDesign, pickHandle and dragHandle. Drags, typed values and
 * setEnvelope pass through clamped before they reach the shared values, and user edits then report
 * through onChange. resized must have set the graph and readout areas before painting or hit
 * testing makes sense. The enable switch dims the picture but does not block editing.
 */
#include "ui/EnvelopeCard.h"

#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "theme/ThemeFonts.h"
#include "theme/ThemeTokens.h"
#include "ui/CardDrawing.h"
#include "ui/KnobText.h"
#include "ui/SettingKnob.h"
#include "ui/ValueEntry.h"

#include <cmath>

namespace qel::ui
{

namespace
{
// With the three times at their maximum the curve ends at x = 10 + 60 + 60 + 40 + 60 = 230, so a
// margin of 10 remains inside the 240.
constexpr float designWidth = 240.0f, designHeight = 110.0f;

// Inverse of the square-root scale in designPoints, so the two must change together. A distance of
// 30 gives 2000 * 0.5 * 0.5 = 500 ms, and 500 ms is drawn 30 wide again. The scale spends more of
// its width on short times. A distance of zero or less yields 1 ms, not 0.
double timeOfDistance (float d)
{
    const double f = juce::jlimit (0.0f, 60.0f, d) / 60.0;
    return juce::jlimit (1.0, 2000.0, std::round (2000.0 * f * f));
}

const char* const readoutLabels[] = { "Attack", "Decay", "Sustain", "Release" };
} // namespace

// The index is clamped to 1 to 4 because it later selects from four-element lists as index - 1.
EnvelopeCard::EnvelopeCard (int indexIn) : index (juce::jlimit (1, 4, indexIn))
{
    // Envelope 1 starts enabled, the others off. The handlers are attached further down, so this
    // initial state is not reported as an edit, and the knob's dimming has to be set by hand
    // below.
    enableSwitch.setToggleState (index == 1, juce::dontSendNotification);

    depthKnob.setInlineLayout (true);
    showSetting (depthKnob, envelopeSetting (0, "depth").at (index - 1));
    depthKnob.setTextFromValue ([] (double v) { return formatPercent (v); });
    depthKnob.setColourProvider ([this] { return getEnvelopeColour(); });

    enableSwitch.onClick = [this] { switchOrDepthChanged(); };
    enableSwitch.onStateChanged = [this] { showSwitchState(); };
    depthKnob.onValueChange = [this] (double) { switchOrDepthChanged(); };

    addAndMakeVisible (enableSwitch);
    addAndMakeVisible (depthKnob);
    depthKnob.setAlpha (enableSwitch.getToggleState() ? 1.0f : 0.45f);

    // Sizing comes last because it triggers resized(), which measures the configured knob and
    // places the children.
    setSize (330, 178);
}

juce::Colour EnvelopeCard::getEnvelopeColour() const
{
    static const char* const tokens[] = { "mod.env.1", "mod.env.2", "mod.env.3", "mod.env.4" };
    return ThemeTokens::getInstance().getColour (tokens[index - 1]);
}

//==============================================================================
EnvelopeCard::Envelope EnvelopeCard::clamped (Envelope e)
{
    e.attack = juce::jlimit (1.0, 2000.0, e.attack);
    e.decay = juce::jlimit (1.0, 2000.0, e.decay);
    e.sustain = juce::jlimit (0.0, 100.0, e.sustain);
    e.release = juce::jlimit (1.0, 2000.0, e.release);
    return e;
}

// Out-of-range values are pulled into range rather than refused. With notify false the owner can
// load values without getting its own onChange back.
void EnvelopeCard::setEnvelope (const Envelope& envelope, bool notify)
{
    values = clamped (envelope);
    repaint();

    if (notify && onChange)
        onChange();
}

void EnvelopeCard::setTitle (const juce::String& newTitle)
{
    title = newTitle;
    // The title's width decides how much room the depth knob gets, so a new title needs a new
    // layout as well as a repaint.
    resized();
    repaint();
}

juce::String EnvelopeCard::getTitle() const
{
    return title.isNotEmpty() ? title : "ADSR " + juce::String (index);
}

void EnvelopeCard::setDrawFrame (bool shouldDraw)
{
    drawFrame = shouldDraw;
    repaint();
}

juce::String EnvelopeCard::timeText (double milliseconds)
{
    return formatTime (milliseconds);
}

juce::String EnvelopeCard::sustainText (double percent)
{
    return formatPercent (percent);
}

// Handles user edits of the switch or the depth and reports them, unlike showSwitchState, which
// updates the look without calling onChange.
void EnvelopeCard::switchOrDepthChanged()
{
    depthKnob.setAlpha (enableSwitch.getToggleState() ? 1.0f : 0.45f);
    repaint();

    if (onChange)
        onChange();
}

void EnvelopeCard::showSwitchState()
{
    // The switch also reports hovering: only a changed state repaints the card.
    const float alpha = enableSwitch.getToggleState() ? 1.0f : 0.45f;
    if (depthKnob.getAlpha() == alpha)
        return;
    depthKnob.setAlpha (alpha);
    repaint();
}

//==============================================================================
std::array<juce::Point<float>, 4> EnvelopeCard::designPoints (const Envelope& e)
{
    const auto span = [] (double ms) { return 60.0f * (float) std::sqrt (ms / 2000.0); };
    const float xA = 10.0f + span (e.attack);
    const float xD = xA + span (e.decay);
    const float yS = 10.0f + 90.0f * (float) (1.0 - e.sustain / 100.0);
    const float xS = xD + 40.0f;
    const float xR = xS + span (e.release);
    return { { { xA, 10.0f }, { xD, yS }, { xS, yS }, { xR, 100.0f } } };
}

// Returns 1 for attack, 2 for decay and sustain, 3 for release, or 0 when no handle is nearer than
// 30. The plateau's end is left out because it has no value of its own. Distances are in design
// units, so the reach in pixels differs by axis: on a graph of 302 by 62 it is about 38 px
// sideways and 17 px up or down.
int EnvelopeCard::pickHandle (const Envelope& envelope, juce::Point<float> design)
{
    const auto p = designPoints (envelope);
    const juce::Point<float> handles[] = { p[0], p[1], p[3] };

    int best = 0;
    float bestDistance = 30.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float d = design.getDistanceFrom (handles[i]);
        if (d < bestDistance) // strictly nearer: a tie keeps the lower number
        {
            bestDistance = d;
            best = i + 1;
        }
    }
    return best;
}

// Times are measured from the point where their segment starts, so changing one shifts the later
// points but keeps their values.
EnvelopeCard::Envelope EnvelopeCard::dragHandle (const Envelope& envelope, int handle, juce::Point<float> design)
{
    const auto p = designPoints (envelope);
    auto e = envelope;

    if (handle == 1)
        e.attack = timeOfDistance (design.x - 10.0f);
    else if (handle == 2)
    {
        e.decay = timeOfDistance (design.x - p[0].x);
        // The level runs from 100 % at y = 10 down to 0 % at y = 100, so y = 55 gives 50 %.
        e.sustain = std::round (juce::jlimit (0.0, 100.0, 100.0 * (1.0 - (design.y - 10.0) / 90.0)));
    }
    else if (handle == 3)
        e.release = timeOfDistance (design.x - p[2].x);

    return clamped (e);
}

juce::Point<float> EnvelopeCard::toDesign (juce::Point<float> local) const
{
    // A card too small for a graph leaves this area empty; the origin is returned instead of
    // dividing by zero.
    if (graphArea.getWidth() <= 0 || graphArea.getHeight() <= 0)
        return {};

    return { (local.x - (float) graphArea.getX()) * designWidth / (float) graphArea.getWidth(),
             (local.y - (float) graphArea.getY()) * designHeight / (float) graphArea.getHeight() };
}

juce::Point<float> EnvelopeCard::fromDesign (juce::Point<float> design) const
{
    return { (float) graphArea.getX() + (float) graphArea.getWidth() * design.x / designWidth,
             (float) graphArea.getY() + (float) graphArea.getHeight() * design.y / designHeight };
}

//==============================================================================
void EnvelopeCard::resized()
{
    QEL_PROFILE_SCOPE ("EnvelopeCard::resized");

    // paint() computes the same inner area and header height, so both places must change together.
    const juce::Rectangle<int> inner (14, 14, juce::jmax (getWidth() - 28, 0), juce::jmax (getHeight() - 28, 0));
    const int hh = juce::jmin (inner.getHeight(), 34);

    // When the inner area is narrower than the switch, the switch is centred over it: a width of
    // 20 moves it 7 px to the left.
    const int switchX = inner.getWidth() < 34 ? inner.getX() - (34 - inner.getWidth()) / 2 : inner.getX();
    enableSwitch.setBounds (switchX, inner.getY() + (hh - 24) / 2, 34, 24);

    // The 18 px cover the 10 px between switch and title, which paint() draws 44 px in, and 8 px
    // after the title.
    const int titleEnd = enableSwitch.getRight() + (int) std::ceil (measureTextWidth (getCardTitleFont(), getTitle())) + 18;
    const int room = inner.getRight() - titleEnd;

    // The label is restored before measuring, so a card that has grown wide enough gets it back.
    depthKnob.setLabel ("Depth");
    if (depthKnob.getPreferredWidth() + 6 > room)
        depthKnob.setLabel ({});

    const int knobWidth = juce::jmax (34, juce::jmin (room, depthKnob.getPreferredWidth() + 6));
    depthKnob.setBounds (inner.getRight() - knobWidth, inner.getY() + hh / 2 - 17, knobWidth, 34);

    int top = inner.getY() + hh;
    int remaining = inner.getHeight() - hh;
    const int gap = juce::jmin (remaining, 10);
    top += gap;
    remaining -= gap;

    // The readouts take their height first and the graph gets the rest. At the default 330 by 178
    // the header uses 34 px, the gap 10 and the readouts 36, which with 8 px of spacing leaves a
    // graph 62 px high.
    const int readoutHeight = juce::jmin (remaining, 36);
    readoutArea = { inner.getX(), top + remaining - readoutHeight, inner.getWidth(), readoutHeight };
    graphArea = { inner.getX(), top, inner.getWidth(), juce::jmax (remaining - readoutHeight - 8, 0) };
}

void EnvelopeCard::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("EnvelopeCard::paint");

    const auto& colours = published();
    const float G = enableSwitch.getToggleState() ? 1.0f : 0.45f;

    if (drawFrame)
        drawCardBackground (g, getLocalBounds().toFloat());

    const juce::Rectangle<int> inner (14, 14, juce::jmax (getWidth() - 28, 0), juce::jmax (getHeight() - 28, 0));
    const int hh = juce::jmin (inner.getHeight(), 34);
    drawCardTitle (g, getTitle(), inner.withTrimmedLeft (44).withHeight (hh).toFloat());

    drawInsetPanel (g, graphArea.toFloat());

    if (graphArea.getHeight() > 20)
    {
        const auto p = designPoints (values);
        const juce::Point<float> points[] = { fromDesign ({ 10.0f, 100.0f }), fromDesign (p[0]), fromDesign (p[1]),
                                              fromDesign (p[2]), fromDesign (p[3]) };

        juce::Path line;
        line.startNewSubPath (points[0]);
        for (int i = 1; i < 5; ++i)
            line.lineTo (points[i]);

        // The fill needs a closed shape, while the stroked line stays open so that no outline runs
        // along the baseline.
        auto shape = line;
        shape.closeSubPath();
        g.setColour (getEnvelopeColour().withMultipliedAlpha (0.3f * G));
        g.fillPath (shape);

        g.setColour (colours.shellText.withMultipliedAlpha (G));
        g.strokePath (line, juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

        const juce::Point<float> handles[] = { points[1], points[2], points[4] };
        for (int i = 0; i < 3; ++i)
        {
            const auto box = juce::Rectangle<float> (10.0f, 10.0f).withCentre (handles[i]);
            g.setColour (colours.shellCard);
            g.fillRect (box);
            g.setColour (draggedHandle == i + 1 ? colours.shellAccent : colours.shellText.withMultipliedAlpha (G));
            g.drawRect (box, 2.0f);
        }
    }

    const auto r = readoutArea.toFloat();
    const float columnWidth = r.getWidth() / 4.0f;
    const double shown[] = { values.attack, values.decay, values.sustain, values.release };

    for (int k = 0; k < 4; ++k)
    {
        const juce::Rectangle<float> column (r.getX() + (float) k * columnWidth, r.getY(), columnWidth, r.getHeight());
        const auto upper = column.withHeight (column.getHeight() / 2.0f);
        const auto lower = column.withTrimmedTop (column.getHeight() / 2.0f);

        g.setColour (colours.shellTextDim);
        g.setFont (getMonoFont (12.0f));
        g.drawText (readoutLabels[k], upper, juce::Justification::centredBottom, false);

        g.setColour (colours.shellText);
        g.setFont (getMonoFont (13.0f).boldened());
        g.drawText (k == 2 ? sustainText (shown[k]) : timeText (shown[k]), lower, juce::Justification::centredTop, false);
    }
}

//==============================================================================
void EnvelopeCard::mouseDown (const juce::MouseEvent& e)
{
    QEL_PROFILE_SCOPE ("EnvelopeCard::mouseDown");

    draggedHandle = 0;
    pressedInReadout = false;

    if (e.mods.isRightButtonDown())
        return;

    // The area reaches 6 px beyond the left and top edges. A press inside it is not treated as a
    // readout click, even if no handle is within reach.
    const auto pickArea = graphArea.withTrimmedLeft (-6).withTrimmedTop (-6);
    if (pickArea.contains (e.getPosition()))
    {
        draggedHandle = pickHandle (values, toDesign (e.position));
        repaint();
        return;
    }

    pressedInReadout = readoutArea.contains (e.getPosition());
}

void EnvelopeCard::mouseDrag (const juce::MouseEvent& e)
{
    QEL_PROFILE_SCOPE ("EnvelopeCard::mouseDrag");

    if (draggedHandle == 0 || e.mods.isRightButtonDown())
        return;

    // The handle goes to the pointer itself, without keeping the offset from where it was grabbed.
    values = dragHandle (values, draggedHandle, toDesign (e.position));
    repaint();

    if (onChange)
        onChange();
}

void EnvelopeCard::mouseUp (const juce::MouseEvent& e)
{
    QEL_PROFILE_SCOPE ("EnvelopeCard::mouseUp");

    const bool wasHandle = draggedHandle != 0;
    draggedHandle = 0;
    repaint();

    if (wasHandle || ! pressedInReadout || ! e.mouseWasClicked() || e.mods.isRightButtonDown())
        return;

    pressedInReadout = false;
    if (! readoutArea.contains (e.getPosition()) || readoutArea.getWidth() <= 0)
        return;

    // The quarter of the width that was clicked selects the value: 200 px into a width of 302
    // gives 2.6, so column 2, sustain.
    const int column = juce::jlimit (0, 3, (int) ((e.position.x - (float) readoutArea.getX()) * 4.0f / (float) readoutArea.getWidth()));
    openEditor (column);
}

void EnvelopeCard::openEditor (int column)
{
    // The editor covers the lower half of the column, where the value is painted, and 2 px above
    // it.
    const auto r = readoutArea.toDouble();
    const juce::Rectangle<int> area ((int) std::round (r.getX() + column * r.getWidth() / 4.0),
                                     (int) std::round (r.getY() + r.getHeight() / 2.0 - 2.0),
                                     (int) std::round (r.getWidth() / 4.0), (int) std::round (r.getHeight() / 2.0 + 2.0));

    ValueEntry::ValueSpec entry;
    entry.step = 1.0;
    if (column == 2)
    {
        entry.min = 0.0;
        entry.max = 100.0;
        entry.value = values.sustain;
        entry.formatter = [] (double v) { return sustainText (v); };
    }
    else
    {
        entry.min = 1.0;
        entry.max = 2000.0;
        entry.value = column == 0 ? values.attack : column == 1 ? values.decay
                                                                : values.release;
        entry.formatter = [] (double v) { return timeText (v); };
    }

    // The editor drops its callback when this card is deleted, so `this` cannot dangle.
    ValueEntry::openForValue (*this, area, std::move (entry), [this, column] (double v) {
        if (column == 0)
            values.attack = v;
        else if (column == 1)
            values.decay = v;
        else if (column == 2)
            values.sustain = std::round (v);
        else
            values.release = v;

        values = clamped (values);
        repaint();

        if (onChange)
            onChange();
    });
}

} // namespace qel::ui
