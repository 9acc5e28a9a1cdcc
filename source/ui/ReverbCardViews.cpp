// The reverb card's frame and its three pictures: Waterfall, Bloom and Room.
#include "ui/ReverbCard.h"

#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "theme/ThemeFonts.h"
#include "ui/CardDrawing.h"

#include <cmath>

namespace qel::ui
{

namespace
{
constexpr float switchedOffOpacity = 0.35f;

// Integer division keeps whole thousands: 10000 gives "10k", and 1500 would give "1k".
juce::String frequencyLabel (int hz)
{
    return hz >= 1000 ? juce::String (hz / 1000) + "k" : juce::String (hz);
}
} // namespace

//==============================================================================
void ReverbCard::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("ReverbCard::paint");

    drawCardBackground (g, getLocalBounds().toFloat());
    const auto header = layoutCardHeader (getLocalBounds(), handle.isVisible());
    drawCardTitle (g, "Reverb", header.getTitleArea());
    drawInsetPanel (g, graphArea.toFloat());

    // A picture area under 40 px high shows the bare panel. Returning here also skips
    // ensureAnalysis and updateTimer, so painting such a card starts neither a measurement nor the
    // animation.
    if (graphArea.getHeight() < 40)
        return;

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (graphArea.reduced (2));

    // Fading through a layer dims the finished picture as one; lowering the colours instead would
    // let overlapping slices and bars shine through one another.
    const bool on = enableSwitch.getToggleState();
    if (! on)
        g.beginTransparencyLayer (switchedOffOpacity);

    const int view = viewSelector.getSelectedIndex();
    // A card brought on screen by its page (the FX tab shown again) hears of it only here.
    if (view >= roomView && ! isTimerRunning() && isShowing())
        updateTimer();

    // Bloom gets a smaller area: 14 px free at both sides, 8 above and 18 below, where its second
    // labels stand. The maxima keep a tiny card from giving a negative size.
    if (view >= roomView)
        paintRoom (g, graphArea.reduced (2).toFloat());
    else if (view == bloomView)
        paintBloom (g, juce::Rectangle<int> (graphArea.getX() + 14, graphArea.getY() + 8, juce::jmax (graphArea.getWidth() - 28, 0),
                                             juce::jmax (juce::jmax (graphArea.getHeight() - 16, 0) - 10, 0))
                           .toFloat());
    else
        paintWaterfall (g, graphArea.reduced (2).toFloat());

    // Pairs with beginTransparencyLayer and must run before the saved state is restored at the end
    // of the function. A return between the two would leave the layer open.
    if (! on)
        g.endTransparencyLayer();
}

//==============================================================================
void ReverbCard::paintWaterfall (juce::Graphics& g, juce::Rectangle<float> r)
{
    QEL_PROFILE_SCOPE ("ReverbCard::paintWaterfall");

    ensureAnalysis();
    if (shown.slices.empty())
        return;

    const auto& colours = published();
    // dx and dy shift the farthest slice from the nearest, and dy is also the full height of a
    // curve. In an area 400 px wide dx is 64 and sliceWidth 282, so the farthest slice ends at 30
    // + 64 + 282 = 376, leaving 24 px at the right.
    const float dx = 0.16f * r.getWidth(), dy = 0.42f * r.getHeight();
    const float left = r.getX() + 30.0f, baseline = r.getBottom() - 22.0f;
    const float sliceWidth = r.getWidth() - dx - 54.0f;
    const auto back = colours.shellReverbCurve.brighter (0.9f);
    const auto front = colours.shellReverbCurve.darker (0.9f);
    const auto outline = colours.shellElevated.withAlpha (0.7f);
    const int count = (int) shown.slices.size();

    // Back to front: slice 0 (time 0) farthest and lightest, the last nearest and darkest.
    for (int i = 0; i < count; ++i)
    {
        const auto& levels = shown.slices[(size_t) i];
        // A lone slice counts as the front one, which also avoids dividing by zero.
        const float t = count > 1 ? (float) i / (float) (count - 1) : 1.0f;
        const float x0 = left + (1.0f - t) * dx, y0 = baseline - (1.0f - t) * dy;
        const int bands = (int) levels.size();

        // The outline starts and ends on the slice's own baseline, so closing it gives a filled
        // hill. That fill covers parts of the slices behind, which is why the nearest must be
        // drawn last.
        juce::Path shape;
        shape.startNewSubPath (x0, y0);
        for (int j = 0; j < bands; ++j)
        {
            const float x = bands > 1 ? x0 + (float) j * sliceWidth / (float) (bands - 1) : x0;
            // A level of 0 or more reaches the full height dy, -35 half of it, and -70 or less
            // lies on the baseline.
            shape.lineTo (x, y0 - juce::jlimit (0.0f, 1.0f, levels[(size_t) j] / 70.0f + 1.0f) * dy);
        }
        shape.lineTo (x0 + sliceWidth, y0);
        shape.closeSubPath();

        g.setColour (back.interpolatedWith (front, t));
        g.fillPath (shape);
        g.setColour (outline);
        g.strokePath (shape, juce::PathStrokeType (1.2f));
    }

    g.setColour (colours.shellTextDim);
    g.setFont (getAppFont (11.0f));
    for (int hz : { 100, 1000, 10000 })
    {
        // A logarithmic axis from 40 Hz to 40 x 250 = 10000 Hz: 1000 Hz falls at ln 25 / ln 250,
        // about 0.58 of the width. Subtracting 20 centres the 40 px box there. The axis belongs to
        // the nearest slice, hence no dx.
        const float x = (float) (std::log (hz / 40.0) / std::log (250.0)) * sliceWidth + left - 20.0f;
        g.drawText (frequencyLabel (hz), juce::Rectangle<float> (x, baseline + 4.0f, 40.0f, 14.0f), juce::Justification::centred, false);
    }

    for (int seconds : { 0, 1, 20 })
    {
        // q is the depth of a time: 1 at the back for 0 s, about 0.55 for 1 s and 0 at the front
        // for 20 s. It comes from this formula and not from the slices, so a change to the slices'
        // times needs a matching change here.
        const float q = 1.0f - (float) (std::log (seconds / 0.1 + 1.0) / std::log (201.0));
        g.drawText (juce::String (seconds) + " s",
                    juce::Rectangle<float> (q * dx + left + sliceWidth + 4.0f, baseline - q * dy - 7.0f, 50.0f, 14.0f),
                    juce::Justification::centredLeft, false);
    }

    g.setColour (colours.shellText);
    g.setFont (getMonoFont (12.0f).boldened());
    g.drawText ("Decay " + decayKnob.getValueText(), juce::Rectangle<float> (r.getX() + 10.0f, r.getY() + 6.0f, 140.0f, 16.0f),
                juce::Justification::centredLeft, false);
}

//==============================================================================
void ReverbCard::paintBloom (juce::Graphics& g, juce::Rectangle<float> r)
{
    QEL_PROFILE_SCOPE ("ReverbCard::paintBloom");

    ensureAnalysis();

    const auto& colours = published();
    const float length = getDisplayLength();
    const auto top = (float) graphArea.getY() + 4.0f, bottom = (float) graphArea.getBottom() - 4.0f;

    // Time grid: half seconds up to 6 s, whole seconds beyond.
    const double step = length > 6.0f ? 1.0 : 0.5;
    g.setFont (getAppFont (11.0f));
    // Multiplying k rather than adding up steps keeps rounding errors from growing. The end itself
    // gets no line: a length of 3 s has lines at 0.5, 1, 1.5, 2 and 2.5 s.
    for (int k = 1; k * step < length; ++k)
    {
        const double t = k * step;
        const float x = timeToX (t);
        g.setColour (colours.shellTextDim.withAlpha (0.35f));
        g.drawLine ({ x, top, x, bottom }, 1.5f);

        if (std::abs (t - std::round (t)) < 0.001)
        {
            g.setColour (colours.shellTextDim);
            g.drawText (juce::String ((int) std::round (t)) + " s",
                        juce::Rectangle<float> (x + 4.0f, (float) graphArea.getBottom() - 18.0f, 40.0f, 14.0f),
                        juce::Justification::centredLeft, false);
        }
    }

    const float cy = r.getY() + r.getHeight() / 2.0f;
    const float reach = juce::jmax (0.0f, r.getHeight() / 2.0f - 2.0f);

    const auto& left = shown.envelopeLeft;
    const auto& right = shown.envelopeRight;
    const auto& brightness = shown.brightness;
    // The shorter channel sets the count, which keeps both index accesses in the loop within
    // bounds.
    const int bins = (int) juce::jmin (left.size(), right.size());

    if (bins > 0)
    {
        // An analysis made for another length keeps its own time scale.
        const float binWidth = r.getWidth() * (shown.request.length / length) / (float) bins;

        // Colours are spread over the range found in this analysis, so even small differences in
        // brightness show. The seeds suit values from 0 to 1.
        float largest = 0.0f, smallest = 1.0f;
        for (float b : brightness)
        {
            largest = juce::jmax (largest, b);
            smallest = juce::jmin (smallest, b);
        }

        const auto dull = colours.shellReverbCurve.darker (0.9f);
        const auto bright = colours.shellReverbCurve.brighter (0.9f);
        juce::Path upper, lower;

        for (int i = 0; i < bins; ++i)
        {
            const float x = r.getX() + (float) i * binWidth;
            // Left rises above the centre line and right falls below it. A value of 0 fills reach,
            // -30 half of it, and -60 or less nothing.
            const float up = juce::jlimit (0.0f, 1.0f, left[(size_t) i] / 60.0f + 1.0f) * reach;
            const float down = juce::jlimit (0.0f, 1.0f, right[(size_t) i] / 60.0f + 1.0f) * reach;
            const float b = i < (int) brightness.size() ? brightness[(size_t) i] : 0.0f;
            // With brightness from 0.2 to 0.7, a bin at 0.45 gets a = 0.5. The tiny term keeps
            // equal values from giving 0 / 0.
            const float a = juce::jlimit (0.0f, 1.0f, (b - smallest) / (largest - smallest + 1e-9f));

            g.setColour (dull.interpolatedWith (bright, a));
            // The extra 0.6 px overlaps the next bar, closing the faint seams that antialiased
            // edges would leave.
            g.fillRect (juce::Rectangle<float> (x, cy - up, binWidth + 0.6f, up + down));

            if (i == 0)
            {
                upper.startNewSubPath (x, cy - up);
                lower.startNewSubPath (x, cy + down);
            }
            else
            {
                upper.lineTo (x, cy - up);
                lower.lineTo (x, cy + down);
            }
        }

        // Stroked after the loop, since bars filled later would otherwise cover parts of the
        // outlines.
        g.setColour (colours.shellText);
        g.strokePath (upper, juce::PathStrokeType (2.0f));
        g.strokePath (lower, juce::PathStrokeType (2.0f));
    }

    const float centreDashes[] = { 3.0f, 4.0f };
    g.setColour (colours.shellTextDim.withMultipliedAlpha (0.6f));
    g.drawDashedLine ({ r.getX(), cy, r.getRight(), cy }, centreDashes, 2, 1.0f);

    const double preDelay = preDelayKnob.getValue();
    // A pre-delay under 40 ms gets no marker. The knob holds milliseconds, hence the division by
    // 1000 before timeToX.
    if (preDelay >= 40.0)
    {
        g.setColour (colours.shellTextDim);
        g.setFont (getAppFont (10.0f));
        g.drawText ("Pre " + preDelayKnob.getValueText(), juce::Rectangle<float> (r.getX() + 2.0f, r.getY(), 90.0f, 12.0f),
                    juce::Justification::centredLeft, false);

        const float x = timeToX (preDelay / 1000.0);
        g.setColour (colours.shellTextDim.withAlpha (0.6f));
        g.drawLine ({ x, r.getY() + 14.0f, x, r.getBottom() }, 1.0f);
    }

    // The decay's end, dragged by its handle.
    const float xd = timeToX (preDelay / 1000.0 + decayKnob.getValue());
    // The marker follows the knobs, not the shown analysis, so it moves at once even while a new
    // measurement is awaited.
    const float markerDashes[] = { 4.0f, 4.0f };
    g.setColour (colours.shellText);
    g.drawDashedLine ({ xd, top, xd, bottom }, markerDashes, 2, 1.5f);

    const auto knob = juce::Rectangle<float> (14.0f, 14.0f).withCentre ({ xd, cy });
    g.setColour (colours.shellCard);
    g.fillEllipse (knob);
    g.setColour (dragging ? colours.shellAccent : colours.shellText);
    g.drawEllipse (knob, 2.5f);

    g.setColour (colours.shellText);
    g.setFont (getMonoFont (12.0f).boldened());
    // The text changes sides near the right edge. With the edge at 800, a marker at 731 would
    // carry it to 805, so it goes to the left, from 657 to 723.
    if (xd + 70.0f > (float) graphArea.getRight())
        g.drawText (decayKnob.getValueText(), juce::Rectangle<float> (xd - 74.0f, r.getY(), 66.0f, 16.0f), juce::Justification::centredRight,
                    false);
    else
        g.drawText (decayKnob.getValueText(), juce::Rectangle<float> (xd + 8.0f, r.getY(), 66.0f, 16.0f), juce::Justification::centredLeft,
                    false);
}

//==============================================================================
juce::Point<float> ReverbCard::projectPoint (float x, float z, float y, juce::Rectangle<float> r)
{
    constexpr float yaw = 0.6f, pitch = 0.42f, distance = 34.0f;
    const float focal = juce::jmin (2.8f * r.getHeight(), 0.9f * r.getWidth());
    const float l = x * std::sin (yaw) + z * std::cos (yaw);
    // m is the depth the perspective divides by and must stay above zero. Size 100 gives half
    // extents of 9 and 6 and a height of about 5.5, and the nearest corner still has m near 22.6.
    const float m = l * std::cos (pitch) - y * std::sin (pitch) + distance;

    // The room's origin lands at mid-width, 66 % down. Height is subtracted because screen y grows
    // downwards.
    return { r.getX() + r.getWidth() / 2.0f + (x * std::cos (yaw) - z * std::sin (yaw)) * focal / m,
             r.getY() + 0.66f * r.getHeight() - (l * std::sin (pitch) + y * std::cos (pitch)) * focal / m };
}

// Nothing here sorts by depth, so the drawing order decides what lies on top: walls and floor,
// grid, edges, rings, the two dots, then text. The ceiling and the two near walls get no fill,
// which keeps the inside visible.
void ReverbCard::paintRoom (juce::Graphics& g, juce::Rectangle<float> r)
{
    QEL_PROFILE_SCOPE ("ReverbCard::paintRoom");

    const auto& colours = published();
    const double size = sizeKnob.getValue(), decay = decayKnob.getValue();

    // Without the timer the room takes the knob's size at once; while it runs, roomScale is drawn
    // as it stands. paint may have started the timer just before this.
    if (! isTimerRunning())
        roomScale = roomScaleFor (size);

    const float s = roomScale;
    // Half width, half depth and full height. Size 60 gives s = 1 and so 12 x 8 x 4.5; at s = 1.5
    // the floor is 18 x 12 but the height about 5.5, as it grows with the square root.
    const float hx = 6.0f * s, hz = 4.0f * s, hy = 4.5f * std::sqrt (s);
    const auto at = [r] (float x, float z, float y) { return projectPoint (x, z, y, r); };

    const auto fillQuad = [&g] (juce::Point<float> a, juce::Point<float> b, juce::Point<float> c, juce::Point<float> d) {
        juce::Path quad;
        quad.startNewSubPath (a);
        quad.lineTo (b);
        quad.lineTo (c);
        quad.lineTo (d);
        quad.closeSubPath();
        g.fillPath (quad);
    };

    const auto curve = colours.shellReverbCurve;
    const float wall = wallAlphaFor (decay);
    g.setColour (curve.withAlpha (wall));
    fillQuad (at (-hx, hz, 0.0f), at (hx, hz, 0.0f), at (hx, hz, hy), at (-hx, hz, hy));
    g.setColour (curve.withAlpha (0.7f * wall));
    fillQuad (at (-hx, -hz, 0.0f), at (-hx, hz, 0.0f), at (-hx, hz, hy), at (-hx, -hz, hy));
    g.setColour (curve.withAlpha (0.45f * wall));
    fillQuad (at (-hx, -hz, 0.0f), at (hx, -hz, 0.0f), at (hx, hz, 0.0f), at (-hx, hz, 0.0f));

    const auto line = [&g] (juce::Point<float> a, juce::Point<float> b, float width) { g.drawLine ({ a, b }, width); };

    // One-unit grid on the floor and the two far walls.
    g.setColour (curve.darker (0.6f).withAlpha (0.35f));
    // Whole numbers make the lines pass through the room's centre: hx = 7.5 gives -7 to 7. A line
    // across the floor goes on up the back wall, and those of the next loop up the left wall.
    for (int x = -(int) std::floor (hx); x <= hx; ++x)
    {
        line (at ((float) x, -hz, 0.0f), at ((float) x, hz, 0.0f), 1.0f);
        line (at ((float) x, hz, 0.0f), at ((float) x, hz, hy), 1.0f);
    }
    for (int z = -(int) std::floor (hz); z <= hz; ++z)
    {
        line (at (-hx, (float) z, 0.0f), at (hx, (float) z, 0.0f), 1.0f);
        line (at (-hx, (float) z, 0.0f), at (-hx, (float) z, hy), 1.0f);
    }
    for (int y = 1; y < hy; ++y)
    {
        line (at (-hx, hz, (float) y), at (hx, hz, (float) y), 1.0f);
        line (at (-hx, -hz, (float) y), at (-hx, hz, (float) y), 1.0f);
    }

    g.setColour (colours.shellText);
    for (float y : { 0.0f, hy })
    {
        line (at (-hx, -hz, y), at (hx, -hz, y), 2.2f);
        line (at (hx, -hz, y), at (hx, hz, y), 2.2f);
        line (at (hx, hz, y), at (-hx, hz, y), 2.2f);
        line (at (-hx, hz, y), at (-hx, -hz, y), 2.2f);
    }
    for (float x : { -hx, hx })
        for (float z : { -hz, hz })
            line (at (x, z, 0.0f), at (x, z, hy), 2.2f);

    const float sourceX = -0.45f * hx, sourceZ = -0.2f * hz;
    const auto source = at (sourceX, sourceZ, 0.0f);
    const auto listener = at (0.35f * hx, 0.15f * hz, 0.0f);

    // Rings of sound spreading from the source at 343 m/s (40 units a second scale), fading
    // with the decay; a ring breaks where it leaves the room.
    const double tau = ripplePhase - preDelayKnob.getValue() * 0.008;
    // Rings wait until the phase has passed the pre-delay, at 0.008 per millisecond: 250 ms holds
    // them back by 2.
    if (tau > 0.0 && enableSwitch.getToggleState())
    {
        const float radius = (float) (tau * 343.0 / 40.0);
        // Opacity falls in a straight line to zero at 1.1 x decay: with a decay of 2 s, tau = 1.1
        // gives 0.5 and 2.2 gives nothing.
        const float fade = (float) juce::jmax (0.0, 1.0 - tau / (decay * 1.1));

        for (int k = 0; k < 3; ++k)
        {
            // Later rings trail by 0.9 units. At radius 1 the first two measure 1 and 0.1, and the
            // third is skipped.
            const float ring = radius - 0.9f * (float) k;
            if (ring <= 0.0f)
                continue;

            juce::Path path;
            bool drawing = false;
            // Steps of 5 degrees; 72 is included so that the last point meets the first and closes
            // the ring.
            for (int i = 0; i <= 72; ++i)
            {
                const float angle = juce::MathConstants<float>::twoPi * (float) i / 72.0f;
                const float x = sourceX + ring * std::cos (angle), z = sourceZ + ring * std::sin (angle);
                if (std::abs (x) > hx || std::abs (z) > hz)
                {
                    // Ends the piece here; the next point inside begins a new one, so no straight
                    // line cuts across the gap.
                    drawing = false;
                    continue;
                }

                const auto p = at (x, z, 0.02f);
                if (drawing)
                    path.lineTo (p);
                else
                    path.startNewSubPath (p);
                drawing = true;
            }

            g.setColour (curve.withAlpha ((1.0f - 0.3f * (float) k) * fade));
            g.strokePath (path, juce::PathStrokeType (2.5f));
        }
    }

    g.setColour (curve);
    g.fillEllipse (juce::Rectangle<float> (12.0f, 12.0f).withCentre (source));
    g.setColour (colours.shellText);
    g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (listener));

    g.setFont (getMonoFont (13.0f).boldened());
    // Uses the knob's size, so the text gives the set dimensions even while roomScale differs from
    // them.
    g.drawText (roomDimensionsText (size), juce::Rectangle<float> (r.getX() + 10.0f, r.getY() + 6.0f, 200.0f, 16.0f),
                juce::Justification::centredLeft, false);

    g.setColour (colours.shellTextDim);
    g.setFont (getAppFont (11.0f));
    g.drawText ("Source", juce::Rectangle<float> (source.x + 9.0f, source.y - 6.0f, 60.0f, 12.0f), juce::Justification::centredLeft, false);
    g.drawText ("You", juce::Rectangle<float> (listener.x + 8.0f, listener.y - 6.0f, 40.0f, 12.0f), juce::Justification::centredLeft, false);
}

} // namespace qel::ui
