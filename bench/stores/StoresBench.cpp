// Costs of the store operations that run on the message thread: a preference load reads and
// parses the whole file on every call, and the sound page serialises a preset on every edit.
#include "stores/Preferences.h"
#include "stores/ProgressionPreset.h"
#include "stores/SynthPreset.h"
#include "support/TestPlatform.h"

#include <benchmark/benchmark.h>

namespace
{
void loadPreferencesFromFile (benchmark::State& state)
{
    qel::platform::ScopedTestPlatform platform;
    qel::writePreferencesFile (qel::preferenceDefaults());
    for (auto _ : state)
        benchmark::DoNotOptimize (qel::loadPreferences());
    state.SetLabel ("us per load of a 67-entry file");
}
BENCHMARK (loadPreferencesFromFile)->Unit (benchmark::kMicrosecond);

void synthPresetRoundTrip (benchmark::State& state)
{
    auto preset = qel::makeInitSynthPreset();
    qel::setInitEffectDefaults (preset);
    for (auto _ : state)
    {
        const auto text = qel::serialiseSynthPreset (preset);
        qel::SynthPreset back;
        benchmark::DoNotOptimize (qel::parseSynthPresetText (text, back));
    }
    state.SetLabel ("us per write and read of one synth preset");
}
BENCHMARK (synthPresetRoundTrip)->Unit (benchmark::kMicrosecond);

void factoryProgressionListRoundTrip (benchmark::State& state)
{
    const auto& factory = qel::getFactoryProgressionPresets();
    for (auto _ : state)
    {
        std::vector<qel::ProgressionPreset> back;
        benchmark::DoNotOptimize (qel::parseProgressionPresetList (qel::progressionPresetListToJson (factory), back));
    }
    state.SetLabel ("us per write and read of the seven factory presets");
}
BENCHMARK (factoryProgressionListRoundTrip)->Unit (benchmark::kMicrosecond);
} // namespace
