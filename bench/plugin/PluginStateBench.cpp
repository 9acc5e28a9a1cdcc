// Saving the plug-in's state on the message thread, as a host does with its project: the
// sound is captured from the interface first. The figure to watch is the time per save.
#include "plugin/QelChordsAudioProcessor.h"

#include "stores/DataStores.h"
#include "support/TestPlatform.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace
{
void SaveStateOnTheMessageThread (benchmark::State& state)
{
    // One JUCE session per run, ended while the program's statics still live: a static one
    // would shut JUCE down after its own list of objects to delete had gone (heap corruption).
    juce::ScopedJuceInitialiser_GUI juce;
    qel::platform::ScopedTestPlatform platform;
    auto processor = std::make_unique<qel::plugin::QelChordsAudioProcessor>();
    juce::MemoryBlock block;
    for (auto _ : state)
    {
        block.reset();
        processor->getStateInformation (block);
        benchmark::DoNotOptimize (block.getData());
    }
    state.counters["bytes"] = (double) block.getSize();
    processor.reset();
}
BENCHMARK (SaveStateOnTheMessageThread)->Unit (benchmark::kMillisecond);
} // namespace
