/*
 * Checks that the app font name is written to and read from a settings backend supplied as two
 * callbacks, and that it still changes in memory when no callbacks are installed. Callbacks and
 * font name outlive a single test, so the fixture resets both after each one.
 */
#include "theme/ThemeSettings.h"

#include <gtest/gtest.h>

#include <map>

using namespace qel;

namespace
{
struct ThemeSettingsTest : ::testing::Test
{
    void TearDown() override
    {
        // The callbacks of a finished test hold a reference to a map local to its body, which is
        // gone by now, so they are cleared before the font is reset.
        installThemeSettingsHooks ({}, {});
        setAppFontNameQuietly ("DejaVu Sans");
    }
};
} // namespace

TEST_F (ThemeSettingsTest, FontNameIsStoredThroughTheWriteHook)
{
    std::map<juce::String, juce::String> stored;
    installThemeSettingsHooks (
        [&stored] (const juce::String& key) -> std::optional<juce::String> {
            auto it = stored.find (key);
            return it == stored.end() ? std::nullopt : std::optional (it->second);
        },
        [&stored] (const juce::String& key, const juce::String& value) { stored[key] = value; });

    EXPECT_EQ (getAppFontName(), "DejaVu Sans");
    setAppFontName ("JetBrains Mono");
    EXPECT_EQ (getAppFontName(), "JetBrains Mono");
    EXPECT_EQ (stored["app_font"], "JetBrains Mono");
    EXPECT_EQ (readThemeSetting ("app_font"), juce::String ("JetBrains Mono"));
    EXPECT_FALSE (readThemeSetting ("color_theme").has_value());
}

TEST_F (ThemeSettingsTest, WithoutHooksNothingIsReadOrStored)
{
    installThemeSettingsHooks ({}, {});
    setAppFontName ("Serif");
    EXPECT_EQ (getAppFontName(), "Serif");
    EXPECT_FALSE (readThemeSetting ("app_font").has_value());
    EXPECT_FALSE (writeThemeSetting ("color_theme", "juicy"));
    EXPECT_FALSE (hasThemeSettingsWriteHook());
}
