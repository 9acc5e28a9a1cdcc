#pragma once

#include "theme/LegacyColourSet.h"
#include "theme/Theme.h"

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <string_view>
#include <vector>

// Theme libraries: the JSON texts that carry themes (the embedded library, the user's
// themes.json, an exported single theme). Versions 2 to 6 are accepted; version 6 is written.
namespace qel
{
struct ThemeLibrary
{
    int version = 3;
    juce::String defaultTheme { "natural" };
    std::vector<ThemeInfo> themeList;
    std::map<juce::String, LegacyColourSet> coloursById;
    std::map<juce::String, Theme> themesById;
};

std::optional<ThemeLibrary> parseThemeLibrary (const juce::var& value);
// A library from the bytes of a file or of the embedded data: read as UTF-8 (ill-formed
// sequences replaced), refused when nested deeper than 64 levels or holding numbers the
// toolkit's parser cannot read safely. Nothing for a text that is not a theme library.
std::optional<ThemeLibrary> readThemeLibraryText (std::string_view bytes);
// Nothing for no file, a missing file or a text that is not a theme library.
std::optional<ThemeLibrary> readThemesFile (const juce::File& file);

bool loadBundledThemes (const void* data, size_t size);
std::optional<ThemeLibrary> getBundledThemes();
// Tests only: forgets the cached built-in library.
void resetBundledThemesForTesting();
// The library text compiled into the program.
juce::String bundledThemesText();

void setUserThemesFile (const juce::File& file);
juce::File getUserThemesFile();

// Writes through a temporary file beside the target and renames it over the target, so a
// crash never leaves a half-written library behind.
bool writeThemeLibrary (const ThemeLibrary& library, const juce::File& file);
// False, and nothing written, for a theme without an id (the reader would reject the file).
bool exportTheme (const Theme& theme, const juce::File& file);
// The exact text writeThemeLibrary puts into the file.
juce::String themeLibraryToText (const ThemeLibrary& library);

// Members of theme objects: one counts when it exists and is not null. A member read as a
// number takes the value's numeric meaning (a text its leading decimal number, true 1).
bool hasJsonMember (const juce::var& object, const juce::Identifier& member);
double jsonNumber (const juce::var& value);

juce::Colour parseHexColour (const juce::String& text);
juce::String colourToHex (juce::Colour colour);
juce::Colour readColourProperty (const juce::var& object, const juce::Identifier& member, juce::Colour fallback);
juce::var paletteToJson (const ThemePalette& palette);
juce::var assignmentsToJson (const TokenAssignmentMap& assignments);

// Converts a theme object of versions 2 to 5 into a current theme (palette and bindings
// built from its colours); nothing when it cannot be converted, which refuses the whole
// text rather than let a later save write default colours over the user's own.
std::optional<Theme> convertOlderTheme (const juce::var& themeObject, int version, const juce::String& id,
                                        const juce::String& name);
} // namespace qel
