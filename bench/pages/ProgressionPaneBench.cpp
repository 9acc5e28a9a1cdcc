#include "../ui/UiBenchEnvironment.h"

#include "pages/ProgressionPane.h"
#include "sound/SynthCore.h"
#include "stores/DataStores.h"
#include "support/TestPlatform.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
using qel::ProgressionPane;

// The palette page at the normal window size, C major with "Map as C Scale" on, its key
// bindings and preferences read from a temporary folder.
struct PalettePage
{
    PalettePage()
    {
        qel::bench::ensureUiEnvironment();
        pane = std::make_unique<ProgressionPane> (synth);
        pane->setBounds (0, 0, 1060, 900);
    }

    ~PalettePage()
    {
        pane.reset();
        qel::shutdownDataStores();
    }

    qel::platform::ScopedTestPlatform platform;
    qel_chords::SynthCore synth;
    std::unique_ptr<ProgressionPane> pane;
    juce::Image image { juce::Image::ARGB, 1060, 900, true };
};

// One rebuild of the 17 keys with its analysis, as a key change brings it: the context
// stored and restored, the slots built, labels, tiles, key caps, markers and highlights
// pushed to the piano and the first key shown on the chord card (target: at most 5 ms in
// Release; the suggestions are not part of it).
void BM_PaletteRebuild (benchmark::State& s)
{
    PalettePage f;
    auto& toolbar = f.pane->getKeyScaleToolbar();
    int key = 0;
    for (auto _ : s)
    {
        key = key == 0 ? 7 : 0;
        toolbar.setKey (key, true);
    }
    s.counters["budget_us"] = 5000.0;
    s.SetLabel ("C and G major by turns, map on, sevenths");
}
BENCHMARK (BM_PaletteRebuild)->Unit (benchmark::kMicrosecond);

// The same with "Map as C Scale" off, where the tonic keys are marked too.
void BM_PaletteRebuildMapOff (benchmark::State& s)
{
    PalettePage f;
    f.pane->getMapAsCScaleSwitch().setToggleState (false, juce::sendNotificationSync);
    auto& toolbar = f.pane->getKeyScaleToolbar();
    int key = 0;
    for (auto _ : s)
    {
        key = key == 0 ? 7 : 0;
        toolbar.setKey (key, true);
    }
    s.counters["budget_us"] = 5000.0;
    s.SetLabel ("C and G major by turns, map off, sevenths");
}
BENCHMARK (BM_PaletteRebuildMapOff)->Unit (benchmark::kMicrosecond);

// One paint of the whole page with all its children at 1060 x 900 (target: at most 8 ms in
// Release).
void BM_PalettePagePaint (benchmark::State& s)
{
    PalettePage f;
    for (auto _ : s)
    {
        juce::Graphics g (f.image);
        f.pane->paintEntireComponent (g, false);
    }
    s.counters["budget_us"] = 8000.0;
    s.SetLabel ("C major, map on, 1060 x 900");
}
BENCHMARK (BM_PalettePagePaint)->Unit (benchmark::kMicrosecond);
} // namespace
