// The plug-in's block under a musician's load: 60 s at 48 kHz in blocks of 128, a four-note
// chord every 0.5 s from the host, strummed over 50 ms, through the sequencer. Prints the mean
// and the worst processBlock as a share of the block period (2.67 ms; targets 10 % and 50 %),
// and what the sequencer path costs over the engine rendering the same chords by itself
// (target: at most 5 % more).
#include "plugin/QelChordsAudioProcessor.h"
#include "plugin/RealtimeChordify.h"
#include "sound/SynthCore.h"
#include "stores/DataStores.h"
#include "support/TestPlatform.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>

namespace
{
using Clock = std::chrono::steady_clock;

// This thread's CPU time: on a shared machine the wall clock also counts the time others ran.
double cpuSeconds() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}
constexpr double rate = 48000.0;
constexpr int blockSize = 128;
constexpr int seconds = 60;
constexpr int blocksPerChord = (int) (rate / 2) / blockSize; // 0.5 s, rounded down to whole blocks
constexpr double blockPeriod = blockSize / rate;

struct Plugin
{
    Plugin()
    {
        processor = std::make_unique<qel::plugin::QelChordsAudioProcessor>();
        processor->prepareToPlay (rate, blockSize);
        auto& s = snapshot;
        for (int k = 0; k < 128; ++k)
        {
            auto& key = s.settings.keys[k];
            key.enabled = 1;
            key.tag = (std::uint8_t) (k % 17);
            key.root = (std::uint8_t) (k % 12);
            key.toneCount = 4;
            key.intervals[1] = 4;
            key.intervals[2] = 7;
            key.intervals[3] = 11;
            key.octave = 4;
        }
        s.settings.strumEnabled = 1;
        s.settings.strum = { 50, 0, 0, 0 };
        processor->getSequencer().publishSettings (s);
    }

    ~Plugin()
    {
        processor.reset();
        qel::shutdownDataStores();
    }

    // JUCE for this run only, ended while the program's statics still live: a static session
    // would shut JUCE down after its own list of objects to delete had gone (heap corruption).
    juce::ScopedJuceInitialiser_GUI juce;
    qel::platform::ScopedTestPlatform platform;
    std::unique_ptr<qel::plugin::QelChordsAudioProcessor> processor;
    qel::plugin::SequencerSnapshot snapshot;
};

const int progression[] = { 60, 65, 67, 57, 62, 64, 69, 55 };

void BM_ProcessBlock (benchmark::State& state)
{
    Plugin plugin;
    auto& p = *plugin.processor;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double total = 0.0, worst = 0.0, cpuTotal = 0.0, cpuWorst = 0.0;
    long blocks = 0;
    for (auto _ : state)
    {
        int key = -1, chord = 0;
        for (int b = 0; b < seconds * (int) rate / blockSize; ++b)
        {
            midi.clear();
            if (b % blocksPerChord == 0)
            {
                if (key >= 0)
                    midi.addEvent (juce::MidiMessage::noteOff (1, key), 10);
                key = progression[chord++ % 8];
                midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 11);
            }
            const auto t0 = Clock::now();
            const double c0 = cpuSeconds();
            p.processBlock (buffer, midi);
            const double c = cpuSeconds() - c0;
            const double t = std::chrono::duration<double> (Clock::now() - t0).count();
            total += t;
            worst = std::max (worst, t);
            cpuTotal += c;
            cpuWorst = std::max (cpuWorst, c);
            ++blocks;
        }
    }
    state.counters["mean_%_of_block"] = 100.0 * total / (double) blocks / blockPeriod;
    state.counters["worst_%_of_block"] = 100.0 * worst / blockPeriod;
    state.counters["cpu_mean_%_of_block"] = 100.0 * cpuTotal / (double) blocks / blockPeriod;
    state.counters["cpu_worst_%_of_block"] = 100.0 * cpuWorst / blockPeriod;
}
BENCHMARK (BM_ProcessBlock)->Unit (benchmark::kMillisecond)->Iterations (1);

// The same sound made by the engine alone: the calls the sequencer makes (release, then the
// strum's growing chord with legato) at the block starts nearest to them, with no sequencer,
// no host MIDI and no MIDI out; and through processBlock again, taking turns so the machine's
// load falls on both alike.
void BM_SequencerOverEngineOnly (benchmark::State& state)
{
    Plugin plugin;
    auto& p = *plugin.processor;
    auto& core = p.getSynthCore();
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    HcChordifyState scratch;
    hc_chordify_state_init (&scratch, 1);
    double withSequencer = 0.0, engineOnly = 0.0;
    for (auto _ : state)
    {
        for (const bool sequenced : { true, false, true, false })
        {
            core.sequencer = sequenced ? &p.getSequencer() : nullptr;
            int key = -1, chord = 0;
            HcChordifyEvent plan {};
            int fired = 0;
            long planStart = 0;
            double spent = 0.0;
            for (int b = 0; b < seconds * (int) rate / blockSize; ++b)
            {
                midi.clear();
                const bool change = b % blocksPerChord == 0;
                if (change)
                {
                    if (key >= 0)
                    {
                        midi.addEvent (juce::MidiMessage::noteOff (1, key), 10);
                        hc_chordify_key_up (&scratch, &plugin.snapshot.settings, key, &plan);
                    }
                    key = progression[chord++ % 8];
                    midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 11);
                    hc_chordify_key_down (&scratch, &plugin.snapshot.settings, key, &plan);
                    fired = 0;
                    planStart = (long) b * blockSize;
                }
                const double t0 = cpuSeconds();
                if (sequenced)
                    p.processBlock (buffer, midi);
                else
                {
                    if (change)
                        core.allNotesOffNow();
                    const int before = fired;
                    while (fired < plan.noteCount && planStart + std::llround (plan.notes[fired].offset * rate / 1000.0) < (long) (b + 1) * blockSize)
                        ++fired;
                    if (fired != before)
                    {
                        int notes[16];
                        float velocities[16];
                        for (int j = 0; j < fired; ++j)
                        {
                            notes[j] = plan.notes[j].note;
                            velocities[j] = plan.notes[j].velocity / 127.0f;
                        }
                        core.playChordNow (notes, velocities, fired, true, true);
                    }
                    core.render (const_cast<float**> (buffer.getArrayOfWritePointers()), 2, blockSize);
                }
                spent += cpuSeconds() - t0;
            }
            (sequenced ? withSequencer : engineOnly) += spent;
        }
    }
    core.sequencer = &p.getSequencer();
    state.counters["sequencer_overhead_%"] = 100.0 * (withSequencer / engineOnly - 1.0);
}
BENCHMARK (BM_SequencerOverEngineOnly)->Unit (benchmark::kMillisecond)->Iterations (1);
} // namespace
