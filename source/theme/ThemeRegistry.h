#pragma once

#include "theme/LegacyColourSet.h"
#include "theme/Theme.h"

#include <optional>
#include <vector>

// The process-wide list of available themes (the built-in library merged with the user's
// themes file), the active theme, and the theme system's start-up. Message thread only.
namespace qel
{
class QelLookAndFeel;

// Fonts, the built-in library, the user file's location and the preference hooks.
void initThemeSystem();
// Loads the themes, then activates the theme and font named in the preferences.
void initThemeFromSettings (QelLookAndFeel* look);

// False when the built-in library was unreadable and the two fallback entries were installed.
bool reloadThemes();

juce::String resolveThemeAlias (const juce::String& id);
std::optional<Theme> findTheme (const juce::String& id);
LegacyColourSet getLegacyColourSet (const juce::String& id);

void selectTheme (const juce::String& id, QelLookAndFeel* look);
void applyActiveTheme (QelLookAndFeel* look);
void cycleTheme (int step, QelLookAndFeel* look);
void saveThemeSetting();

const juce::String& getCurrentThemeId();
const std::vector<ThemeInfo>& getThemeList();
} // namespace qel
