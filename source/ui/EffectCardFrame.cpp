#include "ui/EffectCardFrame.h"

#include "theme/LegacyColourSet.h"
#include "ui/CardDrawing.h"
#include "ui/DistortionCard.h"

namespace qel::ui
{

EffectCardFrame::EffectCardFrame (const juce::String& titleIn, std::function<juce::Colour()> accentIn, int orderNumber)
    : title (titleIn), accent (std::move (accentIn))
{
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
    knobs.push_back (&knob);
    addAndMakeVisible (knob);
}

void EffectCardFrame::handleEdit()
{
    editMade();
    updateAnimation();
    repaint();

    if (onChange)
        onChange();
}

//==============================================================================
void EffectCardFrame::startAnimation()
{
    if (isTimerRunning() || ! isShowing())
        return;

    animationStart = juce::Time::getMillisecondCounterHiRes();
    lastTick = now();
    startTimerHz (60);
}

void EffectCardFrame::stopAnimation()
{
    stopTimer();
}

void EffectCardFrame::updateAnimation()
{
    if (wantsAnimation() && isShowing())
        startAnimation();
    else
        stopAnimation();
}

void EffectCardFrame::repaintPicture()
{
    repaint (pictureArea);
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
    repaintPicture();
    updateAnimation();
}

void EffectCardFrame::visibilityChanged()
{
    updateAnimation();
}

//==============================================================================
void EffectCardFrame::layoutBody (juce::Rectangle<int> below, juce::Rectangle<int>& picture, juce::Rectangle<int>& knobRow)
{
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
    layoutHeaderControls (layout.headerRest);

    pictureArea = layout.picture;
    DistortionCard::layoutKnobRow (knobs, layout.knobRow);
}

void EffectCardFrame::paint (juce::Graphics& g)
{
    drawCardBackground (g, getLocalBounds().toFloat());
    const auto header = layoutCardHeader (getLocalBounds(), orderHandle.isVisible());
    drawCardTitle (g, title, header.getTitleArea());
    drawInsetPanel (g, pictureArea.toFloat());

    if (pictureFits (pictureArea))
        paintPicture (g, pictureArea);
}

} // namespace qel::ui
