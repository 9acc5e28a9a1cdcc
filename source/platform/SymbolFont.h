#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace qel::platform
{
// The platform font the interface names for the sharp and flat signs.
inline constexpr const char* symbolFontFamily = "Segoe UI Symbol";

// The installed font that carries both U+266F and U+266D under the symbol-font family name,
// or nothing when that font is not installed (always the case on Linux): callers then
// draw the signs with a text font that has them. Scanned once per process.
std::optional<juce::String> installedSymbolFontFamily();

// True when the given typeface has real glyphs for both signs.
bool typefaceHasAccidentalSigns (juce::Typeface& typeface);
} // namespace qel::platform
