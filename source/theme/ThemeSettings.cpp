/*
 * Keeps the two preference hooks and the current font name in one process-wide state, and passes
 * theme preference reads and writes on to the installed hooks.
 */
#include "theme/ThemeSettings.h"

namespace qel
{
namespace
{
struct SettingsState
{
    // An empty function means no hook is installed; calling it would throw, hence the checks
    // before the calls.
    ThemeSettingsReadHook read;
    ThemeSettingsWriteHook write;
    juce::String appFontName { "DejaVu Sans" };
};

SettingsState& state()
{
    static SettingsState s;
    return s;
}
} // namespace

void installThemeSettingsHooks (ThemeSettingsReadHook readHook, ThemeSettingsWriteHook writeHook)
{
    state().read = std::move (readHook);
    state().write = std::move (writeHook);
}

std::optional<juce::String> readThemeSetting (const juce::String& key)
{
    if (! state().read)
        return std::nullopt;
    return state().read (key);
}

bool writeThemeSetting (const juce::String& key, const juce::String& value)
{
    if (! state().write)
        return false;
    state().write (key, value);
    return true;
}

bool hasThemeSettingsWriteHook() { return static_cast<bool> (state().write); }

const juce::String& getAppFontName() { return state().appFontName; }

void setAppFontName (const juce::String& name)
{
    // Set first, so the name holds for this session even when no write hook can store it.
    state().appFontName = name;
    writeThemeSetting ("app_font", name);
}

void setAppFontNameQuietly (const juce::String& name) { state().appFontName = name; }
} // namespace qel
