// Cost of the MIDI input thread's callback: count, tag, hand over. Prints the p99 per message.
#include "midi/MidiEngine.h"
#include "support/MidiTestPorts.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
constexpr int messagesPerRound = 1000;

void BM_MidiInputCallback (benchmark::State& state)
{
    // Declared first so that it is destroyed last, after the engine and its ports.
    juce::ScopedJuceInitialiser_GUI juce;
    qel::platform::MidiTestPorts ports;
    qel_chords::MidiEngine engine (ports);
    engine.initialise();
    engine.stopTimer();

    const auto message = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
    std::vector<double> micros;
    // Room for every sample up front, so no reallocation lands inside the loop.
    micros.reserve ((size_t) state.max_iterations);
    int sinceDrain = 0;

    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        engine.handleIncomingMidiMessage (nullptr, message);
        const auto t1 = std::chrono::steady_clock::now();
        // Only the callback lies between the two clock reads; the library's own time per iteration
        // also includes those reads and this push.
        micros.push_back (std::chrono::duration<double, std::micro> (t1 - t0).count());

        // With 200000 iterations this drains 200 times.
        if (++sinceDrain == messagesPerRound)
        {
            // Let the message thread take what was handed over, as it would between bursts.
            state.PauseTiming();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            sinceDrain = 0;
            state.ResumeTiming();
        }
    }

    std::sort (micros.begin(), micros.end());
    // Needs the sorted samples. The rank is rounded down: for 200000 samples, 0.99 * 199999 =
    // 197999.01 reads index 197999. No samples give 0.
    const auto at = [&] (double q) { return micros.empty() ? 0.0 : micros[(size_t) (q * (double) (micros.size() - 1))]; };
    state.counters["p50_us"] = at (0.50);
    state.counters["p99_us"] = at (0.99);
    state.counters["max_us"] = micros.empty() ? 0.0 : micros.back();
    state.counters["dropped"] = engine.getDroppedInputCount();
    std::printf ("MIDI input callback: p50 %.3f us, p99 %.3f us per message (target <= 20 us), %d dropped\n", at (0.50),
                 at (0.99), engine.getDroppedInputCount());
    engine.shutdown();
}
} // namespace

// The fixed count gives every run the same number of samples behind its percentiles.
BENCHMARK (BM_MidiInputCallback)->Iterations (200000)->Unit (benchmark::kMicrosecond);
