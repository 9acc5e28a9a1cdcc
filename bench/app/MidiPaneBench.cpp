// What a MIDI clock flood costs the message thread in the MIDI page: 24 clocks a quarter at
// 300 BPM is 120 transport notifications a second. Prints the page's share of one second
// (target under 10 %), with the clock kept out of the log (the default) and logged. The page
// is not on screen, so this is its handlers' work without the painting they ask for.
#include "app/standalone/MidiPane.h"
#include "midi/MidiEngine.h"
#include "support/MidiTestPorts.h"
#include "theme/QelLookAndFeel.h"
#include "theme/ThemeFonts.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

namespace
{
constexpr double notificationsPerSecond = 24.0 * 300.0 / 60.0;

void ensureUiEnvironment()
{
    struct Environment
    {
        Environment() { qel::registerEmbeddedFonts(); }
        juce::ScopedJuceInitialiser_GUI juce;
        qel::QelLookAndFeel look;
    };
    static Environment environment;
}

// Nanoseconds per clock message through the engine, with or without the page listening.
double nanosecondsPerClock (bool withPage, bool logClock, int count)
{
    qel::platform::MidiTestPorts ports;
    qel_chords::MidiEngine engine (ports);
    double now = 0.0;
    engine.clockForTesting = [&now] { return now; };
    engine.initialise();
    engine.stopTimer();
    engine.logCategories[qel_chords::MidiLogCategory::Clock] = logClock;

    std::unique_ptr<qel::MidiPane> page;
    int beats = 0;
    if (withPage)
    {
        page = std::make_unique<qel::MidiPane> (&engine);
        page->setSize (1200, 900);
        page->onClockBeat = [&beats] { ++beats; };
    }

    const auto clock = juce::MidiMessage::midiClock();
    for (int i = 0; i < 2000; ++i) // past the log's 200 rows, so every row added drops one
        engine.processIncomingMessage (clock, now += 1.0 / notificationsPerSecond);

    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
        engine.processIncomingMessage (clock, now += 1.0 / notificationsPerSecond);
    const auto t1 = std::chrono::steady_clock::now();

    benchmark::DoNotOptimize (beats);
    page.reset();
    engine.shutdown();
    return std::chrono::duration<double, std::nano> (t1 - t0).count() / count;
}

void BM_ClockFloodInThePage (benchmark::State& state)
{
    ensureUiEnvironment();
    const bool logClock = state.range (0) != 0;
    constexpr int count = 100000;

    // The best of five runs each, taken in turns, so that noise does not pass for the page.
    double engineOnly = 1.0e12, withPage = 1.0e12;
    for (auto _ : state)
        for (int run = 0; run < 5; ++run)
        {
            engineOnly = std::min (engineOnly, nanosecondsPerClock (false, logClock, count));
            withPage = std::min (withPage, nanosecondsPerClock (true, logClock, count));
        }

    const double pageNs = withPage > engineOnly ? withPage - engineOnly : 0.0;
    const double pagePercent = pageNs * notificationsPerSecond / 1.0e9 * 100.0;
    const double totalPercent = withPage * notificationsPerSecond / 1.0e9 * 100.0;
    state.counters["page_ns"] = pageNs;
    state.counters["page_pct"] = pagePercent;
    std::printf ("Clock flood (120/s, clock %s): page %.0f ns per notification = %.4f %% of the message thread "
                 "(target < 10 %%); engine and page together %.0f ns = %.4f %%\n",
                 logClock ? "logged" : "not logged", pageNs, pagePercent, withPage, totalPercent);
}
} // namespace

BENCHMARK (BM_ClockFloodInThePage)->Arg (0)->Arg (1)->Iterations (1)->Unit (benchmark::kMillisecond);
