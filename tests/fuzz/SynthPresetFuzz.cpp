// Synth presets, one and a list: what is read is written, and that text reads back to the
// same preset and is written the same again.
#include "FuzzSupport.h"
#include "stores/SynthPreset.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = qel::fuzz::textOf (data, size);

    qel::SynthPreset preset;
    if (qel::parseSynthPresetText (text, preset))
    {
        const auto first = qel::synthPresetToJson (preset);
        qel::SynthPreset back;
        if (! qel::parseSynthPresetText (first, back))
            qel::fuzz::roundTripBroken ("written preset does not read", text, first);
        qel::fuzz::expectSameText ("synth preset", first, qel::synthPresetToJson (back));
        if (! (back == preset))
            qel::fuzz::roundTripBroken ("synth preset read back differs", first, qel::synthPresetToJson (back));
    }

    std::vector<qel::SynthPreset> presets;
    if (qel::parseSynthPresetList (text, presets))
    {
        const auto first = qel::synthPresetListToJson (presets);
        std::vector<qel::SynthPreset> back;
        if (! qel::parseSynthPresetList (first, back))
            qel::fuzz::roundTripBroken ("written preset list does not read", text, first);
        qel::fuzz::expectSameText ("synth preset list", first, qel::synthPresetListToJson (back));
    }
    return 0;
}
