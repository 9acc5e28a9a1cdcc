/*
 * Edits a velocity range by centre, reach to either side and shape, pictures it as a bar and draws
 * random velocities from it. The knob handlers and the silent setters change the card's own
 * numbers and then call updateDistribution, which copies them to the bar for painting.
 * sampleVelocity reads the same numbers, so it follows an edit at once. An optional fixed bass
 * velocity travels beside the range and has its own hook; it does not affect the sampling.
 * Velocities already played come in through addPlayedVelocities and appear as dots.
 */
#include "pages/MidiVelocity.h"

#include "theme/ProfileScope.h"
#include "theme/ThemeFonts.h"
#include "theme/ThemeTokens.h"
#include "ui/CardDrawing.h"

#include <cmath>

namespace qel
{
namespace
{
// A function rather than a constant, so that the token is looked up at each use; bassKnob takes it
// as its colour provider.
juce::Colour bassAccent()
{
    return token ("status.success");
}

int roundedValue (const ui::RingKnob& knob)
{
    return juce::roundToInt (knob.getValue());
}

// The bar is drawn on a 300 × 110 grid, stretched to the bar's size in each direction.
constexpr float gridWidth = 300.0f;
constexpr float gridHeight = 110.0f;

// Maps velocity 0 to 14 and 127 to 286, leaving a margin of 14 grid units at both ends.
float gridX (float v)
{
    return 14.0f + v * 272.0f / 127.0f;
}

constexpr float baselineY = 66.0f;
constexpr float curveHeight = 48.0f;
} // namespace

// For two gamma draws of equal shape q, g / (g + h) follows the symmetric Beta(q, q) distribution
// on 0 to 1, which is then stretched over lo to hi. With 65 to 95, g = 1 and h = 3 the ratio is
// 0.25 and 72.5 becomes 72. If both draws are 0 the middle is taken, which avoids dividing 0 by 0.
int velocityFromGammaDraws (int lo, int hi, double g, double h)
{
    const double ratio = g + h > 0.0 ? g / (g + h) : 0.5;
    return (int) std::nearbyint (lo + (hi - lo) * ratio); // halves to even
}

//==============================================================================
MidiVelocity::MidiVelocity() : generator (std::random_device {}())
{
    enableSwitch.setTooltip ("Random velocity per note");
    enableSwitch.setToggleState (true, juce::dontSendNotification);

    const auto wholeNumber = [] (double v) { return juce::String (juce::roundToInt (v)); };

    centerKnob.setRange (0.0, 127.0, 1.0, false);
    centerKnob.setResetValue (80.0);
    centerKnob.setValue (80.0, juce::dontSendNotification);
    centerKnob.setTextFromValue (wholeNumber);

    rangeKnob.setRange (0.0, 64.0, 1.0, false);
    rangeKnob.setResetValue (15.0);
    rangeKnob.setValue (15.0, juce::dontSendNotification);
    rangeKnob.setTextFromValue (wholeNumber);

    qKnob.setRange (0.3, 8.0, 0.0, true);
    qKnob.setResetValue (3.0);
    qKnob.setValue (3.0, juce::dontSendNotification);
    qKnob.setTextFromValue ([] (double v) { return juce::String (v, 1); });

    bassKnob.setRange (1.0, 127.0, 1.0, false);
    bassKnob.setResetValue (80.0);
    bassKnob.setValue (80.0, juce::dontSendNotification);
    bassKnob.setTextFromValue (wholeNumber);
    bassKnob.setColourProvider (bassAccent);
    // Matches the bass switch, which has not been turned on yet; its handler and setBassVelocity
    // enable the knob later.
    bassKnob.setEnabled (false);

    // Fades the bar and reports the state. The range and sampleVelocity do not depend on this
    // switch.
    enableSwitch.onClick = [this] {
        const bool on = enableSwitch.getToggleState();
        bar.setAlpha (on ? 1.0f : 0.5f);
        if (onVelocityEnabled)
            onVelocityEnabled (on);
    };

    centerKnob.onValueChange = [this] (double v) {
        center = juce::roundToInt (v);
        updateDistribution();
        if (onVelocityRange)
            onVelocityRange (center, range);
    };

    rangeKnob.onValueChange = [this] (double v) {
        range = juce::roundToInt (v);
        updateDistribution();
        if (onVelocityRange)
            onVelocityRange (center, range);
    };

    qKnob.onValueChange = [this] (double v) {
        q = v;
        updateDistribution();
        if (onVelocityShape)
            onVelocityShape (q);
    };

    // Turning the switch on takes up whatever number the knob shows; turning it off reports an
    // empty optional, while the knob keeps its number for the next time.
    bassVelSwitch.onClick = [this] {
        const bool on = bassVelSwitch.getToggleState();
        bassVelocity = on ? std::optional<int> (roundedValue (bassKnob)) : std::nullopt;
        bassKnob.setEnabled (on);
        if (onBassVelocity)
            onBassVelocity (bassVelocity);
        updateDistribution();
    };

    // With the switch off the knob reports nothing and bassVelocity stays empty.
    bassKnob.onValueChange = [this] (double) {
        if (bassVelSwitch.getToggleState())
        {
            bassVelocity = roundedValue (bassKnob);
            if (onBassVelocity)
                onBassVelocity (bassVelocity);
        }
        updateDistribution();
    };

    for (auto* child : std::initializer_list<juce::Component*> { &enableSwitch, &bassVelSwitch, &centerKnob, &rangeKnob,
                                                                 &qKnob, &bassKnob, &bar })
        addAndMakeVisible (child);

    updateDistribution();
}

MidiVelocity::~MidiVelocity() = default;

//==============================================================================
int MidiVelocity::getMinVelocity() const
{
    // Cutting at the ends of the scale makes the range lopsided about the centre: centre 10 with
    // range 15 gives 0 to 25, and the samples then gather around 12.5, not 10.
    return juce::jmax (center - range, 0);
}

int MidiVelocity::getMaxVelocity() const
{
    return juce::jmin (center + range, 127);
}

int MidiVelocity::sampleVelocity()
{
    const int lo = getMinVelocity(), hi = getMaxVelocity();
    // A range of 0 needs no draw: centre 80 gives 80.
    if (lo >= hi)
        return hi;

    // The shape must be above 0, and the knob goes no lower than 0.3. At 1 all parts of the range
    // are equally likely, larger values gather the samples in the middle, and smaller ones push
    // them to the ends.
    std::gamma_distribution<double> gamma (q, 1.0);
    const double g = gamma (generator);
    const double h = gamma (generator);
    return velocityFromGammaDraws (lo, hi, g, h);
}

void MidiVelocity::setCenter (int newCentre)
{
    center = newCentre;
    centerKnob.setValue (newCentre, juce::dontSendNotification);
    updateDistribution();
}

void MidiVelocity::setRange (int newRange)
{
    range = newRange;
    rangeKnob.setValue (newRange, juce::dontSendNotification);
    updateDistribution();
}

// Fires no hook. An empty value leaves the knob's number in place, so switching the bass on by
// hand later starts from it.
void MidiVelocity::setBassVelocity (std::optional<int> velocity)
{
    bassVelocity = velocity;
    bassVelSwitch.setToggleState (velocity.has_value(), juce::dontSendNotification);
    bassKnob.setEnabled (velocity.has_value());
    if (velocity)
        bassKnob.setValue (*velocity, juce::dontSendNotification);
    updateDistribution();
}

// Does what a click on the switch does, but without calling onVelocityEnabled.
void MidiVelocity::setHumanizeEnabled (bool enabled)
{
    enableSwitch.setToggleState (enabled, juce::dontSendNotification);
    bar.setAlpha (enabled ? 1.0f : 0.5f);
}

void MidiVelocity::addPlayedVelocities (const juce::Array<int>& velocities)
{
    bar.played = velocities;
    if (bar.played.size() > 12)
        bar.played.remove (0);
    // A single note is drawn without a bass: the marker disappears even while a bass velocity is
    // set, until updateDistribution shows it again.
    bar.bassShown = bassVelocity.has_value() && velocities.size() > 1;
    bar.repaint();
}

// Call it after changing center, range, q or bassVelocity, as the bar paints only from its copies.
// The played dots are left as they are.
void MidiVelocity::updateDistribution()
{
    bar.centre = center;
    bar.lo = getMinVelocity();
    bar.hi = getMaxVelocity();
    bar.q = q;
    bar.bassShown = bassVelocity.has_value();
    bar.bassVelocity = bassVelocity.value_or (roundedValue (bassKnob));
    bar.repaint();
}

//==============================================================================
juce::Rectangle<int> MidiVelocity::getInnerArea() const
{
    return { 14, 14, juce::jmax (getWidth() - 28, 0), juce::jmax (getHeight() - 28, 0) };
}

void MidiVelocity::resized()
{
    QEL_PROFILE_SCOPE ("MidiVelocity::resized");

    const auto inner = getInnerArea();
    const int headerHeight = juce::jmin (inner.getHeight(), 30);

    const int enableX = inner.getWidth() < 34 ? inner.getX() + (inner.getWidth() - 34) / 2 : inner.getX();
    enableSwitch.setBounds (enableX, inner.getY() + (headerHeight - 24) / 2, 34, 24);

    const int bassVelWidth = bassVelSwitch.getPreferredWidth();
    bassVelSwitch.setBounds (inner.getRight() - bassVelWidth, inner.getY() + (headerHeight - 24) / 2, bassVelWidth, 24);

    const int contentOffset = juce::jmin (inner.getHeight(), 40);
    const int top = inner.getY() + contentOffset;
    const int rest = inner.getHeight() - contentOffset;

    // The bar gives up height before the knobs do: they need 104 px with their gap, so 150 px of
    // rest leaves the bar 46, and it keeps at least 40 while there is that much.
    const int barHeight = juce::jmin (juce::jmax (rest < 200 ? rest - 104 : 96, 40), rest);
    bar.setBounds (inner.getX(), top, inner.getWidth(), barHeight);

    const int gap = juce::jmin (rest - barHeight, 12);
    const int free = rest - barHeight - gap;
    const int rowHeight = juce::jmin (free, 92);
    const int rowY = top + barHeight + gap + (free - rowHeight) / 2;

    // Whole-pixel division: up to 3 px stay unused at the right.
    const int columnWidth = inner.getWidth() / 4;
    int column = 0;
    for (auto* knob : { &centerKnob, &rangeKnob, &qKnob, &bassKnob })
    {
        const int width = juce::jmin (knob->getPreferredWidth(), columnWidth);
        knob->setBounds (inner.getX() + column * columnWidth + (columnWidth - width) / 2, rowY, width, rowHeight);
        ++column;
    }
}

void MidiVelocity::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("MidiVelocity::paint");

    ui::drawCardBackground (g, getLocalBounds().toFloat());

    const auto inner = getInnerArea();
    const int titleOffset = juce::jmin (inner.getWidth(), enableSwitch.getWidth() + 8);
    ui::drawCardTitle (g, "Velocity",
                       juce::Rectangle<int> (inner.getX() + titleOffset, inner.getY(), inner.getWidth() - titleOffset,
                                             juce::jmin (inner.getHeight(), 30))
                           .toFloat());
}

//==============================================================================
void MidiVelocity::DistributionBar::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("MidiVelocity::DistributionBar::paint");

    const float sx = (float) getWidth() / gridWidth;
    const float sy = (float) getHeight() / gridHeight;
    const auto px = [sx] (float units) { return units * sx; };
    const auto py = [sy] (float units) { return units * sy; };
    const auto xOf = [sx] (float v) { return gridX (v) * sx; };

    const auto primary = token ("text.primary");

    g.fillAll (token ("surface.elevated"));
    g.setColour (token ("border.default"));
    g.drawRect (getLocalBounds().toFloat(), 2.0f);

    // The velocity scale, brighter where the range reaches.
    for (int i = 0; i <= 124; i += 4)
    {
        const float left = xOf ((float) i);
        // The last step ends at 127, not 128. The extra half pixel makes neighbouring steps
        // overlap, so that no seam shows between them.
        const float right = xOf ((float) juce::jmin (i + 4, 127)) + 0.5f;
        // A step is bright if it touches the range at all: for 65 to 95 the steps starting at 64
        // up to 92 are lit.
        const bool inRange = i + 4 > lo && i <= hi;
        const float position = (float) i / 127.0f;
        g.setColour (juce::Colour::fromHSV ((200.0f - 160.0f * position) / 360.0f, 0.7f, 0.6f - 0.1f * position,
                                            inRange ? 1.0f : 0.25f));
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (left, py (70.0f), right, py (86.0f)));
    }
    g.setColour (primary);
    g.drawRect (juce::Rectangle<float>::leftTopRightBottom (px (14.0f), py (70.0f), px (286.0f), py (86.0f)), 1.5f);

    const float baseline = py (baselineY);

    if (lo < hi)
    {
        // The Beta(q, q) density, scaled so that its peak (or, for q below 1, its value just
        // inside the ends) reaches full height.
        const double norm = q >= 1.0 ? std::pow (0.25, q - 1.0) : std::pow (0.0196, q - 1.0);

        juce::Path curve;
        curve.startNewSubPath (xOf ((float) lo), baseline);
        for (int k = 0; k <= 48; ++k)
        {
            const double t = k / 48.0;
            // Keeps c off 0 and 1, where a q below 1 would raise 0 to a negative power and give
            // infinity.
            const double c = juce::jlimit (0.02, 0.98, t);
            // For q = 3 the peak is 0.25 squared, 0.0625; a quarter of the way along, 0.1875
            // squared is about 0.0352, so the curve stands at 0.5625 of its height. For q = 1 it
            // is flat.
            const double d = juce::jlimit (0.0, 1.0, std::pow (c * (1.0 - c), q - 1.0) / norm);
            curve.lineTo (xOf ((float) (lo + (hi - lo) * t)), py (baselineY - curveHeight * (float) d));
        }
        curve.lineTo (xOf ((float) hi), baseline);
        curve.closeSubPath();

        const auto accent = token ("accent.major");
        g.setColour (accent.withAlpha (0.22f));
        g.fillPath (curve);
        g.setColour (accent);
        g.strokePath (curve, juce::PathStrokeType (2.0f));
    }

    for (int i = 0; i < played.size(); ++i)
    {
        // The first played velocity is taken as the bass, and coloured so only if at least one
        // more note follows it.
        g.setColour (i == 0 && bassShown && played.size() >= 2 ? bassAccent() : primary);
        g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre ({ xOf ((float) played[i]), baseline }));
    }

    g.setColour (primary);
    g.drawLine (xOf ((float) centre), py (16.0f), xOf ((float) centre), py (88.0f), 2.0f);

    const auto labelFont = getAppFont (10.0f);

    if (bassShown)
    {
        // Positions scale with the bar, while the marker's width and the label's box stay in
        // pixels, so they do not stretch.
        const float x = xOf ((float) bassVelocity);
        const auto marker = juce::Rectangle<float>::leftTopRightBottom (x - 2.5f, baseline, x + 2.5f, py (92.0f));
        g.setColour (bassAccent());
        g.fillRect (marker);
        g.setColour (primary);
        g.drawRect (marker.expanded (0.5f), 1.0f);

        g.setColour (bassAccent());
        g.setFont (labelFont.boldened());
        g.drawText ("Bass", juce::Rectangle<float> (x - 30.0f, py (98.0f), 60.0f, 13.0f), juce::Justification::centred,
                    false);
    }

    g.setColour (token ("text.dim"));
    g.setFont (labelFont);
    g.drawText ("0", juce::Rectangle<float> (px (14.0f), py (98.0f), 30.0f, 13.0f), juce::Justification::centredLeft,
                false);
    g.drawText ("127", juce::Rectangle<float> (px (286.0f) - 30.0f, py (98.0f), 30.0f, 13.0f),
                juce::Justification::centredRight, false);
    g.drawText (juce::String (lo) + " - " + juce::String (hi),
                juce::Rectangle<float> (xOf (64.0f) - 40.0f, py (4.0f), 80.0f, 13.0f), juce::Justification::centred,
                false);
}
} // namespace qel
