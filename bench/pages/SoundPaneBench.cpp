#include "../ui/UiBenchEnvironment.h"

#include "pages/SoundPane.h"
#include "stores/DataStores.h"
#include "support/TestPlatform.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
using qel::SoundPane;

SoundPane::StageOrder orderFor (bool filterFirst)
{
    return filterFirst ? SoundPane::StageOrder { 0, 1, 2 } : SoundPane::StageOrder { 1, 0, 2 };
}

// applyPreset: the sound sanitised, pushed whole into the engine and written into every card
// (target: at most 2 ms on the message thread in Release). Two presets take turns so every
// card really changes; the audio thread's drain runs outside the timing.
void BM_SoundPaneApplyPreset (benchmark::State& s)
{
    qel::bench::ensureUiEnvironment();
    qel::platform::ScopedTestPlatform platform; // the page's save goes to a temporary folder

    {
        qel_chords::SynthCore core;
        core.prepare (48000.0f);
        SoundPane page (&core);
        page.setSize (1280, page.getContentHeight (1280));

        qel::SynthPreset presets[2] = { SoundPane::initSound(), SoundPane::initSound() };
        presets[1].osc[0].wave = 3;
        presets[1].filter_cutoff = 640.0f;
        presets[1].dist_drive = 4.0f;
        presets[1].adsr[0].attack = 0.2f;
        presets[1].glide_time = 400.0f;
        presets[1].fx_order = orderFor (true);

        std::vector<float> left (256), right (256);
        float* channels[2] = { left.data(), right.data() };
        int turn = 0;
        for (auto _ : s)
        {
            page.applyPreset (presets[turn]);
            turn ^= 1;

            s.PauseTiming();
            core.render (channels, 2, 256);
            s.ResumeTiming();
        }
        s.counters["budget_us"] = 2000.0;
        s.counters["dropped"] = (double) core.engine.getDroppedCommands();
    }

    qel::shutdownDataStores();
    s.SetLabel ("page 1280 wide, two sounds by turns");
}
BENCHMARK (BM_SoundPaneApplyPreset)->Unit (benchmark::kMicrosecond);
} // namespace
