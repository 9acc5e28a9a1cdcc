/*
 * Draws the delay's echo pattern over a beat grid and keeps one Time knob working in two modes, as
 * a division index or as milliseconds. getDelaySeconds() turns either into seconds, and the echo
 * list, the drag handle and the mode switch build on it. setSync() changes the knob's range, and
 * that range is what isSynced() reads, so the delay must be read before the range is swapped. Note
 * onsets enter through addTap(); their ages then drive the glow, the play line and the wish for
 * animation. A drag in the graph runs backwards, from position to Time and Feedback.
 */
#include "ui/DigitalDelayCard.h"

#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "theme/ThemeFonts.h"
#include "ui/CardDrawing.h"
#include "ui/DistortionCard.h"
#include "ui/KnobText.h"
#include "ui/SettingKnob.h"

#include <cmath>
#include <limits>

namespace qel::ui
{

namespace
{
struct Division
{
    const char* name;
    // A quarter note counts as one beat, so the length in seconds is beats * 60 / bpm.
    double beats;
};

// The position here is the index the synced knob holds. A T entry lasts two thirds of the plain
// one and a D entry one and a half times: 1/8 is 0.5 beats, 1/8 T 0.333 and 1/8 D 0.75. The rising
// order is what gives ties in nearestDivision() to the shorter division.
constexpr Division divisions[DigitalDelayCard::divisionCount] = {
    { "1/16", 0.25 },
    { "1/8 T", 1.0 / 3.0 },
    { "1/8", 0.5 },
    { "1/4 T", 2.0 / 3.0 },
    { "1/8 D", 0.75 },
    { "1/4", 1.0 },
    { "1/4 D", 1.5 },
    { "1/2", 2.0 },
};

// The Time knob shows the division while synced and the free time in milliseconds otherwise.
constexpr auto syncedTime = presetSetting ("delay_division");
constexpr auto freeTimeSetting = presetSetting ("delay_time");
// A range longer than the table would leave knob steps that clampedDivision() folds onto "1/2".
static_assert (settingInfo (syncedTime).high == DigitalDelayCard::divisionCount - 1, "a division for every stored index");

// Swapping the range is what really changes the mode, because isSynced() tests for a maximum below
// 20 and the synced row ends at 7. The reset value moves along, so a reset lands on an index or on
// a time, whichever the knob now holds.
void showTimeMode (RingKnob& knob, bool synced)
{
    const auto setting = synced ? syncedTime : freeTimeSetting;
    setKnobRange (knob, setting);
    knob.setResetValue (settingKnob (setting).reset);
}

// Rounds before it clamps: 4.6 becomes 5 ("1/4") and 9 becomes 7 ("1/2").
int clampedDivision (double value)
{
    return juce::jlimit (0, DigitalDelayCard::divisionCount - 1, (int) std::lround (value));
}

// The division at the least distance; the first of equals wins.
template <typename Distance>
int nearestDivision (Distance distanceOf)
{
    int best = 0;
    // Starting at infinity lets the first finite distance win, so index 0 needs no special case.
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int i = 0; i < DigitalDelayCard::divisionCount; ++i)
    {
        const double distance = distanceOf (i);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}
} // namespace

DigitalDelayCard::DigitalDelayCard()
    : EffectCardFrame (
        "Digital Delay", [] { return published().shellDelayCurve; }, 1)
{
    syncSwitch.setToggleState (true, juce::dontSendNotification);
    pingPongSwitch.setToggleState (true, juce::dontSendNotification);
    // By the time this runs the switch shows the new state while the knob's range still tells the
    // old mode; setSync() relies on that difference.
    syncSwitch.onClick = [this] { setSync (syncSwitch.getToggleState(), true); };
    pingPongSwitch.onClick = [this] { handleEdit(); };
    // Never shown: the right click on Time is how the user switches modes.
    addChildComponent (syncSwitch);
    addAndMakeVisible (pingPongSwitch);

    // The synced row gives the knob the range that matches the Sync switch turned on above. The
    // free time is fetched separately, since the knob does not hold it in this mode.
    showSetting (timeKnob, syncedTime);
    freeTime = settingKnob (freeTimeSetting).initial;
    timeKnob.setHighlighted (true);
    timeKnob.setTextFromValue ([this] (double v) { return formatTime (v); });
    timeKnob.onRightClick = [this] { setSync (! syncSwitch.getToggleState(), true); };

    showSetting (feedbackKnob, presetSetting ("delay_feedback"));
    feedbackKnob.setTextFromValue ([] (double v) { return formatPercent (v); });

    showSetting (toneKnob, presetSetting ("delay_tone"));
    toneKnob.setTextFromValue ([] (double v) { return formatFrequency (v); });

    showSetting (mixKnob, presetSetting ("delay_mix"));
    mixKnob.setTextFromValue ([] (double v) { return formatPercent (v); });

    for (auto* knob : { &timeKnob, &feedbackKnob, &toneKnob, &mixKnob })
        addKnob (*knob);

    // Comes last, as a size change makes JUCE call resized(), which lays out the knobs just added.
    setSize (defaultWidth, defaultHeight);
}

DigitalDelayCard::~DigitalDelayCard()
{
    // A tick reads the taps and the knobs, so the timer stops while they still exist.
    stopTimer();
}

//==============================================================================
juce::String DigitalDelayCard::divisionName (int index)
{
    return divisions[juce::jlimit (0, divisionCount - 1, index)].name;
}

double DigitalDelayCard::divisionBeats (int index)
{
    return divisions[juce::jlimit (0, divisionCount - 1, index)].beats;
}

double DigitalDelayCard::getDelaySeconds() const
{
    if (isSynced())
        return divisionBeats (clampedDivision (timeKnob.getValue())) * 60.0 / bpm;

    return timeKnob.getValue() / 1000.0;
}

juce::String DigitalDelayCard::formatTime (double value) const
{
    if (isSynced())
        return divisionName (clampedDivision (value));

    // The qualified name reaches the free function; a plain formatTime (value) would call this
    // method again without end.
    return qel::ui::formatTime (value);
}

void DigitalDelayCard::setBpm (double newBpm)
{
    // The lower limit also keeps the divisions by bpm finite. The knob does not move: synced,
    // going from 120 to 60 bpm doubles the delay, while a free time stays and just the grid
    // shifts.
    bpm = juce::jlimit (20.0, 400.0, newBpm);
    repaint();
}

// Traced at 120 bpm from a free 400 ms: "1/8 D" (375 ms) is nearest in ratio, so the knob goes to
// index 4. Switching back finds 375 ms within 200 ms of the stored 400 and restores 400. Calling
// it with the mode already set keeps the value.
void DigitalDelayCard::setSync (bool sync, bool notify)
{
    // Read under the old mode, before the new range changes what the knob's value means.
    const double d = getDelaySeconds();

    // Leaving free time: whatever the knob holds is the free time, also when the owner
    // pushed it without notification, so that coming back can restore it.
    if (! isSynced())
        freeTime = timeKnob.getValue();

    syncSwitch.setToggleState (sync, juce::dontSendNotification);
    timeKnob.setHighlighted (sync);

    double value = 0.0;
    if (sync)
    {
        // The division nearest in ratio.
        value = nearestDivision ([&] (int i) { return std::abs (std::log (divisionBeats (i) * 60.0 / bpm / d)); });
        showTimeMode (timeKnob, true);
    }
    else
    {
        showTimeMode (timeKnob, false);
        double candidate = d * 1000.0;
        // The detour through a division rounds the time, so a close result gives way to the exact
        // earlier one. After a larger change, such as another division or tempo, the current delay
        // is kept instead.
        if (std::abs (candidate - freeTime) <= 0.5 * freeTime)
            candidate = freeTime;
        value = juce::jlimit (timeKnob.getMinimum(), timeKnob.getMaximum(), candidate);
    }

    // Set after the range, which must already fit the value, and silently, so that a switch is
    // reported once, through handleEdit() below.
    timeKnob.setValue (value, juce::dontSendNotification);

    if (notify)
        handleEdit();
    else
        repaint();
}

void DigitalDelayCard::editMade()
{
    // While synced the knob holds an index, which must not overwrite the stored milliseconds.
    if (! isSynced())
        freeTime = timeKnob.getValue();
}

//==============================================================================
std::vector<DigitalDelayCard::Echo> DigitalDelayCard::getEchoes() const
{
    std::vector<Echo> echoes;
    echoes.reserve ((size_t) maxEchoes);

    const double d = getDelaySeconds();
    const double fb = feedbackKnob.getValue();
    double level = 1.0;

    for (int i = 1; i <= maxEchoes; ++i)
    {
        const double t = i * d;
        // A delay longer than the graph ends the loop at once, so the list can be empty: "1/2" at
        // 20 bpm lasts 6 s.
        if (t > graphSeconds || level < 0.015)
            break;
        // Odd echoes go left and even ones right; without ping pong the side stays false for each
        // of them.
        echoes.push_back ({ (float) t, (float) level, pingPongSwitch.getToggleState() && i % 2 == 0 });
        level *= fb / 100.0;
    }
    return echoes;
}

void DigitalDelayCard::addTap (float level)
{
    // Taps feed just the moving parts, so none is stored while animation is off.
    if (! isAnimationEnabled())
        return;

    // Stored before the update, since wantsAnimation() judges by the newest tap.
    taps.add (now(), level);
    updateAnimation();
    repaintPicture();
}

// Index 0 is the input bar and index i is echoes[i - 1], so an index equal to the list's size is
// still valid. Overlapping taps do not add up; the brightest one counts. The caller passes the
// list and the time, so one paint uses the same moment for each bar and builds the list once.
float DigitalDelayCard::tapGlow (int index, const std::vector<Echo>& echoes, double nowSeconds) const
{
    if (index < 0 || index > (int) echoes.size())
        return 0.0f;

    const double offset = index == 0 ? 0.0 : echoes[(size_t) index - 1].time;
    float glow = 0.0f;
    for (const auto& tap : taps)
    {
        // Negative until the tap reaches this bar, where exp() would otherwise exceed 1. At 0.56
        // s, four time constants, the factor is about 0.018, just under the 0.02 that
        // paintPicture() asks for.
        const double age = (nowSeconds - tap.time) - offset;
        if (age >= 0.0 && age < 0.56)
            glow = juce::jmax (glow, (float) std::exp (-age / 0.14) * tap.level);
    }
    return glow;
}

float DigitalDelayCard::tapGlow (int index) const
{
    return tapGlow (index, getEchoes(), now());
}

bool DigitalDelayCard::showsPlayLine() const
{
    if (taps.empty())
        return false;

    const double age = now() - taps.newest().time;
    return age >= 0.0 && age <= graphSeconds;
}

void DigitalDelayCard::settle()
{
    // A fresh, empty history with the same limits makes the glow, the play line and
    // wantsAnimation() go quiet together.
    taps = TapHistory (tapMemorySeconds, maxTaps);
}

bool DigitalDelayCard::wantsAnimation() const
{
    // An echo at the graph's end, 3 s, glows for another 0.56 s, so 3.6 s covers the last visible
    // change.
    return ! taps.empty() && now() - taps.newest().time <= 3.6;
}

void DigitalDelayCard::timerCallback()
{
    QEL_PROFILE_SCOPE ("DigitalDelayCard::timerCallback");
    repaintPicture();
    updateAnimation();
}

//==============================================================================
DigitalDelayCard::Graph DigitalDelayCard::getGraph() const
{
    const auto area = getPictureArea().toFloat();
    Graph graph;
    graph.left = area.getX() + 26.0f;
    graph.width = juce::jmax (juce::jmax (area.getWidth() - 20.0f, 0.0f) - 16.0f, 0.0f);
    graph.top = area.getY() + 8.0f;
    graph.height = juce::jmax (juce::jmax (area.getHeight() - 16.0f, 0.0f) - 12.0f, 0.0f);

    if (pingPongSwitch.getToggleState())
    {
        graph.baseline = graph.top + graph.height / 2.0f;
        graph.reach = graph.height / 2.0f - 4.0f;
    }
    else
    {
        graph.baseline = graph.top + graph.height;
        graph.reach = graph.height - 4.0f;
    }
    return graph;
}

std::vector<DigitalDelayCard::BeatLine> DigitalDelayCard::getBeatGrid() const
{
    const auto graph = getGraph();
    const double beat = 60.0 / bpm;
    std::vector<BeatLine> lines;
    lines.reserve (24);

    // The small tolerance keeps a line that falls on 3 s despite rounding. At 120 bpm there are
    // seven lines, k = 0 to 6; at 400 bpm there are 21.
    for (int k = 0; k * beat <= graphSeconds + 1.0e-6; ++k)
    {
        // The half pixel centres a one pixel line on a pixel column, so it stays sharp.
        const float x = std::round (graph.xAt (k * beat)) + 0.5f;
        lines.push_back ({ x, x + 10.0f <= graph.left + graph.width });
    }
    return lines;
}

void DigitalDelayCard::applyGraphDrag (juce::Point<float> position)
{
    const auto graph = getGraph();
    // A graph without width or height has nothing to point at (and would divide by zero).
    if (graph.width <= 0.0f || graph.reach <= 0.0f)
        return;

    // The limits hold the time at 20 ms to 1.5 s, also when a drag leaves the graph. In a graph
    // 264 px wide, 33 px from the left gives 0.375 s.
    const double t = juce::jlimit (0.02, 1.5, (double) (position.x - graph.left) / graph.width * graphSeconds);

    if (isSynced())
    {
        // Nearest in seconds; of equals the shorter division wins.
        const int best = nearestDivision ([&] (int i) { return std::abs (divisionBeats (i) * 60.0 / bpm - t); });
        timeKnob.setValue (best, juce::sendNotification);
    }
    else
    {
        timeKnob.setValue (t * 1000.0, juce::sendNotification);
    }

    // The factor 0.92 is the height of a full-level echo bar, and that height stands for 95 %
    // feedback; half of it gives 47.5 %. Positions below the baseline give 0.
    const double height = (double) (graph.baseline - position.y) / (graph.reach * 0.92);
    feedbackKnob.setValue (juce::jlimit (0.0, 1.0, height) * 95.0, juce::sendNotification);
}

void DigitalDelayCard::mouseDown (const juce::MouseEvent& e)
{
    if (! getPictureArea().toFloat().contains (e.position))
        return;

    // Set here alone, so a drag counts if it began inside the picture and then goes on outside it.
    // The flag also recolours the handle, hence the repaints on press and release.
    dragging = true;
    applyGraphDrag (e.position);
    repaintPicture();
}

void DigitalDelayCard::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging)
        applyGraphDrag (e.position);
}

void DigitalDelayCard::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
    repaintPicture();
}

//==============================================================================
void DigitalDelayCard::resized()
{
    QEL_PROFILE_SCOPE ("DigitalDelayCard::resized");

    const auto layout = computeLayout (getLocalBounds(), orderHandle.isVisible());
    const auto& header = layout.header;

    placeHeaderSwitches (header, orderHandle, enableSwitch);

    const float titleWidth = measureTextWidth (getCardTitleFont(), getTitle());
    const int pingPongWidth = pingPongSwitch.isVisible() ? pingPongSwitch.getPreferredWidth() : 0;
    const int syncWidth = syncSwitch.isVisible() ? syncSwitch.getPreferredWidth() : 0;
    // A hidden switch counts as width 0, so with Ping Pong alone the gap is 22: a title of 90 and
    // a switch of 80 need 192 px.
    const int gap = pingPongWidth > 0 && syncWidth > 0 ? 36 : 22;

    auto toggleRow = layout.headerRest;
    auto picture = layout.picture;
    auto knobRow = layout.knobRow;

    if ((float) layout.headerRest.getWidth() < titleWidth + (float) (gap + pingPongWidth + syncWidth))
    {
        // Too narrow for title and toggles: the toggles take a row of their own under the header.
        const auto& inner = header.inner;
        const int rest = inner.getHeight() - header.headerHeight;
        // Six pixels under the header, or less when the card is too short, so the row never starts
        // below the inner area.
        const int top = inner.getY() + header.headerHeight + juce::jmin (rest, 6);
        toggleRow = { inner.getX(), top, inner.getWidth(), juce::jmin (inner.getBottom() - top, 24) };
        // The first layout did not reckon with the extra row, so picture and knobs are laid out
        // anew in what remains.
        layoutBody ({ inner.getX(), toggleRow.getBottom(), inner.getWidth(), inner.getBottom() - toggleRow.getBottom() },
                    picture, knobRow);
    }

    const int pingPongX = toggleRow.getRight() - pingPongSwitch.getPreferredWidth();
    const int toggleY = toggleRow.getY() + (toggleRow.getHeight() - 24) / 2;
    pingPongSwitch.setBounds (pingPongX, toggleY, pingPongSwitch.getPreferredWidth(), 24);
    const int syncRight = pingPongSwitch.isVisible() ? pingPongX - 14 : toggleRow.getRight();
    syncSwitch.setBounds (syncRight - syncSwitch.getPreferredWidth(), toggleY, syncSwitch.getPreferredWidth(), 24);

    setPictureArea (picture);
    DistortionCard::layoutKnobRow (getKnobs(), knobRow);
}

void DigitalDelayCard::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("DigitalDelayCard::paint");
    EffectCardFrame::paint (g);
}

bool DigitalDelayCard::pictureFits (juce::Rectangle<int> area) const
{
    // At this minimum getGraph() leaves 44 by 12, and a ping pong reach of 2, which is still
    // positive.
    return area.getWidth() >= 80 && area.getHeight() >= 40;
}

void DigitalDelayCard::paintPicture (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto& colours = published();
    const auto graph = getGraph();
    const auto echoes = getEchoes();
    const double nowSeconds = now();
    const bool pingPong = pingPongSwitch.getToggleState();
    const float yb = graph.baseline, a = graph.reach;
    const float u = graph.top, gh = graph.height;
    const float px = (float) area.getX();

    const auto E = colours.shellDelayCurve.withMultipliedAlpha (enableSwitch.getToggleState() ? 1.0f : 0.4f);
    const float tone = (float) toneKnob.getProportion();
    const float mix = (float) (mixKnob.getValue() / 100.0);
    const auto smallFont = getAppFont (10.0f);
    g.setFont (smallFont);

    // Beat grid.
    const auto grid = getBeatGrid();
    for (size_t k = 0; k < grid.size(); ++k)
    {
        const float x = grid[k].x;
        g.setColour (colours.shellText.withAlpha (0.12f));
        g.drawLine (x, u, x, u + gh, 1.0f);
        if (grid[k].numbered)
        {
            g.setColour (colours.shellTextDim);
            g.drawText (juce::String ((int) k + 1), juce::Rectangle<float> (x + 3.0f, u + gh, 24.0f, 12.0f),
                        juce::Justification::centredLeft, false);
        }
    }

    const float dashes[] = { 3.0f, 4.0f };
    g.setColour (colours.shellText.withMultipliedAlpha (0.35f));
    g.drawDashedLine ({ graph.left, yb, graph.left + graph.width, yb }, dashes, 2, 1.0f);

    if (pingPong)
    {
        g.setColour (colours.shellText);
        g.drawText ("L", juce::Rectangle<float> (px + 6.0f, u, 12.0f, 12.0f), juce::Justification::centred, false);
        g.drawText ("R", juce::Rectangle<float> (px + 6.0f, u + gh - 12.0f, 12.0f, 12.0f), juce::Justification::centred, false);
    }

    // Envelopes: one above the line and, in ping pong, one below it.
    for (const bool lower : { false, true })
    {
        if (lower && ! pingPong)
            break;

        // Screen y grows downwards, so the upper envelope needs the negative sign.
        const float sign = lower ? 1.0f : -1.0f;
        juce::Path envelope;
        envelope.startNewSubPath (graph.xAt (0.0), yb);
        envelope.lineTo (graph.xAt (0.0), yb + sign * 0.98f * a);
        float lastX = graph.xAt (0.0);
        for (const auto& echo : echoes)
        {
            if (echo.side != lower)
                continue;
            lastX = graph.xAt (echo.time);
            envelope.lineTo (lastX, yb + sign * 0.92f * a * echo.level);
        }
        // Drops to the baseline at the last echo of this side. With no echo there lastX is still
        // the start, and the shape has no area to fill.
        envelope.lineTo (lastX, yb);
        envelope.closeSubPath();
        g.setColour (E.withMultipliedAlpha (0.13f));
        g.fillPath (envelope);
    }

    // The input bar.
    {
        const float glow = tapGlow (0, echoes, nowSeconds);
        const float h = 0.98f * a;
        // In ping pong the input belongs to both sides, so the bar runs from h above the line to h
        // below it.
        const float barHeight = pingPong ? 2.0f * h : h;
        const float x = graph.xAt (0.0);
        if (glow > 0.02f)
        {
            g.setColour (colours.shellControlActive.withMultipliedAlpha (juce::jmin (glow, 1.0f)));
            g.fillRect (x - 7.0f, yb - h, 14.0f, barHeight);
        }
        g.setColour (colours.shellText);
        g.fillRect (x - 3.0f, yb - h, 6.0f, barHeight);
    }

    // Echo bars: the darker the tone, the wider, smeared and greyer the later echoes.
    const float base = 1.0f - tone;
    const float shaping = std::pow (base, 0.8f);
    for (int j = 1; j <= (int) echoes.size(); ++j)
    {
        const auto& echo = echoes[(size_t) j - 1];
        // The colour shift grows up to the sixth echo. A mix of 0 still leaves 35 % opacity, so
        // the bars remain visible.
        const auto c = E.interpolatedWith (colours.shellText, juce::jmin ((float) j / 6.0f, 1.0f) * shaping * 0.42f)
                           .withMultipliedAlpha (0.65f * mix + 0.35f);
        const float w = (float) juce::jmin (j, 8) * base * 1.4f + 8.0f;
        const float n = graph.xAt (echo.time) - w / 2.0f;
        const float h = 0.92f * a * echo.level;
        // The rectangle's top: right echoes hang from the baseline, the others stand on it.
        const float p = echo.side ? yb : yb - h;

        const float glow = tapGlow (j, echoes, nowSeconds);
        // Drawn before the bar, so that it shows as a rim of 4 px at the sides and 2 px above and
        // below.
        if (glow > 0.02f)
        {
            g.setColour (colours.shellControlActive.withMultipliedAlpha (juce::jmin (glow, 1.0f)));
            g.fillRect (n - 4.0f, p - 2.0f, w + 8.0f, h + 4.0f);
        }
        if (base > 0.05f)
        {
            const float r = 0.75f * base * (float) j;
            g.setColour (c.withMultipliedAlpha (0.22f));
            g.fillRect (n - r, p, w + 2.0f * r, h);
        }
        g.setColour (c);
        g.fillRect (n, p, w, h);
    }

    if (showsPlayLine())
    {
        const float x = graph.xAt (nowSeconds - taps.newest().time);
        g.setColour (colours.shellText.withAlpha (0.45f));
        g.drawLine (x, u, x, u + gh, 1.5f);
    }

    if (! echoes.empty())
    {
        const float ghHandle = pingPong ? gh / 2.0f : gh;
        const float cx = graph.xAt (getDelaySeconds());
        // The inverse of applyGraphDrag(): the same baseline, reach and 0.92, so the handle sits
        // where a press would give the current feedback.
        const float cy = (float) area.getY() + 8.0f + ghHandle
                         - (float) (feedbackKnob.getValue() / 95.0) * (ghHandle - 4.0f) * 0.92f;
        const juce::Rectangle<float> handle (cx - 7.0f, cy - 7.0f, 14.0f, 14.0f);
        g.setColour (dragging ? colours.shellControlActive : colours.shellCard);
        g.fillEllipse (handle);
        g.setColour (colours.shellText);
        g.drawEllipse (handle, 2.5f);
        g.drawText (timeKnob.getValueText(), juce::Rectangle<float> (cx + 11.0f, cy - 16.0f, 80.0f, 12.0f),
                    juce::Justification::centredLeft, false);
    }
}

} // namespace qel::ui
