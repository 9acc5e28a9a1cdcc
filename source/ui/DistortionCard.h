#pragma once

#include "sound/DistortionStage.h"
#include "ui/OrderHandle.h"
#include "ui/RingKnob.h"
#include "ui/SegmentedControl.h"
#include "ui/SwitchToggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

namespace qel::ui
{

// The distortion insert's card: on/off, style, drive, level with Auto Level, and mix, beside
// two cycles of a test sine before and after a private copy of the engine's stage.
// Passive: every user change calls onChange; the owner reads the controls and sets them
// quietly when it loads a sound.
class DistortionCard : public juce::Component
{
public:
    using WatchedSwitch = qel::ui::WatchedSwitch;

    DistortionCard();
    ~DistortionCard() override;

    std::function<void()> onChange;

    SwitchToggle enableSwitch { juce::String() };
    WatchedSwitch autoLevelSwitch { "Auto Level" };
    SegmentedControl styleSelector { { "Overdrive", "Hard Clip", "Soft Clip", "Foldback", "BitCrusher" }, 0 };
    RingKnob driveKnob { "Drive" };
    RingKnob levelKnob { "Level" };
    RingKnob mixKnob { "Mix" };
    OrderHandle orderHandle;

    // Engine styles: 0 Soft Clip, 1 Hard Clip, 2 Overdrive, 3 Foldback, 4 BitCrusher.
    static int engineStyleOfSegment (int segment);
    static int segmentOfEngineStyle (int engineStyle); // -1 for anything else

    // The engine style of the selected segment; no selection counts as Overdrive (2).
    int getStyle() const;
    // Any value outside 0..4 changes nothing.
    void setStyle (int engineStyle, bool notify);

    void setOrderNumber (int number);
    int getOrderNumber() const noexcept { return orderHandle.getOrderNumber(); }

    // The knob-row layout of the synth and effect cards: the visible knobs in equal columns of
    // width / n, each at min (preferred width, column) centred in its column, from the top,
    // 92 px high (34 inline) but never higher than the area.
    static void layoutKnobRow (const std::vector<RingKnob*>& knobs, juce::Rectangle<int> area);

    // The curves as last rendered: 819 samples each, and the display range R.
    void render();
    const std::vector<float>& getReferenceCurve() const noexcept { return reference; }
    const std::vector<float>& getShapedCurve() const noexcept { return shaped; }
    float getDisplayRange() const noexcept { return displayRange; }
    int getRenderCount() const noexcept { return renderCount; }

    juce::Rectangle<int> getCurveArea() const noexcept { return curveArea; }
    juce::Rectangle<int> getCaptionArea() const noexcept { return captionArea; }
    // Where the curves are drawn inside the curve area.
    juce::Rectangle<float> getPlotArea() const;

    static constexpr int curveLength = 819;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void userChanged();
    void applyLevelOpacity();

    qel_chords::DistortionStage stage;
    std::vector<float> reference, shaped;
    float displayRange = 1.15f;
    std::array<double, 4> cacheKey { -1.0, -1.0, -1.0, -1.0 };
    int renderCount = 0;
    juce::Rectangle<int> curveArea, captionArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DistortionCard)
};

} // namespace qel::ui
