#include "UiBenchEnvironment.h"

#include "ui/ChordHeader.h"

#include <benchmark/benchmark.h>

namespace
{
using qel::ui::ChordHeader;

// A wide header with four figures at their full 76 px.
struct FourFigures
{
    FourFigures()
    {
        qel::bench::ensureUiEnvironment();
        ChordHeader::State state;
        state.roman = "I";
        state.chordName = "C";
        state.functionName = "Home";
        state.chips = { "Root" };
        state.intervals = { 1, 2, 10, 11 }; // the figures with the most segments
        header.setState (state);
        header.setSize (1200, 110);
        header.layOutCurves();
    }

    ChordHeader header;
    juce::Image image { juce::Image::ARGB, 1200, 110, true };
};

// One animation tick: the figures rebuilt at the next phase and the curve band repainted.
void BM_ChordHeaderTick (benchmark::State& s)
{
    FourFigures f;
    if (f.header.getCurveCount() != 4 || f.header.getCurveSize() != 76.0f)
    {
        s.SkipWithError ("layout did not give four 76 px figures");
        return;
    }

    const auto area = f.header.getCurveArea();
    float phase = 0.5f;
    for (auto _ : s)
    {
        phase += 0.03926991f;
        auto figures = qel::ui::buildIntervalFigures (f.header.getState().intervals, phase);
        benchmark::DoNotOptimize (figures);
        juce::Graphics g (f.image);
        g.reduceClipRegion (area);
        f.header.paint (g);
    }
    s.counters["budget_us"] = 1000.0;
}
BENCHMARK (BM_ChordHeaderTick)->Unit (benchmark::kMicrosecond);

// The band's paint alone (the figures' paths already built).
void BM_ChordHeaderFigurePaint (benchmark::State& s)
{
    FourFigures f;
    const auto area = f.header.getCurveArea();
    for (auto _ : s)
    {
        juce::Graphics g (f.image);
        g.reduceClipRegion (area);
        f.header.paint (g);
    }
}
BENCHMARK (BM_ChordHeaderFigurePaint)->Unit (benchmark::kMicrosecond);

// A full repaint (texts, chips, lock and labelled figures), for comparison.
void BM_ChordHeaderFullPaint (benchmark::State& s)
{
    FourFigures f;
    for (auto _ : s)
    {
        juce::Graphics g (f.image);
        f.header.paint (g);
    }
}
BENCHMARK (BM_ChordHeaderFullPaint)->Unit (benchmark::kMicrosecond);
} // namespace
