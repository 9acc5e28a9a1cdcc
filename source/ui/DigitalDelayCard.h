#pragma once

#include "ui/EffectCardFrame.h"
#include "ui/TapHistory.h"

#include <functional>
#include <vector>

namespace qel::ui
{

// The digital delay's card: on/off, Ping Pong, Time, Feedback, Tone and Mix, over an echo
// graph of three seconds (one bar per echo, as high as its level) with a beat grid at the
// tempo; in ping pong the echoes alternate above (left) and below (right) the centre line.
// Time follows the tempo in eight divisions or is free in milliseconds: a right click on the
// Time knob switches (the "Sync" switch is a hidden child); dragging in the graph sets Time
// and Feedback together. The owner passes the tempo and feeds note onsets (taps).
class DigitalDelayCard : public EffectCardFrame
{
public:
    DigitalDelayCard();
    ~DigitalDelayCard() override;

    SwitchToggle syncSwitch { "Sync" };
    SwitchToggle pingPongSwitch { "Ping Pong" };
    RingKnob timeKnob { "Time" };
    RingKnob feedbackKnob { "Feedback" };
    RingKnob toneKnob { "Tone" };
    RingKnob mixKnob { "Mix" };

    static constexpr int divisionCount = 8;
    static constexpr int maxTaps = 32;
    static constexpr int maxEchoes = 63;
    static constexpr double graphSeconds = 3.0;

    // "1/16", "1/8 T", "1/8", "1/4 T", "1/8 D", "1/4", "1/4 D", "1/2"; indexes outside 0..7
    // are clamped.
    static juce::String divisionName (int index);
    static double divisionBeats (int index);

    // Switches between synced and free time, keeping the delay as near as the new mode
    // allows; free time comes back to the last free time when that is within 50 %.
    void setSync (bool sync, bool notify);
    // The Time knob's range tells the mode.
    bool isSynced() const noexcept { return timeKnob.getMaximum() < 20.0; }

    // Clamped to 20..400.
    void setBpm (double bpm);
    double getBpm() const noexcept { return bpm; }

    double getDelaySeconds() const;
    // The last free delay time in ms, kept while synced.
    double getFreeTime() const noexcept { return freeTime; }

    // The Time knob's text: the division's name when synced, else milliseconds or seconds.
    juce::String formatTime (double value) const;

    // A note onset of level 0..1, stamped now; taps more than 4 s older than it are dropped
    // and at most 32 are kept.
    void addTap (float level);
    int getTapCount() const noexcept { return taps.size(); }

    struct Echo
    {
        float time; // seconds
        float level;
        bool side; // right channel, drawn below the line
    };
    // Up to 63 echoes within the graph's three seconds, the first at full level.
    std::vector<Echo> getEchoes() const;

    // The glow of echo `index` (0: the input) from the taps passing it now.
    float tapGlow (int index) const;
    // The newest tap's play line shows for three seconds.
    bool showsPlayLine() const;

    // Where the graph sits in the picture area.
    struct Graph
    {
        float left, width, top, height;
        float baseline, reach; // bars rise (or hang) up to `reach` from the baseline
        float xAt (double seconds) const { return left + width * (float) (seconds / graphSeconds); }
    };
    Graph getGraph() const;

    struct BeatLine
    {
        float x;
        bool numbered;
    };
    // One line per beat from 0 to 3 s; the ones too near the right end carry no number.
    std::vector<BeatLine> getBeatGrid() const;

    // A press or drag in the graph at a card position: Time from x, Feedback from the height
    // above the baseline, both as user edits.
    void applyGraphDrag (juce::Point<float> position);
    bool isDragging() const noexcept { return dragging; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    float tapGlow (int index, const std::vector<Echo>& echoes, double nowSeconds) const;

    void editMade() override;
    bool wantsAnimation() const override;
    void settle() override;
    bool pictureFits (juce::Rectangle<int> area) const override;
    void paintPicture (juce::Graphics&, juce::Rectangle<int>) override;

    double bpm = 120.0;
    double freeTime = 0.0; // the constructor sets the free time row's initial value
    static constexpr double tapMemorySeconds = 4.0;
    TapHistory taps { tapMemorySeconds, maxTaps };
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DigitalDelayCard)
};

} // namespace qel::ui
