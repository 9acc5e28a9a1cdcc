// The main content's input paths: a key that no shortcut or page takes, and one mapped MIDI
// controller from the engine's decoding to the synthesizer.
#include "ShellBench.h"

#include "app/CcMapTarget.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{
using Clock = std::chrono::steady_clock;

// F12 is bound to nothing: every global binding is compared, then both chord pages are asked
// (target: at most 50 us).
void BM_UnboundKeyThroughShortcutsAndPages (benchmark::State& state)
{
    qel::bench::Shell shell;
    auto& content = *shell.content;
    const juce::KeyPress key (juce::KeyPress::F12Key);
    bool consumed = false;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        consumed = content.handleGlobalShortcut (key) || content.keyPressed (key) || consumed;
        const auto t1 = Clock::now();
        state.SetIterationTime (std::chrono::duration<double> (t1 - t0).count());
    }
    if (consumed)
        state.SkipWithError ("the key was taken");
    state.counters["budget_us"] = 50.0;
    state.SetLabel ("Scale tab, no chord sounding");
}
BENCHMARK (BM_UnboundKeyThroughShortcutsAndPages)->UseManualTime()->Unit (benchmark::kMicrosecond);

// A controller mapped to the filter cutoff, decoded and logged by the engine on the message
// thread and applied by the shell; the command ring is drained outside the timing, as the
// audio thread would (target: at most 0.5 ms).
void BM_MappedControllerMessage (benchmark::State& state)
{
    qel::bench::Shell shell;
    shell.content->setCcMapping (74, (int) qel::CcMapTarget::FilterCutoff);
    int value = 0;
    double time = 1.0;
    for (auto _ : state)
    {
        const auto message = juce::MidiMessage::controllerEvent (1, 74, value);
        const auto t0 = Clock::now();
        shell.midi.processIncomingMessage (message, time);
        const auto t1 = Clock::now();
        state.SetIterationTime (std::chrono::duration<double> (t1 - t0).count());
        shell.synth.engine.drainCommands();
        value = (value + 1) & 127;
        time += 0.001;
    }
    if (shell.synth.getFilterCutoff() == 1200.0f)
        state.SkipWithError ("the cutoff never moved");
    state.counters["budget_ms"] = 0.5;
    state.SetLabel ("CC 74 to the filter cutoff");
}
BENCHMARK (BM_MappedControllerMessage)->UseManualTime()->Unit (benchmark::kMicrosecond);
} // namespace
