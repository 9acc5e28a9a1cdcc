// One tick of the plug-in's interface timer, as it runs 30 times a second: the palette's 128
// key mappings and a 32-step velocity pattern ("Rand. Velocity" on with a range) published to
// the sequencer and the voicing compared; in the second case the tick also shows the chord the
// sequencer played in the block before. The figure to watch is the time per tick.
#include "plugin/QelChordsAudioProcessor.h"

#include "app/MainContent.h"
#include "support/TestPlatform.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace
{
void runTicks (benchmark::State& state, bool withChord)
{
    // One JUCE session per run, ended while the program's statics still live: a static one
    // would shut JUCE down after its own list of objects to delete had gone (heap corruption).
    juce::ScopedJuceInitialiser_GUI juce;
    qel::platform::ScopedTestPlatform platform;
    auto processor = std::make_unique<qel::plugin::QelChordsAudioProcessor>();
    auto& ui = *processor->getMainContent();
    ui.getToolbar().setRandomVelocity (true, false);
    ui.getHumanizePage().velocityCard.setRange (20);

    processor->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    int note = 48;
    for (auto _ : state)
    {
        if (withChord)
        {
            // The host moves on to the next key: one chord ends and the next starts.
            state.PauseTiming();
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
            note = note == 71 ? 48 : note + 1;
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 1);
            processor->processBlock (buffer, midi);
            state.ResumeTiming();
        }
        processor->timerCallback();
    }
    processor.reset();
}

void OneInterfaceTick (benchmark::State& state) { runTicks (state, false); }
void OneInterfaceTickShowingAChord (benchmark::State& state) { runTicks (state, true); }
BENCHMARK (OneInterfaceTick)->Unit (benchmark::kMillisecond);
BENCHMARK (OneInterfaceTickShowingAChord)->Unit (benchmark::kMillisecond);
} // namespace
