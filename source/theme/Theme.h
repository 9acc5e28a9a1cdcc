#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The value types every part of the theme system passes around, and the small colour
// arithmetic shared by the theme code and the drawing code. All pure: no state, no locks.
namespace qel
{
// The shade of a palette slot. Stored as a plain 32-bit integer so that out-of-range values
// read from files survive until they are resolved (and resolve to transparent).
enum class PaletteVariant : std::int32_t
{
    dark = 0,
    base = 1,
    light = 2
};

struct ThemePaletteSlot
{
    juce::String name;
    juce::Colour dark { 0x00000000u };
    juce::Colour base { 0x00000000u };
    juce::Colour light { 0x00000000u };

    bool operator== (const ThemePaletteSlot& other) const
    {
        return name == other.name && dark == other.dark && base == other.base && light == other.light;
    }
};

inline constexpr int themePaletteSize = 16;
using ThemePalette = std::array<ThemePaletteSlot, themePaletteSize>;

struct TokenAssignment
{
    std::int32_t slot = -1; // -1: no binding, the token takes its default binding
    PaletteVariant variant = PaletteVariant::base;
    float alpha = 1.0f;

    bool operator== (const TokenAssignment& other) const
    {
        return slot == other.slot && variant == other.variant && alpha == other.alpha;
    }
};

// Token name to binding; std::string compares byte-wise.
using TokenAssignmentMap = std::map<std::string, TokenAssignment, std::less<>>;

struct Theme
{
    juce::String id;
    juce::String name;
    juce::String description;
    juce::String inspiration;
    ThemePalette palette {};
    TokenAssignmentMap assignments;
    std::vector<juce::String> warnings;
};

struct ThemeInfo
{
    juce::String id;
    juce::String name;
    juce::String description;
    juce::String inspiration;

    static ThemeInfo of (const Theme& theme) { return { theme.id, theme.name, theme.description, theme.inspiration }; }
};

// Float channel (0..1) to byte: clamped, then x255 rounded half to even.
std::uint8_t channelToByte (float value) noexcept;

ThemePalette defaultPalette();
ThemePaletteSlot makeThemePaletteSlot (const juce::String& name, juce::Colour base);

juce::Colour mixColours (juce::Colour from, juce::Colour to, float t) noexcept;
juce::Colour darkenColour (juce::Colour colour, float amount) noexcept;
juce::Colour lightenColour (juce::Colour colour, float amount) noexcept;
juce::Colour withAlphaClamped (juce::Colour colour, float alpha) noexcept;

juce::Colour resolveAssignment (const ThemePalette& palette, const TokenAssignment& assignment) noexcept;

bool parseVariant (const juce::String& text, PaletteVariant& variant);
juce::String variantName (PaletteVariant variant);

float relativeLuminance (juce::Colour colour) noexcept;
float contrastRatio (juce::Colour a, juce::Colour b) noexcept;
juce::Colour contrastingColour (juce::Colour colour, juce::Colour background, float minimumRatio);
juce::Colour pickByContrast (juce::Colour background, juce::Colour first, juce::Colour second) noexcept;
} // namespace qel
