#include "../ui/UiBenchEnvironment.h"

#include "pages/ProgressionPane.h"
#include "pages/TriggerMode.h"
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
// pushed to the piano, the first key shown on the chord card and the suggestion card's list
// rebuilt for it (target: at most 5 ms in Release).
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

// The palette after a session in all twelve keys, so that the snapshot carries twelve key
// contexts of voicings and shape picks, as it does once a musician has looked around.
void visitAllKeys (ProgressionPane& pane)
{
    auto& toolbar = pane.getKeyScaleToolbar();
    for (int key = 11; key >= 0; --key)
        toolbar.setKey (key, true);
}

// One commit that finds nothing to record: the snapshot of the 17 keys and their memory, and
// its comparison with the last recorded one (target: at most 100 us in Release).
void BM_PaletteCommitUnchanged (benchmark::State& s)
{
    PalettePage f;
    visitAllKeys (*f.pane);
    f.pane->resetUndoHistory();
    for (auto _ : s)
        f.pane->commitPaletteEdit();
    s.counters["budget_us"] = 100.0;
    s.SetLabel ("C major, map on, twelve key contexts");
}
BENCHMARK (BM_PaletteCommitUnchanged)->Unit (benchmark::kMicrosecond);

// One commit that records a step (the lock marks changed since the last): snapshot,
// comparison, the two shared copies and the step pushed into the history.
void BM_PaletteCommitRecorded (benchmark::State& s)
{
    PalettePage f;
    visitAllKeys (*f.pane);
    qel::UndoHistory history;
    f.pane->setUndoHistory (&history);
    f.pane->resetUndoHistory();
    bool lock = false;
    for (auto _ : s)
    {
        s.PauseTiming();
        lock = ! lock;
        f.pane->setAllLocked (lock);
        s.ResumeTiming();
        f.pane->commitPaletteEdit();
    }
    f.pane->setUndoHistory (nullptr);
    s.counters["budget_us"] = 100.0;
    s.SetLabel ("C major, map on, twelve key contexts, Lock All by turns");
}
BENCHMARK (BM_PaletteCommitRecorded)->Unit (benchmark::kMicrosecond);

// A letter key press until the page reports the chord to play: the key found, the slot
// selected and shown on the card, the piano's highlights and the notes built (target: at
// most 1 ms in Release).
void BM_PaletteLetterPress (benchmark::State& s)
{
    PalettePage f;
    f.synth.setPlaybackMode ((uint8_t) qel::playbackToggle);
    int played = 0;
    f.pane->onPlayNotes = [&played] (std::vector<int>&, bool) { ++played; };
    const juce::KeyPress letters[] = { juce::KeyPress ('a'), juce::KeyPress ('s') };
    size_t next = 0;
    for (auto _ : s)
    {
        f.pane->keyPressed (letters[next]);
        next = 1 - next;
    }
    if (played != (int) s.iterations())
        s.SkipWithError ("a press did not play");
    s.counters["budget_us"] = 1000.0;
    s.SetLabel ("A and S by turns, Toggle, C major sevenths");
}
BENCHMARK (BM_PaletteLetterPress)->Unit (benchmark::kMicrosecond);

// One refresh of the suggestion card for the selected key: the context of its neighbours,
// the engine's ranking through the adapter, and the 48 tiles of "All" made and laid out
// (target: at most 5 ms in Release).
void BM_SuggestionRefresh (benchmark::State& s)
{
    PalettePage f;
    f.pane->playSlot (4, false);
    for (auto _ : s)
        f.pane->refreshSuggestions();
    if (f.pane->getPicker().getTileCount() != qel::ChordSuggestionPicker::maxTilesAll)
        s.SkipWithError ("fewer than 48 tiles");
    s.counters["tiles"] = (double) f.pane->getPicker().getTileCount();
    s.counters["budget_us"] = 5000.0;
    s.SetLabel ("E minor of C major, map on, triads");
}
BENCHMARK (BM_SuggestionRefresh)->Unit (benchmark::kMicrosecond);

// Dice over a palette of 17 empty keys: 17 rankings, the draws, the writes, the analysis and
// the card's new list (target: at most 10 ms in Release).
void BM_DiceOverSeventeenEmptyKeys (benchmark::State& s)
{
    PalettePage f;
    int filled = 0;
    for (auto _ : s)
    {
        s.PauseTiming();
        f.pane->clearProgression();
        s.ResumeTiming();
        f.pane->diceFill();
        s.PauseTiming();
        filled = 0;
        for (const auto& slot : f.pane->getSlots())
            filled += slot.rootName.empty() ? 0 : 1;
        s.ResumeTiming();
    }
    if (filled != 17)
        s.SkipWithError ("a key was left empty");
    s.counters["budget_us"] = 10000.0;
    s.SetLabel ("C major, map on, triads, nothing selected");
}
BENCHMARK (BM_DiceOverSeventeenEmptyKeys)->Unit (benchmark::kMicrosecond);
} // namespace
