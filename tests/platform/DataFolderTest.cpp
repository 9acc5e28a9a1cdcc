#include "DataFolderTestServices.h"
#include "platform/DataFolder.h"
#include "support/TestPlatform.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace qel;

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
