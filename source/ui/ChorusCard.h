#pragma once

#include "ui/EffectCardFrame.h"
#include "ui/SegmentedControl.h"

#include <functional>

namespace qel::ui
{

// The chorus card: on/off, the voice count, Rate, Depth, Width and Mix, over one scrolling
// sine trace per voice (the last three seconds of its modulation, now at the right) with a
// head dot, and a stereo bar showing where each voice sits. The owner pushes the engine's
// phase and makes it flash on note onsets.
class ChorusCard : public EffectCardFrame
{
public:
    ChorusCard();
    ~ChorusCard() override;

    SegmentedControl voicesSelector { { "2", "3", "4" }, 1 };
    RingKnob rateKnob { "Rate" };
    RingKnob depthKnob { "Depth" };
    RingKnob widthKnob { "Width" };
    RingKnob mixKnob { "Mix" };

    // 2, 3 or 4 from the selected segment; no selection counts as 2.
    int getVoices() const;
    // Below 2 selects "2", above 4 selects "4"; notifies (and so reaches onChange) only when asked.
    void setVoices (int voices, bool notify);

    // The engine's phase in cycles; only its fraction is kept.
    void setLfoPhase (double phaseInCycles);
    double getLfoPhase() const noexcept { return phase; }

    // A note onset of level 0..1: lines and head dots swell and fade within 0.4 s.
    void flash (float level);
    float getFlash() const noexcept { return flashLevel; }

    float getTraceWidth() const noexcept { return 4.0f * flashLevel + 3.5f; }
    float getHeadRadius() const noexcept { return 3.0f * flashLevel + 6.0f; }

    // Where a voice sits in a picture area: its pan -1..1, the centre line of its trace, its
    // head dot now and the top of its marker in the stereo bar.
    struct VoiceGeometry
    {
        float pan, centreY, headY, markerY;
    };
    VoiceGeometry getVoiceGeometry (int voice, juce::Rectangle<int> area) const;

    juce::Rectangle<int> getCaptionArea() const noexcept { return captionArea; }

    // The traces and head dots: the swing of every voice about its centre line.
    juce::Rectangle<int> getMovingArea() const override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

private:
    // The picture's measures: F the height the traces use, B its top, H its centre line, A the
    // traces' left end, G their right end (now), Q the stereo bar's left, M the amplitude.
    struct PictureGeometry
    {
        float F, B, H, A, Q, G, M;
    };
    PictureGeometry getPictureGeometry (juce::Rectangle<int> area) const;

    bool wantsAnimation() const override;
    void settle() override;
    bool pictureFits (juce::Rectangle<int> area) const override;
    void paintStillHeader (juce::Graphics&) override;
    void paintStillPicture (juce::Graphics&, juce::Rectangle<int>) override;
    void paintPicture (juce::Graphics&, juce::Rectangle<int>) override;
    void layoutHeaderControls (juce::Rectangle<int> row) override;

    double phase = 0.0;
    float flashLevel = 0.0f;
    juce::Rectangle<int> captionArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChorusCard)
};

} // namespace qel::ui
