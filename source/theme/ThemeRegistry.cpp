/*
 * Keeps the process-wide set of themes and makes one of them active. A reload starts from the
 * bundled library and lays the user's themes file over it. Selecting copies a theme from the
 * registry into the ThemeTokens working theme, and a colour set derived from that working theme
 * then goes to the colour globals and the look and feel. initThemeSystem must run before
 * initThemeFromSettings, which needs the library, the file location and the preference hooks it
 * sets up.
 */
#include "theme/ThemeRegistry.h"

#include "QelThemeData.h"
#include "stores/Preferences.h"
#include "theme/QelLookAndFeel.h"
#include "theme/ThemeFonts.h"
#include "theme/ThemeLibrary.h"
#include "theme/ThemeSettings.h"
#include "theme/ThemeTokens.h"

#include <algorithm>
#include <map>

namespace qel
{
namespace
{
struct Registry
{
    juce::String currentThemeId { "natural" };
    std::vector<ThemeInfo> themeList;
    std::map<juce::String, Theme> themesById;
    // An id can have colours here and no entry in themesById, as both fallback themes do.
    std::map<juce::String, LegacyColourSet> coloursById;
};

Registry& registry()
{
    static Registry r;
    return r;
}

std::optional<juce::String> readPreferenceText (const juce::String& key)
{
    const auto preferences = loadPreferences();
    auto it = preferences.find (key.toStdString());
    if (it == preferences.end())
        return std::nullopt;
    if (const auto* text = std::get_if<std::string> (&it->second))
        return juce::String::fromUTF8 (text->c_str());
    return std::nullopt;
}

void writePreferenceText (const juce::String& key, const juce::String& value)
{
    auto preferences = loadPreferences();
    preferences[key.toStdString()] = value.toStdString();
    savePreferences (preferences);
}
} // namespace

void initThemeSystem()
{
    registerEmbeddedFonts();
    loadBundledThemes (QelThemeData::themes_json, (size_t) QelThemeData::themes_jsonSize);
    setUserThemesFile (getThemesFilePath());
    installThemeSettingsHooks (readPreferenceText, writePreferenceText);
}

void initThemeFromSettings (QelLookAndFeel* look)
{
    reloadThemes();
    juce::String id ("natural");
    if (auto stored = readThemeSetting ("color_theme"); stored && stored->isNotEmpty())
        id = *stored;
    selectTheme (id, look);
    if (auto font = readThemeSetting ("app_font"); font && font->isNotEmpty())
        setAppFontNameQuietly (*font);
}

bool reloadThemes()
{
    auto& r = registry();
    const auto bundled = getBundledThemes();
    if (! bundled)
    {
        // Without the bundled library the user's file is not read either. The two rows have
        // colours but no Theme, so selectTheme builds one from the default palette.
        r.themeList = { { "natural", "Natural", "Default theme", "Qel website" },
                        { "modern_lab", "Modern Lab", "Default theme", "Lab gear" } };
        r.coloursById = { { "natural", naturalFallbackLegacyColours() }, { "modern_lab", LegacyColourSet {} } };
        r.themesById.clear();
        return false;
    }

    r.themeList = bundled->themeList;
    r.coloursById = bundled->coloursById;
    r.themesById = bundled->themesById;

    if (const auto user = readThemesFile (getUserThemesFile()))
    {
        for (const auto& [id, set] : user->coloursById)
            r.coloursById.insert_or_assign (id, set);
        for (const auto& [id, theme] : user->themesById)
            r.themesById.insert_or_assign (id, theme);
        for (const auto& info : user->themeList)
        {
            // A user theme with a bundled id replaces the colours and the theme above but keeps
            // the bundled row and its position; a new id is appended once.
            const bool listed = std::any_of (r.themeList.begin(), r.themeList.end(),
                                             [&info] (const ThemeInfo& e) { return e.id == info.id; });
            if (! listed)
                r.themeList.push_back (info);
        }
    }

    // The current theme may have gone from the user's file. Just the id moves to the default here;
    // the working theme stays until the next selectTheme.
    if (r.coloursById.count (r.currentThemeId) == 0 && bundled->defaultTheme.isNotEmpty())
        r.currentThemeId = bundled->defaultTheme;
    return true;
}

juce::String resolveThemeAlias (const juce::String& id)
{
    static const std::map<juce::String, juce::String> aliases {
        { "fun_lab", "juicy" },
        { "taco_night", "taco_hell" },
        { "vintage_computer", "granny" },
        { "thrasher", "sk8" },
        { "subway", "subway_map" },
    };
    auto it = aliases.find (id);
    return it != aliases.end() ? it->second : id;
}

std::optional<Theme> findTheme (const juce::String& id)
{
    const auto& themes = registry().themesById;
    auto it = themes.find (id);
    if (it == themes.end())
        return std::nullopt;
    return it->second;
}

LegacyColourSet getLegacyColourSet (const juce::String& id)
{
    const auto& colours = registry().coloursById;
    for (const auto& candidate : { resolveThemeAlias (id), juce::String ("natural"), juce::String ("modern_lab") })
        if (auto it = colours.find (candidate); it != colours.end())
            return it->second;
    static const LegacyColourSet lastResort;
    return lastResort;
}

void selectTheme (const juce::String& id, QelLookAndFeel* look)
{
    auto& r = registry();
    // Loads on first use. The fallback also fills coloursById, so a failed load is not repeated at
    // every selection.
    if (r.themesById.empty() && r.coloursById.empty())
        reloadThemes();

    const auto wanted = resolveThemeAlias (id);
    auto& tokens = ThemeTokens::getInstance();
    const auto& working = tokens.getWorkingTheme();

    // Selecting the theme already being edited republishes the working copy, so its unsaved edits
    // are not replaced by the registry's version.
    if (wanted == working.id && r.themesById.count (wanted) != 0)
    {
        r.currentThemeId = wanted;
        applyActiveTheme (look);
        return;
    }

    // Keep the studio's unsaved edits of the theme being left until the next reload.
    if (working.id.isNotEmpty())
        if (auto it = r.themesById.find (working.id); it != r.themesById.end())
            it->second = working;

    auto chosen = findTheme (wanted);
    if (! chosen)
        chosen = findTheme ("natural");
    if (! chosen && ! r.themeList.empty())
        chosen = findTheme (r.themeList.front().id);
    if (! chosen)
    {
        // Reached when themesById has none of the candidates. Keeping the wanted id lets
        // cycleTheme step on through the fallback rows.
        Theme lastResort;
        lastResort.id = wanted.isNotEmpty() ? wanted : juce::String ("natural");
        lastResort.name = lastResort.id;
        lastResort.palette = defaultPalette();
        chosen = lastResort;
    }

    // Set before applyActiveTheme, which compares this id with the working theme's to decide
    // whether to store the colours.
    r.currentThemeId = chosen->id;
    tokens.setTheme (*chosen);
    applyActiveTheme (look);
}

void applyActiveTheme (QelLookAndFeel* look)
{
    auto& r = registry();
    const auto& working = ThemeTokens::getInstance().getWorkingTheme();
    const auto set = deriveLegacyColourSet (working);
    // An unsaved theme of another id (the editor's new theme) must not take over the colours
    // kept for the current one, which its swatch and the next selection show.
    if (working.id == r.currentThemeId)
        r.coloursById.insert_or_assign (r.currentThemeId, set);
    publishColourGlobals (set);
    if (look != nullptr)
        look->applyThemeColours();
}

void cycleTheme (int step, QelLookAndFeel* look)
{
    auto& r = registry();
    if (r.themeList.empty())
        return;
    const int n = (int) r.themeList.size();
    // A current id missing from the list counts as the first entry.
    int i = 0;
    for (int k = 0; k < n; ++k)
        if (r.themeList[(size_t) k].id == r.currentThemeId)
        {
            i = k;
            break;
        }
    // Adding n before the last remainder keeps the index in range for negative steps: with n = 5,
    // i = 0 and step = -1 the sum is 5 - 1 = 4, the last entry.
    const int j = (n + (i + step) % n) % n;
    selectTheme (r.themeList[(size_t) j].id, look);
    // selectTheme may have resolved an alias or fallen back, so the id it settled on is stored.
    writeThemeSetting ("color_theme", r.currentThemeId);
}

void saveThemeSetting() { writeThemeSetting ("color_theme", registry().currentThemeId); }

const juce::String& getCurrentThemeId() { return registry().currentThemeId; }

// reloadThemes replaces the entries, so references to single rows must not be kept across it.
const std::vector<ThemeInfo>& getThemeList() { return registry().themeList; }
} // namespace qel
