// The settings poll's two costs, paid every 250 ms on the message thread: the snapshot, which
// serialises the whole sound, and a poll that finds nothing changed.
#include "../ui/UiBenchEnvironment.h"

#include "app/MainContent.h"
#include "app/standalone/MainContentMidiPage.h"
#include "midi/MidiEngine.h"
#include "sound/SynthCore.h"
#include "stores/DataStores.h"
#include "support/MidiTestPorts.h"
#include "support/TestPlatform.h"
#include "theme/ThemeRegistry.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// The standalone flavour, every store in a temporary folder, not on screen; the poll timer
// never fires, as no message loop runs.
struct SettingsShell
{
    SettingsShell()
    {
        qel::bench::ensureUiEnvironment();
        qel::initThemeSystem();
        synth.prepare (48000.0f);
        content = std::make_unique<qel::MainContent> (&synth, &midi, qel::standaloneMainContentFlavour());
        content->setSize (content->getDesignWidth(), content->getDesignHeight());
    }

    ~SettingsShell()
    {
        content.reset();
        qel::shutdownDataStores();
    }

    qel::platform::ScopedTestPlatform platform;
    qel::platform::MidiTestPorts ports;
    qel_chords::SynthCore synth;
    qel_chords::MidiEngine midi { ports };
    std::unique_ptr<qel::MainContent> content;
};

// Target: at most 1 ms.
void BM_CaptureSettingsState (benchmark::State& state)
{
    SettingsShell shell;
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        auto snapshot = shell.content->captureSettingsState();
        bytes = snapshot.soundText.size();
        benchmark::DoNotOptimize (snapshot);
    }
    state.counters["budget_us"] = 1000.0;
    state.counters["sound_bytes"] = (double) bytes;
}
BENCHMARK (BM_CaptureSettingsState)->Unit (benchmark::kMicrosecond);

// One poll with nothing changed since the last (target: at most 1 ms).
void BM_RecordSettingsEditUnchanged (benchmark::State& state)
{
    SettingsShell shell;
    auto& content = *shell.content;
    for (auto _ : state)
        content.recordSettingsEdit (false);
    if (content.getUndoHistory().canUndo())
        state.SkipWithError ("an unchanged poll recorded a step");
    state.counters["budget_us"] = 1000.0;
}
BENCHMARK (BM_RecordSettingsEditUnchanged)->Unit (benchmark::kMicrosecond);
} // namespace
