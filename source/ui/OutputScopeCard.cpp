/*
 * Polls a sample source and shows the signal as a trace, a stereo dot field and two meters. The
 * timer calls refresh, which fills left and right, measures peaks, lets the holds decay, eases the
 * gain and writes a path into a ring of four traces. paint changes none of this state: it strokes
 * the stored paths and reads the dots straight from the sample buffers. The tap selector and
 * setTap meet in clearHistory, which wipes the old signal's picture before polling again.
 */
#include "ui/OutputScopeCard.h"

#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "theme/ThemeFonts.h"
#include "theme/ThemeTokens.h"
#include "ui/CardDrawing.h"

#include <cmath>

namespace qel::ui
{

namespace
{
// As a level this is -80 dB. It decides when a refresh counts as silent, when the readout shows
// -inf and when a hold mark disappears.
constexpr float silenceLevel = 0.0001f;
constexpr int silentRefreshesShown = 19; // from the 20th silent refresh the picture stands still

// A level's place on the meters' -48..0 dB scale, 0..1.
float meterFraction (float level)
{
    // Zero is handled apart because its logarithm is minus infinity. A level of 0.1 is -20 dB,
    // which lands at 28 / 48, about 0.58 of the bar.
    const float db = level > 0.0f ? juce::jmax (20.0f * std::log10 (level), -48.0f) : -48.0f;
    return juce::jlimit (0.0f, 1.0f, (db + 48.0f) / 48.0f);
}
} // namespace

OutputScopeCard::OutputScopeCard()
{
    tapSelector.setCompact (true);
    displayGain = 1.0f;
    tapSelector.onChange = [this] (int) { clearHistory (true); };
    addAndMakeVisible (tapSelector);
}

OutputScopeCard::~OutputScopeCard()
{
    // The Timer base is destroyed after this class's members, so the timer is stopped while they
    // still exist.
    stopTimer();
}

//==============================================================================
void OutputScopeCard::setSampleSource (SampleSource newSource)
{
    // The source has to be stored first, since applyTimerRule looks at it to choose between
    // running and stopping.
    source = std::move (newSource);
    applyTimerRule();
}

OutputScopeCard::Tap OutputScopeCard::getTap() const
{
    // Any selector index other than PreFx counts as PostFx.
    return tapSelector.getSelectedIndex() == PreFx ? PreFx : PostFx;
}

void OutputScopeCard::setTap (Tap tap, bool notify)
{
    if (tapSelector.getSelectedIndex() == (int) tap)
        return;

    // Set silently, so the selector's own onChange does not clear the history a second time and
    // the notify argument alone decides about the callback.
    tapSelector.setSelectedIndex ((int) tap, juce::dontSendNotification);
    clearHistory (notify);
}

void OutputScopeCard::clearTraces()
{
    for (auto& trace : traces)
        trace.clear();
}

void OutputScopeCard::clearHistory (bool notify)
{
    clearTraces();
    holdL = holdR = 0.0f;
    // Must be zero before refresh: after a long silence the count would make refresh return early,
    // and the cleared traces would stay empty.
    silentRefreshes = 0;
    refresh();
    repaint();

    if (notify && onTapChanged)
        onTapChanged (getTap());
}

float OutputScopeCard::targetGainFor (float monoPeak)
{
    // A peak of 0.5 asks for a gain of 1.7. A peak of 0.01 is treated as 0.02 and gives 42.5,
    // capped at 40; the lower limit of 0.25 matters only for peaks above 3.4.
    const float target = 0.85f / juce::jmax (0.02f, monoPeak);
    return target < 0.25f ? 0.25f : juce::jmin (target, 40.0f);
}

juce::String OutputScopeCard::getReadoutText() const
{
    // The louder channel's hold sets the text: 0.5 reads "-6.0 dB".
    const float m = juce::jmax (holdL, holdR);
    if (m < silenceLevel)
        return "-inf dB";

    return juce::String (juce::jmax (20.0f * std::log10 (m), -120.0f), 1) + " dB";
}

//==============================================================================
int OutputScopeCard::wantedInterval() const
{
    // Integer division makes this 33 ms while showing and 250 ms otherwise.
    return isShowing() ? 1000 / 30 : 1000 / 4;
}

void OutputScopeCard::applyTimerRule()
{
    if (! source)
    {
        stopTimer();
        return;
    }

    const int interval = wantedInterval();
    // startTimer restarts the countdown, so it is called only for a stopped timer or a new
    // interval; otherwise frequent visibility changes would keep postponing the poll.
    if (! isTimerRunning() || juce::Timer::getTimerInterval() != interval)
        startTimer (interval);
}

void OutputScopeCard::timerCallback()
{
    // Hiding a parent does not call this component's visibilityChanged, so each tick checks the
    // rate again. The slow ticks while hidden do nothing else and serve to notice when the card
    // shows again.
    const int interval = wantedInterval();
    if (juce::Timer::getTimerInterval() != interval)
        startTimer (interval);

    if (isShowing())
        refresh();
}

void OutputScopeCard::visibilityChanged()
{
    applyTimerRule();
}

void OutputScopeCard::parentHierarchyChanged()
{
    applyTimerRule();
}

//==============================================================================
void OutputScopeCard::refresh()
{
    QEL_PROFILE_SCOPE ("OutputScopeCard::refresh");

    // Without a source the buffers keep their contents, zeros at first, and the rest of the poll
    // still runs on them.
    if (source)
        source (left.data(), right.data(), blockSize);

    float newPeakL = 0.0f, newPeakR = 0.0f, monoPeak = 0.0f;
    // Only the last 1024 of the 2048 samples are measured. The mono peak is kept apart from the
    // channel peaks because opposite channels cancel: 0.5 and -0.5 give a mono value of 0.
    for (int i = blockSize - windowSize; i < blockSize; ++i)
    {
        newPeakL = juce::jmax (newPeakL, std::abs (left[(size_t) i]));
        newPeakR = juce::jmax (newPeakR, std::abs (right[(size_t) i]));
        monoPeak = juce::jmax (monoPeak, std::abs (mono (i)));
    }

    peakL = newPeakL;
    peakR = newPeakR;
    // A hold jumps up to a louder peak at once and otherwise loses 8 percent per refresh: 0.5,
    // 0.46, 0.423.
    holdL = juce::jmax (holdL * 0.92f, peakL);
    holdR = juce::jmax (holdR * 0.92f, peakR);

    if (juce::jmax (peakL, peakR) < silenceLevel)
    {
        // Peaks and holds are already updated here; the return skips the trigger, gain, trace and
        // repaint.
        if (++silentRefreshes > silentRefreshesShown)
            return;
    }
    else
    {
        silentRefreshes = 0;
    }

    // The latest rising zero crossing at or before the window's start keeps the trace still.
    trigger = windowSize;
    // Searches backwards from the middle of the buffer, so a full window of samples still follows
    // the trigger. Without a crossing the trigger stays at windowSize.
    for (int i = windowSize; i >= 2; --i)
        if (mono (i - 1) < 0.0f && mono (i) >= 0.0f)
        {
            trigger = i;
            break;
        }

    // Moves a quarter of the way per refresh, so the trace's height does not jump: from 1.0
    // towards 1.7 the next gain is 1.175.
    displayGain += (targetGainFor (monoPeak) - displayGain) * 0.25f;

    // The slot after the current one holds the oldest trace, which is overwritten. The other three
    // become the trails.
    traceIndex = (traceIndex + 1) % 4;
    auto& trace = traces[(size_t) traceIndex];
    trace.clear();

    // In a tiny area the new slot stays empty, and paint skips empty paths.
    if (scopeArea.getWidth() > 4 && scopeArea.getHeight() > 4)
    {
        const auto area = scopeArea.toFloat();
        // A path stores each point as a marker and two coordinates, hence three floats for each of
        // the 513 points.
        trace.preallocateSpace (3 * (windowSize / 2 + 1));
        for (int k = 0; k <= windowSize; k += 2)
        {
            // With the trigger at 1024 the last point would read index 2048, one past the end, so
            // the index is held at 2047.
            const float v = juce::jlimit (-1.0f, 1.0f, mono (juce::jmin (trigger + k, blockSize - 1)) * displayGain);
            const juce::Point<float> p (area.getX() + (float) k * area.getWidth() / (float) windowSize,
                                        area.getCentreY() - v * area.getHeight() * 0.5f);
            if (k == 0)
                trace.startNewSubPath (p);
            else
                trace.lineTo (p);
        }
    }

    repaint();
}

//==============================================================================
void OutputScopeCard::resized()
{
    QEL_PROFILE_SCOPE ("OutputScopeCard::resized");

    const int W = juce::jmax (getWidth() - 28, 0);
    const int H = juce::jmax (getHeight() - 28, 0);
    const int hb = juce::jmin (H, 36);
    // The 21 px kept below the panel hold the meters: an 8 px gap, then two 5 px bars whose tops
    // are 8 px apart.
    const int ch = H - hb - juce::jmin (H - hb, 21);
    const int f = juce::jmax (W - 4, 0);
    const int inner = juce::jmax (ch - 4, 0);

    contentPanel = { 14, 14 + hb, W, ch };
    // The stereo field is as wide as the panel is high inside, but takes at most 40 percent of the
    // width. For a 400 x 300 card that is 147 px, which leaves 205 for the trace.
    const int gw = (int) juce::jmin ((float) inner, 0.4f * (float) f, (float) f);
    stereoArea = { 16 + f - gw, 16 + hb, gw, inner };
    scopeArea = { 24, 26 + hb, juce::jmax (f - juce::jmin (f, gw) - 16, 0), juce::jmax (inner - 20, 0) };

    // Keeps 64 px free at the left and 58 at the right, where the readout is drawn, and centres
    // the selector in what remains.
    const int leftZone = juce::jmin (W, 64);
    const int rightZone = juce::jmin (58, W - leftZone);
    const int middle = W - leftZone - rightZone;
    const int selectorWidth = juce::jmin (tapSelector.getPreferredWidth(), middle);
    tapSelector.setBounds (14 + leftZone + (middle - selectorWidth) / 2, 14 + (juce::jmin (H, 30) - 26) / 2, selectorWidth, 26);

    // Stored paths hold coordinates of the old scopeArea. Zeroing the silence count lets the
    // refresh below rebuild the trace even during silence.
    clearTraces();
    silentRefreshes = 0;
    refresh();
}

void OutputScopeCard::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("OutputScopeCard::paint");

    const auto& colours = published();
    const auto& tokens = ThemeTokens::getInstance();
    const int W = juce::jmax (getWidth() - 28, 0);
    const float m = juce::jmax (holdL, holdR);
    const bool loud = m >= alertLevel;

    drawCardBackground (g, getLocalBounds().toFloat());
    drawCardTitle (g, "Output", juce::Rectangle<int> (14, 14, W, 30).toFloat());

    g.setColour (loud ? colours.shellAccentAlert : colours.shellTextDim);
    g.setFont (getAppFont (10.0f));
    g.drawText (getReadoutText(), juce::Rectangle<int> (14, 14, W, 30), juce::Justification::centredRight, false);

    drawInsetPanel (g, contentPanel.toFloat());

    // A card this small shows the background, title, readout and empty panel, without traces or
    // meters.
    if (W < 60 || contentPanel.getHeight() < 30)
        return;

    const auto traceColour = getTap() == PreFx ? tokens.getColour ("graph.curve") : colours.shellReverbCurve;
    const auto drawColour = loud ? colours.shellAccentAlert : traceColour;
    const auto grid = tokens.getColour ("graph.grid");

    {
        const auto area = scopeArea.toFloat();
        juce::Path centre;
        centre.startNewSubPath (area.getX(), area.getCentreY());
        centre.lineTo (area.getRight(), area.getCentreY());
        const float dashes[] = { 3.0f, 4.0f };
        juce::Path dashed;
        juce::PathStrokeType (1.0f).createDashedStroke (dashed, centre, dashes, 2);
        g.setColour (grid.withMultipliedAlpha (0.5f));
        g.fillPath (dashed);
    }

    // Oldest first, so newer trails lie on top, with alphas of about 0.09, 0.12 and 0.18. Adding 4
    // keeps the index from going negative: slot 0 with n = 3 gives slot 1.
    for (int n = 3; n >= 1; --n)
    {
        const auto& trail = traces[(size_t) ((traceIndex - n + 4) % 4)];
        if (trail.isEmpty())
            continue;
        g.setColour (drawColour.withMultipliedAlpha (0.35f / (float) (n + 1)));
        g.strokePath (trail, juce::PathStrokeType (1.5f));
    }

    if (const auto& trace = traces[(size_t) traceIndex]; ! trace.isEmpty())
    {
        // Wide and faint to narrow and opaque: the strokes stack into a glow around a solid line.
        const struct
        {
            float width, alpha;
        } strokes[] = { { 7.0f, 0.14f }, { 3.5f, 0.3f }, { 1.8f, 1.0f } };
        for (const auto& s : strokes)
        {
            g.setColour (drawColour.withMultipliedAlpha (s.alpha));
            g.strokePath (trace, juce::PathStrokeType (s.width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
    }

    {
        const auto area = stereoArea.toFloat();
        const float gw = area.getWidth();
        g.setColour (colours.shellBorder);
        g.fillRect (juce::Rectangle<float> (area.getX() - 1.0f, (float) contentPanel.getY(), 2.0f, (float) contentPanel.getHeight()));

        g.setColour (grid);
        const float x0 = area.getX() + 0.14f * gw, x1 = area.getRight() - 0.14f * gw;
        const float y0 = area.getY() + 0.14f * gw, y1 = area.getBottom() - 0.14f * gw;
        g.drawLine (x0, y0, x1, y1, 1.0f);
        g.drawLine (x0, y1, x1, y0, 1.0f);

        // Scales the field by the louder channel, so quiet signals fill it too; the 0.05 floor
        // limits how far near silence is blown up. At a peak of 0.5, s is about 1.27, and a sample
        // of 0.5 in one channel alone gives a mid of 0.64.
        const float s = 0.9f / juce::jmax (0.05f, peakL, peakR) / std::sqrt (2.0f);
        const auto centre = area.getCentre();
        juce::RectangleList<float> dots;
        dots.ensureStorageAllocated (windowSize / 2);
        // Every second sample of the measured window gives a dot: 512 in all, the number reserved
        // above.
        for (int i = blockSize - windowSize; i < blockSize - 1; i += 2)
        {
            const float l = left[(size_t) i], r = right[(size_t) i];
            const float side = juce::jlimit (-1.2f, 1.2f, (l - r) * s);
            const float mid = juce::jlimit (-1.2f, 1.2f, (l + r) * s);
            dots.addWithoutMerging ({ centre.x + side * gw / 2.0f - 1.0f, centre.y - mid * gw / 2.0f - 1.0f, 2.0f, 2.0f });
        }
        g.setColour (drawColour.withMultipliedAlpha (0.5f));
        g.fillRectList (dots);
    }

    const int meterTop = contentPanel.getBottom() + 8;
    const float peaks[] = { peakL, peakR };
    const float holds[] = { holdL, holdR };
    for (int row = 0; row < 2; ++row)
    {
        const juce::Rectangle<float> track (14.0f, (float) (meterTop + 8 * row), (float) W, 5.0f);
        g.setColour (colours.shellElevated);
        g.fillRect (track);

        // Each row is judged by its own peak and its own hold, so one channel can show the alert
        // colour alone.
        g.setColour (peaks[row] >= alertLevel ? colours.shellAccentAlert : traceColour);
        g.fillRect (track.withWidth ((float) W * meterFraction (peaks[row])));

        if (holds[row] > silenceLevel)
        {
            g.setColour (holds[row] >= alertLevel ? colours.shellAccentAlert : colours.shellText);
            g.fillRect (juce::Rectangle<float> (14.0f + meterFraction (holds[row]) * (float) W - 1.0f, track.getY(), 2.0f, 5.0f));
        }
    }
}

} // namespace qel::ui
