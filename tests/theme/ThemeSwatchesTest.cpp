/*
 * Checks the theme picker component in three ways: tile geometry computed from its size and the
 * theme list, clicks sent to it as built mouse events, and pixels read from a rendered snapshot.
 * Themes come from the shared registry, so a test changes what the component shows by rewriting
 * the user file and reloading, without telling the component. The expected numbers rest on one
 * grid of four columns with gaps of 8 pixels: at width 424 a tile is (424 - 3 * 8) / 4 = 100 wide.
 */
#include "theme/ThemeLibrary.h"
#include "theme/ThemeRegistry.h"
#include "theme/ThemeSwatches.h"

#include "QelThemeData.h"
#include "ThemeTestSupport.h"
#include "support/TestPlatform.h"

using namespace qel;
namespace F = qel::LegacyField;

namespace
{
struct ThemeSwatchesTest : qel::test::LookAndFeelFixture
{
    void SetUp() override
    {
        // The base class goes first because look, used in the last step, belongs to it. The theme
        // is selected after the reload so that the active theme is the same in each test.
        LookAndFeelFixture::SetUp();
        loadBundledThemes (QelThemeData::themes_json, (size_t) QelThemeData::themes_jsonSize);
        setUserThemesFile (platform.root().getChildFile ("themes.json"));
        reloadThemes();
        selectTheme ("natural", look.get());
    }

    void TearDown() override
    {
        setUserThemesFile ({});
        reloadThemes();
        LookAndFeelFixture::TearDown();
    }

    // Replaces the user file with the given number of themes and reloads. A failed assertion here
    // ends only this helper, not the calling test.
    void addUserThemes (int count)
    {
        ThemeLibrary user;
        for (int i = 0; i < count; ++i)
        {
            auto theme = getBundledThemes()->themesById.at ("juicy");
            theme.id = "user_" + juce::String (i);
            theme.name = "A user theme with a really rather long name " + juce::String (i);
            // A library holds an ordered list and a lookup by id, and both need the theme.
            user.themeList.push_back (ThemeInfo::of (theme));
            user.themesById[theme.id] = theme;
        }
        ASSERT_TRUE (writeThemeLibrary (user, getUserThemesFile()));
        reloadThemes();
    }

    // The press position equals the release position, so the dragged flag alone marks an event as
    // a drag.
    juce::MouseEvent mouseEvent (ui::ThemeSwatches& swatches, juce::Point<float> at, bool dragged)
    {
        return { juce::Desktop::getInstance().getMainMouseSource(),
                 at,
                 {},
                 0.0f,
                 0.0f,
                 0.0f,
                 0.0f,
                 0.0f,
                 &swatches,
                 &swatches,
                 juce::Time::getCurrentTime(),
                 at,
                 juce::Time::getCurrentTime(),
                 1,
                 dragged };
    }

    platform::ScopedTestPlatform platform;
};
} // namespace

TEST_F (ThemeSwatchesTest, GeometryFollowsTheListAndTheSize)
{
    ui::ThemeSwatches swatches;
    // Two rows of 50 with one gap of 8 make 108, and a third row adds 58 to make 166. Tile 5 is
    // column 1 of row 1, hence x 108 and y 58.
    EXPECT_EQ (swatches.getPreferredHeight(), 108); // eight themes: two rows
    swatches.setSize (424, 108);
    EXPECT_EQ (swatches.tileBounds (0), juce::Rectangle<float> (0, 0, 100, 50));
    EXPECT_EQ (swatches.tileBounds (5), juce::Rectangle<float> (108, 58, 100, 50));

    addUserThemes (1);
    EXPECT_EQ (swatches.getPreferredHeight(), 166); // nine themes: three rows

    // Deleting the user file brings the list back to two rows. They share the height of 80: (80 -
    // 8) / 2 = 36 each, so the second row starts at 36 + 8 = 44.
    swatches.setSize (424, 80);
    getUserThemesFile().deleteFile();
    reloadThemes();
    EXPECT_FLOAT_EQ (swatches.tileBounds (4).getHeight(), 36.0f);
    EXPECT_FLOAT_EQ (swatches.tileBounds (4).getY(), 44.0f);
}

TEST_F (ThemeSwatchesTest, ClicksOnATileSelectItAndGapsOrDragsDoNot)
{
    ui::ThemeSwatches swatches;
    swatches.setSize (424, 108);
    std::vector<juce::String> chosen;
    swatches.onSelect = [&chosen] (const ThemeInfo& info) { chosen.push_back (info.id); };

    swatches.mouseUp (mouseEvent (swatches, { 110.0f, 60.0f }, false)); // tile 5
    swatches.mouseUp (mouseEvent (swatches, { 103.0f, 20.0f }, false)); // the gap after tile 0
    swatches.mouseUp (mouseEvent (swatches, { 100.0f, 20.0f }, false)); // right edge: outside tile 0
    swatches.mouseUp (mouseEvent (swatches, { 10.0f, 10.0f }, true));   // dragged
    swatches.mouseUp (mouseEvent (swatches, { 0.0f, 0.0f }, false));    // top-left corner: tile 0
    EXPECT_EQ (chosen, (std::vector<juce::String> { "granny", "natural" }));
    // The point lies in column 3 (324 to 424) of row 1 (58 to 108), which is 4 + 3 = 7. At y 54
    // the same column falls into the gap between the rows, from 50 to 58.
    EXPECT_EQ (swatches.tileAt ({ 420.0f, 105.0f }), 7);
    EXPECT_EQ (swatches.tileAt ({ 420.0f, 54.0f }), -1);
}

TEST_F (ThemeSwatchesTest, TilesShowEachThemesColoursAndTheActiveFrame)
{
    ui::ThemeSwatches swatches;
    swatches.setSize (424, swatches.getPreferredHeight());
    selectTheme ("sk8", look.get());
    const auto image = swatches.createComponentSnapshot (swatches.getLocalBounds(), true, 1.0f);
    qel::test::savePng (image, "theme-swatches.png");

    const auto& list = getThemeList();
    for (int i = 0; i < (int) list.size(); ++i)
    {
        const auto tile = swatches.tileBounds (i).toNearestInt();
        const bool selected = list[(size_t) i].id == "sk8";
        // The colour bar starts further in on the active tile because its frame is thicker. The
        // four stripes are (100 - 16) / 4 = 21 wide there and (100 - 12) / 4 = 22 on other tiles;
        // samples are taken near the middle of a stripe, away from its edges.
        const int inset = selected ? 8 : 6;
        const auto set = getLegacyColourSet (list[(size_t) i].id);
        const int stripe = (tile.getWidth() - 2 * inset) / 4;
        const int y = tile.getY() + inset + 8;
        const int x0 = tile.getX() + inset + stripe / 2;
        EXPECT_EQ (image.getPixelAt (x0, y), set[F::shellWindow]) << list[(size_t) i].id;
        EXPECT_EQ (image.getPixelAt (x0 + stripe, y), set[F::shellAccent]) << list[(size_t) i].id;
        EXPECT_EQ (image.getPixelAt (x0 + 2 * stripe, y), set[F::shellAccentScale]) << list[(size_t) i].id;
        EXPECT_EQ (image.getPixelAt (x0 + 3 * stripe, y), set[F::shellText]) << list[(size_t) i].id;
        // The frame: 4 pixels for the active theme, 2 otherwise.
        EXPECT_EQ (image.getPixelAt (tile.getX() + 3, tile.getCentreY()), selected ? published().shellBorder : published().shellElevated)
            << list[(size_t) i].id;
    }
}

TEST_F (ThemeSwatchesTest, SmallTilesAreAllColourBar)
{
    ui::ThemeSwatches swatches;
    swatches.setSize (424, 80);
    const auto image = swatches.createComponentSnapshot (swatches.getLocalBounds(), true, 1.0f);
    // Tile 1 (not active) is 36 high: its bar runs from y 6 to 30, with no name below.
    const auto set = getLegacyColourSet (getThemeList()[1].id);
    // Tile 1 starts at x 108, the inset adds 6, and 5 more lands inside the first stripe, which is
    // 22 wide.
    const int x = 108 + 6 + 5;
    EXPECT_EQ (image.getPixelAt (x, 8), set[F::shellWindow]);
    EXPECT_EQ (image.getPixelAt (x, 28), set[F::shellWindow]);
    // The bar ends at 36 - 6 = 30, so y 31 already shows the tile's background.
    EXPECT_EQ (image.getPixelAt (x, 31), published().shellElevated);
}

TEST_F (ThemeSwatchesTest, LongNamesAreCutAndUnknownThemesStillGetATile)
{
    addUserThemes (2);
    ui::ThemeSwatches swatches;
    swatches.setSize (424, swatches.getPreferredHeight());
    const auto image = swatches.createComponentSnapshot (swatches.getLocalBounds(), true, 1.0f);
    qel::test::savePng (image, "theme-swatches-user.png");
    // The name stays inside its tile: the gap right of tile 8 is untouched by text.
    const auto tile = swatches.tileBounds (8).toNearestInt();
    // Tile 8 is the first of the third row, with the gap at x 100 to 107. An alpha of 0 means that
    // nothing at all was painted there.
    for (int y = tile.getY(); y < tile.getBottom(); ++y)
        for (int x = tile.getRight(); x < tile.getRight() + 8; ++x)
            EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;
    // No registered colour set: the tile is painted from the fallback set.
    EXPECT_EQ (getLegacyColourSet ("not_registered"), getLegacyColourSet ("natural"));
}
