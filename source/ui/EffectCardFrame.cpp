/*
 * Lays out and paints what effect cards share, and runs their animation timer. Edits to the enable
 * switch and the knobs go through handleEdit, which lets the card update itself before the
 * animation rule, the repaint and the owner's hook. The timer is started and stopped through
 * updateAnimation, called whenever something the rule depends on may have changed. Painting has
 * two stages: a cached image of the still parts is copied first, then the moving parts are drawn
 * over it if the repaint touches them.
 */
#include "ui/EffectCardFrame.h"

#include "theme/LegacyColourSet.h"
#include "theme/ThemeFonts.h"
#include "ui/CardDrawing.h"
#include "ui/DistortionCard.h"

#include <cmath>
#include <cstring>

namespace qel::ui
{

EffectCardFrame::EffectCardFrame (const juce::String& titleIn, std::function<juce::Colour()> accentIn, int orderNumber)
    : title (titleIn), accent (std::move (accentIn))
{
    // The card's colour covers it whole, so a tick repaints none of what lies behind it.
    setOpaque (true);
    enableSwitch.setToggleState (true, juce::dontSendNotification);
    enableSwitch.onClick = [this] { handleEdit(); };
    addAndMakeVisible (enableSwitch);

    orderHandle.setOrderNumber (orderNumber);
    addAndMakeVisible (orderHandle);
}

EffectCardFrame::~EffectCardFrame()
{
    stopTimer();
}

juce::Colour EffectCardFrame::getAccentColour() const
{
    // Asked anew at each call rather than stored, so a change of theme or accent shows at the next
    // repaint.
    return accent ? accent() : published().shellAccent;
}

void EffectCardFrame::setOrderNumber (int number)
{
    orderHandle.setOrderNumber (number);
}

void EffectCardFrame::addKnob (RingKnob& knob)
{
    knob.setColourProvider ([this] { return getAccentColour(); });
    knob.onValueChange = [this] (double) { handleEdit(); };
    // The frame keeps a plain pointer and does not own the knob, which has to live as long as the
    // card can still be laid out.
    knobs.push_back (&knob);
    addAndMakeVisible (knob);
}

void EffectCardFrame::handleEdit()
{
    // The card's own state comes first, because wantsAnimation and the owner's onChange may both
    // read what editMade has just updated.
    editMade();
    updateAnimation();
    repaint();

    if (onChange)
        onChange();
}

//==============================================================================
void EffectCardFrame::startAnimation()
{
    // A call while the timer runs must not reset the start time or the tick clock, since
    // updateAnimation comes here on each tick.
    if (isTimerRunning() || ! isShowing())
        return;

    // Milliseconds on the real clock, unlike lastTick, which is in seconds on the card's
    // replaceable clock.
    animationStart = juce::Time::getMillisecondCounterHiRes();
    // Without this the first takeTickSeconds after a pause would return the whole length of the
    // pause.
    lastTick = now();
    startTimerHz (60);
}

void EffectCardFrame::stopAnimation()
{
    stopTimer();
}

void EffectCardFrame::updateAnimation()
{
    if (animationEnabled && wantsAnimation() && isShowing())
        startAnimation();
    else
        stopAnimation();
}

void EffectCardFrame::setAnimationEnabled (bool enabled)
{
    if (enabled == animationEnabled)
        return;

    animationEnabled = enabled;
    if (! enabled)
    {
        // No tick will follow to let the lights fade, so they are dropped here and the picture is
        // repainted once at rest.
        settle();
        repaintPicture();
    }
    updateAnimation();
}

void EffectCardFrame::setSounding (bool soundingNow)
{
    if (soundingNow == sounding)
        return;

    sounding = soundingNow;
    // The rule does not read sounding itself; the flag starts or stops the timer only through a
    // card's wantsAnimation.
    updateAnimation();
}

void EffectCardFrame::repaintPicture()
{
    repaint (pictureArea);
}

void EffectCardFrame::repaintMovingArea()
{
    const auto area = getMovingArea().getIntersection (getLocalBounds());
    // If the moving parts shrink from 100 px wide to 60, this tick still repaints all 100, and the
    // next one 60.
    const auto dirty = lastMovingArea.isEmpty() ? area : area.getUnion (lastMovingArea);
    lastMovingArea = area;
    if (! dirty.isEmpty())
        repaint (dirty);
}

double EffectCardFrame::now() const
{
    return clockForTesting ? clockForTesting() : juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

double EffectCardFrame::takeTickSeconds()
{
    const double t = now();
    const double elapsed = t - lastTick;
    lastTick = t;
    return elapsed;
}

void EffectCardFrame::timerCallback()
{
    // Repainting before the rule is checked means the last step of a movement is still shown when
    // the timer stops.
    repaintMovingArea();
    updateAnimation();
}

void EffectCardFrame::visibilityChanged()
{
    updateAnimation();
}

//==============================================================================
void EffectCardFrame::layoutBody (juce::Rectangle<int> below, juce::Rectangle<int>& picture, juce::Rectangle<int>& knobRow)
{
    // With r = 250: top 10, r' = 240, picture 136, gap 12, knob row 92. With r = 100: r' = 90,
    // picture 40, gap 12, knob row 38. With r = 30 the picture takes the remaining 20 and the knob
    // row is empty. The 104 is the full knob row plus its gap (92 + 12).
    const int r = below.getHeight();
    const int top = juce::jmin (r, 10);
    const int rPrime = r - top;
    const int p = juce::jmin (rPrime >= 145 ? rPrime - 104 : 40, rPrime);
    const int g = juce::jmin (rPrime - p, 12);

    picture = { below.getX(), below.getY() + top, below.getWidth(), juce::jmax (p, 0) };
    knobRow = { below.getX(), picture.getBottom() + g, below.getWidth(), juce::jmax (juce::jmin (rPrime - p - g, 92), 0) };
}

EffectCardFrame::Layout EffectCardFrame::computeLayout (juce::Rectangle<int> bounds, bool handleVisible)
{
    Layout layout;
    layout.header = layoutCardHeader (bounds, handleVisible);
    const auto& h = layout.header;

    const int restLeft = h.enableSwitch.getRight();
    layout.headerRest = { restLeft, h.inner.getY(), juce::jmax (h.inner.getRight() - restLeft, 0), h.headerHeight };

    layoutBody ({ h.inner.getX(), h.inner.getY() + h.headerHeight, h.inner.getWidth(), h.inner.getHeight() - h.headerHeight },
                layout.picture, layout.knobRow);
    return layout;
}

void EffectCardFrame::resized()
{
    const auto layout = computeLayout (getLocalBounds(), orderHandle.isVisible());

    placeHeaderSwitches (layout.header, orderHandle, enableSwitch);
    // Runs before pictureArea is set below, so a card that moves its picture has to call
    // setPictureArea after this method, not from within layoutHeaderControls.
    layoutHeaderControls (layout.headerRest);

    pictureArea = layout.picture;
    DistortionCard::layoutKnobRow (knobs, layout.knobRow);
}

bool EffectCardFrame::StillKey::operator== (const StillKey& other) const noexcept
{
    // The colours are compared byte by byte, which requires PublishedColours to hold plain values.
    // The title is not part of the key because it is set once, at construction.
    return bounds == other.bounds && picture == other.picture && handleVisible == other.handleVisible
           && scale == other.scale && std::memcmp (&colours, &other.colours, sizeof (colours)) == 0
           && fontName == other.fontName;
}

EffectCardFrame::StillKey EffectCardFrame::makeStillKey (float scale) const
{
    StillKey key;
    key.bounds = getLocalBounds();
    key.picture = pictureArea;
    key.handleVisible = orderHandle.isVisible();
    key.scale = scale;
    key.colours = published();
    // Every text of the frame and the pictures is in the application font's family.
    key.fontName = getAppFont (10.0f).getTypefaceName();
    return key;
}

void EffectCardFrame::drawStill (juce::Graphics& g)
{
    drawCardBackground (g, getLocalBounds().toFloat());
    const auto header = layoutCardHeader (getLocalBounds(), orderHandle.isVisible());
    drawCardTitle (g, title, header.getTitleArea());
    paintStillHeader (g);
    drawInsetPanel (g, pictureArea.toFloat());

    if (pictureFits (pictureArea))
        paintStillPicture (g, pictureArea);
}

void EffectCardFrame::paintStillLayer (juce::Graphics& g)
{
    // Drawn at the device's pixel scale: where the card sits on whole device pixels (always
    // at scale 1) the layer lands pixel for pixel where drawing it directly would.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    auto key = makeStillKey (scale);

    if (stillImage.isNull() || ! (key == stillKey))
    {
        // An opaque card needs no alpha: its layer is then copied, not blended.
        const bool opaque = key.colours.shellCard.isOpaque();
        const auto format = opaque ? juce::Image::RGB : juce::Image::ARGB;
        // Rounded up so that a fraction of a pixel at the right or bottom edge is covered: 441 px
        // at scale 1.5 gives 662. The minimum of 1 keeps the image valid for a card without size.
        const int w = juce::jmax (1, (int) std::ceil ((float) getWidth() * scale));
        const int h = juce::jmax (1, (int) std::ceil ((float) getHeight() * scale));
        if (stillImage.isNull() || stillImage.getFormat() != format || stillImage.getWidth() != w || stillImage.getHeight() != h)
            stillImage = juce::Image (format, w, h, true, juce::SoftwareImageType());
        else
            stillImage.clear (stillImage.getBounds());

        {
            // The inner block ends this drawing context before the image is used.
            juce::Graphics still (stillImage);
            still.addTransform (juce::AffineTransform::scale (scale));
            drawStill (still);
        }
        // Stored once the image is finished; key is moved from and must not be read after this.
        stillKey = std::move (key);

        // Only a theme with a see-through card colour changes it (and repaints once more).
        setOpaque (opaque);
    }

    juce::Graphics::ScopedSaveState saved (g);
    // Images are drawn with the context's current opacity, so it is set explicitly.
    g.setOpacity (1.0f);
    // Low quality: a layer that lands between device pixels (a window scaled to fit) is
    // moved onto them, by half a pixel at most, rather than blurred.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (stillImage, juce::AffineTransform::scale (1.0f / scale));
}

void EffectCardFrame::paint (juce::Graphics& g)
{
    paintStillLayer (g);

    // A repaint that misses the picture (a control's hover, say) draws no moving part.
    if (pictureFits (pictureArea) && g.clipRegionIntersects (pictureArea.getUnion (getMovingArea())))
        paintPicture (g, pictureArea);
}

} // namespace qel::ui
