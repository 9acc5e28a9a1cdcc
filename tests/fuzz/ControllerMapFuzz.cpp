// The controller-mapping keys of preferences.json ("cc_map_" and a controller number): what a
// file maps survives a save and a load, and setting one controller (to an action or to None)
// changes that controller alone, leaves exactly one key for it (none for None) and keeps every
// other key. The first two bytes are the controller and the action to set, the rest the file.
// A whole double is written without a point and reads back as an int (an action from then
// on), so the map is compared from the first write on.
#include "FuzzSupport.h"
#include "stores/Preferences.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const int controller = data[0] % 130; // 128 and 129 name no controller
    const int action = data[1] % 6;       // 5 is no action
    auto read = qel::preferenceDefaults();
    qel::overlayPreferencesText (read, qel::fuzz::textOf (data + 2, size - 2));
    auto map = qel::preferenceDefaults();
    qel::overlayPreferencesText (map, qel::preferencesToText (read));

    const auto mappings = qel::controllerMapFromPreferences (map);
    for (const auto& [c, a] : mappings)
        if (c < 0 || c > 127 || a < 1 || a > 4)
            qel::fuzz::roundTripBroken ("a mapping outside the controllers or actions", std::to_string (c), std::to_string (a));

    auto reloaded = qel::preferenceDefaults();
    qel::overlayPreferencesText (reloaded, qel::preferencesToText (map));
    if (qel::controllerMapFromPreferences (reloaded) != mappings)
        qel::fuzz::roundTripBroken ("the mappings changed on a save and a load", qel::preferencesToText (map), qel::preferencesToText (reloaded));

    if (controller > 127 || action > 4)
        return 0;
    auto changed = map;
    qel::setControllerMapping (changed, controller, action);
    auto expected = mappings;
    if (action == 0)
        expected.erase (controller);
    else
        expected[controller] = action;
    const auto text = qel::preferencesToText (changed);
    auto stored = qel::preferenceDefaults();
    qel::overlayPreferencesText (stored, text);
    if (qel::controllerMapFromPreferences (stored) != expected)
        qel::fuzz::roundTripBroken ("setting a controller did not stick", qel::preferencesToText (map), text);

    int keys = 0;
    for (const auto& [key, value] : changed)
    {
        if (qel::controllerFromMapKey (key) == controller)
        {
            ++keys;
            if (key != qel::controllerMapKeyPrefix + std::to_string (controller))
                qel::fuzz::roundTripBroken ("a mapping kept under another spelling", key, text);
        }
        else if (map.count (key) == 0 || map.at (key) != value)
            qel::fuzz::roundTripBroken ("another key changed", key, text);
    }
    if (keys != (action == 0 ? 0 : 1))
        qel::fuzz::roundTripBroken ("not exactly one key for the controller", std::to_string (keys), text);
    for (const auto& [key, value] : map)
        if (changed.count (key) == 0 && qel::controllerFromMapKey (key) != controller)
            qel::fuzz::roundTripBroken ("another key was removed", key, text);
    return 0;
}
