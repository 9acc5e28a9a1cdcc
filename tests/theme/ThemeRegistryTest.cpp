/*
 * Checks the registry that lists the themes, activates one of them and ties that choice to stored
 * preferences, a user theme file and the application's look. Selecting a theme loads a working
 * copy into the ThemeTokens singleton and publishes its colours, and leaving it writes the copy
 * back to the registry. This state is shared by the whole process, so the fixture sets a known
 * start before a test and undoes hooks, paths, font and built-in library after it. Preferences are
 * written with a delay, so tests flush them before they look at what was stored.
 */
#include "theme/AccidentalText.h"
#include "theme/ThemeLibrary.h"
#include "theme/ThemeRegistry.h"
#include "theme/ThemeSettings.h"
#include "theme/ThemeTokens.h"

#include "QelThemeData.h"
#include "ThemeTestSupport.h"
#include "stores/DataStores.h"
#include "stores/Preferences.h"
#include "support/TestPlatform.h"

using namespace qel;

namespace
{
struct ThemeRegistryTest : qel::test::LookAndFeelFixture
{
    // The base comes first because selectTheme needs its look. Reloading before selecting discards
    // edits that an earlier test may have left in the registry, so "natural" starts with its
    // stored colours.
    void SetUp() override
    {
        LookAndFeelFixture::SetUp();
        initThemeSystem();
        reloadThemes();
        selectTheme ("natural", look.get());
    }

    void TearDown() override
    {
        // The stores are closed while the scoped platform still exists, since that member is
        // destroyed after TearDown.
        shutdownDataStores();
        installThemeSettingsHooks ({}, {});
        setUserThemesFile ({});
        setAppFontNameQuietly ("DejaVu Sans");
        // One test empties the built-in library. It has to be loaded again before reloadThemes,
        // which builds the list from it.
        loadBundledThemes (QelThemeData::themes_json, (size_t) QelThemeData::themes_jsonSize);
        reloadThemes();
        LookAndFeelFixture::TearDown();
    }

    static void storePreferences (std::initializer_list<std::pair<std::string, std::string>> values)
    {
        // Starts from the whole stored map, so that saving it back keeps the keys not named in
        // values.
        auto map = loadPreferences();
        for (const auto& [key, value] : values)
            map[key] = value;
        savePreferences (map);
        flushPreferences();
    }

    // Gives nullopt both for a missing key and for a value that is not text. A stored empty text
    // is still returned as "", which the fallback test relies on.
    static std::optional<std::string> storedText (const std::string& key)
    {
        const auto map = loadPreferences();
        auto it = map.find (key);
        // The type is tested before std::get, which throws if the variant holds another type.
        if (it == map.end() || ! std::holds_alternative<std::string> (it->second))
            return std::nullopt;
        return std::get<std::string> (it->second);
    }

    // Reads the registry's copy, not the working theme, so unsaved edits do not show. The id must
    // be a current one: findTheme does not follow aliases, and its result is dereferenced
    // unchecked.
    static juce::Colour resolved (const juce::String& id, const char* token)
    {
        return ThemeTokens::resolveToken (*findTheme (id), token);
    }

    // Constructed before SetUp runs, so the preferences and theme files used there already belong
    // to this test.
    platform::ScopedTestPlatform platform;
};
} // namespace

TEST_F (ThemeRegistryTest, BuiltInThemesAreListedInLibraryOrder)
{
    const auto& list = getThemeList();
    ASSERT_EQ (list.size(), 8u);
    EXPECT_EQ (list.front().id, "natural");
    EXPECT_EQ (list.back().id, "juicy");
    EXPECT_EQ (getCurrentThemeId(), "natural");
    EXPECT_EQ (getUserThemesFile(), getThemesFilePath());
    EXPECT_TRUE (getUserThemesFile().getParentDirectory().isDirectory());
}

TEST_F (ThemeRegistryTest, OldIdsGoThroughTheAliasTable)
{
    // The last two rows come back unchanged: "natural" is already current, and "Fun_Lab" differs
    // in case from the alias, so the lookup is case-sensitive.
    struct Case
    {
        const char* old;
        const char* current;
    } cases[] = { { "fun_lab", "juicy" }, { "taco_night", "taco_hell" }, { "vintage_computer", "granny" }, { "thrasher", "sk8" }, { "subway", "subway_map" }, { "natural", "natural" }, { "Fun_Lab", "Fun_Lab" } };
    for (const auto& k : cases)
        EXPECT_EQ (resolveThemeAlias (k.old), k.current);

    selectTheme ("fun_lab", look.get());
    EXPECT_EQ (getCurrentThemeId(), "juicy");
    EXPECT_EQ (ThemeTokens::getInstance().getWorkingTheme().id, "juicy");
    saveThemeSetting();
    flushPreferences();
    // The alias is resolved on selection, so saving replaces an old id in the preferences with its
    // current one.
    EXPECT_EQ (storedText ("color_theme"), "juicy");
    // The two lookups differ: legacy colours can be asked for by an old id, while findTheme wants
    // the current one.
    EXPECT_EQ (getLegacyColourSet ("thrasher"), getLegacyColourSet ("sk8"));
    EXPECT_FALSE (findTheme ("thrasher").has_value());
}

TEST_F (ThemeRegistryTest, ActivationPublishesTheThemesColoursAndTheLookFollows)
{
    selectTheme ("sk8", look.get());
    const auto window = resolved ("sk8", "surface.window");
    EXPECT_EQ (published().shellWindow, window);
    EXPECT_EQ (published().shellText, resolved ("sk8", "text.primary"));
    EXPECT_EQ (published().fretboardBackground, resolved ("sk8", "fretboard.wood"));
    // The look must have taken up the new colours within selectTheme, as nothing else is called in
    // between.
    EXPECT_EQ (look->findColour (juce::ResizableWindow::backgroundColourId), window);
    EXPECT_EQ (getLegacyColourSet ("sk8")[LegacyField::shellWindow], window);
}

TEST_F (ThemeRegistryTest, StartUpAppliesTheSavedThemeAndFont)
{
    storePreferences ({ { "color_theme", "taco_hell" }, { "app_font", "JetBrains Mono" } });
    initThemeFromSettings (look.get());
    EXPECT_EQ (getCurrentThemeId(), "taco_hell");
    EXPECT_EQ (published().shellWindow, resolved ("taco_hell", "surface.window"));
    EXPECT_EQ (getAppFontName(), "JetBrains Mono");
    // Comparing typeface pointers shows that the embedded face itself is used, not a system font
    // of the same name.
    EXPECT_EQ (getAppFont (12.0f).getTypefacePtr(), getEmbeddedTypeface (EmbeddedFace::monoRegular));
}

TEST_F (ThemeRegistryTest, EmptyOrUnknownStoredThemeFallsBackToNatural)
{
    // Moves away from "natural" first; otherwise the check below would pass even if start-up did
    // nothing.
    selectTheme ("granny", look.get());
    storePreferences ({ { "color_theme", "" } });
    initThemeFromSettings (look.get());
    EXPECT_EQ (getCurrentThemeId(), "natural");
    // The fallback affects the running program alone; the stored value is not overwritten.
    EXPECT_EQ (storedText ("color_theme"), "");

    selectTheme ("no_such_theme", look.get());
    EXPECT_EQ (getCurrentThemeId(), "natural");
}

TEST_F (ThemeRegistryTest, WithoutHooksStartUpKeepsNaturalAndTheFont)
{
    storePreferences ({ { "color_theme", "sk8" }, { "app_font", "JetBrains Mono" } });
    // Removed after storing, so the saved values exist but start-up has no way to ask for them.
    installThemeSettingsHooks ({}, {});
    initThemeFromSettings (look.get());
    EXPECT_EQ (getCurrentThemeId(), "natural");
    EXPECT_EQ (getAppFontName(), "DejaVu Sans");
}

TEST_F (ThemeRegistryTest, ThemeChoiceJoinsAPreferenceWriteStillWaiting)
{
    auto map = loadPreferences();
    map["strum_enabled"] = true;
    map["theme_test_marker"] = std::string ("kept");
    savePreferences (map); // not yet written: the writer waits 500 ms
    selectTheme ("granny", look.get());
    // This has to join the map still waiting in memory. Merging with the file on disk would lose
    // the marker, which has not been written yet.
    saveThemeSetting();
    flushPreferences();

    // Reads the file itself, since loadPreferences might answer from memory and hide a missing
    // write.
    const auto text = getPreferencesFilePath().loadFileAsString();
    const auto json = juce::JSON::parse (text);
    EXPECT_EQ (json["color_theme"].toString(), "granny") << text;
    EXPECT_EQ (json["theme_test_marker"].toString(), "kept") << text;
}

TEST_F (ThemeRegistryTest, ReselectingTheActiveThemeKeepsUnsavedEdits)
{
    auto& tokens = ThemeTokens::getInstance();
    selectTheme ("granny", look.get());
    const auto stored = resolved ("granny", "surface.window");
    // Changes the working copy; the registry's version is unchanged until another theme is
    // selected.
    tokens.setAssignment ("surface.window", { 12, PaletteVariant::base, 1.0f });
    const auto edited = tokens.getColour ("surface.window");
    ASSERT_NE (edited, stored);

    // Choosing the active theme again must not reload it from the registry, as that would throw
    // the edit away. The legacy colours follow the edit as well.
    selectTheme ("granny", look.get());
    EXPECT_EQ (tokens.getColour ("surface.window"), edited);
    EXPECT_EQ (published().shellWindow, edited);
    EXPECT_EQ (getLegacyColourSet ("granny")[LegacyField::shellWindow], edited);

    selectTheme ("sk8", look.get());
    // The edit survives because leaving "granny" stored the working copy, and returning loads that
    // copy.
    selectTheme ("granny", look.get());
    EXPECT_EQ (tokens.getColour ("surface.window"), edited);

    // A reload puts the stored version back into the registry.
    reloadThemes();
    EXPECT_EQ (resolved ("granny", "surface.window"), stored);
}

TEST_F (ThemeRegistryTest, CyclingWrapsBothWaysAndPersists)
{
    cycleTheme (-1, look.get());
    EXPECT_EQ (getCurrentThemeId(), "juicy");
    // No call to saveThemeSetting is needed: cycling stores the choice by itself, and the flush
    // merely ends the wait.
    flushPreferences();
    EXPECT_EQ (storedText ("color_theme"), "juicy");
    cycleTheme (1, look.get());
    EXPECT_EQ (getCurrentThemeId(), "natural");
    cycleTheme (10, look.get());
    // From index 0, ten steps in a list of eight end at index 2. Then 2 - 17 = -15, which wraps to
    // index 1; a plain C++ remainder would give -7, so negative steps need care.
    EXPECT_EQ (getCurrentThemeId(), "subway_map");
    cycleTheme (-17, look.get());
    EXPECT_EQ (getCurrentThemeId(), "modern_lab");
}

TEST_F (ThemeRegistryTest, UserFileAddsThemesAndOverridesBuiltInsInPlace)
{
    selectTheme ("sk8", look.get()); // leaving a theme writes the working copy back over it
    auto lib = *getBundledThemes();
    ThemeLibrary user;
    auto natural = lib.themesById.at ("natural");
    natural.name = "My Natural";
    // The window colour of "natural" comes from this slot, so the override can be checked through
    // shellWindow below.
    natural.palette[0].base = juce::Colour (0xff203040);
    auto mine = lib.themesById.at ("sk8");
    mine.id = "mine";
    mine.name = "Mine";
    for (const auto& theme : { natural, mine })
    {
        // Both containers must be filled, because the writer skips a listed id that has no theme.
        user.themeList.push_back (ThemeInfo::of (theme));
        user.themesById[theme.id] = theme;
    }
    ASSERT_TRUE (writeThemeLibrary (user, getUserThemesFile()));
    ASSERT_TRUE (reloadThemes());

    const auto& list = getThemeList();
    // Eight built-in entries plus "mine"; the override of "natural" adds no row. Its list entry
    // keeps the built-in name even though findTheme returns the user's version.
    ASSERT_EQ (list.size(), 9u);
    EXPECT_EQ (list[0].name, "Natural");
    EXPECT_EQ (list[8].id, "mine");
    EXPECT_EQ (findTheme ("natural")->name, "My Natural");

    selectTheme ("natural", look.get());
    EXPECT_EQ (published().shellWindow.getARGB(), 0xff203040u);

    // Deleting the user file and reloading drops "mine"; being current, it becomes the
    // default id while the working theme stays until the next selection.
    selectTheme ("mine", look.get());
    getUserThemesFile().deleteFile();
    reloadThemes();
    EXPECT_EQ (getCurrentThemeId(), "natural");
    EXPECT_EQ (ThemeTokens::getInstance().getWorkingTheme().id, "mine");
}

TEST_F (ThemeRegistryTest, UnreadableBuiltInLibraryFallsBackToTwoEntries)
{
    // Drops the library that loaded earlier, so the failed loads below leave the registry with no
    // built-in themes.
    resetBundledThemesForTesting();
    EXPECT_FALSE (loadBundledThemes ("{ \"version\": 6, \"themes\": [", 28));
    // A null pointer is refused even with a length that is not zero.
    EXPECT_FALSE (loadBundledThemes (nullptr, 10));
    EXPECT_FALSE (reloadThemes());

    const auto& list = getThemeList();
    ASSERT_EQ (list.size(), 2u);
    EXPECT_EQ (list[0].id, "natural");
    EXPECT_EQ (list[0].description, "Default theme");
    EXPECT_EQ (list[1].inspiration, "Lab gear");
    // Without a library there are three answers: fixed colours for "natural", an empty set for
    // "modern_lab", and the "natural" colours again for an id that is not listed.
    EXPECT_EQ (getLegacyColourSet ("natural"), naturalFallbackLegacyColours());
    EXPECT_EQ (getLegacyColourSet ("modern_lab"), LegacyColourSet {});
    EXPECT_EQ (getLegacyColourSet ("juicy"), naturalFallbackLegacyColours());
    // A listed id is no promise of a theme in this state, so callers have to check the result of
    // findTheme.
    EXPECT_FALSE (findTheme ("natural").has_value());

    // No themes: every selection ends at a theme of the wanted id with the default palette.
    selectTheme ("juicy", look.get());
    EXPECT_EQ (getCurrentThemeId(), "juicy");
    const auto& working = ThemeTokens::getInstance().getWorkingTheme();
    EXPECT_EQ (working.id, "juicy");
    EXPECT_EQ (working.palette, defaultPalette());
    EXPECT_TRUE (working.assignments.empty());
    // With no assignments at all, the window colour still resolves, from the default palette.
    EXPECT_EQ (published().shellWindow.getARGB(), 0xff14141cu);

    // "juicy" is not listed: the search starts from the first entry, so one step gives the second.
    cycleTheme (1, look.get());
    EXPECT_EQ (getCurrentThemeId(), "modern_lab");
}

TEST_F (ThemeRegistryTest, SwatchesOfEveryBuiltInThemeForReview)
{
    const auto& list = getThemeList();
    const int rowHeight = 48;
    // A row is 200 pixels of label and seven swatches of 62, so 634 of the 640 pixels are used.
    // The image starts cleared.
    juce::Image image (juce::Image::ARGB, 640, rowHeight * (int) list.size(), true);
    juce::Graphics g (image);
    const char* tokens[] = { "surface.window", "surface.card", "surface.elevated", "control.active", "accent.minor",
                             "status.success", "status.danger" };
    for (size_t row = 0; row < list.size(); ++row)
    {
        const auto theme = *findTheme (list[row].id);
        const int y = (int) row * rowHeight;
        for (size_t i = 0; i < std::size (tokens); ++i)
        {
            g.setColour (ThemeTokens::resolveToken (theme, tokens[i]));
            g.fillRect (200 + (int) i * 62, y, 62, rowHeight);
        }
        g.setColour (ThemeTokens::resolveToken (theme, "surface.window"));
        g.fillRect (0, y, 200, rowHeight);
        // Main text is drawn on the window colour and "Play" on the active-control colour, the
        // pairings whose contrast a viewer would want to judge.
        drawAccidentalText (g, list[row].name + "  " + withAccidentalGlyphs ("F#m7b5"), { 8, y, 190, rowHeight },
                            juce::Justification::centredLeft, 16.0f, true, ThemeTokens::resolveToken (theme, "text.primary"));
        g.setColour (ThemeTokens::resolveToken (theme, "text.onActive"));
        g.setFont (getAppFont (13.0f));
        // Column 3 is "control.active" in the token list, so this offset must change if that order
        // does.
        g.drawText ("Play", 200 + 3 * 62, y, 62, rowHeight, juce::Justification::centred);

        // x = 201 lies in the first swatch, which is "surface.window", and outside the label,
        // which ends at 198. It proves that the row was painted; the rest is judged by eye from
        // the saved picture.
        EXPECT_EQ (image.getPixelAt (201, y + 2), ThemeTokens::resolveToken (theme, "surface.window")) << list[row].id;
    }
    qel::test::savePng (image, "builtin-theme-swatches.png");
}
