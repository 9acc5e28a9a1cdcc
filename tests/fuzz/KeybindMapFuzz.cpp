// keybinds.json as the key-binding map reads it: any bytes, then the text the map writes
// for what it read must read back to the same bindings.
#include "FuzzSupport.h"
#include "stores/KeybindMap.h"

#include <cstdlib>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The map's file lives in the data folder: keep it in a folder of our own.
    static char folder[] = "/tmp/qel-fuzz-keybinds-XXXXXX";
    if (::mkdtemp (folder) == nullptr)
        std::abort();
    ::setenv ("XDG_DATA_HOME", folder, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& map = qel::KeybindMap::getInstance();
    map.resetAllToDefaults();
    map.applyFileText (qel::fuzz::textOf (data, size));
    for (const auto& action : map.getActions())
        (void) qel::keyPressDisplayText (action.key);

    std::vector<std::string> unnamed;
    const auto first = map.toFileText (&unnamed);
    // A key no text names is written empty and comes back as the default; save reports it.
    if (! unnamed.empty())
        return 0;
    map.resetAllToDefaults();
    map.applyFileText (first);
    qel::fuzz::expectSameText ("key bindings", first, map.toFileText());
    return 0;
}
