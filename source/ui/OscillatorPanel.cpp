/*
 * Shows one oscillator's controls above and below a preview of its wave. The index decides the
 * variant: 0 has a slop knob and is always on, while 1 has a detune knob and an on/off switch.
 * Each control's callback leads to changed, which updates the dimming, repaints and then calls
 * onChange. The preview is drawn from the controls' current values, with a fainter second wave
 * behind it when setGhostWave has supplied a level above 0.
 */
#include "ui/OscillatorPanel.h"

#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "theme/Theme.h"
#include "theme/ThemeFonts.h"
#include "theme/ThemeTokens.h"
#include "ui/CardDrawing.h"
#include "ui/DistortionCard.h"
#include "ui/KnobText.h"
#include "ui/SettingKnob.h"

#include <cmath>

namespace qel::ui
{

namespace
{
// Signs follow the text as shown, so a value a hair above 0 still reads "0.0".
juce::String signedText (double v, int decimals)
{
    const double scale = std::pow (10.0, decimals);
    const double shown = std::round (v * scale) / scale;
    // Rounding a small negative value gives -0.0, which also compares equal to 0, so -0.04 at one
    // decimal reads "0.0" without a minus. By contrast, 0.06 becomes "+0.1".
    if (shown == 0.0)
        return juce::String (0.0, decimals);
    return (shown > 0.0 ? "+" : "") + juce::String (shown, decimals);
}
} // namespace

OscillatorPanel::OscillatorPanel (int indexIn) : index (indexIn)
{
    // Clamped so that at() is asked only for entry 0 or 1, whatever index was passed in.
    const int osc = juce::jlimit (0, 1, index);
    showSetting (levelKnob, oscillatorSetting (0, "level").at (osc));
    levelKnob.setTextFromValue ([] (double v) { return formatPercent (v); });

    showSetting (shapeKnob, oscillatorSetting (0, "shape").at (osc));
    shapeKnob.setTextFromValue ([] (double v) { return juce::String (v, 2); });

    octaveKnob.setRange (-2.0, 2.0, 1.0, false);
    octaveKnob.setResetValue (0.0);
    octaveKnob.setValue (0.0, juce::dontSendNotification);
    octaveKnob.setTextFromValue ([] (double v) { return octaveText (v); });

    if (index == 0)
    {
        fourthKnob.setLabel ("Slop");
        showSetting (fourthKnob, presetSetting ("slop"));
        fourthKnob.setTextFromValue ([] (double v) { return slopText (v); });
    }
    else
    {
        fourthKnob.setLabel ("Detune");
        showSetting (fourthKnob, presetSetting ("osc2_detune"));
        fourthKnob.setTextFromValue ([] (double v) { return detuneText (v); });
    }

    picker.onChange = [this] (Waveform) { changed(); };
    addAndMakeVisible (picker);

    // The knobs got their ranges and starting values above, before this handler existed, so the
    // set-up does not reach changed.
    for (auto* knob : { &levelKnob, &shapeKnob, &octaveKnob, &fourthKnob })
    {
        // The colour is fetched through a callback instead of stored, so a knob that asks again
        // gets the theme's current colour.
        knob->setColourProvider ([this] { return getWaveColour(); });
        knob->onValueChange = [this] (double) { changed(); };
        addAndMakeVisible (*knob);
    }

    if (index == 1)
    {
        oscSwitch.setToggleState (true, juce::dontSendNotification);
        oscSwitch.onClick = [this] { changed(); };
        addAndMakeVisible (oscSwitch);
    }

    setSize (300, 280);
}

bool OscillatorPanel::isOscOn() const
{
    // The first oscillator has no visible switch, so its toggle state is never consulted.
    return index == 0 || oscSwitch.getToggleState();
}

void OscillatorPanel::changed()
{
    const float alpha = isOscOn() ? 1.0f : 0.45f;
    // The switch is left out of the list and stays at full strength, as it is the way to turn the
    // oscillator back on. The other controls are only dimmed, not disabled.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &picker, &levelKnob, &shapeKnob, &octaveKnob, &fourthKnob })
        c->setAlpha (alpha);
    repaint();

    if (onChange)
        onChange();
}

void OscillatorPanel::setGhostWave (int waveIndex, float shape, float level, int octave)
{
    ghostWave = waveIndex;
    ghostShape = shape;
    ghostLevel = level;
    ghostOctave = octave;
    // Nothing outside the preview depends on the ghost, so only that area is redrawn.
    repaint (previewArea);
}

juce::Colour OscillatorPanel::legibleOnPreview (juce::Colour colour)
{
    return contrastingColour (colour, published().shellElevated, 1.8f);
}

juce::Colour OscillatorPanel::getWaveColour() const
{
    return legibleOnPreview (ThemeTokens::getInstance().getColour (index == 0 ? "envelope.1" : "harmony.outside"));
}

juce::String OscillatorPanel::octaveText (double octaves)
{
    // Rounded to a whole number before the sign is chosen, giving "+1 oct", "0 oct" or "-1 oct".
    const auto n = (int) std::lround (octaves);
    return (n > 0 ? "+" : "") + juce::String (n) + " oct";
}

juce::String OscillatorPanel::slopText (double cents)
{
    return juce::String (cents, 1) + " ct";
}

juce::String OscillatorPanel::detuneText (double cents)
{
    return signedText (cents, 1) + " ct";
}

//==============================================================================
void OscillatorPanel::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("OscillatorPanel::paint");

    const auto& colours = published();

    // For the second oscillator the switch takes up this row, so the caption is needed only while
    // the switch is hidden.
    if (index == 0 || ! oscSwitch.isVisible())
    {
        const auto font = getAppFont (15.0f).boldened();
        const juce::String caption (index == 0 ? "Osc 1" : "Osc 2");
        g.setColour (colours.shellText);
        g.setFont (font);
        g.drawText (caption, juce::Rectangle<float> (0.0f, 0.0f, measureTextWidth (font, caption) + 2.0f, (float) juce::jmin (getHeight(), 24)),
                    juce::Justification::centredLeft, false);
    }

    const auto preview = previewArea.toFloat();
    drawInsetPanel (g, preview);

    {
        juce::Path centre;
        centre.startNewSubPath (preview.getX() + 2.0f, preview.getCentreY());
        centre.lineTo (preview.getRight() - 2.0f, preview.getCentreY());
        const float dashes[] = { 3.0f, 4.0f };
        juce::Path dashed;
        juce::PathStrokeType (1.0f).createDashedStroke (dashed, centre, dashes, 2);
        g.setColour (colours.shellTextDim.withAlpha (0.5f));
        g.fillPath (dashed);
    }

    const juce::Rectangle<float> drawing (preview.getX() + 10.0f, preview.getY() + 10.0f,
                                          juce::jmax (preview.getWidth() - 20.0f, 0.0f),
                                          juce::jmax (preview.getHeight() - 20.0f, 0.0f));
    const float o = isOscOn() ? 1.0f : 0.45f;

    // Drawn first so that the panel's own wave lies on top. The ghost level is already a fraction,
    // unlike the level knob's percentage, and its alpha falls from 0.3 to 0.135 when this
    // oscillator is off.
    if (ghostLevel > 0.0f)
    {
        const auto ghostColour = legibleOnPreview (ThemeTokens::getInstance().getColour ("envelope.1"));
        g.setColour (ghostColour.withMultipliedAlpha (0.3f * o));
        g.strokePath (waveShapePath (ghostWave, ghostShape, drawing, 2.0f * std::pow (2.0f, (float) ghostOctave), ghostLevel, 0.0f),
                      juce::PathStrokeType (2.0f));
    }

    const float octave = (float) std::lround (octaveKnob.getValue());
    // Detune shows as a sideways shift: 12 cents give 0.25 and 6 give 0.125. On the first panel
    // the fourth knob is slop, which must not move the wave, so the phase stays 0.
    const float phase = index == 1 ? (float) (fourthKnob.getValue() / 12.0 * 0.25) : 0.0f;
    g.setColour (getWaveColour().withMultipliedAlpha (o));
    // The factor starts at 2 and doubles with each octave: +1 gives 4 and -2 gives 0.5.
    g.strokePath (waveShapePath (picker.getSelected(), (float) shapeKnob.getValue(), drawing, 2.0f * std::pow (2.0f, octave),
                                 (float) (levelKnob.getValue() / 100.0), phase),
                  juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

    if (index == 1)
    {
        const auto font = getAppFont (10.0f).boldened();
        const auto text = fourthKnob.getValueText();
        // Six pixels of padding on each side of the text. The right edge is fixed, so a longer
        // text widens the badge to the left.
        const float width = measureTextWidth (font, text) + 12.0f;
        const juce::Rectangle<float> badge (preview.getRight() - 4.0f - width, preview.getY() + 4.0f, width, 16.0f);
        g.setColour (colours.shellCard);
        g.fillRect (badge);
        g.setColour (colours.shellText);
        g.drawRect (badge, 1.5f);
        g.setFont (font);
        g.drawText (text, badge, juce::Justification::centred, false);
    }
}

void OscillatorPanel::resized()
{
    QEL_PROFILE_SCOPE ("OscillatorPanel::resized");

    const int w = getWidth();
    int y = 0;
    int left = getHeight();

    // Hands out rows from the top down and never more than is left, so a short panel squeezes its
    // lowest rows to nothing instead of overlapping them. Calls whose result is ignored are gaps,
    // and the order of calls is the order on screen.
    const auto take = [&] (int wanted) {
        const int got = juce::jlimit (0, juce::jmax (left, 0), wanted);
        const int top = y;
        y += got;
        left -= got;
        return std::pair<int, int> { top, got };
    };

    const auto [captionTop, captionHeight] = take (24);
    if (index == 1)
        oscSwitch.setBounds (0, captionTop, juce::jmin (oscSwitch.getPreferredWidth(), w), captionHeight);

    take (8);
    // The 152 is what the rows below need: 8 + 42 + 10 + 92, so it must follow any change to them.
    // At a height of 280, 248 are left here and the preview gets 96; at 240 it gets 208 - 152 =
    // 56. Below 40 it stops shrinking and the knob row gives up height instead.
    const int p = juce::jmin (left, juce::jmax (40, juce::jmin (96, left - 152)));
    const auto [previewTop, previewHeight] = take (p);
    previewArea = { 0, previewTop, w, previewHeight };

    take (8);
    const auto [pickerTop, pickerHeight] = take (42);
    picker.setBounds (0, pickerTop, w, pickerHeight);

    take (10);
    const auto [rowTop, rowHeight] = take (92);
    DistortionCard::layoutKnobRow ({ &levelKnob, &shapeKnob, &octaveKnob, &fourthKnob }, { 0, rowTop, w, rowHeight });
}

} // namespace qel::ui
