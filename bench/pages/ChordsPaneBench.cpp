#include "../ui/UiBenchEnvironment.h"

#include "pages/ChordsPane.h"
#include "pages/TriggerMode.h"
#include "sound/SynthCore.h"
#include "stores/DataStores.h"
#include "support/TestPlatform.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// The chords page at its preferred size in C major, its key bindings read from a temporary
// folder, not on screen (nothing paints).
struct Page
{
    Page()
    {
        qel::bench::ensureUiEnvironment();
        synth.setPlaybackMode (qel::playbackOneShot);
        page = std::make_unique<qel::ChordsPane> (synth);
        page->setBounds (0, 0, 1125, 786);
        page->onPlayNotes = [this] (const std::vector<int>& notes, bool) { played += (int) notes.size(); };
    }

    ~Page()
    {
        page.reset();
        qel::shutdownDataStores();
    }

    qel::platform::ScopedTestPlatform platform;
    qel_chords::SynthCore synth;
    std::unique_ptr<qel::ChordsPane> page;
    int played = 0;
};

// One digit key press up to onPlayNotes: the degree selected, the chord card reloaded (voicing
// and guitar shapes), the notes built with the root bass. Keys 1 and 2 by turns, so every press
// reloads the card (target: at most 1 ms in Release).
void BM_DigitKeyToPlayNotes (benchmark::State& s)
{
    Page f;
    const juce::KeyPress keys[] = { juce::KeyPress ('1'), juce::KeyPress ('2') };
    int i = 0;
    for (auto _ : s)
    {
        benchmark::DoNotOptimize (f.page->keyPressed (keys[i]));
        i ^= 1;
    }
    if (f.played == 0)
        s.SkipWithError ("no chord was played");
    s.counters["budget_us"] = 1000.0;
    s.SetLabel ("One Shot, sevenths, C major, degrees I and II by turns");
}
BENCHMARK (BM_DigitKeyToPlayNotes)->Unit (benchmark::kMicrosecond);

// The same key pressed again: no reload, only the notes and the callbacks.
void BM_RepeatedDigitToPlayNotes (benchmark::State& s)
{
    Page f;
    const juce::KeyPress key ('5');
    for (auto _ : s)
        benchmark::DoNotOptimize (f.page->keyPressed (key));
    s.SetLabel ("One Shot, degree V again");
}
BENCHMARK (BM_RepeatedDigitToPlayNotes)->Unit (benchmark::kMicrosecond);
} // namespace
