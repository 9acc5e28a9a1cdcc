#pragma once

#include "sound/FilterStage.h"
#include "ui/OrderHandle.h"
#include "ui/RingKnob.h"
#include "ui/SegmentedControl.h"
#include "ui/SelectBox.h"
#include "ui/SwitchToggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace qel::ui
{

// The filter insert's card: on/off, key tracking, type, style, cutoff, resonance and mix,
// over the magnitude response of a private copy of the engine's filter. The marker on the
// curve drags cutoff (across) and resonance (up and down) together.
// Passive: every change calls onChange; the owner reads the controls and sets them quietly.
class FilterCard : public juce::Component
{
public:
    FilterCard();
    ~FilterCard() override;

    std::function<void()> onChange;

    SwitchToggle enableSwitch { juce::String() };
    SwitchToggle keyTrackingSwitch { "Key Tracking" };
    SegmentedControl typeSelector { { "Low Pass", "High Pass", "Band Pass" }, 0 };
    SelectBox styleBox;
    RingKnob cutoffKnob { "Cutoff" };
    RingKnob resonanceKnob { "Resonance" };
    RingKnob mixKnob { "Mix" };
    OrderHandle orderHandle;

    // Engine types: 0 low pass, 1 band pass, 2 high pass.
    static int engineTypeOfSegment (int segment);
    static int segmentOfEngineType (int engineType); // -1 for anything else

    int getType() const;                        // no selection gives 0
    void setType (int engineType, bool notify); // other values change nothing
    int getStyle() const;                       // 0 Ladder, 1 Dual Stage, 2 Precision, 3 Smooth
    void setStyle (int style, bool notify);

    void setOrderNumber (int number);
    int getOrderNumber() const noexcept { return orderHandle.getOrderNumber(); }

    // The name of the envelope that moves the cutoff, shown in a pill; empty for none.
    void setEnvelopeName (const juce::String& name);
    const juce::String& getEnvelopeName() const noexcept { return envelopeName; }

    // The plotted response at f Hz, in dB within -36..+18, from the knobs' display values.
    double magnitudeDbAt (double hz) const;

    // Plot geometry over a plot area: 20 Hz..20 kHz across its middle 88 %, +18 dB at the
    // top + 12 down to -36 dB at the inner height D below it.
    static float plotInnerHeight (juce::Rectangle<float> area);
    static float xOfFrequency (juce::Rectangle<float> area, double hz);
    static float yOfDb (juce::Rectangle<float> area, double db);

    // Where the pair of value pills (pairWidth x 20) goes beside a marker: above, below,
    // right, left, the first that stays inside `inner` and clear of the marker's 18 px box
    // and of the envelope pill; else the side of the plot away from the marker.
    static juce::Point<float> placeValuePills (juce::Point<float> marker, float pairWidth, juce::Rectangle<float> inner,
                                               std::optional<juce::Rectangle<float>> namePill);

    static void drawValuePill (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, bool highlighted);
    static float valuePillWidth (const juce::String& text);

    // A press or drag at a point of the card: cutoff from x, resonance from y (kept when the
    // plot has no inner height).
    void setCutoffResonanceFromPoint (juce::Point<float> point);

    juce::Rectangle<int> getPlotArea() const noexcept { return plotArea; }
    juce::Rectangle<int> getCaptionArea() const noexcept { return captionArea; }
    bool isDragging() const noexcept { return dragging; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    void changed();

    mutable qel_chords::FilterStage stage;
    juce::String envelopeName;
    bool dragging = false;
    juce::Rectangle<int> plotArea, captionArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterCard)
};

} // namespace qel::ui
