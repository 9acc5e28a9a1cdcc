/*
 * Shows what the distortion does to a sine by running the card's own stage over a test tone and
 * drawing the result against the untouched wave. Edits arrive in userChanged(), which dims the
 * level knob, asks for a repaint and calls onChange. paint() then calls render(), which recomputes
 * the curves if a setting they depend on has changed. resized() must have stored the curve and
 * caption areas before paint() can use them. The style buttons stand in another order than the
 * engine's styles, and a table translates between the two.
 */
#include "ui/DistortionCard.h"

#include "theme/ProfileScope.h"
#include "theme/ThemeTokens.h"
#include "ui/CardDrawing.h"
#include "ui/CardHeaderLayout.h"
#include "ui/KnobText.h"
#include "ui/SettingKnob.h"

#include <cmath>

namespace qel::ui
{

namespace
{
// Indexed by segment, giving the engine's style: the first segment is style 2 and the third is
// style 0. Both directions read this table, so a change here keeps them consistent but alters what
// a segment selects.
constexpr int segmentEngineStyles[5] = { 2, 1, 0, 3, 4 };

void strokeDashed (juce::Graphics& g, const juce::Path& path, float width, float on, float off)
{
    const float dashes[] = { on, off };
    juce::Path dashed;
    // JUCE writes the outlines of the dashes into the new path, so the result is filled and not
    // stroked. The 2 is the number of entries in the on/off pattern.
    juce::PathStrokeType (width).createDashedStroke (dashed, path, dashes, 2);
    g.fillPath (dashed);
}
} // namespace

DistortionCard::DistortionCard()
{
    styleSelector.setCompact (true);

    const auto curveColour = [] { return token ("distortion.curve"); };

    showSetting (driveKnob, presetSetting ("dist_drive"));
    driveKnob.setTextFromValue ([] (double v) { return juce::String (v, 1); });

    showSetting (levelKnob, presetSetting ("dist_level"));
    showSetting (mixKnob, presetSetting ("dist_mix"));
    for (auto* knob : { &levelKnob, &mixKnob })
        knob->setTextFromValue ([] (double v) { return formatPercent (v); });

    enableSwitch.setToggleState (true, juce::dontSendNotification);
    autoLevelSwitch.setToggleState (true, juce::dontSendNotification);

    // The stage needs its sample rate before render() first sends samples through it.
    stage.prepare (48000.0f);

    enableSwitch.onClick = [this] { userChanged(); };
    autoLevelSwitch.onClick = [this] { userChanged(); };
    // Changes the look alone; reporting the edit is left to onClick.
    autoLevelSwitch.onStateChanged = [this] { applyLevelOpacity(); };
    styleSelector.onChange = [this] (int) { userChanged(); };

    for (auto* knob : { &driveKnob, &levelKnob, &mixKnob })
    {
        knob->setColourProvider (curveColour);
        knob->onValueChange = [this] (double) { userChanged(); };
        // Repainting the curve is enough here, as render() reads the display values of Drive and
        // Mix and notices the change.
        knob->onLiveValueChange = [this] { repaint (curveArea); };
        addAndMakeVisible (*knob);
    }

    addAndMakeVisible (enableSwitch);
    addAndMakeVisible (autoLevelSwitch);
    addAndMakeVisible (styleSelector);
    addAndMakeVisible (orderHandle);
    orderHandle.setOrderNumber (1);

    applyLevelOpacity();
    // Last, because it makes JUCE call resized(), which places the children added above.
    setSize (400, 326);
}

DistortionCard::~DistortionCard() = default;

//==============================================================================
int DistortionCard::engineStyleOfSegment (int segment)
{
    return valueOfSegment (segmentEngineStyles, segment);
}

int DistortionCard::segmentOfEngineStyle (int engineStyle)
{
    return segmentOfValue (segmentEngineStyles, engineStyle);
}

int DistortionCard::getStyle() const
{
    return engineStyleOfSegment (styleSelector.getSelectedIndex());
}

// With notify the selector's onChange runs userChanged(), so the owner's onChange is reached as
// after a click.
void DistortionCard::setStyle (int engineStyle, bool notify)
{
    selectSegmentOfValue (styleSelector, segmentEngineStyles, engineStyle,
                          notify ? juce::sendNotification : juce::dontSendNotification);
}

void DistortionCard::setOrderNumber (int number)
{
    orderHandle.setOrderNumber (number);
}

void DistortionCard::userChanged()
{
    applyLevelOpacity();
    repaint();

    if (onChange)
        onChange();
}

void DistortionCard::applyLevelOpacity()
{
    // Transparency does not disable a JUCE component: the knob can still be turned, though
    // render() ignores it while auto level is on.
    levelKnob.setAlpha (autoLevelSwitch.getToggleState() ? 0.45f : 1.0f);
}

//==============================================================================
void DistortionCard::layoutKnobRow (const std::vector<RingKnob*>& knobs, juce::Rectangle<int> area)
{
    std::vector<RingKnob*> visible;
    for (auto* knob : knobs)
        if (knob != nullptr && knob->isVisible())
            visible.push_back (knob);

    if (visible.empty())
        return;

    const int n = (int) visible.size();
    const int column = area.getWidth() / n;

    for (int k = 0; k < n; ++k)
    {
        auto* knob = visible[(size_t) k];
        const int width = juce::jmax (0, juce::jmin (knob->getPreferredWidth(), column));
        const int height = juce::jmax (0, juce::jmin (knob->isInlineLayout() ? 34 : 92, area.getHeight()));
        knob->setBounds (area.getX() + k * column + (column - width) / 2, area.getY(), width, height);
    }
}

//==============================================================================
void DistortionCard::render()
{
    QEL_PROFILE_SCOPE ("DistortionCard::render");

    const bool autoLevel = autoLevelSwitch.getToggleState();
    // With auto level on, the level entry is a fixed -1, so turning that knob does not cause a new
    // rendering.
    const std::array<double, 4> key { (double) getStyle(), driveKnob.getDisplayValue(),
                                      autoLevel ? -1.0 : levelKnob.getValue(), mixKnob.getDisplayValue() };

    // The check for an empty curve makes the first call render whatever the initial key holds.
    if (key == cacheKey && ! shaped.empty())
        return;

    cacheKey = key;
    ++renderCount;

    stage.style = (uint8_t) getStyle();
    stage.setDrive ((float) key[1]);
    stage.setMix ((float) (key[3] / 100.0));
    // Level 50 is unity gain and 100 doubles it; auto level uses unity.
    stage.setLevel (autoLevel ? 1.0f : (float) (key[2] / 50.0));
    // Clears what the previous run left behind, so that the curve depends on the settings alone.
    stage.reset();

    // The stage's own limit decides the level the reference is drawn at.
    const float o = stage.levelTarget;

    reference.assign ((size_t) curveLength, 0.0f);
    shaped.assign ((size_t) curveLength, 0.0f);
    float peak = 0.0f;

    // These samples go through the stage unrecorded, to let it settle after the reset. They are
    // two full turns of the 4096-sample tone, so recording starts at phase zero.
    constexpr int settle = 8192;
    for (int i = 0; i < settle + curveLength; ++i)
    {
        // Ten whole cycles fit into 4096 samples, so the wrap of the index leaves no jump in the
        // sine.
        const float s = 0.8f * std::sin (juce::MathConstants<float>::twoPi * 10.0f * (float) (i % 4096) / 4096.0f);
        const float y = stage.processSample (s);

        if (i >= settle)
        {
            reference[(size_t) (i - settle)] = s * o;
            shaped[(size_t) (i - settle)] = y;
            peak = juce::jmax (peak, std::abs (y));
        }
    }

    // Leaves 8 % above the peak but never goes below 1.15: a peak of 0.8 gives 1.15 and one of 1.2
    // gives 1.296. As it cannot be zero, paint() can divide by it.
    displayRange = juce::jmax (1.08f * peak, 1.15f);
}

juce::Rectangle<float> DistortionCard::getPlotArea() const
{
    const auto a = curveArea.toFloat();
    return { a.getX() + 10.0f, a.getY() + 8.0f, juce::jmax (a.getWidth() - 20.0f, 0.0f), juce::jmax (a.getHeight() - 16.0f, 0.0f) };
}

void DistortionCard::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("DistortionCard::paint");

    const auto colours = CardColours::fromTokens();
    drawCardBackground (g, getLocalBounds().toFloat(), colours);

    if (captionArea.getWidth() > 0 && captionArea.getHeight() > 0)
        drawBottomCaption (g, "Style", captionArea.toFloat());

    const auto header = layoutCardHeader (getLocalBounds(), orderHandle.isVisible());
    drawCardTitle (g, "Distortion", header.getTitleArea(), colours);
    drawInsetPanel (g, curveArea.toFloat(), colours);

    // Too flat for a curve, so the stage is not run either.
    if (curveArea.getHeight() < 30)
        return;

    render();

    const auto plot = getPlotArea();
    const float R = displayRange;
    const float middle = plot.getCentreY();
    const float half = plot.getHeight() * 0.5f;
    const auto xAt = [&] (int i) { return plot.getX() + (float) i * plot.getWidth() / (float) (curveLength - 1); };
    // Limits the value to the range before scaling, so the curve stays inside the plot. With a
    // half height of 60 px and a range of 1.15, a value of 1 lies about 52 px above the middle.
    const auto yAt = [&] (float v) { return middle - juce::jlimit (-R, R, v) * half / R; };

    const auto curveColour = token ("distortion.curve").withMultipliedAlpha (enableSwitch.getToggleState() ? 1.0f : 0.35f);

    juce::Path referencePath, shapedPath, difference;
    // JUCE stores a marker, x and y for each point, hence three numbers; the difference shape
    // visits each sample twice.
    referencePath.preallocateSpace (3 * curveLength + 3);
    shapedPath.preallocateSpace (3 * curveLength + 3);
    difference.preallocateSpace (6 * curveLength + 6);

    for (int i = 0; i < curveLength; ++i)
    {
        const juce::Point<float> r (xAt (i), yAt (reference[(size_t) i]));
        const juce::Point<float> s (xAt (i), yAt (shaped[(size_t) i]));

        if (i == 0)
        {
            referencePath.startNewSubPath (r);
            shapedPath.startNewSubPath (s);
            difference.startNewSubPath (r);
        }
        else
        {
            referencePath.lineTo (r);
            shapedPath.lineTo (s);
            difference.lineTo (r);
        }
    }

    // Going back along the shaped curve from right to left closes the outline around the area
    // between the two waves.
    for (int i = curveLength - 1; i >= 0; --i)
        difference.lineTo (xAt (i), yAt (shaped[(size_t) i]));
    difference.closeSubPath();

    g.setColour (curveColour.withMultipliedAlpha (0.22f));
    g.fillPath (difference);

    const auto dim = token ("text.dim");
    g.setColour (dim.withAlpha (0.45f));
    g.drawLine (plot.getX(), middle, plot.getRight(), middle, 1.5f);

    // The guides at full scale appear once the peak passes about 1.11, that is 1.2 / 1.08.
    if (R > 1.2f)
    {
        g.setColour (curveColour.withMultipliedAlpha (0.4f));
        // One path per guide: the dash stroker would join the end of one to the start of the next.
        for (const float level : { 1.0f, -1.0f })
        {
            juce::Path guide;
            guide.startNewSubPath (plot.getX(), yAt (level));
            guide.lineTo (plot.getRight(), yAt (level));
            strokeDashed (g, guide, 1.2f, 6.0f, 4.0f);
        }
    }

    g.setColour (dim.withAlpha (0.8f));
    strokeDashed (g, referencePath, 1.5f, 3.0f, 4.0f);

    g.setColour (curveColour);
    // Stroked last, so the shaped wave lies over the fill, the guides and the reference.
    g.strokePath (shapedPath, juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void DistortionCard::resized()
{
    QEL_PROFILE_SCOPE ("DistortionCard::resized");

    const auto header = layoutCardHeader (getLocalBounds(), orderHandle.isVisible());
    placeHeaderSwitches (header, orderHandle, enableSwitch);
    autoLevelSwitch.setBounds (placeHeaderControlRight (header, autoLevelSwitch.getPreferredWidth(), 24));

    const auto body = layoutInsertCardBody (header);
    // Kept for paint(), getPlotArea() and the live repaint, which do not compute the body layout
    // again.
    curveArea = body.area;
    captionArea = body.caption;
    layoutKnobRow ({ &driveKnob, &levelKnob, &mixKnob }, body.knobRow);
    styleSelector.setBounds (body.selectorRow);
}

} // namespace qel::ui
