// Progression presets: a single preset as exported to .qelc, and the list of
// progressions.json. Some fields are written only where they mean something (white_count
// for the roles layout), so the check is that a written text reads back and is written the
// same again.
#include "FuzzSupport.h"
#include "stores/ProgressionPreset.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = qel::fuzz::textOf (data, size);

    qel::ProgressionPreset preset;
    if (qel::parseProgressionPresetText (text, preset))
    {
        const auto first = qel::progressionPresetToJson (preset);
        qel::ProgressionPreset back;
        if (! qel::parseProgressionPresetText (first, back))
            qel::fuzz::roundTripBroken ("written preset does not read", text, first);
        const auto second = qel::progressionPresetToJson (back);
        qel::fuzz::expectSameText ("progression preset", first, second);
        qel::ProgressionPreset again;
        if (! qel::parseProgressionPresetText (second, again) || ! (again == back))
            qel::fuzz::roundTripBroken ("progression preset read back differs", second, qel::progressionPresetToJson (again));
    }

    std::vector<qel::ProgressionPreset> presets;
    if (qel::parseProgressionPresetList (text, presets))
    {
        const auto first = qel::progressionPresetListToJson (presets);
        std::vector<qel::ProgressionPreset> back;
        if (! qel::parseProgressionPresetList (first, back))
            qel::fuzz::roundTripBroken ("written preset list does not read", text, first);
        qel::fuzz::expectSameText ("progression preset list", first, qel::progressionPresetListToJson (back));
    }
    return 0;
}
