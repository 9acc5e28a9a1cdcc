#pragma once

#include "ui/SegmentedControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace qel::ui
{

// What the synthesizer plays: a triggered trace of the mono sum with three fading trails, a
// stereo field (mid up, side across), two level meters with peak hold and a dB readout, of
// the signal before or after the effects. Passive: the owner's sample source fills the
// card's buffers; the card polls it at 30 Hz while showing and 4 Hz while hidden.
class OutputScopeCard : public juce::Component,
                        private juce::Timer
{
public:
    enum Tap
    {
        PreFx = 0,
        PostFx = 1
    };

    using SampleSource = std::function<void (float* left, float* right, int count)>;

    static constexpr int blockSize = 2048;
    static constexpr int windowSize = 1024;

    OutputScopeCard();
    ~OutputScopeCard() override;

    std::function<void (Tap)> onTapChanged;

    // Replaces the source (empty: none, and the timer stops).
    void setSampleSource (SampleSource source);

    Tap getTap() const;
    // A different tap starts the display afresh; the same one does nothing at all.
    void setTap (Tap tap, bool notify);

    // One poll: read the source, update peaks and holds, build the trace, repaint.
    void refresh();

    // Read-outs of the display state.
    // The poll period in ms, 0 while stopped.
    int getPollInterval() const noexcept { return isTimerRunning() ? juce::Timer::getTimerInterval() : 0; }
    float getDisplayGain() const noexcept { return displayGain; }
    int getTrigger() const noexcept { return trigger; }
    float getPeak (int channel) const noexcept { return channel == 0 ? peakL : peakR; }
    float getHold (int channel) const noexcept { return channel == 0 ? holdL : holdR; }
    int getSilentRefreshes() const noexcept { return silentRefreshes; }
    const juce::Path& getCurrentTrace() const noexcept { return traces[(size_t) traceIndex]; }
    juce::String getReadoutText() const;

    juce::Rectangle<int> getScopeArea() const noexcept { return scopeArea; }
    juce::Rectangle<int> getStereoArea() const noexcept { return stereoArea; }
    juce::Rectangle<int> getContentPanel() const noexcept { return contentPanel; }
    SegmentedControl& getTapSelector() noexcept { return tapSelector; }

    // The readout colour threshold: holds from here read as too loud.
    static constexpr float alertLevel = 0.89f;
    // The trace gain a mono peak asks for: 0.85 / max (0.02, peak), capped at 40, at least 0.25.
    static float targetGainFor (float monoPeak);

    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void timerCallback() override;
    void applyTimerRule();
    int wantedInterval() const;
    void clearHistory (bool notify);
    void clearTraces();
    float mono (int i) const noexcept { return (left[(size_t) i] + right[(size_t) i]) * 0.5f; }

    SampleSource source;
    SegmentedControl tapSelector { { "Pre FX", "Post FX" }, 1 };
    std::array<float, blockSize> left {}, right {};
    std::array<juce::Path, 4> traces;
    int traceIndex = 0;
    int trigger = 0;
    float displayGain = 1.0f;
    float peakL = 0.0f, peakR = 0.0f;
    float holdL = 0.0f, holdR = 0.0f;
    int silentRefreshes = 0;
    juce::Rectangle<int> contentPanel, scopeArea, stereoArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputScopeCard)
};

} // namespace qel::ui
