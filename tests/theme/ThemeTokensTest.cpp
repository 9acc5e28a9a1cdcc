/*
 * Checks the token table, the resolving of token names to colours and the notification of
 * listeners. A colour comes from a token's binding (palette slot, variant, alpha), taken from the
 * working theme or else from the defaults, applied to a palette. ThemeTokens is one shared
 * instance, so the fixture puts the default theme back before and after its tests, while the table
 * tests only read and do without it. Listeners live in that same instance, so a test that adds one
 * must remove it before its own locals go out of scope.
 */
#include "theme/ThemeTokens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace qel;

namespace
{
// No assignments are set, so each token falls back to its default binding.
Theme defaultTheme()
{
    Theme theme;
    theme.id = "default";
    theme.name = "Default";
    theme.palette = defaultPalette();
    return theme;
}

struct ThemeTokensTest : ::testing::Test
{
    // The tests rely on this reset dropping earlier assignments and warnings too: one of them
    // expects exactly one warning after its own bad call.
    void SetUp() override { ThemeTokens::getInstance().setTheme (defaultTheme()); }
    void TearDown() override { ThemeTokens::getInstance().setTheme (defaultTheme()); }
    ThemeTokens& tokens = ThemeTokens::getInstance();
};
} // namespace

// The group sizes below add up to the table size: 9 + 7 + 12 + 18 + 4 + 18 + 18 + 12 + 8 + 6 =
// 112.
TEST (ThemeTokenTable, HoldsTheVocabularyOf112UniqueTokensInTenGroups)
{
    const auto& table = ThemeTokens::getTokenTable();
    ASSERT_EQ (table.size(), 112u);

    // insert() reports false in its second member when the name is already there, which is how a
    // duplicate shows.
    std::set<std::string_view> names;
    int perGroup[10] = {};
    for (const auto& row : table)
    {
        EXPECT_TRUE (names.insert (row.name).second) << row.name;
        // Fatal checks, because the group indexes perGroup two lines on and a value outside 0 to 9
        // would write past the array.
        ASSERT_GE (row.group, 0);
        ASSERT_LT (row.group, 10);
        ++perGroup[row.group];
        EXPECT_FALSE (row.label.empty()) << row.name;
        // An unknown name yields slot -1, so this shows that the row has a real default binding.
        EXPECT_GE (getDefaultAssignment (row.name).slot, 0) << row.name;
    }
    const int expected[10] = { 9, 7, 12, 18, 4, 18, 18, 12, 8, 6 };
    for (int g = 0; g < 10; ++g)
        EXPECT_EQ (perGroup[g], expected[g]) << tokenGroupName (g);

    EXPECT_EQ (table.front().name, "surface.window");
    EXPECT_EQ (table.back().name, "mod.lfo.2");
    EXPECT_EQ (tokenGroupName (9), "Modulation");
    // Indexes on either side of the ten groups fall back to a general name.
    EXPECT_EQ (tokenGroupName (10), "Tokens");
    EXPECT_EQ (tokenGroupName (-1), "Tokens");
}

TEST (ThemeTokenTable, SeriesLabelsCountFromOne)
{
    const auto& table = ThemeTokens::getTokenTable();
    auto it = std::find_if (table.begin(), table.end(), [] (const TokenInfo& row) { return row.name == "series.0"; });
    // Must stop here on a miss, since the end iterator cannot be dereferenced below.
    ASSERT_NE (it, table.end());
    EXPECT_EQ (it->label, "Series 1");
}

TEST (ThemeTokenTable, OnlyTheThreeStatedAlphasDifferFromOne)
{
    std::set<float> alphas;
    for (const auto& row : ThemeTokens::getTokenTable())
        alphas.insert (getDefaultAssignment (row.name).alpha);
    EXPECT_EQ (alphas, (std::set<float> { 0.22f, 0.55f, 0.72f, 1.0f }));
}

// The table covers plain, translucent and shaded bindings. The accent e0a830 at alpha 0.22 gives
// 0.22 x 255 = 56 = 0x38 in the top byte. Its hover colour lies 45% of the way to white (red 224 +
// 0.45 x 31 = 238 = 0xee) and its pressed colour 45% of the way to black (red 224 x 0.55 = 123 =
// 0x7b).
TEST_F (ThemeTokensTest, DefaultThemeResolvesEveryTokenOverTheDefaultPalette)
{
    struct Case
    {
        const char* token;
        std::uint32_t expected;
    } cases[] = {
        { "surface.window", 0xff14141c },
        { "text.secondary", 0xff808085 },
        { "surface.sunken", 0xff0b0b0f },
        { "surface.overlay", 0xb814141c },
        { "shadow", 0x8c0b0b0f },
        { "accent.majorSubtle", 0x38e0a830 },
        { "accent.majorHover", 0xffeecf8d },
        { "accent.majorPressed", 0xff7b5c1a },
        { "text.primary", 0xffe8e8f2 },
        { "piano.white", 0xfff2f2f8 },
        { "text.onActive", 0xff14141c },
        { "reverb.curve", 0xff7c4dff },
        { "series.4", 0xffe0409a },
        { "status.info", 0xff3b92f0 },
    };
    for (const auto& k : cases)
        EXPECT_EQ (tokens.getColour (k.token).getARGB(), k.expected) << k.token;

    // Every token resolves to what its default binding denotes.
    const auto palette = defaultPalette();
    for (const auto& row : ThemeTokens::getTokenTable())
        EXPECT_EQ (tokens.getColour (row.name), resolveAssignment (palette, getDefaultAssignment (row.name)))
            << row.name;
}

// Names are matched exactly: an empty name, other capitals or an extra letter all miss.
TEST_F (ThemeTokensTest, NamesOutsideTheVocabularyAreOpaqueBlack)
{
    for (const char* name : { "", "Surface.Window", "surface.windows", "nope" })
    {
        EXPECT_EQ (tokens.getColour (name).getARGB(), 0xff000000u) << name;
        EXPECT_EQ (ThemeTokens::resolveToken (tokens.getWorkingTheme(), name).getARGB(), 0xff000000u) << name;
        EXPECT_FALSE (isKnownToken (name));
    }
}

TEST_F (ThemeTokensTest, ThemeBindingsUseItsPaletteWhileUnboundTokensKeepTheDefaultPalette)
{
    Theme theme = defaultTheme();
    theme.id = "custom";
    // With all slots red, a token that still shows its usual colour cannot have read this palette.
    for (auto& slot : theme.palette)
        slot = makeThemePaletteSlot ("Red", juce::Colour (0xffff0000));
    theme.assignments["accent.major"] = { 3, PaletteVariant::base, 1.0f };
    theme.assignments["text.primary"] = { -1, PaletteVariant::dark, 0.5f }; // same as no binding
    tokens.setTheme (theme);

    EXPECT_EQ (tokens.getColour ("accent.major").getARGB(), 0xffff0000u);
    EXPECT_EQ (tokens.getColour ("surface.window").getARGB(), 0xff14141cu);
    EXPECT_EQ (tokens.getColour ("text.primary").getARGB(), 0xffe8e8f2u);
    EXPECT_FALSE (tokens.isCustomised ("text.primary"));
    EXPECT_EQ (tokens.getEffectiveAssignment ("text.primary"), getDefaultAssignment ("text.primary"));
    EXPECT_EQ (tokens.getEffectiveAssignment ("accent.major").slot, 3);
}

// Three ways to an invisible colour: alpha 0 in the binding, alpha 0 in the palette colour, and
// slot 20 at full alpha. The palette case shows that the hidden ff8800 is dropped as well, leaving
// plain 0.
TEST_F (ThemeTokensTest, TransparentResultsAreStoredAsTransparentBlack)
{
    auto palette = defaultPalette();
    palette[2].base = juce::Colour (0x00ff8800);
    tokens.setPalette (palette);
    tokens.setAssignment ("accent.major", { 6, PaletteVariant::base, 0.0f });
    tokens.setAssignment ("surface.card", { 2, PaletteVariant::base, 1.0f });
    tokens.setAssignment ("text.link", { 20, PaletteVariant::base, 1.0f });
    EXPECT_EQ (tokens.getColour ("accent.major").getARGB(), 0u);
    EXPECT_EQ (tokens.getColour ("surface.card").getARGB(), 0u);
    EXPECT_EQ (tokens.getColour ("text.link").getARGB(), 0u);
}

TEST_F (ThemeTokensTest, UnknownTokenInSetAssignmentWarnsAndChangesNothing)
{
    const auto before = tokens.getColour ("accent.major");
    int calls = 0;
    const int id = tokens.addListener ([&calls] { ++calls; });
    tokens.setAssignment ("accent.mayor", { 0, PaletteVariant::base, 1.0f });
    // Removed ahead of the checks: the ASSERT below can leave the test early, and the lambda holds
    // a reference to the local counter.
    tokens.removeListener (id);

    EXPECT_EQ (calls, 0);
    EXPECT_EQ (tokens.getColour ("accent.major"), before);
    EXPECT_TRUE (tokens.getWorkingTheme().assignments.empty());
    ASSERT_EQ (tokens.getWorkingTheme().warnings.size(), 1u);
    EXPECT_EQ (tokens.getWorkingTheme().warnings[0], "setAssignment: unknown token 'accent.mayor' ignored");
}

// The default here is slot 6, base, 0.22, so repeating it by hand does not count as a change,
// while 0.25 or a NaN alpha does.
TEST_F (ThemeTokensTest, IsCustomisedComparesSlotVariantAndAlpha)
{
    tokens.setAssignment ("accent.majorSubtle", { 6, PaletteVariant::base, 0.22f });
    EXPECT_FALSE (tokens.isCustomised ("accent.majorSubtle"));
    tokens.setAssignment ("accent.majorSubtle", { 6, PaletteVariant::base, 0.25f });
    EXPECT_TRUE (tokens.isCustomised ("accent.majorSubtle"));
    tokens.setAssignment ("accent.majorSubtle", { 6, PaletteVariant::base, std::nanf ("") });
    EXPECT_TRUE (tokens.isCustomised ("accent.majorSubtle"));
    tokens.setAssignment ("divider", { 3, PaletteVariant::light, 1.0f });
    EXPECT_TRUE (tokens.isCustomised ("divider"));
    EXPECT_FALSE (tokens.isCustomised ("graph.grid"));

    const auto unknown = tokens.getEffectiveAssignment ("no.such");
    EXPECT_EQ (unknown.slot, -1);
    EXPECT_EQ (unknown.variant, PaletteVariant::base);
    EXPECT_EQ (unknown.alpha, 1.0f);
}

TEST_F (ThemeTokensTest, ListenersRemovedDuringANotificationAreSkipped)
{
    std::vector<int> order;
    int second = 0, third = 0;
    // Captures by reference, so it reads the id in second when it is called, after the assignment
    // further down. While third is 0 no third listener has been added, which keeps later calls
    // from adding more.
    const int first = tokens.addListener ([&] {
        order.push_back (1);
        tokens.removeListener (second);
        if (third == 0)
            third = tokens.addListener ([&] { order.push_back (3); });
    });
    second = tokens.addListener ([&] { order.push_back (2); });
    // The second listener is removed before its turn and the third is added too late for this
    // round, so only 1 is recorded.
    tokens.setAssignment ("divider", { 3, PaletteVariant::light, 1.0f });
    EXPECT_EQ (order, (std::vector<int> { 1 }));
    // Another variant, so that the binding changes again. The first listener now removes an id
    // that is already gone, which must do no harm.
    tokens.setAssignment ("divider", { 3, PaletteVariant::dark, 1.0f });
    EXPECT_EQ (order, (std::vector<int> { 1, 1, 3 }));
    tokens.removeListener (first);
    tokens.removeListener (third);
}
