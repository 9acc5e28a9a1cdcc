#include "../ui/UiBenchEnvironment.h"

#include "pages/DiatonicChordColumn.h"

#include <benchmark/benchmark.h>

namespace
{
using qel::DiatonicChordColumn;

struct PageColumn
{
    PageColumn()
    {
        qel::bench::ensureUiEnvironment();
        column.setCardLayout (true);
        column.setBounds (0, 0, 1065, 96);
    }

    DiatonicChordColumn column;
    juce::Image image { juce::Image::ARGB, 1065, 96, true };
};

// One rebuild of the seven rows: the scale's chords and seven shape searches
// (target: at most 2 ms in Release). Alternates the key so that every rebuild is a real one.
void BM_ChordColumnRebuild (benchmark::State& s)
{
    PageColumn f;
    bool sevenths = false;
    for (auto _ : s)
    {
        sevenths = ! sevenths;
        f.column.setSevenths (sevenths, false);
    }
    s.counters["budget_us"] = 2000.0;
    s.SetLabel ("C major, triads and sevenths by turns");
}
BENCHMARK (BM_ChordColumnRebuild)->Unit (benchmark::kMicrosecond);

// One paint of the whole column at the page's 1065 x 96 (target: at most 4 ms in Release).
void BM_ChordColumnPaint (benchmark::State& s)
{
    PageColumn f;
    f.column.setPlayingDegree (4, false);
    for (auto _ : s)
    {
        juce::Graphics g (f.image);
        f.column.paintEntireComponent (g, false);
    }
    s.counters["budget_us"] = 4000.0;
    s.SetLabel ("C major sevenths, 1065 x 96");
}
BENCHMARK (BM_ChordColumnPaint)->Unit (benchmark::kMicrosecond);
} // namespace
