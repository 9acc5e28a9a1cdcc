/*
 * Times the drawing of an audio trace and the layout search behind dropping a dragged card. The
 * scope benchmark feeds its card from a synthetic chord, pulls samples through it and paints into
 * an off-screen image on each iteration. The rack benchmark fills a rack with plain components and
 * repeats one drop query. The budget counters are only reported beside the timings: exceeding them
 * fails nothing.
 */
#include "UiBenchEnvironment.h"

#include "ui/EffectRack.h"
#include "ui/OutputScopeCard.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using qel::ui::EffectRack;
using qel::ui::OutputScopeCard;

// One poll of the scope at 440 x 300: read 2048 samples of a chord, build the trace, paint.
void BM_OutputScopeRefreshAndPaint (benchmark::State& s)
{
    qel::bench::ensureUiEnvironment();
    OutputScopeCard card;
    card.setSize (440, 300);
    int position = 0;
    card.setSampleSource ([&position] (float* l, float* r, int n) {
        for (int i = 0; i < n; ++i)
        {
            const double t = (position + i) / 48000.0;
            l[i] = (float) (0.22 * std::sin (6.2832 * 261.63 * t) + 0.2 * std::sin (6.2832 * 329.63 * t));
            r[i] = (float) (0.22 * std::sin (6.2832 * 261.63 * t) + 0.18 * std::sin (6.2832 * 392.0 * t + 0.6));
        }
        // Moves on by 1600 samples, a thirtieth of a second at 48000 Hz. A 2048-sample read
        // therefore overlaps the one before by 448 samples, and the wave continues without a jump
        // in phase.
        position += 1600;
    });
    juce::Image image (juce::Image::ARGB, 440, 300, true);

    for (auto _ : s)
    {
        card.refresh();
        juce::Graphics g (image);
        card.paintEntireComponent (g, false);
    }
    s.counters["budget_us"] = 2000.0;
}
BENCHMARK (BM_OutputScopeRefreshAndPaint)->Unit (benchmark::kMicrosecond);

// Where a dragged card lands among the other three at 811 px: five candidate layouts.
void BM_EffectRackDropOrder (benchmark::State& s)
{
    qel::bench::ensureUiEnvironment();
    // Declared before the rack so that the components outlive it: each entry carries only a raw
    // pointer.
    std::vector<std::unique_ptr<juce::Component>> cards;
    EffectRack rack;
    for (int id = 0; id < 4; ++id)
    {
        cards.push_back (std::make_unique<juce::Component>());
        EffectRack::Entry entry;
        entry.id = id;
        entry.title = "Effect " + juce::String (id);
        entry.card = cards.back().get();
        entry.span = id == 0 ? 2 : 1;
        entry.height = id == 0 ? 336 : 332;
        rack.addEffect (entry);
    }
    rack.setSize (811, 1200);
    rack.setOrder ({ 0, 1, 2, 3 }, false);

    // The dragged card, id 2, is left out.
    const std::vector<int> others { 0, 1, 3 };
    for (auto _ : s)
    {
        auto order = rack.computeDropOrder (2, others, { 600.0f, 500.0f });
        benchmark::DoNotOptimize (order);
    }
    s.counters["budget_us"] = 200.0;
}
BENCHMARK (BM_EffectRackDropOrder)->Unit (benchmark::kMicrosecond);
} // namespace
