#include "DataFolderTestServices.h"
#include "platform/DataFolder.h"
#include "platform/FileNames.h"
#include "support/ScopedVanishedWorkingFolder.h"
#include "support/TestPlatform.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace qel;

using qel::test::ScopedVanishedWorkingFolder;
using qel::test::ServicesWithFolder;

TEST (DataFolder, FallsBackToTheUserProfileWithoutAnApplicationDataFolder)
{
    ServicesWithFolder services; // folder left empty: the shell could not say
    services.environment["USERPROFILE"] = services.root().getChildFile ("profile").getFullPathName().toStdString();
    platform::ScopedServicesOverride installed (services);
    EXPECT_EQ (platform::dataFolder(), services.root().getChildFile ("profile/Qel_Chords"));
}

TEST (DataFolder, ReplacingAFileLeavesNoTemporaryFileBehind)
{
    platform::ScopedTestPlatform test;
    const auto folder = platform::ensureDataFolder();
    const auto target = folder.getChildFile ("x.json");
    EXPECT_TRUE (platform::replaceFileAtomically (target, "one"));
    EXPECT_TRUE (platform::replaceFileAtomically (target, "two"));
    EXPECT_EQ (target.loadFileAsString(), "two");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1);
    EXPECT_FALSE (platform::replaceFileAtomically (folder.getChildFile ("missing/x.json"), "three"));
}

TEST (DataFolder, IsCreatedOnDemandUnderTheApplicationDataFolder)
{
    platform::ScopedTestPlatform test;
    EXPECT_EQ (platform::dataFolder(), platform::localAppDataFolder().getChildFile ("Qel_Chords"));
    EXPECT_FALSE (platform::dataFolder().exists());
    EXPECT_TRUE (platform::ensureDataFolder().isDirectory());
}

// An export may go to a folder other users can write to. A symbolic link planted where the
// writer once put its temporary file must not redirect the write to the link's target.
TEST (DataFolder, ReplacingAFileNeverWritesThroughALinkPlantedBesideIt)
{
    platform::ScopedTestPlatform test;
    const auto folder = platform::ensureDataFolder();
    const auto victim = test.root().getChildFile ("victim.txt");
    ASSERT_TRUE (victim.replaceWithText ("keep me"));
    const auto target = folder.getChildFile ("export.qelc");
    const auto oldTemporary = folder.getChildFile ("export.qelc.tmp" + juce::String (static_cast<int> (::getpid())));
    ASSERT_EQ (::symlink (victim.getFullPathName().toRawUTF8(), oldTemporary.getFullPathName().toRawUTF8()), 0);

    EXPECT_TRUE (platform::replaceFileAtomically (target, "exported"));
    EXPECT_EQ (victim.loadFileAsString(), "keep me");
    EXPECT_EQ (target.loadFileAsString(), "exported");
    EXPECT_FALSE (target.isSymbolicLink());
    // The leftover of the old naming is cleaned away (the link only, not what it points to).
    EXPECT_FALSE (oldTemporary.existsAsFile() || oldTemporary.isSymbolicLink());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST (DataFolder, ALeftoverOfTheOldTemporaryNameIsCleanedAndOthersAreLeftAlone)
{
    platform::ScopedTestPlatform test;
    const auto folder = platform::ensureDataFolder();
    const auto target = folder.getChildFile ("x.json");
    const auto own = folder.getChildFile ("x.json.tmp" + juce::String (static_cast<int> (::getpid())));
    const auto unrelated = folder.getChildFile ("x.json.backup");
    ASSERT_TRUE (own.replaceWithText ("{\"half"));
    ASSERT_TRUE (unrelated.replaceWithText ("mine"));

    EXPECT_TRUE (platform::replaceFileAtomically (target, "{}"));
    EXPECT_EQ (target.loadFileAsString(), "{}");
    EXPECT_FALSE (own.exists());
    EXPECT_EQ (unrelated.loadFileAsString(), "mine");
}

namespace
{
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}
} // namespace

// Exports go to names the user typed: a leading "~" and a name near the file system's limit
// are written beside the target like any other, never relative to the working folder.
TEST (DataFolder, ReplacingAFileWorksForEveryNameTheFolderTakes)
{
    platform::ScopedTestPlatform test;
    const auto folder = platform::ensureDataFolder();
    ScopedVanishedWorkingFolder nowhere (test.root().getChildFile ("gone"));
    const juce::String names[] = {
        "~theme.json",
        "~",
        juce::String::repeatedString ("a", 250) + ".json",
        juce::String::repeatedString (juce::String::fromUTF8 ("\xe5\x92\x8c"), 83) + ".qelc", // 254 bytes
    };
    for (const auto& name : names)
    {
        const auto target = platform::childFile (folder, name);
        ASSERT_NE (target, juce::File()) << name;
        EXPECT_TRUE (platform::replaceFileAtomically (target, "one")) << name;
        EXPECT_TRUE (platform::replaceFileAtomically (target, "two")) << name;
        EXPECT_EQ (target.loadFileAsString(), "two") << name;
        EXPECT_EQ (namesIn (folder), juce::StringArray (name)) << "no temporary file is left";
        ASSERT_TRUE (target.deleteFile());
    }
}

// A writer killed during a save leaves "<file>.tmp<pid>-<10 letters or digits>". The next
// write removes those of writers that are gone; a running writer's and every other name stay.
TEST (DataFolder, TemporariesOfAWriterThatIsGoneAreRemovedByTheNextWrite)
{
    platform::ScopedTestPlatform test;
    const auto folder = platform::ensureDataFolder();
    const auto target = folder.getChildFile ("preferences.json");
    const juce::String gone ("99999999"); // above any process id the system hands out
    const juce::String running (static_cast<int> (::getppid()));
    const juce::String leftovers[] = { "preferences.json.tmp" + gone + "-abcdefghij", "preferences.json.tmp" + gone + "-Z0123456yx" };
    const juce::String kept[] = {
        "preferences.json.tmp" + running + "-abcdefghij", // a writer still at work
        "preferences.json.tmp" + gone + "-abcdefghi",     // nine characters
        "preferences.json.tmp" + gone + "-abcdefghijk",   // eleven
        "preferences.json.tmp" + gone + "-abcde-ghij",    // not a letter or digit
        "preferences.json.tmp-abcdefghij",                // no process
        "preferences.json.tmpx1-abcdefghij",
        "preferences.json.tmp" + gone + "-abcdefghij.bak",
        "other.json.tmp" + gone + "-abcdefghij", // another file's
        "xpreferences.json.tmp" + gone + "-abcdefghij",
        "preferences.json.bak",
    };
    for (const auto& name : leftovers)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("{\"half"));
    for (const auto& name : kept)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("mine"));

    ASSERT_TRUE (platform::replaceFileAtomically (target, "{}"));
    EXPECT_EQ (target.loadFileAsString(), "{}");
    for (const auto& name : leftovers)
        EXPECT_FALSE (folder.getChildFile (name).exists()) << name;
    for (const auto& name : kept)
        EXPECT_EQ (folder.getChildFile (name).loadFileAsString(), "mine") << name;

    // A long name's temporaries are cut to fit, and recognised cut.
    const auto longTarget = folder.getChildFile (juce::String::repeatedString ("b", 250));
    const auto longLeftover = folder.getChildFile (juce::String::repeatedString ("b", 232) + ".tmp" + gone + "-abcdefghij");
    ASSERT_EQ (longLeftover.getFileName().getNumBytesAsUTF8(), 255u);
    ASSERT_TRUE (longLeftover.create()); // the toolkit cannot replace a name this long
    ASSERT_TRUE (platform::replaceFileAtomically (longTarget, "{}"));
    EXPECT_FALSE (longLeftover.exists());
}
