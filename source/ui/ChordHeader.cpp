/*
 * Paints a chord header in the colour of its harmonic function and animates figures of its
 * intervals. setState and resized only mark the figures' placement as stale; the next full paint
 * lays them out again, since it depends on the widths of title, caption and chips. The timer
 * advances a shared phase, rebuilds the curves and repaints just their band, for which paint has a
 * short path. Positions come from computeLayout in painting, figure placement and mouse handling
 * alike, so the lock is hit where it is drawn.
 */
#include "ui/ChordHeader.h"

#include "theme/AccidentalText.h"
#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "theme/Theme.h"
#include "theme/ThemeFonts.h"
#include "theme/ThemeTokens.h"
#include "ui/CardDrawing.h"

#include <cmath>
#include <cstring>

namespace qel::ui
{

// Values other than 1, 2 and 3 get the tonic colour, so an unknown function still has a
// background.
juce::Colour harmonyFunctionColour (int function)
{
    const auto& tokens = ThemeTokens::getInstance();
    switch (function)
    {
        case 1: return tokens.getColour ("harmony.predominant");
        case 2: return tokens.getColour ("harmony.dominant");
        case 3: return tokens.getColour ("harmony.outside");
        default: return tokens.getColour ("harmony.tonic");
    }
}

namespace
{
struct IntervalRatio
{
    int first;
    int second;
    const char* name;
};

// Just-intonation ratios of the interval classes; the figure of a ratio closes after one turn.
constexpr IntervalRatio intervalRatios[12] = {
    { 1, 1, "P1" },
    { 15, 16, "m2" },
    { 8, 9, "M2" },
    { 5, 6, "m3" },
    { 4, 5, "M3" },
    { 3, 4, "P4" },
    { 5, 7, "TT" },
    { 2, 3, "P5" },
    { 5, 8, "m6" },
    { 3, 5, "M6" },
    { 5, 9, "m7" },
    { 8, 15, "M7" },
};

constexpr float twoPi = 6.2831855f;
// At 20 ticks a second one turn takes 8 seconds.
constexpr float phaseStep = 0.03926991f; // a full turn in 160 ticks
constexpr float margin = 18.0f;
constexpr float figureGap = 14.0f;
constexpr float maxFigureSize = 76.0f;

constexpr float captionHeight = 12.0f;

juce::Font captionFont (float scale = 1.0f)
{
    return getAppFont (captionHeight * scale).boldened().withExtraKerningFactor (0.1f);
}

float accidentalWidth (const juce::String& text, float height)
{
    return (float) getAccidentalTextWidth (text, height, true);
}

float chipWidth (const juce::String& chip)
{
    // 8 px on each side of text 12 px high; paint draws the chip at that same height, and both
    // have to agree.
    return accidentalWidth (chip, 12.0f) + 16.0f;
}
} // namespace

// The curves fill a unit square and are scaled when drawn. A curve and its label are added
// together and share an index. Repeated interval classes are kept: 3 and 15 give two m3 figures.
// The limit counts finished figures, so skipped unisons and octaves do not use it up.
IntervalFigures buildIntervalFigures (const std::vector<int>& intervals, float phase)
{
    IntervalFigures figures;
    for (const int interval : intervals)
    {
        if ((int) figures.curves.size() >= maxIntervalFigures)
            break;

        // C++ keeps the sign in %, so 12 is added before the second %: -3 becomes 9, an M6, and
        // never a negative index.
        const int c = ((interval % 12) + 12) % 12;
        if (c == 0)
            continue;

        const auto& ratio = intervalRatios[c];
        const float first = (float) ratio.first, second = (float) ratio.second;
        // More oscillations need more points: 4:5 gets 120 segments, 2:3 is raised from 72 to 96
        // and 15:16 is held at 360.
        const int n = juce::jlimit (96, 360, juce::jmax (ratio.first, ratio.second) * 24);

        juce::Path path;
        // Each path element takes three values, its type and two coordinates.
        path.preallocateSpace (3 * (n + 1));
        auto pointAt = [&] (float t) {
            // The phase enters x alone; the shift between the two sines is what makes the figure
            // seem to turn.
            return juce::Point<float> (std::sin (second * t + phase) * 0.5f + 0.5f, std::sin (first * t) * 0.5f + 0.5f);
        };
        path.startNewSubPath (pointAt (0.0f));
        // The last step reaches a full turn, where both whole-number frequencies are back at their
        // start, so the line closes without closeSubPath.
        for (int i = 1; i <= n; ++i)
            path.lineTo (pointAt ((float) i * twoPi / (float) n));

        figures.curves.push_back (std::move (path));
        figures.labels.add (juce::String (ratio.name) + " " + juce::String (ratio.first) + ":" + juce::String (ratio.second));
    }
    return figures;
}

bool ChordHeader::State::operator== (const State& other) const
{
    // setState returns early on equality, so a field that is drawn but not compared here would
    // leave an old picture on screen.
    return roman == other.roman && chordName == other.chordName && functionName == other.functionName
           && detail == other.detail && chips == other.chips && selectedChip == other.selectedChip
           && function == other.function && showLock == other.showLock && locked == other.locked
           && keyHint == other.keyHint && intervals == other.intervals;
}

//==============================================================================
// Follows the header's peer and the visibility of its parents, which the header itself is
// not told about, so the animation slows down as soon as it leaves the screen.
class ChordHeader::ShowingWatcher : public juce::ComponentMovementWatcher
{
public:
    explicit ShowingWatcher (ChordHeader& h) : juce::ComponentMovementWatcher (&h), header (h) {}

    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    // Moves do not affect the timer, and the header's own size changes arrive through resized.
    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override { header.updateTimer(); }
    void componentVisibilityChanged() override { header.updateTimer(); }

private:
    ChordHeader& header;
};

//==============================================================================
ChordHeader::ChordHeader()
{
    // Being opaque obliges paint to cover the repainted region: the full path starts with fillAll,
    // the short one fills the band that contains the clip.
    setOpaque (true);
}

ChordHeader::~ChordHeader()
{
    // The timer and the watcher both call back into this object, so they go first, while its
    // members still exist.
    stopTimer();
    showingWatcher.reset();
}

void ChordHeader::setState (const State& newState)
{
    QEL_PROFILE_SCOPE ("ChordHeader::setState");

    if (newState == state)
        return;

    // Has to be compared before the assignment, which overwrites the old intervals.
    const bool intervalsChanged = newState.intervals != state.intervals;
    state = newState;
    // Cleared for a change of text too, because a longer title or another chip moves the figures
    // or leaves room for fewer.
    curvesLaidOut = false;

    if (intervalsChanged)
    {
        rebuildCurves();
        // Going to or from an empty list stops or starts the timer.
        updateTimer();
    }
    repaint();
}

void ChordHeader::setAnimated (bool shouldAnimate)
{
    if (shouldAnimate == animated)
        return;

    // The watcher exists only while animated. Switching off keeps phase and curves, so the figures
    // stand still where they were.
    animated = shouldAnimate;
    if (animated)
    {
        if (showingWatcher == nullptr)
            showingWatcher = std::make_unique<ShowingWatcher> (*this);
    }
    else
    {
        showingWatcher.reset();
    }
    updateTimer();
}

void ChordHeader::updateTimer()
{
    int rate = 0;
    // Off screen the timer still runs at 4 Hz, as a slow check in timerCallback for having become
    // visible again.
    if (animated && ! state.intervals.empty())
        rate = isShowing() ? 20 : 4;

    // Starting a running timer resets its countdown, so frequent calls with an unchanged rate
    // would delay the next tick.
    if (rate == timerHz)
        return;

    timerHz = rate;
    if (rate > 0)
        startTimerHz (rate);
    else
        stopTimer();
}

void ChordHeader::timerCallback()
{
    // A slow tick, or a fast one off screen, first picks the rate again. If that gives 20 Hz, this
    // same tick already moves the figures; otherwise it ends without work.
    if (timerHz != 20 || ! isShowing())
    {
        updateTimer();
        if (timerHz != 20)
            return;
    }

    // Wrapping at a full turn leaves the sines unchanged and keeps the float small enough for the
    // step to stay precise.
    phase = std::fmod (phase + phaseStep, twoPi);
    rebuildCurves();
    // The area is empty until a paint has laid out the figures, and also when none of them fits.
    if (! curveArea.isEmpty())
        repaint (curveArea);
}

void ChordHeader::visibilityChanged()
{
    updateTimer();
}

void ChordHeader::parentHierarchyChanged()
{
    updateTimer();
}

void ChordHeader::resized()
{
    curvesLaidOut = false;
}

void ChordHeader::rebuildCurves()
{
    // The placement stays valid here, as the phase changes neither the number of figures nor their
    // size.
    auto figures = buildIntervalFigures (state.intervals, phase);
    curves = std::move (figures.curves);
    curveLabels = std::move (figures.labels);
}

//==============================================================================
ChordHeader::Layout ChordHeader::computeLayout (int widthIn) const
{
    const float W = (float) widthIn;
    Layout layout;

    // 11 px on each side of the roman numeral, and at least 64 in all. The text then starts 18 px
    // after the box, which itself starts at 18, hence bw + 36.
    const float bw = juce::jmax (accidentalWidth (state.roman, 20.0f) + 22.0f, 64.0f);
    layout.nameBox = { margin, 23.0f, bw, 40.0f };
    const float x = bw + 36.0f;
    layout.textX = x;

    float s = 0.0f;
    for (const auto& chip : state.chips)
        s += chipWidth (chip) + 6.0f;

    layout.badgeWidth = getKeyHintBadgeWidth (state.keyHint);
    // With a 16 px badge the button is 50 wide: the lock takes 8 to 21, the badge 27 to 43, and 7
    // px stay free at the right.
    const float lockWidth = 30.0f + (state.keyHint.isNotEmpty() ? layout.badgeWidth + 4.0f : 0.0f);
    if (state.showLock)
        s += lockWidth + 6.0f;

    // The sum holds a 6 px gap after every item, including the last. With no items the -6 is
    // raised to 0.
    const float cw = juce::jmax (s - 6.0f, 0.0f);
    layout.chipRowWidth = cw;

    // Chips that would leave the title less than 120 px move to a row of their own.
    layout.wrapped = cw > (W - margin) - x - margin - 120.0f;

    // Example: W = 600 and x = 100 put the wrapping limit at 582 - 100 - 18 - 120 = 344. A row of
    // 300 stays beside the title and leaves it 164; a row of 350 wraps and the title gets 482.
    const float tw = layout.wrapped ? juce::jmax ((W - margin) - x, 0.0f)
                                    : juce::jmax ((W - margin) - cw - margin - x, 0.0f);
    layout.title = { x, 14.0f, tw, 40.0f };
    layout.caption = { x, 60.0f, tw, 14.0f };
    layout.chipRow = layout.wrapped ? juce::Rectangle<float> (margin, 84.0f, W - 2.0f * margin, 24.0f)
                                    : juce::Rectangle<float> (W - margin - cw, 31.0f, cw, 24.0f);

    // Measured from the row's start by cw and not from its right edge, because a wrapped row is
    // wider than its chips and the lock should follow the last one.
    if (state.showLock)
        layout.lockButton = { layout.chipRow.getX() + cw - lockWidth, layout.chipRow.getY(), lockWidth, 24.0f };

    return layout;
}

float ChordHeader::getTitleHeight (const Layout& layout) const
{
    // Takes the width as proportional to the height, less 2 px for rounding: a name 400 wide at
    // height 40 gets height 30 in 302 px. The full <= 0 test keeps an empty name out of the
    // division.
    const float full = accidentalWidth (state.chordName, 40.0f);
    if (layout.title.getWidth() >= full || full <= 0.0f)
        return 40.0f;
    return juce::jmax (std::floor ((layout.title.getWidth() - 2.0f) * 40.0f / full), 18.0f);
}

void ChordHeader::layOutCurves()
{
    // Set before the early returns, so a header without room for figures counts as laid out with
    // none and is not tried again at each paint.
    curvesLaidOut = true;
    curveX = curveY = curveSize = 0.0f;
    curveCount = 0;
    curveArea = {};

    if (curves.empty())
        return;

    const auto layout = computeLayout (getWidth());
    const float W = (float) getWidth(), H = (float) getHeight();
    float r = W - margin;
    int k = juce::jmin ((int) curves.size(), maxIntervalFigures);

    float size = 46.0f, y = 12.0f, x = 0.0f, leftLimit = 0.0f;
    bool belowChips = false;

    // With wrapped chips the figures go under the chip row if 30 px plus 14 for the label fit
    // there. The row ends at 108, so h is 118 and the height has to be at least 172. At 200, g is
    // 72 and the size at most 58.
    if (layout.wrapped)
    {
        const float h = layout.chipRow.getY() + 24.0f + 10.0f;
        const float g = H - 10.0f - h;
        if (g - 14.0f >= 30.0f)
        {
            belowChips = true;
            size = std::floor (juce::jmin ((r - margin - (float) (k - 1) * figureGap) / (float) k, g - 14.0f, maxFigureSize));
            y = (float) juce::roundToInt ((g - size - 14.0f) / 2.0f) + h;
            leftLimit = layout.chipRow.getX();
        }
    }

    if (! belowChips)
    {
        // Otherwise the figures must clear the text, so the left limit lies 26 px after the wider
        // of title and caption. The caption counts at full size, though paint may draw it smaller;
        // 17 is the room around the dot.
        const float titleWidth = accidentalWidth (state.chordName, getTitleHeight (layout));
        const float captionWidth = measureTextWidth (captionFont(), state.functionName.toUpperCase()) + 17.0f
                                   + accidentalWidth (state.detail.toUpperCase(), 12.0f);
        leftLimit = 26.0f + layout.textX + juce::jmax (titleWidth, captionWidth);

        if (! layout.wrapped)
        {
            // Chips on the same row bound the figures at the right. In a wrapped header too low
            // for a band of their own, the figures keep size 46 at y = 12 and may reach the right
            // margin.
            r = layout.chipRow.getX() - margin;
            size = juce::jlimit (46.0f, maxFigureSize, H - 26.0f);
            y = (float) juce::roundToInt ((H - size - 14.0f) / 2.0f);
        }
    }

    if (size < 20.0f)
        return;

    auto totalFor = [&] (int count) { return (float) count * size + (float) (count - 1) * figureGap; };
    auto startFor = [&] (int count) {
        return belowChips ? layout.chipRow.getX() : (float) juce::roundToInt (W / 2.0f) - totalFor (count) / 2.0f;
    };

    // Figures are dropped from the end until the group fits. Its start is worked out anew each
    // time, since a centred group moves right as it gets shorter: at size 76, three take 256 px
    // and two 166.
    while (k > 0 && (startFor (k) < leftLimit || startFor (k) + totalFor (k) > r))
        --k;

    if (k == 0)
        return;

    x = startFor (k);
    const float total = totalFor (k);
    curveX = (float) juce::roundToInt (x);
    curveY = y;
    curveSize = size;
    curveCount = k;
    // One pixel more on each side for the antialiased edge. The labels start 3 px below the
    // figures and so lie outside, which lets a tick repaint the curves without them.
    curveArea = juce::Rectangle<int>::leftTopRightBottom ((int) std::floor (curveX) - 1, (int) std::floor (y) - 1,
                                                          (int) std::ceil (curveX + total) + 1,
                                                          (int) std::ceil (y + size) + 1);
}

namespace
{
// Thin antialiased polylines straight into an 8-bit coverage mask (union by the larger
// coverage). The figures turn twenty times a second and their strokes cross themselves
// hundreds of times; JUCE's path filler spends its time sorting those crossings per scanline,
// which alone costs about a millisecond for four full-size figures.
class CoverageMask
{
public:
    void reset (int w, int h)
    {
        width = w;
        height = h;
        pixels.assign ((size_t) juce::jmax (w * h, 0), 0);
    }

    // One pass along the segment's major axis: each column (or row) whose pixel centre lies in
    // the segment's span gets the few pixels across the line, shaded by their distance to it.
    void strokeSegment (juce::Point<float> a, juce::Point<float> b, float halfWidth)
    {
        const float dx = b.x - a.x, dy = b.y - a.y;
        // Sweeping along the longer axis keeps the slope within -1 to 1, so few pixels are visited
        // across the line. For the steep case x and y are swapped.
        if (std::abs (dx) >= std::abs (dy))
            sweep (a.x, a.y, b.x, b.y, dx, dy, halfWidth, false);
        else
            sweep (a.y, a.x, b.y, b.x, dy, dx, halfWidth, true);
    }

    // The mask as an image of one colour, its alpha scaled by the coverage.
    void paintInto (juce::Image& image, juce::Colour colour) const
    {
        const juce::PixelARGB solid = colour.getPixelARGB(); // premultiplied
        // writeOnly does not promise the old contents, so each pixel the mask covers is written,
        // even where coverage is 0. The rows are read as PixelARGB, so the image has to be ARGB
        // and no smaller than the mask.
        juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < height; ++y)
        {
            auto* line = reinterpret_cast<juce::PixelARGB*> (data.getLinePointer (y));
            const auto* coverage = pixels.data() + (size_t) y * (size_t) width;
            for (int x = 0; x < width; ++x)
            {
                auto p = solid;
                p.multiplyAlpha ((int) coverage[x]);
                line[x] = p;
            }
        }
    }

private:
    // `u` runs along the major axis, `v` across it; `transposed` swaps them back to x and y.
    void sweep (float au, float av, float bu, float bv, float du, float dv, float halfWidth, bool transposed)
    {
        // The loop runs upwards in u. Negating both differences leaves the slope as it was and
        // makes the cosine positive.
        if (au > bu)
        {
            std::swap (au, bu);
            std::swap (av, bv);
            du = -du;
            dv = -dv;
        }

        // du is the larger difference, so it can be 0 only when the length is; this return also
        // guards the division below.
        const float length = std::sqrt (du * du + dv * dv);
        if (length <= 0.0f)
            return;

        const float slope = dv / du;
        const float cosine = du / length;     // distance = offset across * cosine
        const float reach = halfWidth + 0.5f; // beyond this a pixel centre gets no ink
        const float across = reach / cosine;
        const int uLimit = transposed ? height : width;
        const int vLimit = transposed ? width : height;

        // Pixel u has its centre at u + 0.5: a span from 2.3 to 5.2 covers the centres of pixels 2
        // to 4. Clamping to the mask's size keeps the writes within the buffer.
        const int first = juce::jmax (0, (int) std::ceil (au - 0.5f));
        const int last = juce::jmin (uLimit - 1, (int) std::floor (bu - 0.5f));
        for (int u = first; u <= last; ++u)
        {
            const float cv = av + ((float) u + 0.5f - au) * slope;
            const int v0 = juce::jmax (0, (int) std::ceil (cv - across - 0.5f));
            const int v1 = juce::jmin (vLimit - 1, (int) std::floor (cv + across - 0.5f));
            for (int v = v0; v <= v1; ++v)
            {
                // Full ink near the line, falling to 0 over one pixel: with a half width of 0.7
                // the reach is 1.2, so a distance of up to 0.2 is solid and 0.7 gives about half.
                const float coverage = reach - std::abs ((float) v + 0.5f - cv) * cosine;
                if (coverage <= 0.0f)
                    continue;
                const auto level = (juce::uint8) juce::jmin (255, (int) (coverage * 255.0f + 0.5f));
                auto& pixel = transposed ? pixels[(size_t) u * (size_t) width + (size_t) v]
                                         : pixels[(size_t) v * (size_t) width + (size_t) u];
                pixel = juce::jmax (pixel, level);
            }
        }
    }

    int width = 0, height = 0;
    std::vector<juce::uint8> pixels;
};
} // namespace

void ChordHeader::drawCurves (juce::Graphics& g, juce::Colour colour, bool withLabels) const
{
    const int count = juce::jmin (curveCount, (int) curves.size());
    if (count <= 0 || curveArea.isEmpty())
        return;

    // Rasterised at the context's pixel density, so figures stay sharp on scaled displays.
    const float density = juce::jlimit (1.0f, 8.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    // The mask is sized in physical pixels, while curveArea stays in logical ones.
    const int maskWidth = juce::roundToInt ((float) curveArea.getWidth() * density);
    const int maskHeight = juce::roundToInt ((float) curveArea.getHeight() * density);
    if (maskWidth <= 0 || maskHeight <= 0)
        return;

    CoverageMask mask;
    mask.reset (maskWidth, maskHeight);
    const float halfWidth = 0.7f * density;

    for (int i = 0; i < count; ++i)
    {
        const float figureX = curveX + (float) i * (curveSize + figureGap);
        // Scales the unit square to the figure's size less 4, sets it in by 2 so that the stroke
        // stays inside, moves it to the mask's origin and applies the density last. At size 76 the
        // curve spans 2 to 74.
        const auto transform = juce::AffineTransform::scale (curveSize - 4.0f)
                                   .translated (figureX + 2.0f - (float) curveArea.getX(), curveY + 2.0f - (float) curveArea.getY())
                                   .scaled (density);

        juce::Point<float> previous;
        bool havePrevious = false;
        for (juce::Path::Iterator it (curves[(size_t) i]); it.next();)
        {
            if (it.elementType != juce::Path::Iterator::startNewSubPath && it.elementType != juce::Path::Iterator::lineTo)
                continue;
            const auto point = juce::Point<float> (it.x1, it.y1).transformedBy (transform);
            // The start of a subpath only sets the previous point, so consecutive figures are not
            // joined by a line.
            if (it.elementType == juce::Path::Iterator::lineTo && havePrevious)
                mask.strokeSegment (previous, point, halfWidth);
            previous = point;
            havePrevious = true;
        }
    }

    // Left uncleared because paintInto writes every pixel of it.
    juce::Image image (juce::Image::ARGB, maskWidth, maskHeight, false);
    mask.paintInto (image, colour.withAlpha (0.85f));
    // Images are drawn with the context's current opacity; the 0.85 is already in the pixels and
    // must not be reduced again.
    g.setOpacity (1.0f);
    if (density == 1.0f)
        g.drawImageAt (image, curveArea.getX(), curveArea.getY());
    else
        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / density)
                                           .translated ((float) curveArea.getX(), (float) curveArea.getY()));

    if (! withLabels)
        return;

    g.setColour (colour);
    g.setFont (getAppFont (10.0f).boldened());
    for (int i = 0; i < count && i < curveLabels.size(); ++i)
    {
        // The label's box is 10 px wider than the figure on each side, as the text can be wider
        // than a small figure.
        const float figureX = curveX + (float) i * (curveSize + figureGap);
        g.drawText (curveLabels[i], juce::Rectangle<float> (figureX - 10.0f, curveY + curveSize + 3.0f, curveSize + 20.0f, 11.0f),
                    juce::Justification::centred, false);
    }
}

void ChordHeader::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("ChordHeader::paint");

    const auto F = harmonyFunctionColour (state.function);
    const auto& colours = published();
    const auto ink = contrastingColour (colours.shellText, F, 4.5f);

    // An animation tick repaints only the figures' band.
    if (curvesLaidOut && ! curveArea.isEmpty() && curveArea.contains (g.getClipBounds()))
    {
        // The strokes are translucent and antialiased, so the old figure has to be covered with
        // the background first. The labels are left alone, since they lie outside the band.
        g.setColour (F);
        g.fillRect (curveArea);
        drawCurves (g, ink, false);
        return;
    }

    const auto bounds = getLocalBounds().toFloat();
    g.fillAll (F);
    g.setColour (colours.shellBorder);
    g.drawRect (bounds, 3.0f);

    const auto layout = computeLayout (getWidth());

    g.setColour (ink);
    g.drawRect (layout.nameBox, 2.0f);
    drawAccidentalText (g, state.roman, layout.nameBox.toNearestInt(), juce::Justification::centred, 20.0f, true, ink);

    // A title still too wide at its smallest height ends in an ellipsis.
    const float th = getTitleHeight (layout);
    // The height is already fitted, so a minimum scale of 1 rules out a second shrinking.
    drawFittedLine (g, state.chordName, layout.title, juce::Justification::centredLeft, th, true, ink, 1.0f);

    // The caption shrinks as a whole (down to the fitting floor) so that the chord's name after
    // the dot keeps its room; what is still too long ends in an ellipsis.
    const float x = layout.textX, tw = layout.title.getWidth();
    const auto function = state.functionName.toUpperCase();
    const auto detail = state.detail.toUpperCase();
    // Mirrors the drawing below: 2 px spare for the function's name, 7 before the dot, and 10 from
    // the dot's left edge to the detail. A change in one place needs the other.
    const auto captionWidth = [&] (float scale) {
        float w = measureTextWidth (captionFont (scale), function) + 2.0f;
        if (detail.isNotEmpty())
            w += 7.0f + 10.0f + measureAccidentalText (detail, captionHeight * scale, true);
        return w;
    };
    // Goes down in steps of 0.02; jmax makes the last step land on the floor and so ends the loop.
    float scale = 1.0f;
    while (scale > textFitFloor && captionWidth (scale) > tw)
        scale = juce::jmax (textFitFloor, scale - 0.02f);

    // Where even that leaves the name no room for its first letter, the function's name gives way.
    auto shownFunction = function;
    if (detail.isNotEmpty())
    {
        const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
        // 17 is the dot's 7 + 10; the rest is the first letter with an ellipsis.
        const float nameRoom = 17.0f + measureAccidentalText (detail.substring (0, 1) + ellipsis, captionHeight * scale, true);
        const auto widthOf = [&] (const juce::String& t) { return measureTextWidth (captionFont (scale), t) + 2.0f; };
        // Each round cuts the full name anew, so ellipses do not pile up: DOMINANT becomes
        // DOMINAN… and then DOMINA…. At worst the ellipsis alone remains.
        for (int length = function.length(); length > 0 && widthOf (shownFunction) + nameRoom > tw; --length)
            shownFunction = function.substring (0, length - 1).trimEnd() + ellipsis;
    }

    const float cwid = juce::jmin (measureTextWidth (captionFont (scale), shownFunction) + 2.0f, tw);
    g.setColour (ink);
    g.setFont (captionFont (scale));
    g.drawText (shownFunction, juce::Rectangle<float> (x, 60.0f, cwid, 14.0f), juce::Justification::centredLeft, false);

    if (detail.isNotEmpty())
    {
        // Each gap is limited to what is left, so no width turns negative: with tw = 50 and cwid =
        // 46 the gap is 4, and the detail gets 0.
        const float gp = juce::jmin (tw - cwid, 7.0f);
        g.fillEllipse (x + cwid + gp, 60.0f + 7.0f - 1.5f, 3.0f, 3.0f);
        const float rest = tw - cwid - gp;
        const float skip = juce::jmin (rest, 10.0f);
        drawFittedLine (g, detail, { x + cwid + gp + skip, 60.0f, rest - skip, 14.0f }, juce::Justification::centredLeft,
                        captionHeight * scale, true, ink, 1.0f);
    }

    // Has to come before drawCurves; from then on a tick may use the short path above.
    if (! curvesLaidOut)
        layOutCurves();
    drawCurves (g, ink, true);

    // Chips and an open lock are filled with the header's colour moved 55 % towards white, with an
    // ink chosen against that lighter colour.
    const auto cf = F.interpolatedWith (juce::Colours::white, 0.55f);
    const auto ci = contrastingColour (colours.shellText, cf, 4.5f);

    // Uses the chip widths and 6 px gaps that computeLayout summed, so the last chip ends 6 px
    // before the lock.
    float chipX = layout.chipRow.getX();
    for (int i = 0; i < (int) state.chips.size(); ++i)
    {
        const auto& chip = state.chips[(size_t) i];
        const juce::Rectangle<float> box (chipX, layout.chipRow.getY(), chipWidth (chip), 24.0f);
        // An index that matches no chip, such as -1, leaves all of them unselected.
        const bool selected = i == state.selectedChip;
        g.setColour (selected ? ci : cf);
        g.fillRect (box);
        g.setColour (ci);
        g.drawRect (box, 2.0f);
        drawAccidentalText (g, chip, box.toNearestInt(), juce::Justification::centred, 12.0f, true, selected ? cf : ci);
        chipX += box.getWidth() + 6.0f;
    }

    if (state.showLock)
    {
        const auto lock = layout.lockButton;
        const float lx = lock.getX(), ly = lock.getY(), lw = lock.getWidth();
        g.setColour (state.locked ? ci : cf);
        g.fillRect (lock);
        g.setColour (ci);
        g.drawRect (lock, 2.0f);

        const auto mark = state.locked ? cf : ci;
        // The button is at least 30 wide, which gives the full 13 px here, and px comes to lx +
        // 9.3.
        const float a = juce::jmin (juce::jmax (lw - 16.0f, 0.0f), 13.0f);
        const float b = 16.0f;
        const float px = (a - 13.0f) / 2.0f + lx + 8.0f + 1.3f;
        const float oy = (b - 15.0f) / 2.0f + ly + 4.0f + 6.75f;
        // The body is 10.4 wide, so 5.2 is its middle. Unlocked, the shackle shifts right by 2.808
        // and its right leg ends 1.248 above the body, which makes it look open.
        const float sx = px + 5.2f + (state.locked ? 0.0f : 2.808f);

        juce::Path shackle;
        shackle.startNewSubPath (sx - 3.12f, oy);
        shackle.lineTo (sx - 3.12f, oy - 1.872f);
        // JUCE measures angles clockwise from the top, so this runs from the left leg over the top
        // to the right one. The final false continues the current line instead of starting a new
        // one.
        shackle.addCentredArc (sx, oy - 1.872f, 3.12f, 3.12f, 0.0f, -juce::MathConstants<float>::halfPi,
                               juce::MathConstants<float>::halfPi, false);
        shackle.lineTo (sx + 3.12f, state.locked ? oy : oy - 1.248f);
        g.setColour (mark);
        g.strokePath (shackle, juce::PathStrokeType (1.82f));
        g.fillRect (px, oy, 10.4f, 8.25f);

        if (state.keyHint.isNotEmpty())
            drawKeyHintBadge (g, state.keyHint, { lx, ly + 4.0f, lw, 16.0f }, lx + 8.0f + a + 6.0f, mark);
    }
}

void ChordHeader::mouseUp (const juce::MouseEvent& e)
{
    QEL_PROFILE_SCOPE ("ChordHeader::mouseUp");

    if (! state.showLock)
        return;

    // The layout is computed afresh, so the test does not depend on an earlier paint. Only the
    // place of the release counts.
    const auto layout = computeLayout (getWidth());
    if (! layout.lockButton.contains (e.position))
        return;

    // A right click without a handler ends here and does not fall through to onLockClick.
    if (e.mods.isRightButtonDown())
    {
        if (onLockRightClick)
            onLockRightClick();
    }
    else if (onLockClick)
    {
        onLockClick();
    }
}

} // namespace qel::ui
