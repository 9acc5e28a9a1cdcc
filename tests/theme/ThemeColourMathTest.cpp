/*
 * Pins the arithmetic of theme colours by comparing packed ARGB values with results worked out
 * beforehand. The cases build on one another: a base colour gives a slot with dark and light
 * shades, sixteen slots form a palette, and an assignment picks a slot, a shade and an alpha from
 * it. Mixing, alpha and contrast helpers are then checked at their limits, including NaN, ties and
 * out-of-range enum values. The tests share no state, so they can run in any order.
 */
#include "theme/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qel;

namespace
{
juce::Colour c (std::uint32_t argb) { return juce::Colour (argb); }
std::uint32_t argb (juce::Colour colour) { return colour.getARGB(); }
} // namespace

TEST (ThemeSlotShades, WorkedValuesOfTheSlotRule)
{
    // The expected shades fit a 45% mix towards black or white, rounded per channel. For red 0xe0
    // = 224, dark is 224 * 0.55 = 123.2, so 0x7b, and light is 224 + 31 * 0.45 = 237.95, so 0xee.
    struct Case
    {
        std::uint32_t base, dark, light;
    } cases[] = {
        { 0xff14141c, 0xff0b0b0f, 0xff7e7e82 },
        { 0xffe0a830, 0xff7b5c1a, 0xffeecf8d },
        { 0xffe8e8f2, 0xff808085, 0xfff2f2f8 },
    };
    for (const auto& k : cases)
    {
        const auto slot = makeThemePaletteSlot ("x", c (k.base));
        EXPECT_EQ (argb (slot.base), k.base);
        EXPECT_EQ (argb (slot.dark), k.dark) << std::hex << k.base;
        EXPECT_EQ (argb (slot.light), k.light) << std::hex << k.base;
    }
}

TEST (ThemeSlotShades, TranslucentBaseKeepsItsAlphaInBothShades)
{
    const auto slot = makeThemePaletteSlot ("Glass", c (0x80e0a830));
    EXPECT_EQ (slot.dark.getAlpha(), 0x80);
    EXPECT_EQ (slot.light.getAlpha(), 0x80);
}

TEST (ThemeDefaultPalette, SixteenNamedOpaqueSlotsWithInfoEqualToAccentMinor)
{
    const auto palette = defaultPalette();
    EXPECT_EQ (palette[0].name, "Window");
    EXPECT_EQ (argb (palette[0].base), 0xff14141cu);
    EXPECT_EQ (palette[15].name, "Magenta");
    EXPECT_EQ (argb (palette[15].base), 0xffe0409au);
    // Two slots may share a colour, so a base colour does not identify a slot by itself; the names
    // tell these two apart.
    EXPECT_EQ (palette[7].base, palette[13].base);
    EXPECT_EQ (palette[7].name, "Accent Minor");
    EXPECT_EQ (palette[13].name, "Info");
    for (const auto& slot : palette)
    {
        EXPECT_TRUE (slot.base.isOpaque() && slot.dark.isOpaque() && slot.light.isOpaque()) << slot.name;
    }
}

TEST (ThemeDefaults, DefaultConstructedThemeIsEmptyNotTheDefaultPalette)
{
    Theme theme;
    EXPECT_TRUE (theme.id.isEmpty() && theme.name.isEmpty());
    EXPECT_TRUE (theme.assignments.empty() && theme.warnings.empty());
    // Zero means transparent black. The default palette is opaque, so this value also shows that
    // the constructor did not fill it in.
    for (const auto& slot : theme.palette)
        EXPECT_EQ (argb (slot.base), 0u);
}

TEST (ThemeMixColours, ClampsTheMixFactor)
{
    // The two alphas differ, so the equality checks also cover the alpha channel.
    const auto a = c (0x10203040), b = c (0xf0e0d0c0);
    EXPECT_EQ (mixColours (a, b, 1.5f), b);
    EXPECT_EQ (mixColours (a, b, -1.0f), a);
    // NaN counts as no mixing. It compares false with both limits, so a clamp made of plain
    // comparisons could let it through.
    EXPECT_EQ (mixColours (a, b, std::numeric_limits<float>::quiet_NaN()), a);
    EXPECT_EQ (mixColours (a, b, 0.0f), a);
}

TEST (ThemeMixColours, HalfwayRoundsTiesToEven)
{
    // 0 -> 255 at one half is 127.5, which rounds to the even 128; 1 -> 0 at one half is 0.5 -> 0.
    EXPECT_EQ (mixColours (c (0xff000001), c (0xffff0000), 0.5f).getRed(), 128);
    EXPECT_EQ (mixColours (c (0xff000001), c (0xffff0000), 0.5f).getBlue(), 0);
    EXPECT_EQ (channelToByte (0.5f), 128);
    // Out-of-range channels saturate instead of wrapping round to the other end of the byte.
    EXPECT_EQ (channelToByte (-0.1f), 0);
    EXPECT_EQ (channelToByte (1.2f), 255);
}

TEST (ThemeMixColours, DarkenLightenAndAlphaKeepTheColoursAlpha)
{
    // A full-strength darken reaches black in the colour channels but leaves alpha at 0x80.
    EXPECT_EQ (darkenColour (c (0x80ffffff), 1.0f), c (0x80000000));
    EXPECT_EQ (lightenColour (c (0x40000000), 1.0f), c (0x40ffffff));
    EXPECT_EQ (withAlphaClamped (c (0xff123456), 2.0f), c (0xff123456));
    EXPECT_EQ (withAlphaClamped (c (0xff123456), -1.0f), c (0x00123456));
    // 0.5 * 255 = 127.5 becomes 128, or 0x80, the same tie rule as for colour channels.
    EXPECT_EQ (withAlphaClamped (c (0xff123456), 0.5f), c (0x80123456));
}

TEST (ThemeResolveAssignment, OutOfRangeAndAlphaRules)
{
    auto palette = defaultPalette();
    // A fully transparent shade with non-zero colour channels. The last case needs it to show that
    // such a shade comes back unchanged, as 0x00abcdef, where an opaque shade would have taken the
    // assignment's alpha.
    palette[5].dark = c (0x00abcdef);
    const float nan = std::numeric_limits<float>::quiet_NaN();

    // A bad slot or variant gives transparent black, whereas a bad alpha keeps the shade's colour:
    // above one it becomes opaque, and negative or NaN becomes zero. That is why the NaN case
    // expects 0x0014141c and not 0.
    struct Case
    {
        const char* what;
        TokenAssignment assignment;
        std::uint32_t expected;
    } cases[] = {
        { "no binding", { -1, PaletteVariant::base, 1.0f }, 0x00000000 },
        { "slot 16", { 16, PaletteVariant::base, 1.0f }, 0x00000000 },
        { "variant 3", { 0, (PaletteVariant) 3, 1.0f }, 0x00000000 },
        { "variant -1", { 0, (PaletteVariant) -1, 1.0f }, 0x00000000 },
        { "base shade", { 0, PaletteVariant::base, 1.0f }, 0xff14141c },
        { "dark shade", { 0, PaletteVariant::dark, 1.0f }, 0xff0b0b0f },
        { "light shade", { 6, PaletteVariant::light, 1.0f }, 0xffeecf8d },
        { "alpha above one", { 0, PaletteVariant::base, 1.7f }, 0xff14141c },
        { "half alpha", { 0, PaletteVariant::base, 0.5f }, 0x8014141c },
        { "negative alpha", { 0, PaletteVariant::base, -0.2f }, 0x0014141c },
        { "nan alpha", { 0, PaletteVariant::base, nan }, 0x0014141c },
        { "transparent shade ignores alpha", { 5, PaletteVariant::dark, 0.5f }, 0x00abcdef },
    };
    for (const auto& k : cases)
        EXPECT_EQ (argb (resolveAssignment (palette, k.assignment)), k.expected) << k.what;
}

TEST (ThemeVariants, ParseAndName)
{
    PaletteVariant v = PaletteVariant::dark;
    EXPECT_TRUE (parseVariant ("LIGHT", v));
    EXPECT_EQ (v, PaletteVariant::light);
    EXPECT_TRUE (parseVariant ("Dark", v));
    EXPECT_EQ (v, PaletteVariant::dark);
    // Matching ignores case but does not trim spaces.
    EXPECT_FALSE (parseVariant (" light", v));
    EXPECT_FALSE (parseVariant ("lihgt", v));
    EXPECT_FALSE (parseVariant ("", v));
    // Three failed parses have left the output at its last good value, so a caller can preset a
    // fallback.
    EXPECT_EQ (v, PaletteVariant::dark);

    EXPECT_EQ (variantName (PaletteVariant::dark), "dark");
    EXPECT_EQ (variantName (PaletteVariant::base), "base");
    EXPECT_EQ (variantName (PaletteVariant::light), "light");
    // An unknown variant is named "base" here, although resolveAssignment turns one into
    // transparent black.
    EXPECT_EQ (variantName ((PaletteVariant) 7), "base");
}

TEST (ThemeContrast, LuminanceAndRatios)
{
    EXPECT_NEAR (relativeLuminance (c (0xffffffff)), 1.0f, 1e-6f);
    // Alpha plays no part in luminance, so transparent white counts as full white.
    EXPECT_NEAR (relativeLuminance (c (0x00ffffff)), 1.0f, 1e-6f);
    EXPECT_EQ (relativeLuminance (c (0xff000000)), 0.0f);
    // The extremes give (1 + 0.05) / (0 + 0.05) = 21, and swapping the arguments changes nothing.
    EXPECT_NEAR (contrastRatio (c (0xff000000), c (0xffffffff)), 21.0f, 1e-4f);
    EXPECT_NEAR (contrastRatio (c (0xffffffff), c (0xff000000)), 21.0f, 1e-4f);
    EXPECT_EQ (contrastRatio (c (0xff777777), c (0xff777777)), 1.0f);
    // Mid grey 0x77 against white: the commonly quoted 4.48.
    EXPECT_NEAR (contrastRatio (c (0xff777777), c (0xffffffff)), 4.48f, 0.01f);
    // Default ink on the default window.
    EXPECT_GT (contrastRatio (c (0xffe8e8f2), c (0xff14141c)), 14.0f);
}

TEST (ThemeContrast, ContrastingColourKeepsAColourThatMeetsTheRatioExactly)
{
    const auto text = c (0xff777777), bg = c (0xffffffff);
    // Feeding the measured ratio back as the minimum tests the boundary itself: the comparison
    // must be inclusive, or the text would be replaced.
    const float exact = contrastRatio (text, bg);
    EXPECT_EQ (contrastingColour (text, bg, exact), text);
    EXPECT_EQ (contrastingColour (text, bg, 3.0f), text);

    // Too weak: replaced by the strong variant derived from the background.
    const auto replaced = contrastingColour (c (0xffeeeeee), bg, 4.5f);
    EXPECT_EQ (replaced, bg.contrasting (0.95f));
    EXPECT_GE (contrastRatio (replaced, bg), 4.5f);
}

TEST (ThemeContrast, PickByContrastPrefersFirstOnATie)
{
    EXPECT_EQ (pickByContrast (c (0xff000000), c (0xff202020), c (0xffffffff)), c (0xffffffff));
    // The candidates differ in alpha alone, which contrast ignores, so they tie. The differing
    // alpha then reveals which one was returned.
    EXPECT_EQ (pickByContrast (c (0xff000000), c (0xff112233), c (0xff112233).withAlpha ((std::uint8_t) 0x10)),
               c (0xff112233));
}
