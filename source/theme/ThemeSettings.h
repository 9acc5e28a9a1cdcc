#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

// The theme code reads and writes its two preferences only through hooks that its owner
// installs, so it never depends on the preferences store directly.
namespace qel
{
using ThemeSettingsReadHook = std::function<std::optional<juce::String> (const juce::String& key)>;
using ThemeSettingsWriteHook = std::function<void (const juce::String& key, const juce::String& value)>;

void installThemeSettingsHooks (ThemeSettingsReadHook readHook, ThemeSettingsWriteHook writeHook);

// Nothing when no read hook is installed or the preference is absent or not a text.
std::optional<juce::String> readThemeSetting (const juce::String& key);
// Returns false when no write hook is installed (nothing is stored then).
bool writeThemeSetting (const juce::String& key, const juce::String& value);
bool hasThemeSettingsWriteHook();

const juce::String& getAppFontName();
// Stores the name under "app_font" when a write hook is installed; refreshes nothing.
void setAppFontName (const juce::String& name);
// Start-up only: takes the stored name without writing it back.
void setAppFontNameQuietly (const juce::String& name);
} // namespace qel
