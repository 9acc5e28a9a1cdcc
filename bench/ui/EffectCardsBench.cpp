#include "UiBenchEnvironment.h"

#include "ui/AnalogDelayCard.h"
#include "ui/ChorusCard.h"
#include "ui/DigitalDelayCard.h"

#include <benchmark/benchmark.h>

#include <ctime>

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

double threadCpuSeconds() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

// Collects the areas a card asks to repaint, so that each frame paints exactly what a window
// would repaint of it.
class RepaintLog : public juce::CachedComponentImage
{
public:
    explicit RepaintLog (juce::Component& c) : component (c) {}
    void paint (juce::Graphics& g) override { component.paintEntireComponent (g, false); }
    bool invalidateAll() override
    {
        areas.add (component.getLocalBounds());
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return true;
    }
    void releaseResources() override {}

    juce::RectangleList<int> areas;

private:
    juce::Component& component;
};

template <typename Card>
struct PaintCounted : Card
{
    void paint (juce::Graphics& g) override
    {
        ++paints;
        Card::paint (g);
    }
    int paints = 0;
};

// One second of a card's animation while sound plays, as its window sees it: 60 ticks on a
// clock that moves a frame per tick, a note onset at the start, and after each tick one paint
// of the areas the card asked for (nothing when it asked for none). `push` runs every other
// tick, as the effects page's 30 Hz timer feeds the card. Counted per animation second: the
// card's paint calls, the pixels they cover, and the thread's CPU time (ms, and as the share
// of one core the animation takes).
template <typename Card, typename Onset, typename Push>
void animationSecond (benchmark::State& s, PaintCounted<Card>& card, Onset onset, Push push)
{
    double now = 1000.0;
    card.clockForTesting = [&now] { return now; };
    card.setVisible (true); // reports its repaints without a window
    auto* log = new RepaintLog (card);
    card.setCachedComponentImage (log); // the card owns it

    juce::Image image (juce::Image::ARGB, card.getWidth(), card.getHeight(), true);
    {
        juce::Graphics g (image);
        card.paintEntireComponent (g, false); // the first full picture is not part of the animation
    }
    log->areas.clear();
    card.paints = 0;

    double cpu = 0.0, pixels = 0.0;
    int seconds = 0;
    for (auto _ : s)
    {
        const double start = threadCpuSeconds();
        for (int frame = 0; frame < 60; ++frame)
        {
            if (frame == 0)
                onset (card);
            if (frame % 2 == 0)
                push (card);
            now += 1.0 / 60.0;
            card.timerCallback();

            if (! log->areas.isEmpty())
            {
                for (const auto& r : log->areas)
                    pixels += (double) r.getWidth() * r.getHeight();
                juce::Graphics g (image);
                g.reduceClipRegion (log->areas);
                card.paintEntireComponent (g, false);
                log->areas.clear();
            }
        }
        cpu += threadCpuSeconds() - start;
        ++seconds;
    }

    s.counters["paints"] = (double) card.paints / seconds;
    s.counters["pixels_per_paint"] = card.paints > 0 ? pixels / card.paints : 0.0;
    s.counters["cpu_ms"] = 1000.0 * cpu / seconds;
    s.counters["core_percent"] = 100.0 * cpu / seconds;
}

void BM_ChorusCardAnimationSecond (benchmark::State& s)
{
    qel::bench::ensureUiEnvironment();
    PaintCounted<ChorusCard> card;
    card.setVoices (4, false);
    animationSecond (
        s, card, [] (ChorusCard& c) { c.flash (0.6f); }, [] (ChorusCard& c) { c.setLfoPhase (c.getLfoPhase()); });
}
BENCHMARK (BM_ChorusCardAnimationSecond)->Unit (benchmark::kMillisecond);

void BM_AnalogDelayCardAnimationSecond (benchmark::State& s)
{
    qel::bench::ensureUiEnvironment();
    PaintCounted<AnalogDelayCard> card; // the starting sound: Wobble 35 %, Feedback 60 %
    animationSecond (
        s, card, [] (AnalogDelayCard& c) { c.addTap (1.0f); }, [] (AnalogDelayCard&) {});
}
BENCHMARK (BM_AnalogDelayCardAnimationSecond)->Unit (benchmark::kMillisecond);

void BM_AnalogDelayCardAnimationSecondAllEchoes (benchmark::State& s)
{
    qel::bench::ensureUiEnvironment();
    PaintCounted<AnalogDelayCard> card;
    card.feedbackKnob.setValue (110.0, juce::dontSendNotification); // all 14 echoes
    card.wobbleKnob.setValue (60.0, juce::dontSendNotification);
    animationSecond (
        s, card, [] (AnalogDelayCard& c) { c.addTap (1.0f); }, [] (AnalogDelayCard&) {});
}
BENCHMARK (BM_AnalogDelayCardAnimationSecondAllEchoes)->Unit (benchmark::kMillisecond);

void BM_DigitalDelayCardAnimationSecond (benchmark::State& s)
{
    qel::bench::ensureUiEnvironment();
    PaintCounted<DigitalDelayCard> card;
    animationSecond (
        s, card, [] (DigitalDelayCard& c) { c.addTap (1.0f); }, [] (DigitalDelayCard&) {});
}
BENCHMARK (BM_DigitalDelayCardAnimationSecond)->Unit (benchmark::kMillisecond);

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
