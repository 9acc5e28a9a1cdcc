/*
 * Turns input blocks and note onsets into a picture of decaying echoes. feedInput overwrites the
 * source waveform and marks it dirty; the next paintPicture finds that through echoesOutOfDate and
 * calls rebuildEchoes, which derives the levels and one filtered waveform per echo. Positions come
 * from getTrainGeometry, shared by paintPicture and getMovingArea so that the drawn and the
 * repainted regions agree. Taps and the wobble phase act only at paint time, so a timer tick moves
 * the train without refiltering anything.
 */
#include "ui/AnalogDelayCard.h"

#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "ui/KnobText.h"
#include "ui/SettingKnob.h"

#include <cmath>

namespace qel::ui
{

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// The source waveform is scaled to this peak (the picked samples may miss the block's own
// peak, so it is an upper bound), and every echo waveform is brought back to the source's.
constexpr float sourcePeakLimit = 0.85f;

float peakOf (const std::vector<float>& v)
{
    float peak = 0.0f;
    for (const float x : v)
        peak = juce::jmax (peak, std::abs (x));
    return peak;
}

// The first picture, before any input arrives: a plucked three-note chord.
std::vector<float> pluckedChord()
{
    std::vector<float> w ((size_t) AnalogDelayCard::waveformLength);
    for (int i = 0; i < AnalogDelayCard::waveformLength; ++i)
    {
        double s = 0.0;
        for (const double f : { 220.0, 261.6, 329.6 })
        {
            const double phase = i * f / 48000.0;
            // A sawtooth: the fractional phase 0..1 becomes -1..1, and at 0.3 each the three notes
            // stay within 0.9 together.
            s += (2.0 * (phase - std::floor (phase)) - 1.0) * 0.3;
        }
        // A fast attack from exactly 0 at i = 0, times a slow decay that leaves about a third at
        // the last sample.
        w[(size_t) i] = (float) ((1.0 - std::exp (-i / 30.0)) * std::exp (-i / 900.0) * s);
    }

    const float peak = peakOf (w);
    for (auto& x : w)
        x = x / peak * sourcePeakLimit;
    return w;
}
} // namespace

AnalogDelayCard::AnalogDelayCard()
    : EffectCardFrame (
        "Analog Delay", [] { return published().shellAnalogDelayCurve; }, 2)
{
    const auto percent = [] (double v) { return formatPercent (v); };

    timeKnob.setTextFromValue ([] (double v) { return formatTime (v); });

    const std::pair<RingKnob*, SettingRef> settings[] = {
        { &timeKnob, presetSetting ("analog_time") },
        { &feedbackKnob, presetSetting ("analog_feedback") },
        { &warmthKnob, presetSetting ("analog_warmth") },
        { &wobbleKnob, presetSetting ("analog_wobble") },
        { &mixKnob, presetSetting ("analog_mix") },
    };
    for (const auto& [knob, setting] : settings)
    {
        // Time already has its own formatter, which percent would replace.
        if (knob != &timeKnob)
            knob->setTextFromValue (percent);
        showSetting (*knob, setting);
        addKnob (*knob);
    }

    freezeSwitch.onClick = [this] { handleEdit(); };
    addAndMakeVisible (freezeSwitch);

    // feedInput writes into this vector by index and paintPicture reads up to index 1023, so it
    // needs its full length from the start.
    source = pluckedChord();

    setSize (defaultWidth, defaultHeight);
}

AnalogDelayCard::~AnalogDelayCard()
{
    stopTimer();
}

//==============================================================================
void AnalogDelayCard::addTap (float level)
{
    if (! isAnimationEnabled())
        return;

    // Stored before updateAnimation, because wantsAnimation decides from the newest tap.
    taps.add (now(), level);
    // A running animation shows it at its next tick.
    if (! isAnimating())
        repaintMovingArea();
    updateAnimation();
}

// The picked index, count * k / 1024 rounded down, stays below count. A block of 512 gives k = 2
// and k = 3 the same sample 1; one of 2048 uses every second sample.
void AnalogDelayCard::feedInput (const float* samples, int count)
{
    // The waveform follows the sound 30 times a second: that too is motion.
    if (samples == nullptr || count < 16 || ! isAnimationEnabled())
        return;

    float peak = 0.0f;
    for (int i = 0; i < count; ++i)
        peak = juce::jmax (peak, std::abs (samples[i]));

    // Dividing by a smaller peak would blow faint noise up to full height.
    if (! (peak >= 0.02f))
        return;

    // 64-bit products: count x k passes the int range for long blocks.
    for (int k = 0; k < waveformLength; ++k)
        source[(size_t) k] = samples[(juce::int64) count * k / waveformLength] / peak * sourcePeakLimit;

    // Filtering waits for the next paint, so several blocks between two paints cost one rebuild.
    dirty = true;
    if (! isAnimating())
        repaintMovingArea();
}

//==============================================================================
std::vector<float> AnalogDelayCard::echoLevels (double feedbackPercent, bool freeze)
{
    // Feedback 50 gives 1, 0.45, 0.22, 0.11 and 0.055; the next, 0.027, is dropped. Feedback 0
    // leaves just the leading 1, so the result is never empty and rebuildEchoes can write
    // echoes[0]. Freeze reaches all 14, ending near 0.28.
    std::vector<float> result { 1.0f };
    const double b = freeze ? 1.0 : feedbackPercent / 100.0;
    double c = 1.0;

    for (int n = 0; n < maxEchoes - 1; ++n)
    {
        // The tape saturates: from full feedback on, the echoes settle instead of dying away.
        c = std::tanh (c * b * 1.15) / 1.15;
        if (c < 0.04)
            break;
        result.push_back ((float) c);
    }
    return result;
}

// Warmth 0 gives one pass at coefficient 1, which changes nothing, and drive 1; 50 gives two
// passes at 0.59 and drive 1.8; 100 gives three at 0.18 and drive 2.6. A lower coefficient follows
// the input more slowly and so removes more treble.
AnalogDelayCard::EchoShaping AnalogDelayCard::echoShapingFor (double warmthPercent)
{
    const double l = warmthPercent / 100.0;
    return { (int) std::lround (2.0 * l) + 1, (float) (1.0 - 0.82 * l), (float) (1.6 * l + 1.0) };
}

juce::Colour AnalogDelayCard::echoColour (int index, int last, double warmthPercent, bool enabled)
{
    const auto& colours = published();
    juce::Colour q = colours.shellControlActive;

    if (index > 0)
    {
        const juce::Colour stops[] = {
            colours.shellControlActive,
            colours.shellControlActive.interpolatedWith (colours.shellAnalogDelayCurve, 0.55f),
            colours.shellAnalogDelayCurve,
            colours.shellAnalogDelayCurve.interpolatedWith (colours.shellReverbCurve, 0.5f),
            colours.shellReverbCurve,
            colours.shellChorusCurve,
        };
        // Held at 2 or more, so a lone echo gets the halfway colour instead of the end one.
        const double d = last < 3 ? 2.0 : (double) last;
        // Position along the five gaps between stops; the farthest of three or more echoes reaches
        // 2.75 at warmth 0 and 5 at 100. Echo 2 of 4 at warmth 50 gives 0.775 * 0.5 * 5 = 1.94:
        // 94% of the way from stops[1] to stops[2].
        const double a = (0.45 * warmthPercent / 100.0 + 0.55) * juce::jlimit (0.0, 1.0, index / d) * 5.0;
        // At position 5 the index stays 4, which keeps stops[k + 1] inside the array, and the
        // fraction becomes 1.
        const int k = juce::jlimit (0, 4, (int) a);
        q = stops[k].interpolatedWith (stops[k + 1], (float) juce::jlimit (0.0, 1.0, a - k));
    }

    return q.withMultipliedAlpha (enabled ? 1.0f : 0.4f);
}

// Compares just what shapes the waveforms and levels; Time, Wobble and Mix are read afresh at each
// paint.
bool AnalogDelayCard::echoesOutOfDate() const
{
    return dirty || echoes.empty() || warmthKnob.getValue() != builtWarmth || feedbackKnob.getValue() != builtFeedback
           || (freezeSwitch.getToggleState() ? 1.0 : 0.0) != builtFreeze;
}

void AnalogDelayCard::rebuildEchoes()
{
    QEL_PROFILE_SCOPE ("AnalogDelayCard::rebuild");

    builtWarmth = warmthKnob.getValue();
    builtFeedback = feedbackKnob.getValue();
    builtFreeze = freezeSwitch.getToggleState() ? 1.0 : 0.0;
    dirty = false;
    levels = echoLevels (builtFeedback, builtFreeze > 0.0);

    const auto shaping = echoShapingFor (builtWarmth);
    const float m = peakOf (source);

    echoes.resize (levels.size());
    echoes[0] = source;

    for (size_t j = 1; j < echoes.size(); ++j)
    {
        auto& e = echoes[j];
        // Starts from the previous echo's finished waveform, so darkening adds up: at Warmth 50,
        // echo 3 has been through six low-pass passes.
        e = echoes[j - 1];

        for (int pass = 0; pass < shaping.passes; ++pass)
        {
            // Starting from 0 instead would draw a false ramp at the left edge.
            float y = e[0];
            for (auto& x : e)
            {
                y += (x - y) * shaping.coefficient;
                x = y;
            }
        }

        for (auto& x : e)
            x = std::tanh (shaping.drive * x) / shaping.drive;

        // Filtering and tanh can lower the peak. Scaling it back keeps just the change of shape,
        // as paintPicture applies the level itself; a silent waveform is left alone to avoid
        // dividing by zero.
        const float peak = peakOf (e);
        if (peak > 1.0e-6f)
            for (auto& x : e)
                x *= m / peak;
    }
}

//==============================================================================
bool AnalogDelayCard::wantsAnimation() const
{
    // Wobble sways the train only while sound plays; a tap's glow runs down the echoes to
    // the end of their tail in any case.
    if (wobbleKnob.getValue() > 0.0 && isSounding())
        return true;

    // 13 delays is the wait for the last of 14 echoes, and the extra second outlasts the 0.6 s of
    // a glow in tapGlow. Time at 300 ms keeps the animation wanted for 3.9 + 1 = 4.9 s after the
    // newest tap.
    return ! taps.empty() && now() - taps.newest().time < timeKnob.getValue() * 13.0 / 1000.0 + 1.0;
}

void AnalogDelayCard::timerCallback()
{
    QEL_PROFILE_SCOPE ("AnalogDelayCard::timerCallback");

    const double dtMs = takeTickSeconds() * 1000.0;

    // 0.55 turns per second; a late tick counts for at most 0.1 s, so the train doesn't leap after
    // a stall.
    wobblePhase += juce::jlimit (0.0, 0.1, dtMs / 1000.0) * 0.55 * twoPi;
    // Keeps the phase small enough for the float used in painting. The wrap doesn't show:
    // paintPicture uses the phase times 1 and times 1.3, and 1000 turns make 1000 and 1300 whole
    // turns.
    wobblePhase = std::fmod (wobblePhase, 1000.0 * twoPi);

    repaintMovingArea();
    updateAnimation();
}

void AnalogDelayCard::settle()
{
    taps = TapHistory (tapMemorySeconds, maxTaps);
}

float AnalogDelayCard::tapGlow (int echo, double nowSeconds, double delaySeconds) const
{
    float glow = 0.0f;
    for (const auto& tap : taps)
    {
        // Time since the tap reached this echo, negative while it is on its way. With a 0.5 s
        // delay, a tap 1.2 s old reached echo 2 0.2 s ago and glows at exp (-0.2 / 0.15) = 0.26 of
        // its level.
        const double age = (nowSeconds - tap.time) - echo * delaySeconds;
        if (age >= 0.0 && age < 0.6)
            glow = juce::jmax (glow, (float) std::exp (-age / 0.15) * tap.level);
    }
    return glow;
}

//==============================================================================
void AnalogDelayCard::layoutHeaderControls (juce::Rectangle<int> row)
{
    const int w = freezeSwitch.getPreferredWidth();
    // A row narrower than the switch gets it centred, overhanging both sides equally; otherwise it
    // sits at the right end.
    const int x = row.getWidth() < w ? row.getX() + (row.getWidth() - w) / 2 : row.getRight() - w;
    freezeSwitch.setBounds (x, row.getY() + (row.getHeight() - 24) / 2, w, 24);
}

void AnalogDelayCard::resized()
{
    QEL_PROFILE_SCOPE ("AnalogDelayCard::resized");
    EffectCardFrame::resized();
}

void AnalogDelayCard::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("AnalogDelayCard::paint");
    EffectCardFrame::paint (g);
}

bool AnalogDelayCard::pictureFits (juce::Rectangle<int> area) const
{
    return area.getWidth() >= 80 && area.getHeight() >= 40;
}

AnalogDelayCard::TrainGeometry AnalogDelayCard::getTrainGeometry (juce::Rectangle<int> area, int last) const
{
    TrainGeometry t;
    const float px = (float) area.getX(), py = (float) area.getY();
    const float D = juce::jmax ((float) area.getWidth() - 20.0f, 0.0f);
    const float J = juce::jmax ((float) area.getHeight() - 16.0f, 0.0f);
    t.T = (float) (timeKnob.getValue() / 1000.0);
    t.wob = (float) (wobbleKnob.getValue() / 100.0);
    // At least 1, since it is a divisor below even when echo 0 stands alone.
    const float steps = (float) juce::jmax (last, 1);
    t.A = 0.3f * J;
    // Longer delays spread the echoes: 500 ms in a picture 196 high gives (22 + 8) * 180 / 180 =
    // 30, before the limits below.
    const float S = (t.T * 44.0f + 8.0f) * J / 180.0f;

    const float sway = t.wob * 2.4f * steps;
    t.K = juce::jmin ((D - 16.0f - sway) * 0.6f / steps, 1.55f * S);
    t.R = juce::jmin (0.42f * J / steps, 0.82f * S);
    // The width that ends the farthest waveform, shrunk by 0.93 per echo, at the right margin. In
    // a picture 300 wide with last = 5, no wobble and K = 31.68 it is (264 - 158.4) / 0.696 =
    // 151.8, and that echo ends at 18 + 158.4 + 105.6 = 282.
    const float I = (D - 16.0f - sway - steps * t.K) / std::pow (0.93f, steps);
    // The 30% minimum keeps long trains in small pictures readable, at the price of running past
    // the margin.
    t.V = 0.3f * D > I ? 0.3f * D : juce::jmin (D - 16.0f, I);

    t.y0 = py + 8.0f + 0.72f * J;
    t.x0 = px + 18.0f;
    return t;
}

juce::Rectangle<int> AnalogDelayCard::getMovingArea() const
{
    const auto area = getPictureArea();
    if (! pictureFits (area))
        return {};

    // Each echo stays within its sway left and right and its waveform's peak above and below
    // its baseline, widened by the widest line a tap's glow draws; all of it is clipped to the
    // picture. The echo levels are 1 at most.
    const int last = (int) (echoesOutOfDate() ? echoLevels (feedbackKnob.getValue(), freezeSwitch.getToggleState()).size()
                                              : levels.size())
                     - 1;
    const auto t = getTrainGeometry (area, last);
    juce::Rectangle<float> moving;
    for (int i = 0; i <= last; ++i)
    {
        // The 0.93 and 2.4 here have to match paintPicture, or a swaying echo would leave old
        // pixels behind.
        const float U = std::pow (0.93f, (float) i);
        const float b = t.y0 - (float) i * t.R;
        const float left = (float) i * t.K + t.x0 - t.wob * 2.4f * (float) i;
        const float right = (float) i * t.K + t.x0 + t.wob * 2.4f * (float) i + U * t.V;
        const float swing = U * t.A * sourcePeakLimit;
        const auto echo = juce::Rectangle<float>::leftTopRightBottom (left, b - swing, right, b + swing);
        moving = i == 0 ? echo : moving.getUnion (echo);
    }

    // Half of the widest stroke, 2.4 plus 6 at full glow, and one spare pixel: 5.2.
    const float lineReach = (2.4f + 6.0f) / 2.0f + 1.0f;
    return moving.expanded (lineReach).getSmallestIntegerContainer().getIntersection (area.reduced (2));
}

void AnalogDelayCard::paintPicture (juce::Graphics& g, juce::Rectangle<int> area)
{
    if (echoesOutOfDate())
        rebuildEchoes();

    const auto& colours = published();
    const int count = (int) juce::jmin (echoes.size(), levels.size());
    const int last = count - 1;

    const float px = (float) area.getX(), py = (float) area.getY();
    const auto t = getTrainGeometry (area, last);
    const float T = t.T, wob = t.wob, A = t.A, K = t.K, R = t.R, V = t.V, y0 = t.y0, x0 = t.x0;
    const float mix = (float) (mixKnob.getValue() / 100.0);
    const float phi = (float) wobblePhase;
    const bool enabled = enableSwitch.getToggleState();
    const double warmth = warmthKnob.getValue();
    const double nowSeconds = now();

    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (area.reduced (2));

        juce::Path line, shape;
        line.preallocateSpace (3 * 151);
        shape.preallocateSpace (3 * 154);

        // Farthest first, so nearer echoes cover it.
        for (int i = last; i >= 0; --i)
        {
            const float U = std::pow (0.93f, (float) i);
            const float b = y0 - (float) i * R;
            // The sway grows with i, so echo 0 stands still and the farthest swings widest.
            const float c = std::sin (0.9f * (float) i + phi) * wob * 2.4f * (float) i + (float) i * K + x0;
            const float L = levels[(size_t) i];
            const auto& e = echoes[(size_t) i];

            line.clear();
            for (int j = 0; j <= 150; ++j)
            {
                const float u = (float) j / 150.0f;
                const float wander = std::sin ((float) twoPi * 1.2f * u + 1.3f * phi + (float) i) * wob * 40.0f;
                // Wobble shifts which sample is read, by up to 40 either way, not where the point
                // lies; the limit keeps the index inside the 1024 samples.
                const int k = (int) juce::jlimit (0.0f, 1023.0f, wander + 1023.0f * u);
                const juce::Point<float> p (c + U * V * u, b - U * A * L * e[(size_t) k]);
                if (j == 0)
                    line.startNewSubPath (p);
                else
                    line.lineTo (p);
            }

            shape = line;
            shape.lineTo (c + U * V, b);
            shape.lineTo (c, b);
            shape.closeSubPath();

            const auto q = echoColour (i, last, warmth, enabled);

            // An opaque fill under a gradient of the echo's colour, as one opaque gradient:
            // the path is rasterised once instead of twice.
            const auto under = i == 0 ? colours.shellCard : colours.shellElevated;
            const float topAlpha = (0.45f * mix + 0.55f) * 0.75f * (i == 0 ? 0.45f : 1.0f);
            g.setGradientFill (juce::ColourGradient (under.overlaidWith (q.withMultipliedAlpha (topAlpha)), c, b - U * A * L,
                                                     under.overlaidWith (q.withMultipliedAlpha (0.22f)), c, b, false));
            g.fillPath (shape);

            const float width = i == 0 ? 2.0f : 2.4f - juce::jmin (0.08f * (float) i, 1.0f);
            const juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::curved;

            // A full-level tap drops under the 0.05 threshold after about 0.45 s. The glow is
            // stroked before the echo's own line, which stays crisp on top.
            const float glow = tapGlow (i, nowSeconds, T);
            if (glow > 0.05f)
            {
                g.setColour (colours.shellControlActive.withMultipliedAlpha (0.55f * glow));
                g.strokePath (line, juce::PathStrokeType (width + 6.0f * glow, joint, juce::PathStrokeType::rounded));
            }

            g.setColour (i == 0 ? colours.shellText : q.withMultipliedAlpha (0.4f * mix + 0.6f));
            g.strokePath (line, juce::PathStrokeType (width, joint, juce::PathStrokeType::rounded));

            g.setColour (colours.shellText.withAlpha (0.25f));
            g.drawHorizontalLine ((int) b, c, c + U * V);
        }
    }

    if (freezeSwitch.getToggleState())
    {
        const juce::Rectangle<float> box (px + (float) area.getWidth() - 32.0f, py + 8.0f, 22.0f, 22.0f);
        g.setColour (colours.shellDelayCurve);
        g.fillRect (box);
        g.setColour (colours.shellText);
        g.drawRect (box, 2.0f);

        const auto centre = box.getCentre();
        for (const float degrees : { 0.0f, 60.0f, 120.0f })
        {
            const auto arm = juce::Point<float> (7.0f, 0.0f).rotatedAboutOrigin (juce::degreesToRadians (degrees));
            g.drawLine ({ centre - arm, centre + arm }, 1.8f);
        }
    }
    else if (feedbackKnob.getValue() > 100.0)
    {
        // Marks feedback above 100 only without Freeze, because echoLevels ignores the knob while
        // frozen.
        g.setColour (colours.shellAnalogDelayCurve);
        g.fillRect (px + 10.0f, py + 10.0f, 8.0f, 8.0f);
    }
}

} // namespace qel::ui
