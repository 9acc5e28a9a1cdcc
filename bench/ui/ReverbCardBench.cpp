#include "UiBenchEnvironment.h"

#include "platform/WindowSystem.h"
#include "sound/ReverbEffect.h"
#include "ui/ReverbCard.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace
{
using qel::ui::ReverbAnalysisRequest;
using qel::ui::ReverbCard;

// Before any benchmark sets JUCE up: a bare X server needs the window-manager atoms first.
const bool windowSystemPrepared = [] {
    qel::platform::prepareWindowSystem();
    return true;
}();

void analyseAt (benchmark::State& s, double decay, double preDelay, float length, double budgetMs)
{
    auto reverb = std::make_unique<qel_chords::ReverbEffect>();
    reverb->prepare (24000.0f);
    ReverbAnalysisRequest request;
    request.decay = decay;
    request.preDelay = preDelay;
    request.length = length;

    for (auto _ : s)
    {
        auto analysis = ReverbCard::analyse (*reverb, request);
        benchmark::DoNotOptimize (analysis);
    }
    s.counters["samples"] = qel::ui::reverbRenderLength (request).samples;
    s.counters["budget_ms"] = budgetMs;
}

// One measurement at the card's default settings: 92,528 samples, 84 FFTs.
void BM_ReverbAnalysisDefault (benchmark::State& s)
{
    analyseAt (s, 2.5, 20.0, 3.145f, 60.0);
}
BENCHMARK (BM_ReverbAnalysisDefault)->Unit (benchmark::kMillisecond);

// The longest: decay 20 s after 250 ms, 482,048 samples.
void BM_ReverbAnalysisLongest (benchmark::State& s)
{
    analyseAt (s, 20.0, 250.0, 14.0f, 300.0);
}
BENCHMARK (BM_ReverbAnalysisLongest)->Unit (benchmark::kMillisecond);

// The card on screen in the Waterfall and Bloom views while the Size knob sweeps: every
// paint after the first (which measures at once) only draws; the worker measures. Reports
// the slowest of those paints.
void paintsDuringSweep (benchmark::State& s, int view)
{
    qel::bench::ensureUiEnvironment();
    if (! windowSystemPrepared || ! qel::platform::displayAvailable())
    {
        s.SkipWithError ("needs an X display (xvfb-run)");
        return;
    }

    ReverbCard card;
    card.viewSelector.setSelectedIndex (view, juce::dontSendNotification);
    card.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    card.setVisible (true);

    juce::Image image (juce::Image::ARGB, card.getWidth(), card.getHeight(), true);
    const auto paintOnce = [&] {
        juce::Graphics g (image);
        const auto start = std::chrono::steady_clock::now();
        card.paintEntireComponent (g, false);
        return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    };

    const double first = paintOnce();
    double slowest = 0.0;
    int size = 0;

    for (auto _ : s)
    {
        size = (size + 7) % 101;
        card.sizeKnob.setValue (size, juce::sendNotificationSync);
        slowest = std::max (slowest, paintOnce());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2); // results come back
    }

    card.removeFromDesktop();
    s.counters["first_paint_ms"] = first;
    s.counters["slowest_later_paint_ms"] = slowest;
    s.counters["budget_ms"] = 16.0;
}

void BM_ReverbCardWaterfallPaintDuringSweep (benchmark::State& s)
{
    paintsDuringSweep (s, ReverbCard::waterfallView);
}
BENCHMARK (BM_ReverbCardWaterfallPaintDuringSweep)->Unit (benchmark::kMillisecond)->Iterations (200);

void BM_ReverbCardBloomPaintDuringSweep (benchmark::State& s)
{
    paintsDuringSweep (s, ReverbCard::bloomView);
}
BENCHMARK (BM_ReverbCardBloomPaintDuringSweep)->Unit (benchmark::kMillisecond)->Iterations (200);

// The Room view's 30 Hz frame.
void BM_ReverbCardRoomPaint (benchmark::State& s)
{
    qel::bench::ensureUiEnvironment();
    ReverbCard card;
    card.viewSelector.setSelectedIndex (ReverbCard::roomView, juce::dontSendNotification);
    juce::Image image (juce::Image::ARGB, card.getWidth(), card.getHeight(), true);

    for (auto _ : s)
    {
        juce::Graphics g (image);
        card.paintEntireComponent (g, false);
    }
    s.counters["budget_ms"] = 16.0;
}
BENCHMARK (BM_ReverbCardRoomPaint)->Unit (benchmark::kMillisecond);
} // namespace
