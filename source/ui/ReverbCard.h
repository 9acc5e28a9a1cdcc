#pragma once

#include "ui/CardHeaderLayout.h"
#include "ui/OrderHandle.h"
#include "ui/ReverbAnalysis.h"
#include "ui/RingKnob.h"
#include "ui/SegmentedControl.h"
#include "ui/SettingKnob.h"
#include "ui/SwitchToggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace qel_chords
{
struct ReverbEffect;
}

namespace qel::ui
{

// The reverb's card on the FX page: on/off, six knobs and a picture of what they do, in one
// of three views. Waterfall and Bloom draw a measurement of the program's own plate (its
// impulse response rendered offline); Room draws a perspective room that follows Size, with
// sound ripples animated at 30 Hz.
//
// Passive: every user change calls onChange; the owner reads the controls, and pushes stored
// values into them without notification.
//
// The measurement runs on one worker thread per card, fed through a single request slot in
// which the latest request wins; results come back as posted messages that hold only a weak
// reference to the card. The first measurement, and any while the card is not on screen,
// runs at once on the message thread.
class ReverbCard : public juce::Component,
                   public juce::Timer
{
public:
    static constexpr int defaultWidth = 820, defaultHeight = 336;
    static constexpr int compactBelow = 480; // inner widths below this lay the knobs out inline

    enum View
    {
        waterfallView = 0,
        bloomView = 1,
        roomView = 2
    };

    ReverbCard();
    ~ReverbCard() override;

    // Children in this order: the six knobs, the switch, the handle, the view selector.
    RingKnob sizeKnob { "Size" };
    RingKnob decayKnob { "Decay" };
    RingKnob preDelayKnob { "Pre-Delay" };
    RingKnob dampingKnob { "Damping" };
    RingKnob lowCutKnob { "Low Cut" };
    RingKnob mixKnob { "Mix" };
    SwitchToggle enableSwitch { juce::String() };
    OrderHandle handle;
    SegmentedControl viewSelector { { "Waterfall", "Bloom", "Room" }, waterfallView };

    std::function<void()> onChange;

    // The effect's position in the chain, shown on the handle.
    void setOrderNumber (int number);
    int getOrderNumber() const noexcept { return handle.getOrderNumber(); }

    // The seconds the views show: frozen while a picture drag lasts, else
    // pre-delay + 1.25 x decay, between 1.5 and 14 s.
    float getDisplayLength() const;
    // x of a time in the Bloom view's span of the picture area.
    float timeToX (double seconds) const;

    // Runs the Room view's 30 Hz timer while that view shows; stops it otherwise. The owner
    // calls it when a page around the card is shown again.
    void updateTimer();
    // Off: the Room view's ripples stand still. On at first.
    void setAnimationEnabled (bool enabled);
    bool isAnimationEnabled() const noexcept { return animationEnabled; }

    //==============================================================================
    // The measurement.
    static ReverbAnalysis analyse (qel_chords::ReverbEffect& reverb, const ReverbAnalysisRequest& request);

    // The five settings as the knobs hold them, with the current display length.
    ReverbAnalysisRequest getRequest() const;

    // Before drawing Waterfall or Bloom: makes the shown analysis follow the knobs, at once
    // the first time and while the card is not on screen, else through the worker.
    void ensureAnalysis();
    // A measurement of the knobs' settings with the card's own reverb, on this thread.
    void analyseNow();
    // Makes an analysis the one the views draw.
    void applyAnalysis (ReverbAnalysis analysis);

    const ReverbAnalysis& getShownAnalysis() const noexcept { return shown; }
    bool hasAnalysis() const noexcept { return analysed; }

    // A read-only view of the worker's side, for diagnostics.
    struct WorkerState
    {
        bool started = false;            // the thread runs
        bool requestPending = false;     // the slot holds a request not yet taken
        bool requestOutstanding = false; // the last request's result is awaited
        bool dirty = false;              // a knob changed since the shown analysis
        int requestsSent = 0;            // requests written into the slot
    };
    WorkerState getWorkerState() const;

    //==============================================================================
    // Layout of the card's bounds with a view selector `selectorWidth` wide.
    struct Layout
    {
        CardHeaderLayout header;
        juce::Rectangle<int> selector, graph;
        int knobTop = 0, knobRowHeight = 0;
        bool compact = false;
    };
    static Layout computeLayout (juce::Rectangle<int> bounds, bool handleVisible, int selectorWidth);

    juce::Rectangle<int> getGraphArea() const noexcept { return graphArea; }
    bool isCompact() const noexcept { return compact; }

    // The Decay knob's text: one decimal below 10 s, else up to six significant digits.
    static juce::String formatDecay (double seconds);

    // Room view geometry.
    static float roomScaleFor (double size) { return (float) (size / 100.0 * 1.25 + 0.25); }
    // The back wall's opacity; the left wall has 0.7 and the floor 0.45 of it.
    static float wallAlphaFor (double decay);
    // "12 x 8 x 4.5 m" at Size 60.
    static juce::String roomDimensionsText (double size);
    // A room point (x across, z deep, y up) on screen in r.
    static juce::Point<float> projectPoint (float x, float z, float y, juce::Rectangle<float> r);

    float getRoomScale() const noexcept { return roomScale; }
    double getRipplePhase() const noexcept { return ripplePhase; }
    bool isDragging() const noexcept { return dragging; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

protected:
    // Starts the worker thread; throws std::system_error when it cannot, as std::thread does.
    virtual std::thread launchWorker (std::function<void()> body);

private:
    class ResultMessage;

    void knobChanged (bool analysisSetting);
    void setUpKnob (RingKnob& knob, SettingRef setting, std::function<juce::String (double)> text, bool analysisSetting);
    bool knobsMatch (const ReverbAnalysisRequest& request) const;
    void sendRequest (const ReverbAnalysisRequest& request);
    void shutDownWorker();
    void analysisWorkerLoop();
    static void handleAnalysisResult (ResultMessage& message);

    void dragEdit (juce::Point<float> pointer);

    void paintWaterfall (juce::Graphics&, juce::Rectangle<float> r);
    void paintBloom (juce::Graphics&, juce::Rectangle<float> r);
    void paintRoom (juce::Graphics&, juce::Rectangle<float> r);

    juce::Rectangle<int> graphArea;
    bool compact = false;
    bool dragging = false;
    float lengthOverride = 0.0f;
    juce::Point<float> dragStart;
    double dragStartDecay = 0.0;
    float roomScale = 1.0f;
    double ripplePhase = 0.0;
    double lastTick = 0.0;
    bool animationEnabled = true;

    // Message thread only.
    std::unique_ptr<qel_chords::ReverbEffect> previewReverb;
    ReverbAnalysis shown;
    bool analysed = false;
    bool dirty = true;
    ReverbAnalysisRequest lastRequest;
    bool requestOutstanding = false;
    int requestsSent = 0;
    bool workerStarted = false;
    juce::Component::SafePointer<ReverbCard> safeThis;

    // The worker's; created just before it starts and deleted after it has ended.
    std::unique_ptr<qel_chords::ReverbEffect> workerReverb;
    std::thread worker;

    // Guards exactly the slot, requestPending and stopWorker.
    mutable std::mutex mutex;
    std::condition_variable condition;
    ReverbAnalysisRequest slot;
    bool requestPending = false;
    bool stopWorker = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbCard)
};

} // namespace qel::ui
