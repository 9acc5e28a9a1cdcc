/*
 * Draws a moving picture of a chorus effect, with a voice selector and four knobs. Each voice is a
 * sine trace of the last three seconds that ends in a dot at the present moment, plus a marker on
 * a stereo bar for its pan. The phase can be set from outside and is advanced by the timer in
 * between; a flash level decays on the same timer. Painting and repaint bounds share the geometry
 * helpers, so a change of swing or size has to reach both.
 */
#include "ui/ChorusCard.h"

#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "theme/ThemeFonts.h"
#include "ui/KnobText.h"
#include "ui/SettingKnob.h"

#include <cmath>

namespace qel::ui
{

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;

juce::Colour voiceColour (int voice)
{
    // Read at each call, so the shades follow the currently published colours. The four cases
    // cover the largest voice count.
    const auto base = published().shellChorusCurve;
    switch (voice % 4)
    {
        case 0: return base.darker (0.6f);
        case 1: return base;
        case 2: return base.brighter (0.35f);
        default: return base.brighter (0.7f);
    }
}
} // namespace

ChorusCard::ChorusCard() : EffectCardFrame (
    "Chorus", [] { return published().shellChorusCurve; }, 3)
{
    voicesSelector.setCompact (true);
    voicesSelector.onChange = [this] (int) { handleEdit(); };
    addAndMakeVisible (voicesSelector);

    rateKnob.setTextFromValue ([] (double v) { return formatFrequency (v); });
    depthKnob.setTextFromValue ([] (double v) { return juce::String (v, 1) + " ms"; });
    for (auto* knob : { &widthKnob, &mixKnob })
        knob->setTextFromValue ([] (double v) { return formatPercent (v); });

    const std::pair<RingKnob*, SettingRef> settings[] = {
        { &rateKnob, presetSetting ("chorus_rate") },
        { &depthKnob, presetSetting ("chorus_depth") },
        { &widthKnob, presetSetting ("chorus_width") },
        { &mixKnob, presetSetting ("chorus_mix") },
    };
    for (const auto& [knob, setting] : settings)
    {
        showSetting (*knob, setting);
        addKnob (*knob);
    }

    setSize (defaultWidth, defaultHeight);
}

ChorusCard::~ChorusCard()
{
    // The callback uses this class's members, so ticks must end before they are destroyed.
    stopTimer();
}

//==============================================================================
int ChorusCard::getVoices() const
{
    const int index = voicesSelector.getSelectedIndex();
    // Indices 0 to 2 mean 2 to 4 voices, and no selection counts as 2. The result is never below
    // 2, which getVoiceGeometry relies on when it divides by the count less one.
    return index >= 0 && index <= 2 ? index + 2 : 2;
}

void ChorusCard::setVoices (int voices, bool notify)
{
    // Clamps out-of-range counts: 1 selects index 0, 3 selects index 1 and 7 selects index 2.
    const int index = voices < 2 ? 0 : (voices > 4 ? 2 : voices - 2);
    voicesSelector.setSelectedIndex (index, notify ? juce::sendNotification : juce::dontSendNotification);
    repaint();
}

void ChorusCard::setLfoPhase (double phaseInCycles)
{
    if (! isAnimationEnabled())
        return;

    // Keeps the fraction in 0 to 1, for negative input too: 2.25 becomes 0.25 and -0.25 becomes
    // 0.75.
    phase = phaseInCycles - std::floor (phaseInCycles);
    // A running animation shows it at its next tick. While nothing sounds the engine's phase
    // runs on unheard: the picture at rest waits for the next repaint to show it.
    if (isPictureLive() && ! isAnimating())
        repaintMovingArea();
}

void ChorusCard::flash (float level)
{
    if (! isAnimationEnabled())
        return;

    // A weaker flash doesn't cut short a stronger one that is still fading.
    flashLevel = juce::jmax (flashLevel, juce::jlimit (0.0f, 1.0f, level));
    if (! isAnimating())
        repaintMovingArea();
    // Comes after the level is raised, because wantsAnimation reads it: a flash can animate the
    // card even when it is switched off or silent.
    updateAnimation();
}

//==============================================================================
bool ChorusCard::wantsAnimation() const
{
    return (enableSwitch.getToggleState() && isSounding()) || flashLevel > 0.0f;
}

void ChorusCard::settle()
{
    flashLevel = 0.0f;
}

void ChorusCard::timerCallback()
{
    QEL_PROFILE_SCOPE ("ChorusCard::timerCallback");

    // Caps a late tick at a tenth of a second, so after a stall a 2 Hz trace moves on by 0.2
    // cycles at most instead of jumping.
    const double dt = juce::jlimit (0.0, 0.1, takeTickSeconds());

    // Between the engine's phase updates the trace keeps moving on its own.
    if (enableSwitch.getToggleState())
    {
        phase += dt * rateKnob.getValue();
        phase -= std::floor (phase);
    }
    // A full flash fades out in 0.4 seconds.
    flashLevel = juce::jmax (flashLevel - 2.5f * (float) dt, 0.0f);

    repaintMovingArea();
    // Checked after the decay, so the tick that brings the flash to zero can also end the
    // animation.
    updateAnimation();
}

//==============================================================================
void ChorusCard::layoutHeaderControls (juce::Rectangle<int> row)
{
    const int w = juce::jmin (voicesSelector.getPreferredWidth(), row.getWidth());
    const int x = row.getRight() - w;
    voicesSelector.setBounds (x, row.getY() + (row.getHeight() - 26) / 2, w, 26);

    // The caption gets up to 64 pixels left of the selector, and less when the row is short. With
    // a row from 0 to 200 and a selector 120 wide, it spans 16 to 80. paintStillHeader leaves the
    // text out at 40 or less.
    const int captionLeft = juce::jmax (row.getX(), x - 64);
    captionArea = { captionLeft, row.getY(), x - captionLeft, row.getHeight() };
}

void ChorusCard::resized()
{
    QEL_PROFILE_SCOPE ("ChorusCard::resized");
    EffectCardFrame::resized();
}

void ChorusCard::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("ChorusCard::paint");
    EffectCardFrame::paint (g);
}

void ChorusCard::paintStillHeader (juce::Graphics& g)
{
    if (captionArea.getWidth() > 40)
    {
        g.setColour (published().shellTextDim);
        g.setFont (getAppFont (11.0f).withExtraKerningFactor (0.08f));
        g.drawText ("VOICES", captionArea.withTrimmedRight (8), juce::Justification::centredRight, false);
    }
}

bool ChorusCard::pictureFits (juce::Rectangle<int> area) const
{
    // At a height of 40 the drawing height is 24, which leaves the stereo bar exactly zero tall;
    // anything lower would make it negative.
    return area.getWidth() >= 100 && area.getHeight() >= 40;
}

ChorusCard::VoiceGeometry ChorusCard::getVoiceGeometry (int voice, juce::Rectangle<int> area) const
{
    const float F = juce::jmax ((float) area.getHeight() - 16.0f, 0.0f);
    const float B = (float) area.getY() + 8.0f;
    const float H = B + F / 2.0f;
    const int n = getVoices();
    // Depth scales the swing, with a small part fixed so that the trace never goes flat: 0.36 of
    // the height at a depth of 5, about 0.029 of it at 0.
    const float M = 0.36f * F * (0.92f * (float) depthKnob.getValue() / 5.0f + 0.08f);

    // Spread evenly from -Width to +Width.
    const float P = (float) (widthKnob.getValue() / 100.0) * (2.0f * (float) voice / (float) (n - 1) - 1.0f);
    const float V = H + 0.22f * F * P;
    // Voices panned outwards swing less: the factor is 1 at the centre and 0.82 at full pan. The
    // same expression stands in getMovingArea and paintPicture, and all three must change
    // together.
    const float s = 0.55f + 0.45f * (1.0f - 0.4f * std::abs (P));
    // Equals the trace formula in paintPicture at its right end, which keeps the dot on the line.
    const float head = V + std::sin (twoPi * ((float) voice / (float) n + (float) phase)) * M * s;
    // Maps pan onto the bar, top for -1 and bottom for 1, then goes up by half the marker's 8
    // pixels to centre it. With F at 84 and pan 0, the marker starts at B + 38, around the bar's
    // middle at B + 42.
    const float marker = B + 12.0f + (P + 1.0f) / 2.0f * (F - 24.0f) - 4.0f;
    return { P, V, head, marker };
}

ChorusCard::PictureGeometry ChorusCard::getPictureGeometry (juce::Rectangle<int> area) const
{
    PictureGeometry p;
    p.F = juce::jmax ((float) area.getHeight() - 16.0f, 0.0f);
    p.B = (float) area.getY() + 8.0f;
    p.H = p.B + p.F / 2.0f;
    p.A = (float) area.getX() + 10.0f;
    // Works from the right edge inwards: an area from 0 to 200 puts the traces between 10 and 156
    // and the 16 pixel bar at 174.
    p.Q = p.A + juce::jmax ((float) area.getWidth() - 20.0f, 0.0f) - 16.0f;
    p.G = p.Q - 18.0f;
    p.M = 0.36f * p.F * (0.92f * (float) depthKnob.getValue() / 5.0f + 0.08f);
    return p;
}

juce::Rectangle<int> ChorusCard::getMovingArea() const
{
    const auto area = getPictureArea();
    if (! pictureFits (area))
        return {};

    // The traces and head dots stay within each voice's swing about its centre line, widened
    // by the wide stroke and the dot; the stereo bar and the grid never move.
    const auto p = getPictureGeometry (area);
    // Half of the wide stroke in paintPicture, which is the trace width plus 6. If the two differ,
    // a tick could leave smears of the old trace behind.
    const float halfStroke = (getTraceWidth() + 6.0f) / 2.0f;
    const float dotReach = getHeadRadius() + 1.0f; // its 2 px outline
    float top = p.H, bottom = p.H;
    for (int i = 0; i < getVoices(); ++i)
    {
        const auto voice = getVoiceGeometry (i, area);
        const float swing = p.M * (0.55f + 0.45f * (1.0f - 0.4f * std::abs (voice.pan)));
        top = juce::jmin (top, voice.centreY - swing);
        bottom = juce::jmax (bottom, voice.centreY + swing);
    }

    const float reach = juce::jmax (halfStroke, dotReach);
    const auto moving = juce::Rectangle<float>::leftTopRightBottom (p.A - halfStroke, top - reach, p.G + dotReach, bottom + reach);
    return moving.getSmallestIntegerContainer().expanded (1); // antialiased edges
}

void ChorusCard::paintStillPicture (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto& colours = published();
    const auto p = getPictureGeometry (area);
    const float F = p.F, B = p.B, H = p.H, A = p.A, Q = p.Q, G = p.G;

    g.setColour (colours.shellText.withAlpha (0.12f));
    for (int k = 1; k <= 3; ++k)
        g.drawLine (A, B + (float) k * F / 4.0f, G, B + (float) k * F / 4.0f, 1.0f);

    const float dashes[] = { 3.0f, 4.0f };
    g.setColour (colours.shellText.withMultipliedAlpha (0.35f));
    g.drawDashedLine ({ A, H, G, H }, dashes, 2, 1.0f);

    // Inset by 12 at both ends to leave room for the letters. L is at the top because a pan of -1
    // puts the marker there.
    const juce::Rectangle<float> bar (Q, B + 12.0f, 16.0f, F - 24.0f);
    g.setColour (colours.shellCard);
    g.fillRect (bar);
    g.setColour (colours.shellText);
    g.drawRect (bar, 2.0f);
    g.setFont (getAppFont (10.0f));
    g.drawText ("L", juce::Rectangle<float> (Q, B - 2.0f, 16.0f, 12.0f), juce::Justification::centred, false);
    g.drawText ("R", juce::Rectangle<float> (Q, B + F - 10.0f, 16.0f, 12.0f), juce::Justification::centred, false);
}

void ChorusCard::paintPicture (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto& colours = published();
    const auto p = getPictureGeometry (area);
    const float A = p.A, G = p.G, M = p.M;
    const int n = getVoices();

    const float w = getTraceWidth();
    // Switched off, the traces and dots stay visible at 40% strength.
    const float X = enableSwitch.getToggleState() ? 1.0f : 0.4f;
    const float mix = (float) (mixKnob.getValue() / 100.0);
    const float rate = (float) rateKnob.getValue();
    const float radius = getHeadRadius();
    const juce::PathStrokeType thick (w + 6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const juce::PathStrokeType thin (w, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path trace;
    // Each of the 161 points takes three floats in a path, a marker and two coordinates; the path
    // is reused for each voice.
    trace.preallocateSpace (3 * 161);

    for (int i = 0; i < n; ++i)
    {
        const auto voice = getVoiceGeometry (i, area);
        const float s = 0.55f + 0.45f * (1.0f - 0.4f * std::abs (voice.pan));
        const float offset = (float) i / (float) n;

        // The right end is now, the left end three seconds ago.
        trace.clear();
        for (int j = 0; j <= 160; ++j)
        {
            const float along = (float) j / 160.0f;
            const float x = A + (G - A) * along;
            // Going left looks back in time: at 1 Hz the left end is three cycles behind the dot,
            // and the middle one and a half.
            const float y = voice.centreY + std::sin (twoPi * ((float) phase - 3.0f * rate * (1.0f - along) + offset)) * M * s;
            if (j == 0)
                trace.startNewSubPath (x, y);
            else
                trace.lineTo (x, y);
        }

        const auto base = voiceColour (i);
        // A mix of 0 still leaves the trace at 30%, so a fully dry voice can be seen. The dot
        // below ignores the mix.
        const auto c = base.withMultipliedAlpha (X * (0.7f * mix + 0.3f));
        // The wide, faint stroke goes first, so it forms a glow beneath the thin line.
        g.setColour (c.withMultipliedAlpha (0.25f));
        g.strokePath (trace, thick);
        g.setColour (c);
        g.strokePath (trace, thin);

        const juce::Rectangle<float> dot (G - radius, voice.headY - radius, 2.0f * radius, 2.0f * radius);
        g.setColour (base.withMultipliedAlpha (X));
        g.fillEllipse (dot);
        g.setColour (colours.shellText);
        g.drawEllipse (dot, 2.0f);

        // Still between ticks, but drawn with the traces so that they sit on the same pixels
        // at any scale; a tick's repaint leaves them alone.
        const juce::Rectangle<float> marker (p.Q + 2.0f, voice.markerY, 12.0f, 8.0f);
        g.setColour (base);
        g.fillRect (marker);
        g.setColour (colours.shellText);
        g.drawRect (marker, 1.5f);
    }
}

} // namespace qel::ui
