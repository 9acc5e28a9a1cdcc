#include "DataFolderTestServices.h"
#include "platform/DataFolder.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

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
