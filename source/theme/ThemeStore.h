#pragma once

#include "theme/Theme.h"

#include <optional>
#include <vector>

namespace qel
{
// The user's own themes in the user themes file, for the theme editor: list, load, save,
// remove, and go back to the file as it was before the last change (backup snapshot) or
// before the first one (original snapshot). A user file that does not read as a library is kept
// aside under a ".bak" name of its own before a save or a restore replaces it. Message thread
// only; all file work is synchronous.
class ThemeStore
{
public:
    struct Entry
    {
        juce::String id, name, description;
        bool isUser = false;
        bool isEmbedded = false;
    };

    ThemeStore();

    bool reload();
    const std::vector<Entry>& entries() const { return listing; }

    std::optional<Theme> getTheme (const juce::String& id) const;
    bool hasTheme (const juce::String& id) const;
    bool isKnown (const juce::String& id) const;
    std::optional<Theme> copyTheme (const juce::String& sourceId, const juce::String& newId,
                                    const juce::String& newName) const;

    bool saveTheme (const Theme& theme, juce::String& error);
    bool removeTheme (const juce::String& id, juce::String& error);
    bool writeSnapshots (juce::String& error);
    bool restoreSnapshot (bool original, juce::String& error);

    // The file beside the user file: "themes.json" + "backup" gives "themes-backup.json".
    static juce::File snapshotFile (const juce::String& suffix);

private:
    struct Row
    {
        juce::String id, name, description;
    };

    std::vector<Row> embeddedRows, userRows;
    std::map<juce::String, Theme> embeddedThemes, userThemes;
    std::vector<Entry> listing;
};

bool isValidThemeId (const juce::String& id);
juce::String themeIdFromName (const juce::String& name);
} // namespace qel
