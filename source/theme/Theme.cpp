/*
 * Builds a palette of named colour slots, resolves slot, shade and opacity choices into concrete
 * colours, and measures contrast between colours. Blending happens in unit floats: channels are
 * widened, interpolated, then rounded back to bytes through one shared conversion. Each slot's
 * dark and light shades are computed when the slot is made, so resolving an assignment only picks
 * a stored shade and scales its alpha. The functions keep no shared state, and unusable slot or
 * variant numbers give transparent black.
 */
#include "theme/Theme.h"

#include <cmath>

namespace qel
{
// The range tests come before the cast because converting an out-of-range float to a byte is
// undefined. The negated comparison also sends NaN to 0.
std::uint8_t channelToByte (float value) noexcept
{
    if (! (value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    // nearbyint follows the default rounding mode: nearest, ties to even.
    return (std::uint8_t) std::nearbyint (value * 255.0f);
}

namespace
{
float channel (std::uint8_t byte) noexcept { return (float) byte / 255.0f; }

float clampUnit (float value) noexcept
{
    if (value > 1.0f)
        value = 1.0f;
    if (! (value > 0.0f)) // also catches NaN
        value = 0.0f;
    return value;
}

juce::Colour withAlphaByte (juce::Colour colour, std::uint8_t alpha) noexcept
{
    return juce::Colour (colour.getRed(), colour.getGreen(), colour.getBlue(), alpha);
}
} // namespace

// Mixing 45% towards opaque black or white would also pull the alpha towards 255, so the base's
// own alpha is put back. A base channel of 20 gives 11 in the dark shade and 126 in the light one.
ThemePaletteSlot makeThemePaletteSlot (const juce::String& name, juce::Colour base)
{
    ThemePaletteSlot slot;
    slot.name = name;
    slot.base = base;
    slot.dark = withAlphaByte (mixColours (base, juce::Colour (0xff000000u), 0.45f), base.getAlpha());
    slot.light = withAlphaByte (mixColours (base, juce::Colour (0xffffffffu), 0.45f), base.getAlpha());
    return slot;
}

ThemePalette defaultPalette()
{
    // Row order matters: a row's position is the slot index that resolveAssignment looks up, so
    // moving a row changes which colour an assignment gets.
    static constexpr struct
    {
        const char* name;
        std::uint32_t base;
    } table[themePaletteSize] = {
        { "Window", 0xff14141c },
        { "Card", 0xff252536 },
        { "Elevated", 0xff37374f },
        { "Border", 0xff4a4a5c },
        { "Ink", 0xffe8e8f2 },
        { "Ink Dim", 0xff8a8a9a },
        { "Accent Major", 0xffe0a830 },
        { "Accent Minor", 0xff3b92f0 },
        { "Accent Warm", 0xffe06030 },
        { "Accent Cool", 0xff10a5b4 },
        { "Success", 0xff0f9d58 },
        { "Warning", 0xffe0a020 },
        { "Danger", 0xffe04038 },
        { "Info", 0xff3b92f0 },
        { "Violet", 0xff7c4dff },
        { "Magenta", 0xffe0409a },
    };

    ThemePalette palette;
    for (int i = 0; i < themePaletteSize; ++i)
        palette[(size_t) i] = makeThemePaletteSlot (table[i].name, juce::Colour (table[i].base));
    return palette;
}

// Interpolates all four channels independently, alpha included and without premultiplying. A t
// outside 0 to 1 is clamped, and NaN counts as 0, which returns the from colour.
juce::Colour mixColours (juce::Colour from, juce::Colour to, float t) noexcept
{
    t = clampUnit (t);
    auto mix = [t] (std::uint8_t a, std::uint8_t b) {
        const float fa = channel (a);
        return channelToByte (fa + (channel (b) - fa) * t);
    };
    return juce::Colour (mix (from.getRed(), to.getRed()),
                         mix (from.getGreen(), to.getGreen()),
                         mix (from.getBlue(), to.getBlue()),
                         mix (from.getAlpha(), to.getAlpha()));
}

juce::Colour darkenColour (juce::Colour colour, float amount) noexcept
{
    return withAlphaByte (mixColours (colour, juce::Colour (0xff000000u), amount), colour.getAlpha());
}

juce::Colour lightenColour (juce::Colour colour, float amount) noexcept
{
    return withAlphaByte (mixColours (colour, juce::Colour (0xffffffffu), amount), colour.getAlpha());
}

juce::Colour withAlphaClamped (juce::Colour colour, float alpha) noexcept
{
    return withAlphaByte (colour, channelToByte (clampUnit (alpha)));
}

juce::Colour resolveAssignment (const ThemePalette& palette, const TokenAssignment& assignment) noexcept
{
    // The unsigned cast turns a negative slot into a huge number, so one comparison rejects both
    // ends of the range.
    if ((std::uint32_t) assignment.slot >= (std::uint32_t) themePaletteSize)
        return juce::Colour (0x00000000u);

    const auto& slot = palette[(size_t) assignment.slot];
    juce::Colour shade;
    switch ((std::int32_t) assignment.variant)
    {
        case 0: shade = slot.dark; break;
        case 1: shade = slot.base; break;
        case 2: shade = slot.light; break;
        default: return juce::Colour (0x00000000u);
    }

    if (shade.getAlpha() == 0)
        return shade;

    // The assignment's alpha scales the shade's own instead of replacing it: a shade alpha of 128
    // at 0.5 gives 64.
    const float a = clampUnit (assignment.alpha);
    float f = channel (shade.getAlpha()) * a;
    if (f > 1.0f)
        f = 1.0f;
    if (f < 0.0f)
        f = 0.0f;
    return withAlphaByte (shade, channelToByte (f));
}

// Folds only ASCII A to Z, so matching doesn't depend on locale. Spaces are not trimmed, and on
// failure variant keeps its previous value.
bool parseVariant (const juce::String& text, PaletteVariant& variant)
{
    juce::String lowered;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        auto c = *p;
        lowered += (juce::juce_wchar) (c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }

    if (lowered == "dark")
        variant = PaletteVariant::dark;
    else if (lowered == "base")
        variant = PaletteVariant::base;
    else if (lowered == "light")
        variant = PaletteVariant::light;
    else
        return false;
    return true;
}

juce::String variantName (PaletteVariant variant)
{
    switch ((std::int32_t) variant)
    {
        case 0: return "dark";
        case 2: return "light";
        // Unknown values are named "base" here, although resolveAssignment turns them into
        // transparent black.
        default: return "base";
    }
}

// WCAG relative luminance: each channel is linearised before weighting, giving 0 for black and 1
// for white. Alpha is ignored.
float relativeLuminance (juce::Colour colour) noexcept
{
    auto linear = [] (std::uint8_t byte) {
        const float c = channel (byte);
        return c <= 0.03928f ? c / 12.92f : std::pow ((c + 0.055f) / 1.055f, 2.4f);
    };
    return 0.2126f * linear (colour.getRed()) + 0.7152f * linear (colour.getGreen())
           + 0.0722f * linear (colour.getBlue());
}

// Dividing the lighter by the darker makes argument order irrelevant. Results run from 1 for equal
// luminance to 21 for black on white (1.05 / 0.05).
float contrastRatio (juce::Colour a, juce::Colour b) noexcept
{
    const float la = relativeLuminance (a) + 0.05f;
    const float lb = relativeLuminance (b) + 0.05f;
    return la > lb ? la / lb : lb / la;
}

// Keeps the colour if it is readable enough; otherwise returns the better of two tints of the
// background, which may still fall short of minimumRatio.
juce::Colour contrastingColour (juce::Colour colour, juce::Colour background, float minimumRatio)
{
    if (contrastRatio (colour, background) >= minimumRatio)
        return colour;

    const auto strong = background.contrasting (0.95f);
    const auto weak = background.contrasting (0.05f);
    return contrastRatio (strong, background) >= contrastRatio (weak, background) ? strong : weak;
}

// A tie goes to first.
juce::Colour pickByContrast (juce::Colour background, juce::Colour first, juce::Colour second) noexcept
{
    return contrastRatio (first, background) >= contrastRatio (second, background) ? first : second;
}
} // namespace qel
