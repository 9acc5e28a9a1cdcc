/*
 * Runs the reverb card: knobs, view selector, draggable picture and the measurement behind that
 * picture. A knob change marks the card dirty, and ensureAnalysis later compares the knobs with
 * the result on show. It then either measures at once with previewReverb or leaves the request in
 * a one-place slot for a worker thread, which owns workerReverb. The worker posts its result back
 * as a ResultMessage, and handleAnalysisResult stores it and decides whether the knobs have moved
 * on. The mutex guards slot, requestPending and stopWorker; the other state belongs to the message
 * thread.
 */
#include "ui/ReverbCard.h"

#include "sound/ReverbEffect.h"
#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "ui/DistortionCard.h"
#include "ui/KnobText.h"

#include <cmath>
#include <cstdio>
#include <system_error>

namespace qel::ui
{

namespace
{
// Up to six significant digits, no trailing zeros: "12", "12.5", "13.2839".
juce::String generalNumber (double v)
{
    char buffer[48];
    std::snprintf (buffer, sizeof (buffer), "%g", v);
    return buffer;
}
} // namespace

// A finished analysis on its way to the message thread. It holds only a weak reference, so a
// card destroyed meanwhile never sees it.
class ReverbCard::ResultMessage : public juce::MessageManager::MessageBase
{
public:
    // The analysis cannot be copied, so it is moved in here and moved out again by
    // handleAnalysisResult.
    ResultMessage (juce::Component::SafePointer<ReverbCard> cardIn, ReverbAnalysis resultIn)
        : card (std::move (cardIn)), result (std::move (resultIn))
    {
    }

    // JUCE calls this on the message thread, which makes it legal to touch the card from here.
    void messageCallback() override { ReverbCard::handleAnalysisResult (*this); }

    juce::Component::SafePointer<ReverbCard> card;
    ReverbAnalysis result;
};

//==============================================================================
ReverbCard::ReverbCard()
{
    setUpKnob (
        sizeKnob, presetSetting ("reverb_size"), [] (double v) { return formatPercent (v); }, true);
    setUpKnob (
        decayKnob, presetSetting ("reverb_decay"), [] (double v) { return formatDecay (v); }, true);
    setUpKnob (
        preDelayKnob, presetSetting ("reverb_pre_delay"), [] (double v) { return formatTime (v); }, true);
    setUpKnob (
        dampingKnob, presetSetting ("reverb_damping"), [] (double v) { return formatFrequency (v); }, true);
    setUpKnob (
        lowCutKnob, presetSetting ("reverb_low_cut"), [] (double v) { return formatFrequency (v); }, true);
    // Mix only goes to the engine: the picture does not depend on it.
    setUpKnob (
        mixKnob, presetSetting ("reverb_mix"), [] (double v) { return formatPercent (v); }, false);

    enableSwitch.setToggleState (true, juce::dontSendNotification);
    enableSwitch.onClick = [this] {
        repaint();
        updateTimer();
        if (onChange)
            onChange();
    };
    addAndMakeVisible (enableSwitch);

    handle.setOrderNumber (3);
    addAndMakeVisible (handle);

    viewSelector.setCompact (true);
    viewSelector.onChange = [this] (int) {
        updateTimer();
        repaint();
        if (onChange)
            onChange();
    };
    addAndMakeVisible (viewSelector);

    previewReverb = std::make_unique<qel_chords::ReverbEffect>();
    // The rate must match the one analyseReverb assumes when it turns seconds into samples.
    previewReverb->prepare ((float) ReverbAnalysis::sampleRate);

    // Starts at its target, so the first animated frames do not ease in from some other size.
    roomScale = roomScaleFor (sizeKnob.getValue());
    // Made here, on the message thread: the worker only copies it.
    safeThis = this;

    // Last, because a size change calls resized at once, and that lays out the children set up
    // above.
    setSize (defaultWidth, defaultHeight);
}

ReverbCard::~ReverbCard()
{
    // Before anything else: the worker uses workerReverb and posts to this card.
    shutDownWorker();
    stopTimer();
}

// onValueChange is attached near the end, so the setup calls before it do not reach knobChanged.
// The colour is a callback and follows whatever colours are published when it is called.
void ReverbCard::setUpKnob (RingKnob& knob, SettingRef setting, std::function<juce::String (double)> text, bool analysisSetting)
{
    showSetting (knob, setting);
    knob.setTextFromValue (std::move (text));
    knob.setColourProvider ([] { return published().shellReverbCurve; });
    knob.onValueChange = [this, analysisSetting] (double) { knobChanged (analysisSetting); };
    addAndMakeVisible (knob);
}

// Measures nothing itself: several changes before the next ensureAnalysis cost one analysis.
void ReverbCard::knobChanged (bool analysisSetting)
{
    if (analysisSetting)
        dirty = true;

    repaint();

    if (onChange)
        onChange();
}

void ReverbCard::setOrderNumber (int number)
{
    handle.setOrderNumber (number);
}

juce::String ReverbCard::formatDecay (double seconds)
{
    if (seconds < 10.0)
        return juce::String (seconds, 1) + " s";

    return generalNumber (seconds) + " s";
}

// Longer decays give more opaque walls: 2.5 s gives 0.135, and from about 14.7 s on the value
// stays at 0.5.
float ReverbCard::wallAlphaFor (double decay)
{
    return (float) juce::jmin (decay / 20.0 * 0.6 + 0.06, 0.5);
}

// Height grows with the square root of the scale, so large rooms spread more than they rise: scale
// 1 gives 12 x 8 x 4.5 m, scale 4 gives 48 x 32 x 9.0 m.
juce::String ReverbCard::roomDimensionsText (double size)
{
    const double s = roomScaleFor (size);
    return generalNumber (12.0 * s) + " x " + generalNumber (8.0 * s) + " x " + juce::String (4.5 * std::sqrt (s), 1) + " m";
}

//==============================================================================
float ReverbCard::getDisplayLength() const
{
    // During a drag the axis keeps the length from the press; otherwise changing the decay would
    // move the scale under the pointer.
    if (dragging && lengthOverride > 0.0f)
        return lengthOverride;

    // Pre-delay plus 1.25 decays, in seconds: 20 ms and 2.5 s give 3.145. Very short decays still
    // show 1.5 s.
    return (float) juce::jlimit (1.5, 14.0, preDelayKnob.getValue() / 1000.0 + decayKnob.getValue() * 1.25);
}

// A margin of 14 px on each side: time 0 lies at the left one, the full display length at the
// right one. dragEdit does the reverse with the same margins.
float ReverbCard::timeToX (double seconds) const
{
    const auto span = (double) juce::jmax (graphArea.getWidth() - 28, 0);
    return (float) (graphArea.getX() + 14 + span * seconds / getDisplayLength());
}

void ReverbCard::updateTimer()
{
    if (animationEnabled && viewSelector.getSelectedIndex() >= roomView && isShowing())
    {
        // Reset at each start, so the time spent stopped does not count as part of the first step.
        lastTick = juce::Time::getMillisecondCounterHiRes();
        startTimerHz (30);
    }
    else
    {
        stopTimer();
    }
}

void ReverbCard::setAnimationEnabled (bool enabled)
{
    animationEnabled = enabled;
    updateTimer();
}

void ReverbCard::timerCallback()
{
    QEL_PROFILE_SCOPE ("ReverbCard::timerCallback");

    // Hiding a parent does not call this card's visibilityChanged, so the timer checks for itself
    // and stops.
    if (! isShowing())
    {
        stopTimer();
        return;
    }

    const double now = juce::Time::getMillisecondCounterHiRes();
    // Capped at 0.1 s, so a stalled message thread does not make the ripple leap.
    const double dt = juce::jlimit (0.0, 0.1, (now - lastTick) / 1000.0);
    lastTick = now;

    // Each tick closes 15% of the remaining gap: from 1 towards 2 it goes 1.15, then 1.2775.
    roomScale += (roomScaleFor (sizeKnob.getValue()) - roomScale) * 0.15f;
    // The ripple repeats every 1.2 decays within 2.2 to 6 s, so every 3 s at a decay of 2.5 s. If
    // the decay shortens, the remainder brings the phase back into the new period.
    ripplePhase = std::fmod (ripplePhase + dt, juce::jlimit (2.2, 6.0, decayKnob.getValue() * 1.2));
    repaint (graphArea);
}

void ReverbCard::visibilityChanged()
{
    updateTimer();
}

//==============================================================================
ReverbCard::Layout ReverbCard::computeLayout (juce::Rectangle<int> bounds, bool handleVisible, int selectorWidth)
{
    Layout layout;
    layout.header = layoutCardHeader (bounds, handleVisible);
    const auto& header = layout.header;
    const auto inner = header.inner;
    const int W = inner.getWidth();

    // What the handle leaves of the row.
    int cursor = inner.getX(), left = W;
    if (handleVisible)
    {
        const int step = juce::jmin (W, orderHandleWidth);
        const int used = step + juce::jmin (W - step, 10);
        cursor += used;
        left -= used;
    }

    const int room = left - enableSwitchWidth;
    // Right-aligned while it fits beside the switch. Otherwise it is centred on the room left and
    // overlaps equally on both sides: 120 px in a room of 100 starts 10 px early.
    const int selectorX = room >= selectorWidth ? inner.getRight() - selectorWidth
                                                : cursor + enableSwitchWidth + (room - selectorWidth) / 2;
    layout.selector = { selectorX, inner.getY() + (header.headerHeight - 26) / 2, selectorWidth, 26 };

    layout.compact = W < compactBelow;

    int y = inner.getY() + header.headerHeight;
    int rest = inner.getHeight() - header.headerHeight;
    const int above = juce::jmin (rest, 10);
    y += above;
    rest -= above;

    // Inline knobs take 16 px less, which the picture gets.
    const int grown = rest + (layout.compact ? 16 : 0);
    // The 104 px kept back are the 12 px gap and the 92 px knob row. With 200 px left the picture
    // gets 96, or 112 when compact, where 88 remain for the gap and two inline rows (42 + 34).
    // Below 145 it holds at 40 px until even that does not fit.
    const int picture = juce::jmax (0, juce::jmin (grown >= 145 ? grown - 104 : 40, rest));
    layout.graph = { inner.getX(), y, W, picture };
    y += picture;
    rest -= picture;

    const int below = juce::jmin (rest, 12);
    layout.knobTop = y + below;
    layout.knobRowHeight = juce::jmax (0, juce::jmin (rest - below, 92));
    return layout;
}

void ReverbCard::resized()
{
    QEL_PROFILE_SCOPE ("ReverbCard::resized");

    const auto layout = computeLayout (getLocalBounds(), handle.isVisible(), viewSelector.getPreferredWidth());

    placeHeaderSwitches (layout.header, handle, enableSwitch);
    viewSelector.setBounds (layout.selector);

    graphArea = layout.graph;
    compact = layout.compact;

    const std::vector<RingKnob*> knobs { &sizeKnob, &decayKnob, &preDelayKnob, &dampingKnob, &lowCutKnob, &mixKnob };
    for (auto* knob : knobs)
        knob->setInlineLayout (compact);

    const auto inner = layout.header.inner;
    if (! compact)
    {
        DistortionCard::layoutKnobRow (knobs, { inner.getX(), layout.knobTop, inner.getWidth(), layout.knobRowHeight });
        return;
    }

    // Two rows of three.
    const int column = inner.getWidth() / 3;
    // All six share the widest knob's width, limited to the column, so both rows line up.
    int widest = 0;
    for (auto* knob : knobs)
        widest = juce::jmax (widest, knob->getPreferredWidth());
    const int width = juce::jmin (column, widest);

    for (int i = 0; i < (int) knobs.size(); ++i)
    {
        const int col = i % 3, row = i / 3;
        // Rows are 42 px apart and 34 px high, leaving 8 px between them. With a 100 px column and
        // 80 px knobs, the second knob starts 110 px in.
        knobs[(size_t) i]->setBounds (inner.getX() + col * column + (column - width) / 2, layout.knobTop + row * 42, width, 34);
    }
}

//==============================================================================
void ReverbCard::mouseDown (const juce::MouseEvent& e)
{
    QEL_PROFILE_SCOPE ("ReverbCard::mouseDown");

    // Must come before dragging is set: with dragging true, getDisplayLength would hand back the
    // override of an earlier drag.
    lengthOverride = getDisplayLength();
    dragStart = e.position;
    dragStartDecay = decayKnob.getValue();
    dragging = graphArea.toFloat().contains (e.position);

    if (dragging)
        dragEdit (e.position);
}

void ReverbCard::mouseDrag (const juce::MouseEvent& e)
{
    QEL_PROFILE_SCOPE ("ReverbCard::mouseDrag");

    if (dragging)
        dragEdit (e.position);
}

void ReverbCard::mouseUp (const juce::MouseEvent&)
{
    QEL_PROFILE_SCOPE ("ReverbCard::mouseUp");

    // The length follows the knobs again, so the picture is measured once more.
    dragging = false;
    // knobsMatch leaves the length out, so without this flag ensureAnalysis would not notice that
    // the axis has changed.
    dirty = true;
    repaint();
}

void ReverbCard::dragEdit (juce::Point<float> pointer)
{
    const int span = juce::jmax (graphArea.getWidth() - 28, 0);
    // Position along the time axis, 0 to 1, held at the ends when the pointer leaves the graph. A
    // graph with no usable width gives 0 instead of dividing by zero.
    const double p = span > 0 ? juce::jlimit (0.0, 1.0, (pointer.x - (graphArea.getX() + 14.0)) / span) : 0.0;

    switch (viewSelector.getSelectedIndex())
    {
        case roomView:
            sizeKnob.setValue (std::round (100.0 * p), juce::sendNotificationSync);
            break;

        // Halfway along a 3.145 s axis with 20 ms pre-delay asks for 1.5725 - 0.02 = 1.5525 s,
        // before the knob's limits.
        case bloomView:
            // The decay ends where the pointer is; the time axis stays frozen meanwhile.
            decayKnob.setValue (juce::jlimit (decayKnob.getMinimum(), decayKnob.getMaximum(),
                                              getDisplayLength() * p - preDelayKnob.getValue() / 1000.0),
                                juce::sendNotificationSync);
            break;

        // Measured from the press, not from the last move, so returning to the starting point asks
        // for the starting decay again. A move of 150 px to the left turns 2.5 s into 1.25 s.
        default:
            // Every 150 px to the right doubles the decay.
            decayKnob.setValue (juce::jlimit (decayKnob.getMinimum(), decayKnob.getMaximum(),
                                              dragStartDecay * std::pow (2.0, (pointer.x - dragStart.x) / 150.0)),
                                juce::sendNotificationSync);
            break;
    }
}

//==============================================================================
ReverbAnalysis ReverbCard::analyse (qel_chords::ReverbEffect& reverb, const ReverbAnalysisRequest& request)
{
    QEL_PROFILE_SCOPE ("ReverbCard::analyse");
    return analyseReverb (reverb, request);
}

// Reads the knobs, so it belongs on the message thread; the worker gets a finished copy. During a
// drag the length in it is the frozen one.
ReverbAnalysisRequest ReverbCard::getRequest() const
{
    ReverbAnalysisRequest request;
    request.size = sizeKnob.getValue();
    request.decay = decayKnob.getValue();
    request.preDelay = preDelayKnob.getValue();
    request.damping = dampingKnob.getValue();
    request.lowCut = lowCutKnob.getValue();
    request.length = getDisplayLength();
    return request;
}

bool ReverbCard::knobsMatch (const ReverbAnalysisRequest& request) const
{
    return getRequest().sameSettings (request);
}

// Brings the picture up to date, or sees to it that it will be. The first analysis, and any made
// while the card is not showing, is finished on return; later ones arrive by message while the old
// picture stays.
void ReverbCard::ensureAnalysis()
{
    if (! dirty && knobsMatch (shown.request))
        return;

    if (! analysed || ! isShowing())
    {
        analyseNow();
        return;
    }

    const auto request = getRequest();
    // dirty stays set until a result comes in, so repeated calls get this far; comparing requests
    // keeps them from queuing the same work again.
    if (requestOutstanding && request == lastRequest)
        return; // its result is on the way

    requestOutstanding = true;
    lastRequest = request;

    if (! workerStarted)
    {
        // Created before the thread starts, so the loop never finds it null. It is kept if the
        // launch fails, ready for the next attempt.
        if (workerReverb == nullptr)
        {
            workerReverb = std::make_unique<qel_chords::ReverbEffect>();
            workerReverb->prepare ((float) ReverbAnalysis::sampleRate);
        }

        try
        {
            worker = launchWorker ([this] { analysisWorkerLoop(); });
            workerStarted = true;
        }
        catch (const std::system_error&)
        {
            // No thread (the system is out of them): measure here rather than leave the
            // picture frozen. The next request tries to start it again.
            analyseNow();
            return;
        }
    }

    sendRequest (request);
}

// Clears the outstanding flag because this result answers the current knobs. A worker result still
// on its way is applied when it lands, and handleAnalysisResult marks the card dirty if it does
// not match.
void ReverbCard::analyseNow()
{
    dirty = false;
    requestOutstanding = false;
    applyAnalysis (analyse (*previewReverb, getRequest()));
}

void ReverbCard::applyAnalysis (ReverbAnalysis analysis)
{
    QEL_PROFILE_SCOPE ("ReverbCard::applyAnalysis");
    shown = std::move (analysis);
    analysed = true;
}

ReverbCard::WorkerState ReverbCard::getWorkerState() const
{
    WorkerState state;
    state.started = workerStarted;
    state.requestOutstanding = requestOutstanding;
    state.dirty = dirty;
    state.requestsSent = requestsSent;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        state.requestPending = requestPending;
    }
    return state;
}

// std::thread throws std::system_error when no thread can be started, which ensureAnalysis
// catches.
std::thread ReverbCard::launchWorker (std::function<void()> body)
{
    return std::thread (std::move (body));
}

// The newest request wins: if a knob moves three times during one analysis, the worker goes on to
// measure the last position and skips the others. requestsSent still counts all three.
void ReverbCard::sendRequest (const ReverbAnalysisRequest& request)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        slot = request; // replaces one not yet taken
        requestPending = true;
    }
    // After the lock is released, so the woken worker does not have to wait for it.
    condition.notify_one();
    ++requestsSent;
}

// The flag is set under the mutex, so the worker cannot miss it between its check and its wait. A
// request not yet taken is dropped; one in progress holds up the join until it is done.
void ReverbCard::shutDownWorker()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        stopWorker = true;
        requestPending = false;
    }
    condition.notify_all();

    // An analysis in progress finishes and posts its result, which finds no card.
    if (worker.joinable())
        worker.join();
}

// The mutex is held throughout except while measuring and posting.
void ReverbCard::analysisWorkerLoop()
{
    std::unique_lock<std::mutex> lock (mutex);

    while (! stopWorker)
    {
        // Checked before waiting, so a request sent during an analysis, whose notification woke
        // nobody, is still found. After a wake the loop starts over, which covers spurious wakes
        // and shutdown alike.
        if (! requestPending)
        {
            condition.wait (lock);
            continue;
        }

        const auto request = slot;
        requestPending = false;
        // Released for the long part, or sendRequest and getWorkerState would block the message
        // thread for a whole analysis.
        lock.unlock();

        auto result = analyse (*workerReverb, request);
        (new ResultMessage (safeThis, std::move (result)))->post();

        // Needed again before the loop condition reads stopWorker.
        lock.lock();
    }
}

void ReverbCard::handleAnalysisResult (ResultMessage& message)
{
    auto* card = message.card.getComponent();
    if (card == nullptr)
        return;

    // A result for an older request leaves the flag set, since the newer one is still to come.
    if (card->requestOutstanding && message.result.request == card->lastRequest)
        card->requestOutstanding = false;

    // Older results are shown too, so the picture keeps following a knob that is still moving.
    card->applyAnalysis (std::move (message.result));
    card->dirty = ! card->knobsMatch (card->shown.request);
    // Painting again asks for the next analysis while a knob has moved on.
    card->repaint (card->graphArea);
}

} // namespace qel::ui
