#include "../ui/UiBenchEnvironment.h"

#include "pages/FxPane.h"
#include "pages/SoundPane.h"
#include "platform/WindowSystem.h"
#include "stores/DataStores.h"
#include "support/TestPlatform.h"

#include "theme/ProfileScope.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

namespace juce
{
// The message loop's own step (juce_events exports it; the plug-in client's message thread
// calls it the same way): waits for the next event, then dispatches it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// Before any benchmark sets JUCE up: a bare X server needs the window-manager atoms first.
const bool windowSystemPrepared = [] {
    qel::platform::prepareWindowSystem();
    return true;
}();

// The rack's input: a block of the given peak written as the audio thread writes it.
void feedRack (qel_chords::SynthCore& core, float peak)
{
    std::vector<float> left (256), right (256);
    for (int block = 0; block < 4; ++block)
    {
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = right[i] = (i % 2 == 0 ? peak : -peak);
        core.fxChain.process (left.data(), right.data(), 256);
    }
}

// One tick of the effects page's 30 Hz timer with the page on screen at 1,100 px and every
// effect in the chain (target: at most 0.2 ms). Quiet: the chorus phase and a silent input;
// onsets: every fourth tick (when the level has fallen enough) a loud block that feeds the
// analog delay card and lights the delays and the chorus. The figure is the mean of all
// ticks; onset_tick_us is the mean of the loud ones alone. Paints are not part of the tick: they come later from the window.
void tick (benchmark::State& s, bool onsets, bool showingCheckOnly = false)
{
    qel::bench::ensureUiEnvironment();
    if (! windowSystemPrepared || ! qel::platform::displayAvailable())
    {
        s.SkipWithError ("needs an X display (xvfb-run)");
        return;
    }

    qel::platform::ScopedTestPlatform platform; // the sound page's saves go to a temporary folder
    {
        qel_chords::SynthCore core;
        core.prepare (48000.0f);
        qel::SoundPane sound (&core);
        qel::FxPane fx (&core, &sound);
        sound.onCardsRefreshed = [&fx] { fx.refreshCards(); };
        auto preset = qel::SoundPane::initSound();
        preset.fx_rack = { 0, 1, 2, 3 };
        preset.reverb_enabled = preset.delay_enabled = preset.analog_enabled = preset.chorus_enabled = true;
        sound.applyPreset (preset);
        fx.setSize (1100, fx.getContentHeight (1100));
        fx.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        fx.setVisible (true);
        fx.stopTimer(); // the benchmark ticks it

        std::vector<float> left (256), right (256);
        float* channels[2] = { left.data(), right.data() };
        core.render (channels, 2, 256); // the chain takes the rack

        int turn = 0;
        double loudMicros = 0.0;
        int loudTicks = 0;
        for (auto _ : s)
        {
            s.PauseTiming();
            const bool loud = onsets && turn % 4 == 0;
            feedRack (core, loud ? 0.8f : 0.0f);
            core.fxChain.chorusPhase.store ((float) (turn % 30) / 30.0f);
            ++turn;
            s.ResumeTiming();

            const auto start = std::chrono::steady_clock::now();
            if (showingCheckOnly)
                benchmark::DoNotOptimize (fx.isShowing());
            else
                fx.timerCallback();
            if (loud)
            {
                loudMicros += std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count();
                ++loudTicks;
            }
        }
        if (loudTicks > 0)
            s.counters["onset_tick_us"] = loudMicros / loudTicks;

        fx.removeFromDesktop();
        s.counters["budget_us"] = 200.0;
        s.counters["taps"] = fx.digitalDelayCard.getTapCount();
    }
    qel::shutdownDataStores();
    s.SetLabel (showingCheckOnly ? "isShowing alone" : onsets ? "an onset every fourth tick"
                                                              : "quiet input, chorus phase moving");
}

void BM_FxPaneTickQuiet (benchmark::State& s)
{
    tick (s, false);
}
BENCHMARK (BM_FxPaneTickQuiet)->Unit (benchmark::kMicrosecond);

void BM_FxPaneTickOnsets (benchmark::State& s)
{
    tick (s, true);
}
BENCHMARK (BM_FxPaneTickOnsets)->Unit (benchmark::kMicrosecond);

// For reading the two above: on Linux a component asks the X server whether its window is
// minimised each time it checks that it shows, a round trip that waits on the server and
// counts in the wall time, not in the CPU time. A tick makes that check once; a card that
// starts its animation on an onset makes it again.
void BM_FxPaneShowingCheck (benchmark::State& s)
{
    tick (s, false, true);
}
BENCHMARK (BM_FxPaneShowingCheck)->Unit (benchmark::kMicrosecond);

double threadCpuSeconds() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

// Calls of a named timing probe so far.
std::uint64_t probeCalls (const char* name)
{
    for (int i = 0; i < qel::registeredProfileScopeCount(); ++i)
    {
        const auto& record = qel::profileRecord (i);
        const char* recorded = record.name.load();
        if (recorded != nullptr && std::strcmp (recorded, name) == 0)
            return record.count.load();
    }
    return 0;
}

// Renders the engine in real time on a thread of its own, as a sound card would: blocks of 256
// at 48 kHz, paced by the clock.
class RealTimeRender
{
public:
    explicit RealTimeRender (qel_chords::SynthCore& c) : core (c), thread ([this] { run(); }) {}
    ~RealTimeRender()
    {
        running = false;
        thread.join();
    }

private:
    void run()
    {
        std::vector<float> left (256), right (256);
        float* channels[2] = { left.data(), right.data() };
        auto due = std::chrono::steady_clock::now();
        while (running)
        {
            core.render (channels, 2, 256);
            due += std::chrono::microseconds (5333);
            std::this_thread::sleep_until (due);
        }
    }

    qel_chords::SynthCore& core;
    std::atomic<bool> running { true };
    std::thread thread;
};

// Runs the message loop as the program does, sleeping until the next event (JUCE's
// runDispatchLoopUntil polls every millisecond instead, which costs a few percent of a core
// on its own). The page's 30 Hz timer wakes it at least that often.
void runMessageLoopFor (double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    while (std::chrono::steady_clock::now() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}

// The effects page on screen at 1,100 px with the starting sound (Chorus, Analog Delay and
// Reverb in the chain, the chorus on, Wobble 35 %), its own timers and the cards' running as
// the message loop runs them, for two seconds per iteration. The figure is the message
// thread's CPU time as a share of one core (thread CPU time, so that the scheduler's pauses on
// a loaded machine do not count), with the chorus and analog delay cards' paint calls per
// second. Silent: the engine renders nothing (the program with no sound card, or nothing
// played). Playing: a held chord rendered in real time on a thread of its own, whose CPU time
// is not counted.
void page (benchmark::State& s, bool playing)
{
    qel::bench::ensureUiEnvironment();
    if (! windowSystemPrepared || ! qel::platform::displayAvailable())
    {
        s.SkipWithError ("needs an X display (xvfb-run)");
        return;
    }

    qel::platform::ScopedTestPlatform platform;
    {
        qel_chords::SynthCore core;
        core.prepare (48000.0f);
        qel::SoundPane sound (&core);
        qel::FxPane fx (&core, &sound);
        sound.onCardsRefreshed = [&fx] { fx.refreshCards(); };
        sound.applyPreset (qel::SoundPane::initSound());
        fx.setSize (1100, fx.getContentHeight (1100));
        fx.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        fx.setVisible (true);
        fx.onShown();

        std::unique_ptr<RealTimeRender> render;
        if (playing)
        {
            core.playChord ({ 60, 64, 67, 71 }, { 0.8f, 0.8f, 0.8f, 0.8f }, { 60, 64, 67, 71 }, false, true);
            render = std::make_unique<RealTimeRender> (core);
        }

        runMessageLoopFor (1.5); // settles: first paints, onsets of the chord

        qel::setProfilingSwitches (true, true, false);
        const auto chorusBefore = probeCalls ("ChorusCard::paint");
        const auto analogBefore = probeCalls ("AnalogDelayCard::paint");
        double cpu = 0.0, wall = 0.0;
        for (auto _ : s)
        {
            const double start = threadCpuSeconds();
            const auto wallStart = std::chrono::steady_clock::now();
            runMessageLoopFor (2.0);
            cpu += threadCpuSeconds() - start;
            wall += std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
        }
        qel::setProfilingSwitches (false, false, false);

        s.counters["core_percent"] = 100.0 * cpu / wall;
        s.counters["chorus_paints_per_s"] = (double) (probeCalls ("ChorusCard::paint") - chorusBefore) / wall;
        s.counters["analog_paints_per_s"] = (double) (probeCalls ("AnalogDelayCard::paint") - analogBefore) / wall;
        s.counters["budget_percent"] = 5.0;

        render.reset();
        fx.removeFromDesktop();
    }
    qel::shutdownDataStores();
}

void BM_FxPageSilent (benchmark::State& s)
{
    page (s, false);
}
BENCHMARK (BM_FxPageSilent)->Unit (benchmark::kMillisecond)->Iterations (3);

void BM_FxPagePlaying (benchmark::State& s)
{
    page (s, true);
}
BENCHMARK (BM_FxPagePlaying)->Unit (benchmark::kMillisecond)->Iterations (3);
} // namespace
