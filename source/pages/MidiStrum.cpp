/*
 * Shows a strum record in a card of controls, writes edits back into it and hands the whole record
 * to the owner. Each control's handler changes its own field of settings and then calls
 * emitSettings, while setSettings goes the other way and sets the controls silently. The timeline
 * keeps its own copy of the strum time, so both paths must pass it on; its onsets come separately,
 * through showStrumEvents. resized stores the caption rectangles that paint draws, so the layout
 * has to be done before the captions can appear in place.
 */
#include "pages/MidiStrum.h"

#include "theme/ProfileScope.h"
#include "theme/ThemeFonts.h"
#include "theme/ThemeTokens.h"
#include "ui/CardDrawing.h"

#include <cmath>

namespace qel
{
namespace
{
// Direction box ids 1..5 are Up, Down, Inward, Outward, Random; anything else reads as Up.
int directionFromBoxId (int id)
{
    return id >= 2 && id <= 5 ? id - 1 : StrumSettings::up;
}

// The inverse of directionFromBoxId: direction 4 gives id 5 (Random). A direction outside 0 to 4,
// such as 7, gives id 1 and so shows as Up.
int boxIdFromDirection (int direction)
{
    return direction >= 1 && direction <= 4 ? direction + 1 : 1;
}

// Bass segments 0..2 are Participate, First, On Beat.
int bassModeFromIndex (int index)
{
    return index == 1 || index == 2 ? index : StrumSettings::participate;
}

int indexFromBassMode (int bassMode)
{
    return bassMode == 1 || bassMode == 2 ? bassMode : 0;
}

// Rounded up to whole pixels, so that the label column is never narrower than its text.
int captionWidth (const juce::String& text)
{
    return (int) std::ceil (ui::getCaptionWidth (text));
}
} // namespace

MidiStrum::MidiStrum()
{
    enableSwitch.setTooltip ("Stagger chord notes over time (strum)");
    inversionsSwitch.setTooltip ("Also strum inversion, octave and voicing changes");

    const auto milliseconds = [] (double v) { return juce::String (juce::roundToInt (v)) + " ms"; };

    strumKnob.setRange (0.0, 250.0, 1.0, false);
    strumKnob.setResetValue (30.0);
    strumKnob.setTextFromValue (milliseconds);

    jitterKnob.setRange (0.0, 50.0, 1.0, false);
    jitterKnob.setResetValue (15.0);
    jitterKnob.setTextFromValue (milliseconds);

    // The ids count up from 1 in this order, which directionFromBoxId and boxIdFromDirection rely
    // on; a reordered list would need both changed.
    directionBox.addItemList ({ "Up", "Down", "Inward", "Outward", "Random" }, 1);
    directionBox.setSelectedId (1, juce::dontSendNotification);

    enableSwitch.onClick = [this] {
        settings.enabled = enableSwitch.getToggleState();
        updateEnabledState();
        emitSettings();
    };

    // The timeline scales by its own strum time, so it is updated before the hook runs. Its onsets
    // keep their times: going from 30 to 60 ms moves an onset at 15 ms from the middle of the plot
    // to a quarter.
    strumKnob.onValueChange = [this] (double v) {
        settings.timeMs = juce::roundToInt (v);
        timeline.strumTimeMs = settings.timeMs;
        timeline.repaint();
        emitSettings();
    };

    jitterKnob.onValueChange = [this] (double v) {
        settings.humanizeMs = juce::roundToInt (v);
        emitSettings();
    };

    directionBox.onChange = [this] {
        settings.direction = directionFromBoxId (directionBox.getSelectedId());
        emitSettings();
    };

    bassSelector.onChange = [this] (int index) {
        settings.bassMode = bassModeFromIndex (index);
        emitSettings();
    };

    inversionsSwitch.onClick = [this] {
        settings.scope = inversionsSwitch.getToggleState() ? 1 : 0;
        emitSettings();
    };

    for (auto* child : std::initializer_list<juce::Component*> { &enableSwitch, &strumKnob, &jitterKnob, &directionBox,
                                                                 &bassSelector, &inversionsSwitch, &timeline })
        addAndMakeVisible (child);

    // Brings the controls, the timeline and the enabled look into line with the default record
    // before the card is first shown.
    setSettings (settings);
}

MidiStrum::~MidiStrum() = default;

// Call it after the field is written, since the hook receives the record as it stands. Calling an
// unset std::function would throw, hence the test.
void MidiStrum::emitSettings()
{
    if (onStrumSettings)
        onStrumSettings (settings);
}

void MidiStrum::setSettings (const StrumSettings& newSettings)
{
    settings = newSettings;

    // Silent updates matter here: a handler would write its control's reading back. A direction of
    // 7 selects id 1, and the handler would turn that into Up in the record.
    enableSwitch.setToggleState (settings.enabled, juce::dontSendNotification);
    strumKnob.setValue (settings.timeMs, juce::dontSendNotification);
    jitterKnob.setValue (settings.humanizeMs, juce::dontSendNotification);
    directionBox.setSelectedId (boxIdFromDirection (settings.direction), juce::dontSendNotification);
    bassSelector.setSelectedIndex (indexFromBassMode (settings.bassMode), juce::dontSendNotification);
    inversionsSwitch.setToggleState (settings.scope == 1, juce::dontSendNotification);

    timeline.strumTimeMs = settings.timeMs;
    timeline.repaint();

    updateEnabledState();
}

// Replaces the earlier onsets. The strum time is left alone, so the new ones are drawn against the
// current knob setting.
void MidiStrum::showStrumEvents (const std::vector<StrumEvent>& events)
{
    timeline.events = events;
    timeline.repaint();
}

// Follows settings.enabled. The enable switch is not in the list, because once disabled it could
// not turn the card back on.
void MidiStrum::updateEnabledState()
{
    for (auto* control : std::initializer_list<juce::Component*> { &strumKnob, &jitterKnob, &directionBox, &bassSelector,
                                                                   &inversionsSwitch })
        control->setEnabled (settings.enabled);

    timeline.setAlpha (settings.enabled ? 1.0f : 0.5f);
    repaint();
}

//==============================================================================
juce::Rectangle<int> MidiStrum::getInnerArea() const
{
    return { 14, 14, juce::jmax (getWidth() - 28, 0), juce::jmax (getHeight() - 28, 0) };
}

void MidiStrum::resized()
{
    QEL_PROFILE_SCOPE ("MidiStrum::resized");

    const auto inner = getInnerArea();
    const int innerWidth = inner.getWidth();
    const int headerHeight = juce::jmin (inner.getHeight(), 30);
    const int headerY = inner.getY() + (headerHeight - 24) / 2;

    // A card too narrow for the 34 px switch lets it overhang equally on both sides instead of
    // shrinking it.
    enableSwitch.setBounds (innerWidth < 34 ? inner.getX() + (innerWidth - 34) / 2 : inner.getX(), headerY, 34, 24);

    const int inversionsWidth = inversionsSwitch.getPreferredWidth();
    const int besideEnable = innerWidth - 34;
    const int inversionsX = besideEnable < inversionsWidth ? inner.getX() + 34 + (besideEnable - inversionsWidth) / 2
                                                           : inner.getRight() - inversionsWidth;
    inversionsSwitch.setBounds (inversionsX, headerY, inversionsWidth, 24);

    const int contentOffset = juce::jmin (inner.getHeight(), 40);
    const int top = inner.getY() + contentOffset;
    const int rest = inner.getHeight() - contentOffset;

    // The row below needs 104 px, a gap of 12 and knobs of 92. With 200 px or more the timeline
    // gets 96; below that it gives way first, so 150 leaves it 46. It stops shrinking at 40 unless
    // even that is not there, and then takes all of the rest.
    const int timelineHeight = juce::jmin (juce::jmax (rest < 200 ? rest - 104 : 96, 40), rest);
    timeline.setBounds (inner.getX(), top, innerWidth, timelineHeight);

    const int gap = juce::jmin (rest - timelineHeight, 12);
    const int below = rest - timelineHeight - gap;
    const int belowTop = top + timelineHeight + gap;

    const int knobArea = juce::jmin (innerWidth, 160);
    const int columnWidth = knobArea / 2;
    const int knobHeight = juce::jmin (below, 92);
    int column = 0;
    for (auto* knob : { &strumKnob, &jitterKnob })
    {
        const int width = juce::jmin (knob->getPreferredWidth(), columnWidth);
        knob->setBounds (inner.getX() + column * columnWidth + (columnWidth - width) / 2,
                         belowTop + (below - knobHeight) / 2, width, knobHeight);
        ++column;
    }

    const int rightX = inner.getX() + knobArea + juce::jmin (innerWidth - knobArea, 10);
    const int rightWidth = inner.getRight() - rightX;
    const int labelWidth = juce::jmin (rightWidth, juce::jmax (captionWidth ("Direction"), captionWidth ("Bass")) + 8);
    // The two rows take 66 px, 28 + 10 + 28, centred beside the knobs; the second starts 38 px
    // below the first.
    const int firstRow = belowTop + (below - 66) / 2;
    const int secondRow = firstRow + 38;

    directionCaption = { rightX, firstRow, labelWidth, 28 };
    directionBox.setBounds (rightX + labelWidth, firstRow, juce::jmin (rightWidth - labelWidth, 150), 28);

    bassCaption = { rightX, secondRow, labelWidth, 28 };
    bassSelector.setBounds (rightX + labelWidth, secondRow,
                            juce::jmin (bassSelector.getPreferredWidth(), rightWidth - labelWidth), 28);
}

void MidiStrum::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("MidiStrum::paint");

    ui::drawCardBackground (g, getLocalBounds().toFloat());

    const auto inner = getInnerArea();
    // Starts the title 8 px after the enable switch, whose width comes from resized.
    const int titleOffset = juce::jmin (inner.getWidth(), enableSwitch.getWidth() + 8);
    ui::drawCardTitle (g, "Strum",
                       juce::Rectangle<int> (inner.getX() + titleOffset, inner.getY(), inner.getWidth() - titleOffset,
                                             juce::jmin (inner.getHeight(), 30))
                           .toFloat());

    ui::drawCaption (g, "Direction", directionCaption.toFloat());
    ui::drawCaption (g, "Bass", bassCaption.toFloat());
}

//==============================================================================
float MidiStrum::Timeline::positionOf (int timeMs) const
{
    // A strum time of 0 or 1 ms divides by 1: onsets land on the left edge or the right.
    const float span = strumTimeMs < 2 ? 1.0f : (float) strumTimeMs;
    // Onsets outside the strum time are held at the edges: with a strum of 30 ms, 15 gives 0.5 and
    // 45 gives 1.
    return juce::jlimit (0.0f, 1.0f, (float) timeMs / span);
}

void MidiStrum::Timeline::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("MidiStrum::Timeline::paint");

    g.fillAll (token ("surface.elevated"));
    g.setColour (token ("border.default"));
    g.drawRect (getLocalBounds().toFloat(), 2.0f);

    const float left = 14.0f, top = 12.0f;
    const float plotWidth = (float) juce::jmax (getWidth() - 28, 0);
    const float plotHeight = (float) juce::jmax (getHeight() - 24, 0);
    const float baseline = top + plotHeight;

    g.setColour (token ("text.dim").withAlpha (0.6f));
    g.fillRect (left, baseline, plotWidth, 1.0f);
    g.fillRect (left, top, 1.0f, plotHeight);

    g.setColour (token ("accent.major"));
    for (const auto& event : events)
    {
        const float x = left + plotWidth * positionOf (event.timeMs);
        // Velocity 127 reaches the top of the plot and 0 stays on the baseline. In a timeline 96
        // px high the plot is 72 px, so velocity 64 rises about 36.
        const float y = baseline - (float) event.velocity * plotHeight / 127.0f;
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (x - 1.5f, y, x + 1.5f, baseline));
        g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre ({ x, y }));
    }

    g.setColour (token ("text.dim"));
    g.setFont (getAppFont (10.0f));
    g.drawText (juce::String (strumTimeMs) + " ms", juce::Rectangle<float> (left + plotWidth - 60.0f, 2.0f, 60.0f, 12.0f),
                juce::Justification::centredRight, false);
}
} // namespace qel
