// preferences.json as the store reads it. Doubles keep six significant digits and whole
// ones read back as ints, so one write may change a value; from the second write on the
// text must stay the same.
#include "FuzzSupport.h"
#include "stores/JsonValue.h"
#include "stores/Preferences.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto map = qel::preferenceDefaults();
    qel::overlayPreferencesText (map, qel::fuzz::textOf (data, size));

    const auto first = qel::preferencesToText (map);
    auto once = qel::preferenceDefaults();
    qel::overlayPreferencesText (once, first);
    if (once.size() != map.size())
        qel::fuzz::roundTripBroken ("keys lost or gained", first, qel::preferencesToText (once));
    const auto second = qel::preferencesToText (once);
    auto twice = qel::preferenceDefaults();
    qel::overlayPreferencesText (twice, second);
    qel::fuzz::expectSameText ("preferences", second, qel::preferencesToText (twice));

    for (const auto& [key, value] : once)
        if (value.index() == 3 && qel::validUtf8 (std::get<std::string> (value)) != std::get<std::string> (value))
            qel::fuzz::roundTripBroken ("a text read is not well-formed UTF-8", key, std::get<std::string> (value));
    return 0;
}
