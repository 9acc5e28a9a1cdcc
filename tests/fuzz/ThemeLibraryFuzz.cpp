// Theme library texts of every version (user themes.json, imports, the embedded library):
// what is read is written as the current version, and that text reads back and is written
// the same again.
#include "FuzzSupport.h"
#include "theme/ThemeLibrary.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto library = qel::readThemeLibraryText (qel::fuzz::textOf (data, size));
    if (! library)
        return 0;
    const auto first = qel::themeLibraryToText (*library).toStdString();
    const auto back = qel::readThemeLibraryText (first);
    if (! back)
        qel::fuzz::roundTripBroken ("written library does not read", qel::fuzz::textOf (data, size), first);
    qel::fuzz::expectSameText ("theme library", first, qel::themeLibraryToText (*back).toStdString());
    return 0;
}
