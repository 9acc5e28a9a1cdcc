/*
 * Gives theme editing a view of the bundled and the user's themes and carries out changes to the
 * user's themes file. Saving and removing read that file, refresh the snapshots beside it, write
 * the changed library, then reload the registry and this store so that both match the disk.
 * Restoring copies a snapshot back over the file and reloads in the same way. A step that fails
 * ends the operation with false and a message. Where both sources have a theme, the user's version
 * wins.
 */
#include "theme/ThemeStore.h"

#include "platform/DataFolder.h"
#include "stores/PresetFile.h"
#include "theme/LegacyColourSet.h"
#include "theme/ThemeLibrary.h"
#include "theme/ThemeRegistry.h"

#include <algorithm>

namespace qel
{
namespace
{
bool copyOver (const juce::File& source, const juce::File& target)
{
    // The source is read completely before the target is touched, so a failed read leaves the
    // target as it was.
    juce::MemoryBlock bytes;
    if (! source.loadFileAsData (bytes))
        return false;
    return platform::replaceFileAtomically (target, { static_cast<const char*> (bytes.getData()), bytes.getSize() });
}

// Judged by the bytes: none, or only blanks. A NUL byte is content (the text before it may be
// blank while a whole library follows).
bool holdsNothing (const juce::File& file)
{
    const auto bytes = readPresetFile (file);
    // A file whose bytes cannot be read gives false here, so it is treated as having content and
    // is kept aside rather than dropped.
    return bytes && bytes->find_first_not_of (" \t\n\r\f\v") == std::string::npos;
}

// A user file that exists but does not read as a library may hold the user's only copy of
// their themes: before it is replaced it is kept aside under a ".bak" name of its own, which no
// later change touches. False (with the message) when that copy cannot be made.
bool keepUnreadableFileAside (const juce::File& user, juce::String& error)
{
    if (! user.existsAsFile() || readThemesFile (user) || holdsNothing (user))
        return true;
    if (keepFileAside (user))
        return true;
    error = "Could not write " + presetBackupFile (user).getFileName() + ".";
    return false;
}
} // namespace

ThemeStore::ThemeStore() { reload(); }

bool ThemeStore::reload()
{
    embeddedRows.clear();
    userRows.clear();
    embeddedThemes.clear();
    userThemes.clear();
    listing.clear();

    if (const auto bundled = getBundledThemes())
    {
        for (const auto& info : bundled->themeList)
            embeddedRows.push_back ({ info.id, info.name, info.description });
        embeddedThemes = bundled->themesById;
    }

    if (const auto user = readThemesFile (getUserThemesFile()))
    {
        for (const auto& info : user->themeList)
            userRows.push_back ({ info.id, info.name, info.description });
        for (const auto& entry : user->themesById)
        {
            const auto& id = entry.first;
            // A theme that the file holds without a list row still gets one, after the listed
            // rows, so that it can be chosen.
            const bool present = std::any_of (userRows.begin(), userRows.end(), [&id] (const Row& r) { return r.id == id; });
            if (! present)
                userRows.push_back ({ id, entry.second.name, entry.second.description });
        }
        userThemes = user->themesById;
    }

    auto listed = [this] (const juce::String& id) {
        return std::any_of (listing.begin(), listing.end(), [&id] (const Entry& e) { return e.id == id; });
    };
    // isKnown looks at userRows and userThemes, so both must be filled by now. A bundled theme the
    // user has changed keeps its bundled name and description in the listing, with the fourth
    // value marking the user's version.
    for (const auto& row : embeddedRows)
        listing.push_back ({ row.id, row.name, row.description, isKnown (row.id), true });
    // The check also sees rows added by this loop, so an id repeated in the user's list appears
    // once.
    for (const auto& row : userRows)
        if (! listed (row.id))
            listing.push_back ({ row.id, row.name, row.description, true, false });
    return true;
}

std::optional<Theme> ThemeStore::getTheme (const juce::String& id) const
{
    if (auto it = userThemes.find (id); it != userThemes.end())
        return it->second;
    if (auto it = embeddedThemes.find (id); it != embeddedThemes.end())
        return it->second;
    return std::nullopt;
}

bool ThemeStore::hasTheme (const juce::String& id) const
{
    // Looks at the listed rows, so getTheme can still return nothing for an id that passes here.
    return std::any_of (listing.begin(), listing.end(), [&id] (const Entry& e) { return e.id == id; });
}

bool ThemeStore::isKnown (const juce::String& id) const
{
    return userThemes.count (id) != 0
           || std::any_of (userRows.begin(), userRows.end(), [&id] (const Row& r) { return r.id == id; });
}

std::optional<Theme> ThemeStore::copyTheme (const juce::String& sourceId, const juce::String& newId,
                                            const juce::String& newName) const
{
    auto theme = getTheme (sourceId);
    if (! theme)
        return std::nullopt;
    // The copy exists just in the returned value. Neither the new id's form nor a clash with an
    // existing theme is checked here; saveTheme checks the form.
    theme->id = newId;
    theme->name = newName;
    theme->warnings.clear();
    return theme;
}

juce::File ThemeStore::snapshotFile (const juce::String& suffix)
{
    const auto user = getUserThemesFile();
    if (user == juce::File())
        return {};
    // The suffix goes before the extension: themes.json with "backup" becomes themes-backup.json
    // in the same folder.
    return user.getSiblingFile (user.getFileNameWithoutExtension() + "-" + suffix + user.getFileExtension());
}

bool ThemeStore::writeSnapshots (juce::String& error)
{
    const auto user = getUserThemesFile();
    if (user == juce::File())
    {
        error = "No user themes file is configured.";
        return false;
    }
    if (! user.getParentDirectory().createDirectory())
    {
        error = "Could not create the themes directory.";
        return false;
    }

    // The backup is overwritten before each save or removal and so holds the state just before it;
    // the original is written once and then left alone.
    const auto backup = snapshotFile ("backup");
    const auto original = snapshotFile ("original");
    if (user.existsAsFile())
    {
        if (! copyOver (user, backup))
        {
            error = "Could not update " + backup.getFileName() + ".";
            return false;
        }
        if (! original.existsAsFile() && ! copyOver (user, original))
        {
            error = "Could not write " + original.getFileName() + ".";
            return false;
        }
        return true;
    }

    // With no user file yet, missing snapshots are created empty. Restoring such a snapshot gives
    // an empty user file, which holdsNothing later recognises as having nothing to keep aside.
    for (const auto& snapshot : { backup, original })
        if (! snapshot.existsAsFile() && ! snapshot.create())
        {
            error = "Could not write the theme snapshots.";
            return false;
        }
    return true;
}

bool ThemeStore::saveTheme (const Theme& theme, juce::String& error)
{
    error.clear();
    if (! isValidThemeId (theme.id))
    {
        error = "Invalid theme id; use lowercase letters, digits, '-' and '_'.";
        return false;
    }

    const auto user = getUserThemesFile();
    auto existing = readThemesFile (user);
    // Both steps come before the user file is written, so a failure in either leaves it unchanged.
    if (! keepUnreadableFileAside (user, error) || ! writeSnapshots (error))
        return false;

    Theme copy = theme;
    // Texts left empty are filled from the stored theme of the same id, the user's or else the
    // bundled one, so saving changed colours does not blank its name or description.
    if (copy.name.isEmpty() || copy.description.isEmpty() || copy.inspiration.isEmpty())
        if (const auto stored = getTheme (copy.id))
        {
            if (copy.name.isEmpty())
                copy.name = stored->name;
            if (copy.description.isEmpty())
                copy.description = stored->description;
            if (copy.inspiration.isEmpty())
                copy.inspiration = stored->inspiration;
        }

    // Builds on the user's file alone, so bundled themes are not copied into it. When that file
    // was missing or unreadable, the new library holds just this theme.
    ThemeLibrary library = existing ? std::move (*existing) : ThemeLibrary {};
    library.version = 6;
    if (library.defaultTheme.isEmpty())
        library.defaultTheme = "natural";

    // An existing row is updated in place and keeps its position; a new theme goes to the end.
    auto entry = std::find_if (library.themeList.begin(), library.themeList.end(),
                               [&copy] (const ThemeInfo& info) { return info.id == copy.id; });
    if (entry != library.themeList.end())
    {
        entry->name = copy.name;
        entry->description = copy.description;
        entry->inspiration = copy.inspiration;
    }
    else
    {
        library.themeList.push_back (ThemeInfo::of (copy));
    }
    // The colour set is derived again from the saved theme so that the two cannot drift apart in
    // the file.
    library.coloursById.insert_or_assign (copy.id, deriveLegacyColourSet (copy));
    library.themesById.insert_or_assign (copy.id, copy);

    if (! writeThemeLibrary (library, user))
    {
        error = "Could not write " + user.getFileName() + ".";
        return false;
    }
    reloadThemes();
    reload();
    return true;
}

bool ThemeStore::removeTheme (const juce::String& id, juce::String& error)
{
    error.clear();
    // For a bundled theme the user has changed, removal drops the user's version and the bundled
    // one shows again after the reload.
    if (! isKnown (id))
    {
        error = "Theme '" + id + "' is bundled-only; nothing to remove.";
        return false;
    }
    // Read before the snapshots are taken: when the file has become unreadable, the backup
    // may be the last readable copy of the user's themes and must not be overwritten.
    const auto user = getUserThemesFile();
    auto library = readThemesFile (user);
    if (! library)
    {
        error = "The user themes file could not be read.";
        return false;
    }
    if (! writeSnapshots (error))
        return false;

    // The id is taken out of all three containers, because a row left in themeList would make
    // reload list the theme again.
    library->themesById.erase (id);
    library->coloursById.erase (id);
    library->themeList.erase (std::remove_if (library->themeList.begin(), library->themeList.end(),
                                              [&id] (const ThemeInfo& info) { return info.id == id; }),
                              library->themeList.end());
    library->version = 6;

    // Once no colour sets remain the file is deleted instead of written. The backup taken above
    // still holds the removed theme.
    if (! library->coloursById.empty())
    {
        if (! writeThemeLibrary (*library, user))
        {
            error = "Could not write " + user.getFileName() + ".";
            return false;
        }
    }
    else if (! user.deleteFile())
    {
        error = "Could not remove " + user.getFileName() + ".";
        return false;
    }

    reloadThemes();
    reload();
    return true;
}

bool ThemeStore::restoreSnapshot (bool original, juce::String& error)
{
    error.clear();
    const auto user = getUserThemesFile();
    const auto snapshot = snapshotFile (original ? "original" : "backup");
    if (user == juce::File() || ! snapshot.existsAsFile())
    {
        error = original ? "No original snapshot available." : "No backup available.";
        return false;
    }
    if (! user.getParentDirectory().createDirectory())
    {
        error = "Could not create the themes directory.";
        return false;
    }
    // writeSnapshots is not called here: it would copy the current file over the backup, which may
    // be the very snapshot being restored.
    if (! keepUnreadableFileAside (user, error))
        return false;
    if (! copyOver (snapshot, user))
    {
        error = "Could not restore " + snapshot.getFileName() + ".";
        return false;
    }
    reloadThemes();
    reload();
    return true;
}

bool isValidThemeId (const juce::String& id)
{
    const auto bytes = id.toStdString();
    // An id has 1 to 40 bytes and starts with a lowercase letter: "sk8" passes, "8bit" does not.
    // Non-ASCII letters fail because the UTF-8 bytes are tested one by one.
    if (bytes.empty() || bytes.size() > 40 || bytes[0] < 'a' || bytes[0] > 'z')
        return false;
    return std::all_of (bytes.begin() + 1, bytes.end(), [] (char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

juce::String themeIdFromName (const juce::String& name)
{
    // A run of other characters becomes one underscore, written when the next letter or digit
    // arrives, so none appears at the start or end: "My  Theme (2)!" gives "my_theme_2". Bytes of
    // non-ASCII letters count as such characters, so "Café 2" gives "caf_2".
    std::string result;
    bool gap = false;
    for (char raw : name.toStdString())
    {
        char c = raw >= 'A' && raw <= 'Z' ? (char) (raw - 'A' + 'a') : raw;
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        {
            if (gap && ! result.empty())
                result += '_';
            gap = false;
            result += c;
        }
        else
        {
            gap = true;
        }
    }
    if (result.size() > 40)
        result.resize (40);
    // The cut at 40 can fall just after an underscore, which is then dropped.
    while (! result.empty() && result.back() == '_')
        result.pop_back();
    // The result can be empty or start with a digit ("8 Bit" gives "8_bit"), and isValidThemeId
    // refuses both.
    return juce::String (result);
}
} // namespace qel
