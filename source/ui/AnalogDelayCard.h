#pragma once

#include "ui/EffectCardFrame.h"
#include "ui/TapHistory.h"

#include <functional>
#include <vector>

namespace qel::ui
{

// The tape delay's card: on/off, Freeze, Time, Feedback, Warmth, Wobble and Mix, over an
// echo train: the sound's waveform once per echo, each copy smaller, further right and
// higher, darker as warmth rises, swaying with wobble and lighting up as a played note's
// echoes pass. The owner feeds it input blocks and note onsets (taps).
class AnalogDelayCard : public EffectCardFrame
{
public:
    AnalogDelayCard();
    ~AnalogDelayCard() override;

    SwitchToggle freezeSwitch { "Freeze" };
    RingKnob timeKnob { "Time" };
    RingKnob feedbackKnob { "Feedback" };
    RingKnob warmthKnob { "Warmth" };
    RingKnob wobbleKnob { "Wobble" };
    RingKnob mixKnob { "Mix" };

    static constexpr int waveformLength = 1024;
    static constexpr int maxEchoes = 14;
    static constexpr int maxTaps = 32;
    static constexpr double tapMemorySeconds = 16.0;

    // A note onset of level 0..1, stamped now; taps older than 16 s are forgotten and at most
    // 32 are kept.
    void addTap (float level);
    // A block of the effect's input becomes the waveform the echoes repeat: 1024 values
    // picked evenly from it, scaled to a peak of 0.85. Null, shorter than 16 samples or
    // quieter than a peak of 0.02 changes nothing.
    void feedInput (const float* samples, int count);

    // The echo levels for Feedback (percent), or Freeze: from 1, each the saturated product
    // of the last and the feedback, until one falls below 0.04; at most 14.
    static std::vector<float> echoLevels (double feedbackPercent, bool freeze);

    // How an echo darkens at a Warmth (percent): low-pass passes and their coefficient, then
    // tanh (drive x) / drive.
    struct EchoShaping
    {
        int passes;
        float coefficient;
        float drive;
    };
    static EchoShaping echoShapingFor (double warmthPercent);

    // The colour of echo `index` of an echo train whose farthest echo is `last`.
    static juce::Colour echoColour (int index, int last, double warmthPercent, bool enabled);

    // Rebuilds the echo waveforms from the source now (paint does it only when needed).
    void rebuildEchoes();

    const std::vector<float>& getSourceWaveform() const noexcept { return source; }
    const std::vector<std::vector<float>>& getEchoWaveforms() const noexcept { return echoes; }
    const std::vector<float>& getLevels() const noexcept { return levels; }
    int getTapCount() const noexcept { return taps.size(); }
    double getWobblePhase() const noexcept { return wobblePhase; }

    // The echo train, swaying to either side as far as Wobble takes it.
    juce::Rectangle<int> getMovingArea() const override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

private:
    // The train's measures in a picture area whose farthest echo is `last`: T the delay (s),
    // wob the wobble 0..1, A the amplitude, K and R each echo's step right and up, V the
    // waveform's width, (x0, y0) where echo 0 starts.
    struct TrainGeometry
    {
        float T, wob, A, K, R, V, y0, x0;
    };
    TrainGeometry getTrainGeometry (juce::Rectangle<int> area, int last) const;

    bool echoesOutOfDate() const;
    float tapGlow (int echo, double nowSeconds, double delaySeconds) const;

    bool wantsAnimation() const override;
    void settle() override;
    bool pictureFits (juce::Rectangle<int> area) const override;
    void paintPicture (juce::Graphics&, juce::Rectangle<int>) override;
    void layoutHeaderControls (juce::Rectangle<int> row) override;

    std::vector<float> source;
    std::vector<std::vector<float>> echoes;
    std::vector<float> levels;
    double builtWarmth = -1.0, builtFeedback = -1.0, builtFreeze = -1.0;
    bool dirty = true;

    TapHistory taps { tapMemorySeconds, maxTaps };
    double wobblePhase = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalogDelayCard)
};

} // namespace qel::ui
