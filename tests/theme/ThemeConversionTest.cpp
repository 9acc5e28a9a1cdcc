/*
 * Follows a theme from older JSON to the current palette form and checks each stage. Older
 * versions are read into sixteen families of twelve steps plus token overrides; derivation rules
 * turn those into one colour per token; palette building clusters the colours into sixteen slots
 * and binds tokens to them. The later tests run the whole path through parseThemeLibrary and a
 * write, read and write again. Warnings are compared as ordered lists, so their wording and
 * sequence are part of what is fixed here.
 */
#include "theme/PaletteBuilder.h"
#include "theme/ThemeConversion.h"
#include "theme/ThemeLibrary.h"
#include "theme/ThemeTokens.h"
#include "theme/TokenDerivation.h"

#include "support/TestPlatform.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// Holds the eight override colours of the chained-hue test and eight fillers, each a 30% lightened
// copy of one of them. E0E0E0, for example, gives 224 + 31 * 0.3 = 233.3, hence E9E9E9. The order
// matters, because bindings refer to slots by position.
const char* const GOLDEN_PALETTE =
    "Neutral=58585A Neutral 2=E0E0E0 Neutral 3=E9E9E9 Orange=CD8B66 Orange 2=A93D00 Orange 3=B75924 Orange 4=EC5500 "
    "Orange 5=C3774C Orange 6=F2884C Green=30A050 Green 2=6EBD85 Blue=6E90DE Blue 2=3060D0 Blue 3=101014 "
    "Violet=8040C0 Violet 2=A679D3";
// Each entry is a token, a zero-based slot in the palette above and a variant. Slot 6 is EC5500,
// the very colour given to accent.major.
const char* const GOLDEN_BINDINGS =
    "accent.major=6base status.warning=5base status.danger=4base series.0=3base series.7=14base text.dim=0light";
} // namespace

using namespace qel;
namespace F = qel::LegacyField;

namespace
{
juce::Colour c (juce::uint32 argb) { return juce::Colour (argb); }

// Leaves the families at their initial transparent steps, so any visible colour in a result comes
// from a rule or an override.
FamilyTheme emptyFamilies (const juce::String& id = "empty")
{
    FamilyTheme theme;
    theme.id = id;
    theme.name = id;
    return theme;
}

FamilyTheme defaultFamilies()
{
    auto theme = emptyFamilies ("defaults");
    theme.families = defaultFamilySeeds();
    return theme;
}

// Goes through juce::var, where indexing something absent yields a void value instead of throwing.
// A missing fixture therefore shows up as failed expectations further on.
juce::var fixture (const char* name)
{
    return juce::JSON::parse (juce::File (QEL_TEST_FIXTURES).getChildFile (name).loadFileAsString());
}

// The version is passed in because the short JSON snippets do not carry one. The fixed id "t" is
// what the expected warnings quote.
FamilyTheme familiesOf (const juce::String& json, int version)
{
    const auto object = juce::JSON::parse (json);
    return readOlderThemeFamilies (object, version, "t", "T");
}
} // namespace

// --- derivation rules ---------------------------------------------------------------------

TEST (FamilyRamps, LowSaturationSeedsGiveTheGreyRamp)
{
    const juce::uint32 greys[] = { 0xff141414, 0xff303030, 0xff474747, 0xff5d5d5d, 0xff737373, 0xff888888,
                                   0xff9c9c9c, 0xffb1b1b1, 0xffc5c5c5, 0xffd8d8d8, 0xffececec, 0xffffffff };
    // The ramp depends on the seed being nearly grey, not on its brightness: black, mid grey and
    // white give the same twelve steps. 0x7f7f88 has a saturation of 9 / 136, about 0.07, and
    // still counts as grey.
    for (auto seed : { 0xff808080u, 0xff7f7f88u, 0xff102030u & 0xff000000u, 0xffffffffu })
    {
        const auto ramp = makeFamilyRamp (c (seed));
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ (ramp[(size_t) i].getARGB(), greys[i]) << std::hex << seed << " step " << i;
    }
    // The seed's alpha is carried to the steps, except that a fully transparent seed gives
    // transparent black throughout, even when its hidden colour is a strong red.
    const auto translucent = makeFamilyRamp (c (0x80808080));
    EXPECT_EQ (translucent[0].getARGB(), 0x80141414u);
    EXPECT_EQ (translucent[11].getARGB(), 0x80ffffffu);
    for (const auto& step : makeFamilyRamp (c (0x00ff0000)))
        EXPECT_EQ (step.getARGB(), 0u);
}

TEST (FamilyRamps, ChromaticRampRunsDarkToLightAtTheSeedsHue)
{
    const auto seed = c (0xffe0a830);
    const auto ramp = makeFamilyRamp (seed);
    // Brightness must rise strictly, so no two neighbouring steps may be equally bright.
    for (int i = 1; i < 12; ++i)
        EXPECT_GT (ramp[(size_t) i].getBrightness(), ramp[(size_t) i - 1].getBrightness());
    // Hue is compared with a tolerance because rounding to 8-bit channels shifts it slightly.
    EXPECT_NEAR (ramp[6].getHue(), seed.getHue(), 0.01f);
    EXPECT_LT (ramp[11].getSaturation(), ramp[0].getSaturation());
}

TEST (FamilyRamps, MostSaturatedColourWinsAndBrightnessBreaksTies)
{
    // Both blues have a saturation of exactly 0.75 (90 / 120 and 180 / 240), so brightness
    // decides. The next line swaps their order to show that position does not matter.
    EXPECT_EQ (rampFromMostSaturated ({ c (0xff808080), c (0xff1e3c78), c (0xff3c78f0) }), makeFamilyRamp (c (0xff3c78f0)));
    EXPECT_EQ (rampFromMostSaturated ({ c (0xff3c78f0), c (0xff1e3c78) }), makeFamilyRamp (c (0xff3c78f0)));
    // Transparent red has the higher saturation but is passed over, leaving the grey to seed the
    // ramp.
    EXPECT_EQ (rampFromMostSaturated ({ c (0x00ff0000), c (0xff808080) }), makeFamilyRamp (c (0xff808080)));
    for (const auto& step : rampFromMostSaturated ({ c (0x00ff0000), c (0x0000ff00) }))
        EXPECT_EQ (step.getARGB(), 0u);
    for (const auto& step : rampFromMostSaturated ({}))
        EXPECT_EQ (step.getARGB(), 0u);
}

TEST (TokenDerivationRules, NamesFollowTheTokenTable)
{
    const auto& names = derivationTokenNames();
    const auto& table = ThemeTokens::getTokenTable();
    // Stops the test on a size mismatch, since the loop indexes both tables with one counter.
    ASSERT_EQ (names.size(), table.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ (names[i], table[i].name);
}

TEST (TokenDerivationRules, DefaultFamiliesGiveTheirSteps)
{
    const auto theme = defaultFamilies();
    // Indexed as family, then step from dark to light. Family 0 is the neutral ramp and family 1
    // the major accent.
    const auto& f = theme.families;
    EXPECT_EQ (deriveTokenColour (theme, "surface.window"), f[0][0]);
    EXPECT_EQ (deriveTokenColour (theme, "border.strong"), f[0][6]);
    EXPECT_EQ (deriveTokenColour (theme, "accent.major"), f[1][6]);
    EXPECT_EQ (deriveTokenColour (theme, "status.info"), f[9][4]);
    EXPECT_EQ (deriveTokenColour (theme, "fretboard.wood"), f[3][1]);
    EXPECT_EQ (deriveTokenColour (theme, "surface.sunken"), darkenColour (f[0][0], 0.25f));
    // The card is dark, so the light end of the neutral ramp reads best on it.
    EXPECT_EQ (deriveTokenColour (theme, "text.primary"), f[0][11]);
    EXPECT_EQ (deriveTokenColour (theme, "text.dim"), mixColours (f[0][11], f[0][1], 0.55f));
    EXPECT_EQ (deriveTokenColour (theme, "series.0"), deriveTokenColour (theme, "accent.major"));
    EXPECT_EQ (deriveTokenColour (theme, "series.7"), deriveTokenColour (theme, "accent.minor"));
    // The series run from the major accent to the minor one in sevenths, so series.0 and series.7
    // are the end points and series.3 lies 3/7 of the way along.
    EXPECT_EQ (deriveTokenColour (theme, "series.3"),
               mixColours (f[1][6], f[2][6], 3.0f / 7.0f));
    EXPECT_EQ (deriveTokenColour (theme, "mod.lfo.1"), deriveTokenColour (theme, "series.4"));
    EXPECT_EQ (deriveTokenColour (theme, "mod.lfo.2"), deriveTokenColour (theme, "series.5"));
    EXPECT_EQ (deriveTokenColour (theme, "shadow").getARGB(), 0x8c000000u);
    // An unknown token gives opaque black, so it is told apart from a transparent family step.
    EXPECT_EQ (deriveTokenColour (theme, "nope").getARGB(), 0xff000000u);
    EXPECT_EQ (deriveTokenColour (theme, "cell.hover"), deriveTokenColour (theme, "cell.hover"));
}

TEST (TokenDerivationRules, OverridesFlowThroughEveryRuleThatLeadsToThem)
{
    auto theme = defaultFamilies();
    // Copied before any override is set, to show at the end that deriving colours leaves the ramps
    // untouched.
    const auto before = theme.families;
    const auto accent = c (0xff22cc88);
    // One override has to reach tokens that copy the accent, lighten it, mix it or choose
    // contrasting text against it. Rules must therefore look up other tokens and not go straight
    // to the ramps.
    theme.overrides["accent.major"] = accent;
    EXPECT_EQ (deriveTokenColour (theme, "text.link"), accent);
    EXPECT_EQ (deriveTokenColour (theme, "control.active"), accent);
    EXPECT_EQ (deriveTokenColour (theme, "textEditor.backgroundActive"), accent);
    EXPECT_EQ (deriveTokenColour (theme, "accent.majorHover"), lightenColour (accent, 0.14f));
    EXPECT_EQ (deriveTokenColour (theme, "cell.hover"), mixColours (theme.families[0][2], accent, 0.3f));
    EXPECT_EQ (deriveTokenColour (theme, "series.0"), accent);
    EXPECT_EQ (deriveTokenColour (theme, "text.onAccent"), pickByContrast (accent, theme.families[0][11], theme.families[0][0]));
    EXPECT_EQ (theme.families, before);

    const auto ink = c (0xff102030);
    theme.overrides["text.primary"] = ink;
    EXPECT_EQ (deriveTokenColour (theme, "text.primary"), ink);
    // The secondary and disabled texts start from the overridden ink and move 32% and 76% towards
    // neutral step 1, so they fade relative to the new colour.
    EXPECT_EQ (deriveTokenColour (theme, "text.secondary"), mixColours (ink, theme.families[0][1], 0.32f));
    EXPECT_EQ (deriveTokenColour (theme, "text.disabled"), mixColours (ink, theme.families[0][1], 0.76f));
}

TEST (TokenDerivationRules, EmptyFamiliesGiveTransparentStepsAndBlackAlphas)
{
    const auto theme = emptyFamilies();
    for (const char* token : { "surface.window", "accent.major", "status.info", "text.link", "text.primary", "series.3" })
        EXPECT_EQ (deriveTokenColour (theme, token).getARGB(), 0u) << token;
    // These rules set an alpha of their own, so they stay visible as black even when the family
    // step beneath is transparent. The alphas are 140, 184 and 56 out of 255.
    struct Case
    {
        const char* token;
        juce::uint32 expected;
    } cases[] = { { "shadow", 0x8c000000 },
                  { "surface.overlay", 0xb8000000 },
                  { "accent.majorSubtle", 0x38000000 },
                  { "accent.minorSubtle", 0x38000000 },
                  { "accent.neutralSubtle", 0x38000000 } };
    for (const auto& k : cases)
        EXPECT_EQ (deriveTokenColour (theme, k.token).getARGB(), k.expected) << k.token;
}

TEST (TokenDerivationRules, UnknownReferencesWarnOnceAndAreNotCached)
{
    const auto families = defaultFamilySeeds();
    TokenDerivation run (families, {});
    // Asked twice on one run, the fallback colour is the same but the warning is recorded once.
    EXPECT_EQ (run.resolve ("no.token").getARGB(), 0xff000000u);
    EXPECT_EQ (run.resolve ("no.token").getARGB(), 0xff000000u);
    EXPECT_EQ (run.getWarnings(), (std::vector<juce::String> { "unknown token referenced: no.token" }));
    // With no lookup in progress there is no chain to print, so the message holds just the token
    // asked about.
    EXPECT_EQ (run.describeDerivationCycle ("b"), "token derivation cycle: b");
}

// --- palette building ---------------------------------------------------------------------

TEST (PaletteBuilding, SlotNamesByHue)
{
    // Several colours sit just beside a limit. 0xffff4000 has a hue of about 15.06 degrees and is
    // Orange; 0xffff0040 lies at about 344.94 and is still Magenta; 0xffffe0e1 has a saturation of
    // 31 / 255, about 0.122, just enough not to be Neutral.
    struct Case
    {
        juce::uint32 colour;
        const char* name;
    } cases[] = {
        { 0xffff0000, "Red" },
        { 0xffffff00, "Yellow" },
        { 0xff00ff00, "Green" },
        { 0xff00ffff, "Teal" },
        { 0xff0000ff, "Blue" },
        { 0xffff00ff, "Magenta" },
        { 0xff808080, "Neutral" },
        { 0xffff4000, "Orange" },
        { 0xffff0030, "Red" },
        { 0xffff0040, "Magenta" },
        { 0xff8000ff, "Violet" },
        { 0xffffe0e1, "Red" },
    };
    for (const auto& k : cases)
        EXPECT_EQ (slotNameForHue (c (k.colour)), k.name) << std::hex << k.colour;

    // Exactly 15 degrees is Orange and exactly 345 Red; a saturation of exactly 0.12 is chromatic.
    EXPECT_FLOAT_EQ (c (0xffff6633).getHue() * 360.0f, 15.0f);
    EXPECT_EQ (slotNameForHue (c (0xffff6633)), "Orange");
    EXPECT_FLOAT_EQ (c (0xffff3366).getHue() * 360.0f, 345.0f);
    EXPECT_EQ (slotNameForHue (c (0xffff3366)), "Red");
    // Saturation here is (250 - 220) / 250 = 0.12, the limit itself.
    EXPECT_EQ (slotNameForHue (c (0xfffadcdc)), "Red");
}

TEST (PaletteBuilding, CielabValues)
{
    const auto black = toCielab (c (0xff000000));
    EXPECT_NEAR (black.L, 0.0f, 1e-6f);
    EXPECT_EQ (black.a, 0.0f);
    EXPECT_EQ (black.b, 0.0f);
    const auto white = toCielab (c (0xffffffff));
    EXPECT_NEAR (white.L, 100.0f, 1e-3f);
    // White is only close to neutral because the conversion constants are rounded; black gives
    // exact zeros.
    EXPECT_NEAR (white.a, 0.0f, 0.02f);
    EXPECT_NEAR (white.b, 0.0f, 0.02f);
    // The alpha of zero is deliberate: the conversion looks at the colour channels alone.
    const auto red = toCielab (c (0x00ff0000));
    EXPECT_NEAR (red.L, 53.23f, 0.02f);
    EXPECT_NEAR (red.a, 80.11f, 0.05f);
    EXPECT_NEAR (red.b, 67.22f, 0.05f);
}

TEST (PaletteBuilding, EmptyFamiliesGiveEightBlackAndEightLightenedSlots)
{
    const auto collected = collectWeightedColours (emptyFamilies());
    ASSERT_EQ (collected.size(), 1u);
    EXPECT_EQ (collected[0].colour.getARGB(), 0xff000000u);
    // The weight agrees with the five black tokens that carry their own alpha in the derivation
    // test. They are collected as one opaque black.
    EXPECT_EQ (collected[0].weight, 5);

    const auto theme = buildPaletteFromColours (emptyFamilies());
    EXPECT_EQ (theme.id, "empty");
    // A single collected colour must still fill sixteen slots, so black is repeated and then
    // lightened. Repeated names get a number starting at 2, which keeps them distinct.
    for (int d = 0; d < 16; ++d)
    {
        const auto& slot = theme.palette[(size_t) d];
        EXPECT_EQ (slot.base, d < 8 ? c (0xff000000) : lightenColour (c (0xff000000), 0.3f)) << d;
        EXPECT_EQ (slot.name, d == 0 ? juce::String ("Neutral") : "Neutral " + juce::String (d + 1));
        EXPECT_EQ (slot.dark, darkenColour (slot.base, 0.3f));
        EXPECT_EQ (slot.light, lightenColour (slot.base, 0.3f));
    }
    // Thirteen is the five black tokens with an alpha plus the eight series tokens; the rest get
    // no binding here.
    ASSERT_EQ (theme.assignments.size(), 13u);
    // Slots are opaque, so a token's transparency is kept in its assignment.
    EXPECT_EQ (theme.assignments.at ("shadow"), (TokenAssignment { 0, PaletteVariant::base, 140.0f / 255.0f }));
    EXPECT_EQ (theme.assignments.at ("surface.overlay"), (TokenAssignment { 0, PaletteVariant::base, 184.0f / 255.0f }));
    EXPECT_EQ (theme.assignments.at ("accent.majorSubtle").alpha, 56.0f / 255.0f);
    // With nothing but neutral slots the series spread over the palette in steps of two, series.7
    // landing on slot 14.
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ (theme.assignments.at ("series." + std::to_string (j)), (TokenAssignment { 2 * j, PaletteVariant::base, 1.0f }));
}

TEST (PaletteBuilding, ClusteringKeepsDistinctColoursApartAndMergesEqualOnes)
{
    // Black appears twice with different weights, and 0xfffe0000 is one level away from red, to
    // separate merging equal colours from merging similar ones.
    const std::vector<WeightedColour> colours { { c (0xffffffff), 1 }, { c (0xff000000), 1 }, { c (0xffff0000), 2 }, { c (0xff000000), 3 }, { c (0xfffe0000), 1 } };
    // From black, white is 100 units away but red about 117 (the root of 53.23² + 80.11² +
    // 67.22²), so red is the second seed although white is much brighter.
    const auto two = clusterColours (colours, 2);
    ASSERT_EQ (two.size(), 2u);
    EXPECT_EQ (two[0].medoid.getARGB(), 0xff000000u); // the darkest seeds first
    EXPECT_EQ (two[1].medoid.getARGB(), 0xffff0000u); // then the farthest from it in CIELAB
    // Asking for sixteen clusters yields four, one for each distinct colour: the two blacks merge
    // while the two near-identical reds stay apart.
    const auto all = clusterColours (colours, 16);
    EXPECT_EQ (all.size(), 4u);
    EXPECT_TRUE (clusterColours ({}, 16).empty());
}

TEST (PaletteBuilding, SlotShadesComeFromTheTenAndNinetyPercentMembers)
{
    std::vector<juce::Colour> eleven;
    for (int i = 10; i >= 0; --i) // given out of order: sorted by brightness first
        eleven.push_back (juce::Colour::greyLevel ((float) (i * 24) / 255.0f));
    // Entry k holds grey (10 - k) * 24, so sorted member 1 is grey 24 at index 9 and member 9 is
    // grey 216 at index 1. Taking the members at 10% and 90% leaves out the extremes, 0 and 240.
    const auto [dark, light] = clusterShades (eleven[5], eleven);
    EXPECT_EQ (dark, eleven[9]);  // member 1 of the sorted list
    EXPECT_EQ (light, eleven[1]); // member 9

    // With two members the picks fall on the darker and the lighter one, whatever order they came
    // in. The base itself need not be a member.
    const auto two = clusterShades (c (0xff808080), { c (0xffe0e0e0), c (0xff202020) });
    EXPECT_EQ (two.first.getARGB(), 0xff202020u);
    EXPECT_EQ (two.second.getARGB(), 0xffe0e0e0u);

    // Shades too close to the base give way to mixes of it.
    const auto close = clusterShades (c (0xff808080), { c (0xff7a7a7a), c (0xff868686) });
    EXPECT_EQ (close.first, darkenColour (c (0xff808080), 0.3f));
    EXPECT_EQ (close.second, lightenColour (c (0xff808080), 0.3f));
}

TEST (PaletteBuilding, ManyOverridesBuildThePaletteFromThemAlone)
{
    auto theme = defaultFamilies();
    const juce::uint32 colours[] = { 0xff101014, 0xffe0e0e0, 0xffe04038, 0xff3060d0, 0xff30a050, 0xff8040c0,
                                     0xffd0c020, 0xff20c0c0 };
    const char* tokens[] = { "surface.window", "text.primary", "status.danger", "accent.minor", "status.success",
                             "status.info", "status.warning", "accent.major" };
    // The default families are still present, so the overrides have to win over sixteen full ramps
    // to become slot bases.
    for (int i = 0; i < 8; ++i)
        theme.overrides[tokens[i]] = c (colours[i]);
    const auto built = buildPaletteFromColours (theme);
    std::set<juce::uint32> bases;
    for (const auto& slot : built.palette)
        bases.insert (slot.base.getARGB());
    for (auto colour : colours)
        EXPECT_EQ (bases.count (colour), 1u) << std::hex << colour;
    EXPECT_EQ (built.assignments.size(), 112u);
    const auto& windowSlot = built.palette[(size_t) built.assignments.at ("surface.window").slot];
    EXPECT_EQ (windowSlot.base.getARGB(), 0xff101014u);
}

// Three chromatic colours whose hues chain within the sort tolerance (A near B, B near C,
// A clearly before C) used to be sorted with a comparison that is not a strict weak ordering.
TEST (PaletteBuilding, ChainedHuesGiveTheSameGoldenPaletteInEveryBuild)
{
    auto theme = defaultFamilies();
    theme.id = "chain";
    // The first three have hues of about 21.61, 21.63 and 21.66 degrees. In the golden palette
    // they appear darkest first, A93D00, B75924, EC5500, which is not the order of their hues.
    const std::pair<const char*, juce::uint32> overrides[] = {
        { "accent.major", 0xffec5500 },
        { "status.warning", 0xffb75924 },
        { "status.danger", 0xffa93d00 },
        { "surface.window", 0xff101014 },
        { "text.primary", 0xffe0e0e0 },
        { "accent.minor", 0xff3060d0 },
        { "status.success", 0xff30a050 },
        { "status.info", 0xff8040c0 },
    };
    for (const auto& [token, colour] : overrides)
        theme.overrides[token] = c (colour);

    const auto built = buildPaletteFromColours (theme);
    juce::StringArray palette, bindings;
    for (const auto& slot : built.palette)
        palette.add (slot.name + "=" + colourToHex (slot.base));
    for (const char* token : { "accent.major", "status.warning", "status.danger", "series.0", "series.7", "text.dim" })
    {
        const auto& a = built.assignments.at (token);
        // Slot number and variant name are joined without a separator, giving the "6base" form
        // used in the golden string.
        bindings.add (juce::String (token) + "=" + juce::String (a.slot) + variantName (a.variant));
    }
    EXPECT_EQ (palette.joinIntoString (" "), GOLDEN_PALETTE);
    EXPECT_EQ (bindings.joinIntoString (" "), GOLDEN_BINDINGS);
}

// --- conversion of older versions ---------------------------------------------------------

TEST (ThemeConversion, VersionTwoWithoutColoursOverridesEveryMappedToken)
{
    const auto family = familiesOf (R"({"id": "t"})", 2);
    EXPECT_EQ (family.warnings, (std::vector<juce::String> {
                                    "theme 't': no canonical token for chordCellBorderWidth (float, not a colour); left at defaults" }));
    // A set is needed because several legacy fields may map to one token, and overrides hold one
    // entry per token.
    std::set<std::string_view> tokens;
    for (const auto& row : legacyTokenMap())
        tokens.insert (row.token);
    EXPECT_EQ (family.overrides.size(), tokens.size());
    EXPECT_EQ (family.overrides.at ("surface.window").getARGB(), 0xff0f0f16u);
    EXPECT_EQ (family.overrides.at ("border.default").getARGB(), 0xff3a3a4au); // "shell.border" is the first row
    EXPECT_EQ (family.overrides.at ("fretboard.wood").getARGB(), 0xff191924u); // filled from shell.card
}

TEST (ThemeConversion, VersionTwoReadsColorsPianoAndFretboard)
{
    // Reads the raw field set without building families, so precedence between names and the
    // filling of missing fields can be seen directly.
    const auto set = readLegacyColors (fixture ("theme-v2.json")["themes"][0]);
    EXPECT_EQ (set[F::shellWindow].getARGB(), 0xff101018u);
    EXPECT_EQ (set[F::shellAccentScale].getARGB(), 0xff3b92f0u);
    EXPECT_EQ (set[F::pianoWhiteKey].getARGB(), 0xfffafafau); // "naturalKey" wins over "whiteKey"
    EXPECT_EQ (set[F::fretboardBackground].getARGB(), 0xff3a2a1au);
    EXPECT_EQ (set[F::chordCellFill].getARGB(), 0xff1c1c28u);  // copied from shell.card
    EXPECT_EQ (set[F::fretboardChord].getARGB(), 0xffe0a830u); // copied from shell.accent
    EXPECT_EQ (set[F::fretboardLabel].getARGB(), 0xfff0f0f0u); // filled: dark window
}

TEST (ThemeConversion, VersionThreeRecordsOnlyThePresentFields)
{
    // Version 3 records overrides for the fields a file names, unlike version 2, where defaults
    // count too. One field therefore gives exactly one override.
    const auto card = familiesOf (R"({"shell": {"card": "#203040"}})", 3);
    ASSERT_EQ (card.overrides.size(), 1u);
    EXPECT_EQ (card.overrides.at ("surface.card").getARGB(), 0xff203040u);

    // Receives the canonical field names found in the file. An old alias is recorded under its
    // current name, and a field with an unusable value still counts as present.
    LegacyNameSet present;
    const auto brass = fixture ("theme-v3.json")["themes"][0];
    const auto set = readShellColours (brass, &present);
    EXPECT_EQ (set[F::shellAccentBass].getARGB(), 0xff30c060u); // the newer name wins
    EXPECT_EQ (set[F::shellBorder].getARGB(), 0xff3a3a4au);     // present, not a colour: the default
    EXPECT_EQ (present.count ("shell.border"), 1u);
    EXPECT_EQ (present.count ("shell.accentScale"), 1u); // through "accentBlue"
    EXPECT_EQ (set.chordCellBorderWidth, 2.5f);
    EXPECT_EQ (set[F::chordDetailsHeaderBackground].getARGB(), 0xff100c08u);

    const auto green = familiesOf (R"({"shell": {"accentGreen": "#40a040"}})", 3);
    EXPECT_EQ (green.overrides.at ("status.success").getARGB(), 0xff40a040u);

    // Version 3 without "shell" is read as version 2: everything counts as present.
    const auto noShell = familiesOf (R"({"colors": {"surfaceCard": "#203040"}})", 3);
    EXPECT_GT (noShell.overrides.size(), 40u);
}

TEST (ThemeConversion, VersionFourAndFiveFamilies)
{
    EXPECT_TRUE (familiesOf (R"({"id": "t"})", 4).warnings.empty());

    // One entry is enough for a ramp: with nothing to interpolate towards, it fills the twelve
    // steps. The absent families go unreported in version 4.
    const auto single = familiesOf (R"({"base": {"neutral": ["#101010"]}})", 4);
    EXPECT_EQ (single.warnings, (std::vector<juce::String> { "theme 't' base.neutral: partial ramp (1/12 entries); gaps interpolated" }));
    for (const auto& step : single.families[0])
        EXPECT_EQ (step.getARGB(), 0xff101010u);

    const auto onlyNeutral = familiesOf (R"({"base": {"neutral": ["#000000","#111111","#222222","#333333","#444444",
        "#555555","#666666","#777777","#888888","#999999","#aaaaaa","#bbbbbb"]}})",
                                         5);
    // Version 5 reports each missing family, so a file with just the neutral ramp gets one warning
    // for each of the other fifteen.
    ASSERT_EQ (onlyNeutral.warnings.size(), 15u);
    EXPECT_EQ (onlyNeutral.warnings.front(), "theme 't' base.accentMajor: family missing; derived ramp used");
    EXPECT_EQ (onlyNeutral.warnings.back(), "theme 't' base.hue6: family missing; derived ramp used");
    EXPECT_EQ (onlyNeutral.families[0][5].getARGB(), 0xff555555u);

    // Step 0 has no valid entry before it, so it takes the nearest one after it, the red of entry
    // 1.
    const auto colours = familiesOf (R"({"base": {"accentMajor": ["#00ff0000", "#ff0000"]}})", 4);
    EXPECT_EQ (colours.families[1][0].getARGB(), 0xffff0000u);
    EXPECT_EQ (colours.warnings.front(), "theme 't' base.accentMajor: entry 0 is not a colour; interpolating over it");

    // Empty arrays give sixteen warnings, as many as there are families, so the empty "overrides"
    // adds none. Scalars are instead rejected outright, with one warning per field.
    const auto arrays = familiesOf (R"({"base": [], "overrides": []})", 5);
    EXPECT_EQ (arrays.warnings.size(), 16u);
    const auto scalars = familiesOf (R"({"base": 3, "overrides": "x"})", 5);
    EXPECT_EQ (scalars.warnings, (std::vector<juce::String> { "theme 't': base is not an object; derived ramps used",
                                                              "theme 't': overrides is not an object; ignored" }));
}

TEST (ThemeConversion, FixturesOfEveryOlderVersionWithTheirWarnings)
{
    // Lists the warnings in the order the reader emits them: first the neutral ramp's own, then
    // the absent families in table order, then the unknown key. Entries 1 to 10 are unusable,
    // which leaves 0 and 11, the "2/12" in the partial-ramp message.
    const std::vector<juce::String> v5Warnings = [] {
        std::vector<juce::String> w { "theme 'family' base.neutral: more than 12 entries; using the first 12" };
        for (int i = 1; i <= 10; ++i)
            w.push_back ("theme 'family' base.neutral: entry " + juce::String (i) + " is not a colour; interpolating over it");
        w.push_back ("theme 'family' base.neutral: partial ramp (2/12 entries); gaps interpolated");
        for (const auto& info : colourFamilyTable())
            if (info.key != "neutral")
                w.push_back ("theme 'family' base." + juce::String (std::string (info.key)) + ": family missing; derived ramp used");
        w.push_back ("theme 'family' base.extra: unknown family ignored");
        return w;
    }();

    struct Case
    {
        const char* file;
        const char* id;
        std::vector<juce::String> warnings;
    } cases[] = {
        { "theme-v2.json", "dusk", { "theme 'dusk': no canonical token for chordCellBorderWidth (float, not a colour); left at defaults" } },
        { "theme-v3.json",
          "brass",
          { "theme 'brass': field 'shell.scrollbarBg' is not a valid colour; no override recorded",
            "theme 'brass': no canonical token for chordCellBorderWidth (float, not a colour); left at defaults" } },
        { "theme-v4.json",
          "ramped",
          { "theme 'ramped' base.accentMajor: partial ramp (1/12 entries); gaps interpolated",
            "theme 'ramped' base.danger: value is not an array; keeping the derived ramp",
            "theme 'ramped': unknown override token 'accent.mayor' skipped",
            "theme 'ramped': override 'text.dim' is not a valid colour; skipped" } },
        { "theme-v5.json", "family", v5Warnings },
    };

    // Must outlive the loop, since the files written below live under its root.
    platform::ScopedTestPlatform platform;
    for (const auto& k : cases)
    {
        const auto lib = parseThemeLibrary (fixture (k.file));
        ASSERT_TRUE (lib.has_value()) << k.file;
        const auto& theme = lib->themesById.at (k.id);
        EXPECT_EQ (theme.warnings, k.warnings) << k.file;
        EXPECT_GE (theme.assignments.size(), 100u) << k.file;

        // Converted once, then written as version 6 twice over: the same bytes.
        const auto first = platform.root().getChildFile (juce::String (k.file) + ".1");
        const auto second = platform.root().getChildFile (juce::String (k.file) + ".2");
        ASSERT_TRUE (writeThemeLibrary (*lib, first));
        // Writing what was just read back shows that the version 6 form survives a round trip; a
        // lost field or a changed order would alter the second file.
        ASSERT_TRUE (writeThemeLibrary (*readThemesFile (first), second));
        EXPECT_EQ (first.loadFileAsString(), second.loadFileAsString()) << k.file;
        // Fixes the layout as well: CRLF line ends, two-space indent and the version as the first
        // key.
        EXPECT_TRUE (first.loadFileAsString().startsWith ("{\r\n  \"version\": 6,")) << k.file;
    }

    const auto v5 = readOlderThemeFamilies (fixture ("theme-v5.json")["themes"][0], 5, "family", "Family");
    // With usable entries at the two ends alone, step k lies k/11 of the way from black to white:
    // step 0 is black and step 11 white.
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ (v5.families[0][(size_t) k], mixColours (c (0xff000000), c (0xffffffff), (float) k / 11.0f)) << k;

    const auto v4 = readOlderThemeFamilies (fixture ("theme-v4.json")["themes"][0], 4, "ramped", "Ramped");
    EXPECT_EQ (v4.families[0][3].getARGB(), 0xff282838u);
    EXPECT_EQ (v4.overrides.at ("text.link").getARGB(), 0xff00ccffu);
    // The override read from the file must also win in derivation, not merely be stored.
    EXPECT_EQ (deriveTokenColour (v4, "text.link").getARGB(), 0xff00ccffu);
}

TEST (ThemeConversion, OldLibraryWithoutVersionIsReadAsVersionThree)
{
    const auto lib = parseThemeLibrary (juce::JSON::parse (R"({"themes": [{"id": "old", "shell": {"window": "#202020"}}]})"));
    ASSERT_TRUE (lib.has_value());
    EXPECT_EQ (lib->version, 3);
    const auto& theme = lib->themesById.at ("old");
    // Bound to the nearest slot, whose colour is close to the file's but need not equal it.
    const auto window = ThemeTokens::resolveToken (theme, "surface.window");
    // Allows ten levels either way, so 0x20 = 32 accepts 22 to 42.
    EXPECT_NEAR (window.getRed(), 0x20, 10);
    EXPECT_NEAR (window.getGreen(), 0x20, 10);
    EXPECT_NEAR (window.getBlue(), 0x20, 10);
    EXPECT_FALSE (theme.warnings.empty());
}
