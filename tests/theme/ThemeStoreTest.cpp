/*
 * Exercises saving, removing, copying and restoring user themes against real files in a test
 * platform's folder. Changes go through ThemeStore, which rewrites the user file, keeps the
 * earlier content in snapshot files and has the registry pick up the result, so the tests compare
 * files, store entries and registry lookups side by side. The bundled themes, the user file path
 * and the loaded list outlive a single test, so the fixture prepares them before each one and
 * detaches the user file afterwards. The last tests cover the rules for theme ids, which need no
 * files.
 */
#include "theme/ThemeLibrary.h"
#include "theme/ThemeRegistry.h"
#include "theme/ThemeStore.h"

#include "QelThemeData.h"
#include "support/TestPlatform.h"

#include <gtest/gtest.h>

using namespace qel;

namespace
{
struct ThemeStoreTest : ::testing::Test
{
    void SetUp() override
    {
        // The bundled library and the file path must both be in place before the reload, which
        // builds the list the tests count. The user file does not exist yet, so a test starts with
        // the bundled themes alone.
        loadBundledThemes (QelThemeData::themes_json, (size_t) QelThemeData::themes_jsonSize);
        setUserThemesFile (userFile());
        reloadThemes();
    }

    void TearDown() override
    {
        // This runs while the platform member is still alive. Dropping the path and reloading
        // keeps user themes from this test's folder out of the next test.
        setUserThemesFile ({});
        reloadThemes();
    }

    juce::File userFile() const { return platform.root().getChildFile ("settings/themes.json"); }
    juce::File backup() const { return platform.root().getChildFile ("settings/themes-backup.json"); }
    juce::File original() const { return platform.root().getChildFile ("settings/themes-original.json"); }

    static Theme themeNamed (const juce::String& id, const juce::String& name)
    {
        // Starting from a copy of a bundled theme gives a complete palette, so only the id and
        // name can decide whether a save is accepted. The bundled theme itself is not changed.
        auto theme = getBundledThemes()->themesById.at ("pastel_splash");
        theme.id = id;
        theme.name = name;
        return theme;
    }

    // Returns null for an unlisted id. The pointer leads into the store's own list, so look the
    // entry up again after a save, removal or restore, as the sequence test does.
    static const ThemeStore::Entry* entry (const ThemeStore& store, const juce::String& id)
    {
        for (const auto& e : store.entries())
            if (e.id == id)
                return &e;
        return nullptr;
    }

    platform::ScopedTestPlatform platform;
};
} // namespace

TEST_F (ThemeStoreTest, SnapshotFilesSitBesideTheUserFile)
{
    EXPECT_EQ (ThemeStore::snapshotFile ("backup"), backup());
    EXPECT_EQ (ThemeStore::snapshotFile ("original"), original());
    // Without a user file there is no folder to put snapshots in, so the snapshot path is empty
    // too and a save is refused with a message instead of writing somewhere else.
    setUserThemesFile ({});
    EXPECT_EQ (ThemeStore::snapshotFile ("backup"), juce::File());
    ThemeStore store;
    juce::String error;
    EXPECT_FALSE (store.saveTheme (themeNamed ("mine", "Mine"), error));
    EXPECT_EQ (error, "No user themes file is configured.");
}

TEST_F (ThemeStoreTest, SaveRemoveAndRestoreSequence)
{
    ThemeStore store;
    // The error starts with text in it so that the check after the first save proves that success
    // clears the caller's string.
    juce::String error ("stale");
    EXPECT_EQ (store.entries().size(), 8u);

    // First save: empty snapshots, then a one-theme user file; the registry sees it.
    ASSERT_TRUE (store.saveTheme (themeNamed ("mine", "Mine"), error)) << error;
    EXPECT_TRUE (error.isEmpty());
    // There was no user file before this save. Both snapshots record that state as files of zero
    // bytes, which is what lets a later restore tell "nothing was there" from "no snapshot was
    // taken".
    EXPECT_TRUE (backup().existsAsFile() && backup().getSize() == 0);
    EXPECT_TRUE (original().existsAsFile() && original().getSize() == 0);
    ASSERT_TRUE (readThemesFile (userFile()).has_value());
    EXPECT_EQ (readThemesFile (userFile())->themeList.size(), 1u);
    ASSERT_EQ (store.entries().size(), 9u);
    EXPECT_TRUE (store.entries().back().isUser);
    EXPECT_FALSE (store.entries().back().isEmbedded);
    EXPECT_TRUE (findTheme ("mine").has_value());

    // Second save: the backup takes the previous file, the original stays empty.
    const auto firstText = userFile().loadFileAsString();
    ASSERT_TRUE (store.saveTheme (themeNamed ("other", "Other"), error)) << error;
    // From here on the two snapshots differ: the backup moves along with each change, while the
    // original stays at the state before the first save.
    EXPECT_EQ (backup().loadFileAsString(), firstText);
    EXPECT_EQ (original().getSize(), 0);
    EXPECT_EQ (store.entries().size(), 10u);

    // A user version of a built-in theme keeps the built-in place and name.
    ASSERT_TRUE (store.saveTheme (themeNamed ("sk8", "Loud Sk8"), error)) << error;
    const auto* sk8 = entry (store, "sk8");
    ASSERT_NE (sk8, nullptr);
    EXPECT_TRUE (sk8->isUser && sk8->isEmbedded);
    EXPECT_EQ (sk8->name, "Sk8");
    EXPECT_EQ (store.entries()[3].id, "sk8");
    // One id now has two names: the entry lists the built-in "Sk8", while the theme handed out is
    // the user's "Loud Sk8".
    EXPECT_EQ (store.getTheme ("sk8")->name, "Loud Sk8");

    // Removing the user version brings the built-in one back.
    ASSERT_TRUE (store.removeTheme ("sk8", error)) << error;
    // The entry is looked up afresh because the pointer taken above belongs to the list as it was
    // before the removal.
    EXPECT_FALSE (entry (store, "sk8")->isUser);
    EXPECT_EQ (store.getTheme ("sk8")->name, "Sk8");

    // Restoring the backup undoes the removal; restoring it again is allowed.
    ASSERT_TRUE (store.restoreSnapshot (false, error)) << error;
    // The removal put the file with "mine", "other" and "sk8" into the backup before writing the
    // shorter one, so the restore brings the user version back.
    EXPECT_EQ (store.getTheme ("sk8")->name, "Loud Sk8");
    ASSERT_TRUE (store.restoreSnapshot (false, error)) << error;

    // Restoring the original leaves an empty user file: built-in themes only.
    ASSERT_TRUE (store.restoreSnapshot (true, error)) << error;
    // Restoring an empty original leaves a file of zero bytes, not a missing file. Removing the
    // last user theme, by contrast, deletes the file.
    EXPECT_TRUE (userFile().existsAsFile());
    EXPECT_EQ (userFile().getSize(), 0);
    EXPECT_EQ (store.entries().size(), 8u);
    // The store and the registry keep separate lists, so both are counted to show that the restore
    // reached the registry as well.
    EXPECT_EQ (getThemeList().size(), 8u);

    // Saving works again over the empty file.
    ASSERT_TRUE (store.saveTheme (themeNamed ("again", "Again"), error)) << error;
    EXPECT_EQ (store.entries().size(), 9u);
}

TEST_F (ThemeStoreTest, RemovingTheOnlyUserThemeDeletesTheFile)
{
    ThemeStore store;
    juce::String error;
    ASSERT_TRUE (store.saveTheme (themeNamed ("solo", "Solo"), error));
    ASSERT_TRUE (store.removeTheme ("solo", error)) << error;
    // With no user theme left, the file is deleted rather than written as an empty library. The
    // snapshots stay, so a restore remains possible.
    EXPECT_FALSE (userFile().exists());
    EXPECT_TRUE (backup().existsAsFile());
    EXPECT_TRUE (original().existsAsFile());
    EXPECT_EQ (store.entries().size(), 8u);
}

TEST_F (ThemeStoreTest, RefusalsLeaveFilesAlone)
{
    ThemeStore store;
    juce::String error;

    // A bundled id and an unknown id get the same message, since neither has a user version to
    // remove. The refusal comes before any snapshot is written, hence no backup file afterwards.
    EXPECT_FALSE (store.removeTheme ("natural", error));
    EXPECT_EQ (error, "Theme 'natural' is bundled-only; nothing to remove.");
    EXPECT_FALSE (store.removeTheme ("nowhere", error));
    EXPECT_EQ (error, "Theme 'nowhere' is bundled-only; nothing to remove.");
    EXPECT_FALSE (backup().exists());

    // The capital letter makes the id invalid. The id is checked before the disk is touched, so
    // neither the user file nor a backup appears.
    EXPECT_FALSE (store.saveTheme (themeNamed ("My_theme", "x"), error));
    EXPECT_EQ (error, "Invalid theme id; use lowercase letters, digits, '-' and '_'.");
    EXPECT_FALSE (userFile().exists());
    EXPECT_FALSE (backup().exists());

    // Nothing has been saved yet, so neither snapshot exists. A missing snapshot is an error,
    // unlike an empty one, which restores to an empty user file.
    EXPECT_FALSE (store.restoreSnapshot (false, error));
    EXPECT_EQ (error, "No backup available.");
    EXPECT_FALSE (store.restoreSnapshot (true, error));
    EXPECT_EQ (error, "No original snapshot available.");
}

// A user file the store cannot read (damaged, written by a newer version, or a text the reader
// refuses) holds the user's only copy of their themes: before a save replaces it, its bytes are
// kept aside as "themes.json.bak", and no later save or restore ever overwrites that copy.
TEST_F (ThemeStoreTest, AnUnreadableUserFileIsKeptAsideByteForByteBeforeASave)
{
    // The test writes the user file itself before any save, so it has to create the settings
    // folder first.
    userFile().getParentDirectory().createDirectory();
    // Compares raw bytes, because reading as text would stop at a NUL byte or alter ill-formed
    // UTF-8 and could hide a difference in the copy.
    const auto bytesOf = [] (const juce::File& file) {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    };
    // The byte count leaves out the terminating zero, so the file holds exactly the text.
    const auto text = [] (const juce::String& t) { return juce::MemoryBlock (t.toRawUTF8(), t.getNumBytesAsUTF8()); };
    const auto fixture = [&] (const char* name) { return bytesOf (juce::File (QEL_TEST_FIXTURES).getChildFile (name)); };
    // The brackets balance, 200000 opening and 200000 closing, so the text is well-formed JSON and
    // its depth is the obstacle.
    const auto deeplyNested = R"({"version": 6, "themes": [{"id": "deep", "palette": )" + juce::String::repeatedString ("[", 200000)
                              + juce::String::repeatedString ("]", 200000) + "}]}";
    const struct
    {
        const char* what;
        juce::MemoryBlock content;
    } cases[] = {
        { "a NUL byte before an intact library", fixture ("themes-nul-before-library.json") },
        { "not JSON", text ("{ this is not json") },
        { "a newer version", text (R"({"version": 9, "themes": [{"id": "future"}]})") },
        { "nested too deep", text (deeplyNested) },
        { "a single quote hiding nesting", fixture ("theme-single-quote-hides-nesting.json") },
        { "ill-formed UTF-8 at the end", fixture ("theme-malformed-utf8-tail.json") },
        { "a 19-digit integer", fixture ("theme-19-digit-integer.json") },
        { "a long exponent", fixture ("theme-long-exponent.json") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case needs an empty folder: a copy left by the previous case would break the count
        // of one "*.bak" file below.
        for (const auto& f : userFile().getParentDirectory().findChildFiles (juce::File::findFiles, false))
            f.deleteFile();
        ASSERT_TRUE (userFile().replaceWithData (c.content.getData(), c.content.getSize()));
        // Confirms the premise of the case. If the reader accepted the content, the save would
        // have no reason to keep a copy and the test would prove nothing.
        ASSERT_FALSE (readThemesFile (userFile()).has_value());
        const auto kept = userFile().getSiblingFile ("themes.json.bak");

        ThemeStore store;
        juce::String error;
        ASSERT_TRUE (store.saveTheme (themeNamed ("mine", "Mine"), error)) << error;
        EXPECT_EQ (bytesOf (kept), c.content);
        EXPECT_TRUE (store.isKnown ("mine"));

        // Later saves rewrite the backup snapshot, never the copy kept aside.
        ASSERT_TRUE (store.saveTheme (themeNamed ("other", "Other"), error)) << error;
        ASSERT_TRUE (store.saveTheme (themeNamed ("third", "Third"), error)) << error;
        EXPECT_EQ (bytesOf (kept), c.content);
        EXPECT_EQ (userFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*.bak"), 1);
        // The three themes are "mine", "other" and "third"; nothing was salvaged from the
        // unreadable content into the new file.
        EXPECT_EQ (readThemesFile (userFile())->themesById.size(), 3u);
    }

    // The library behind the NUL byte is the user's: it is all there in the copy.
    const auto nul = fixture ("themes-nul-before-library.json");
    // Skips the first byte, the NUL, and passes the remaining length explicitly. The view borrows
    // the memory of the block, which must outlive the call.
    const auto library = readThemeLibraryText (std::string_view (static_cast<const char*> (nul.getData()) + 1, nul.getSize() - 1));
    ASSERT_TRUE (library.has_value());
    EXPECT_EQ (library->themesById.count ("family"), 1u);
}

// Only a file with nothing in it (no byte, or only blanks) is replaced without a copy.
TEST_F (ThemeStoreTest, AnEmptyUserFileIsReplacedWithoutACopy)
{
    userFile().getParentDirectory().createDirectory();
    for (const char* blank : { "", " ", "\r\n\t \n" })
    {
        // Each round writes blank content again, so it always starts from a file that exists but
        // holds no themes.
        ASSERT_TRUE (userFile().replaceWithText (blank));
        ThemeStore store;
        juce::String error;
        ASSERT_TRUE (store.saveTheme (themeNamed ("mine", "Mine"), error)) << error;
        EXPECT_FALSE (userFile().getSiblingFile ("themes.json.bak").exists()) << "'" << blank << "'";
        EXPECT_EQ (readThemesFile (userFile())->themesById.size(), 1u);
        ASSERT_TRUE (store.removeTheme ("mine", error)) << error;
    }
}

// A second damaged file gets a copy of its own; restoring a snapshot over a damaged file keeps
// it aside too.
TEST_F (ThemeStoreTest, EveryDamagedFileGetsACopyOfItsOwnAlsoBeforeARestore)
{
    ThemeStore store;
    juce::String error;
    userFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (userFile().replaceWithText ("first damage"));
    // After these two saves the file holds "mine" and "other", and the backup holds the state in
    // between, "mine" alone. That is why the restore below brings back only "mine".
    ASSERT_TRUE (store.saveTheme (themeNamed ("mine", "Mine"), error)) << error;
    ASSERT_TRUE (store.saveTheme (themeNamed ("other", "Other"), error)) << error;
    ASSERT_TRUE (userFile().replaceWithText ("second damage"));
    ASSERT_TRUE (store.restoreSnapshot (false, error)) << error;
    EXPECT_TRUE (store.isKnown ("mine")) << "the backup snapshot came back";
    EXPECT_FALSE (store.isKnown ("other"));
    ASSERT_TRUE (userFile().replaceWithText ("third damage"));
    ASSERT_TRUE (store.saveTheme (themeNamed ("other", "Other"), error)) << error;

    juce::StringArray copies;
    // The folder is searched by pattern and the texts are sorted, so the test depends neither on
    // how further copies are named nor on the order in which the folder lists them.
    for (const auto& f : userFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.bak"))
        copies.add (f.loadFileAsString());
    copies.sort (false);
    EXPECT_EQ (copies, juce::StringArray ({ "first damage", "second damage", "third damage" }));
}

TEST_F (ThemeStoreTest, RemovalFromAFileThatTurnedUnreadableKeepsTheSnapshots)
{
    ThemeStore store;
    juce::String error;
    ASSERT_TRUE (store.saveTheme (themeNamed ("mine", "Mine"), error)) << error;
    ASSERT_TRUE (store.saveTheme (themeNamed ("other", "Other"), error)) << error;
    // The backup holds "mine" alone, the file as it was before the second save. It is the
    // reference for the checks after the refused removal.
    const auto backupText = backup().loadFileAsString();
    ASSERT_TRUE (readThemesFile (backup()).has_value());

    // Damaged after the store last looked: the backup is now the readable copy.
    ASSERT_TRUE (userFile().replaceWithText ("{ damaged"));
    // A save goes ahead over an unreadable file, but a removal refuses, as it has no themes to
    // write back. It must also leave the backup alone: refreshing it here would replace the last
    // readable library with the damaged text.
    EXPECT_FALSE (store.removeTheme ("mine", error));
    EXPECT_EQ (error, "The user themes file could not be read.");
    EXPECT_EQ (userFile().loadFileAsString(), "{ damaged");
    EXPECT_EQ (backup().loadFileAsString(), backupText);

    ASSERT_TRUE (store.restoreSnapshot (false, error)) << error;
    EXPECT_TRUE (store.isKnown ("mine"));
}

TEST_F (ThemeStoreTest, EmptyTextsOfASavedThemeKeepTheStoredOnes)
{
    ThemeStore store;
    juce::String error;
    auto theme = themeNamed ("keep", "Kept Name");
    theme.description = "Kept description.";
    ASSERT_TRUE (store.saveTheme (theme, error));
    // An empty name or description means "keep the stored one", not "clear it". The palette is
    // changed in the same save to show that the other fields are still written.
    theme.name = "";
    theme.description = "";
    theme.palette[0].base = juce::Colour (0xff010203);
    ASSERT_TRUE (store.saveTheme (theme, error));
    const auto saved = store.getTheme ("keep");
    EXPECT_EQ (saved->name, "Kept Name");
    EXPECT_EQ (saved->description, "Kept description.");
    EXPECT_EQ (saved->palette[0].base.getARGB(), 0xff010203u);

    // A copy starts from any listed theme, with a new id and name and no warnings.
    auto copy = store.copyTheme ("natural", "fresh", "Fresh");
    ASSERT_TRUE (copy.has_value());
    EXPECT_EQ (copy->id, "fresh");
    EXPECT_EQ (copy->palette, store.getTheme ("natural")->palette);
    // An unknown source gives an empty result instead of a default theme.
    EXPECT_FALSE (store.copyTheme ("missing", "x", "X").has_value());
    // Copying only returns a theme. It is not listed until it is passed to saveTheme.
    EXPECT_FALSE (store.hasTheme ("fresh"));
}

TEST (ThemeIds, ValidIds)
{
    const juce::String forty (juce::String::repeatedString ("a", 40));
    // Forty characters is the longest id accepted. Digits, '-' and '_' are allowed after the first
    // character, as in "z9-_x".
    for (const auto& id : { juce::String ("a"), forty, juce::String ("z9-_x") })
        EXPECT_TRUE (isValidThemeId (id)) << id;
    // Each of these breaks one rule: empty, 41 characters, a digit or '-' in front, a capital
    // letter, a space, or a letter outside ASCII.
    for (const auto& id : { juce::String(), forty + "a", juce::String ("1abc"), juce::String ("-x"),
                            juce::String ("My_theme"), juce::String ("a b"), juce::String::fromUTF8 ("caf\xc3\xa9") })
        EXPECT_FALSE (isValidThemeId (id)) << id;
}

TEST (ThemeIds, IdsFromNames)
{
    // Letters become lower case, each run of other characters becomes one '_', and none is left at
    // either end. The cut to 40 characters can expose a new one: 39 times "y" plus " z" gives 41
    // characters, the cut leaves a final '_', and dropping it gives 39. The result may still fail
    // isValidThemeId, being empty for "*****" or starting with a digit for "2 Cool", so callers
    // have to check it.
    struct Case
    {
        juce::String name;
        juce::String id;
    } cases[] = {
        { "My Theme!", "my_theme" },
        { "Hello -- World 2", "hello_world_2" },
        { "*****", "" },
        { "  Lead", "lead" },
        { juce::String::repeatedString ("x", 50), juce::String::repeatedString ("x", 40) },
        { juce::String::repeatedString ("y", 39) + " z", juce::String::repeatedString ("y", 39) },
        { juce::String::fromUTF8 ("Caf\xc3\xa9 Noir"), "caf_noir" },
        { "2 Cool", "2_cool" },
    };
    for (const auto& k : cases)
        EXPECT_EQ (themeIdFromName (k.name), k.id) << k.name;
}
