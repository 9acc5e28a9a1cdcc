#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qel::ui
{

// The MIDI page's re-scan icon: a circular arrow that calls back on a left press and spins
// once (about half a second) as feedback. Standalone program only.
class RefreshButton : public juce::Component,
                      public juce::SettableTooltipClient,
                      private juce::Timer
{
public:
    RefreshButton();
    ~RefreshButton() override;

    std::function<void()> onClick;

    float getSpinAngle() const noexcept { return spinAngle; }
    bool isSpinning() const { return isTimerRunning(); }
    bool isHovered() const noexcept { return hovered; }

    static constexpr float spinStep = 0.20933f;
    static constexpr int tickIntervalMs = 16;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // One step of the spin; the timer calls it 60 times a second.
    void timerCallback() override;

private:
    float spinAngle = 0.0f;
    bool hovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RefreshButton)
};

} // namespace qel::ui
