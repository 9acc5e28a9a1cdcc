#pragma once

#include "theme/Theme.h"

#include <functional>
#include <string_view>
#include <vector>

namespace qel
{
struct TokenInfo
{
    std::string_view name;
    std::string_view label;
    int group = 0;
};

// Heading of a token group in the theme editor ("Tokens" for an unknown group).
juce::String tokenGroupName (int group);

bool isKnownToken (std::string_view token);
// The built-in binding of a token; slot -1 for a name outside the vocabulary.
TokenAssignment getDefaultAssignment (std::string_view token);

// The current theme's colour of a token: ThemeTokens::getInstance().getColour.
juce::Colour token (std::string_view name);

// The process-wide registry of resolved token colours. Colours are resolved once per theme
// change; drawing code only looks them up. Message thread only.
class ThemeTokens
{
public:
    static ThemeTokens& getInstance();

    static const std::vector<TokenInfo>& getTokenTable();

    // Opaque black for a name outside the vocabulary.
    juce::Colour getColour (std::string_view token) const;

    void setTheme (const Theme& theme);
    void setPalette (const ThemePalette& palette);
    void setAssignment (std::string_view token, const TokenAssignment& assignment);

    TokenAssignment getEffectiveAssignment (std::string_view token) const;
    bool isCustomised (std::string_view token) const;

    const ThemePalette& getPalette() const { return workingTheme.palette; }
    const Theme& getWorkingTheme() const { return workingTheme; }

    // The colour of one token over any theme: the theme's own binding over its palette,
    // else the token's default binding over the default palette.
    static juce::Colour resolveToken (const Theme& theme, std::string_view token);

    int addListener (std::function<void()> listener);
    void removeListener (int id);

private:
    ThemeTokens();

    void resolveAll();
    void notifyListeners();

    Theme workingTheme;
    std::map<std::string, juce::Colour, std::less<>> resolved;
    std::map<int, std::function<void()>> listeners;
    int nextListenerId = 1;
};
} // namespace qel
