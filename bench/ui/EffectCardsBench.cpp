#include "UiBenchEnvironment.h"

#include "ui/AnalogDelayCard.h"
#include "ui/ChorusCard.h"
#include "ui/DigitalDelayCard.h"

#include <benchmark/benchmark.h>

namespace
{
using qel::ui::AnalogDelayCard;
using qel::ui::ChorusCard;
using qel::ui::DigitalDelayCard;

constexpr double frame = 1.0 / 60.0;

// One animation frame of a card at 440 x 332: its tick, then the whole card painted. The
// clock moves a frame per iteration and a note onset comes every second, so glows, play line
// and flash are always under way.
template <typename Card, typename Onset>
void tickAndPaint (benchmark::State& s, Card& card, Onset onset)
{
    double now = 1000.0;
    card.clockForTesting = [&now] { return now; };
    juce::Image image (juce::Image::ARGB, card.getWidth(), card.getHeight(), true);
    int frames = 0;

    for (auto _ : s)
    {
        if (frames++ % 60 == 0)
            onset (card);
        now += frame;
        card.timerCallback();
        juce::Graphics g (image);
        card.paintEntireComponent (g, false);
    }
    s.counters["budget_us"] = 4000.0;
}

void BM_AnalogDelayCardFrame (benchmark::State& s)
{
    qel::bench::ensureUiEnvironment();
    AnalogDelayCard card;
    card.feedbackKnob.setValue (110.0, juce::dontSendNotification); // all 14 echoes
    card.wobbleKnob.setValue (60.0, juce::dontSendNotification);
    tickAndPaint (s, card, [] (AnalogDelayCard& c) { c.addTap (1.0f); });
}
BENCHMARK (BM_AnalogDelayCardFrame)->Unit (benchmark::kMicrosecond);

void BM_ChorusCardFrame (benchmark::State& s)
{
    qel::bench::ensureUiEnvironment();
    ChorusCard card;
    card.setVoices (4, false);
    tickAndPaint (s, card, [] (ChorusCard& c) { c.flash (1.0f); });
}
BENCHMARK (BM_ChorusCardFrame)->Unit (benchmark::kMicrosecond);

void BM_DigitalDelayCardFrame (benchmark::State& s)
{
    qel::bench::ensureUiEnvironment();
    DigitalDelayCard card;
    // 63 echoes over the graph, the most it draws.
    card.setSync (false, false);
    card.timeKnob.setValue (20.0, juce::dontSendNotification);
    card.feedbackKnob.setValue (95.0, juce::dontSendNotification);
    card.setBpm (400.0);
    tickAndPaint (s, card, [] (DigitalDelayCard& c) { c.addTap (1.0f); });
}
BENCHMARK (BM_DigitalDelayCardFrame)->Unit (benchmark::kMicrosecond);

// The echo waveforms rebuilt at Warmth 100 (three smoothing passes) with 14 echoes.
void BM_AnalogDelayRebuild (benchmark::State& s)
{
    qel::bench::ensureUiEnvironment();
    AnalogDelayCard card;
    card.warmthKnob.setValue (100.0, juce::dontSendNotification);
    card.freezeSwitch.setToggleState (true, juce::dontSendNotification);

    for (auto _ : s)
    {
        card.rebuildEchoes();
        benchmark::DoNotOptimize (card.getEchoWaveforms().back().data());
    }
    s.counters["echoes"] = (double) card.getEchoWaveforms().size();
    s.counters["budget_us"] = 1000.0;
}
BENCHMARK (BM_AnalogDelayRebuild)->Unit (benchmark::kMicrosecond);
} // namespace
