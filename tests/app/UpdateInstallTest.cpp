#include "UpdateTestSupport.h"
#include "ZipWriter.h"
#include "platform/FileNames.h"
#include "support/ScopedVanishedWorkingFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qel;
using namespace qel::test;

namespace
{
std::string zipOf (const std::vector<std::pair<juce::String, std::string>>& entries)
{
    juce::ZipFile::Builder builder;
    for (const auto& [path, content] : entries)
        builder.addEntry (new juce::MemoryInputStream (content.data(), content.size(), true), 6, path, juce::Time (2026, 0, 1, 0, 0));
    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return { static_cast<const char*> (out.getData()), out.getDataSize() };
}

bool isExecutable (const juce::File& file)
{
    struct stat info
    {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && (info.st_mode & S_IXUSR) != 0;
}

juce::StringArray childNames (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}

class UpdateInstallFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (server.isListening());
        // Settings worth backing up.
        writeText (platform.roamingAppDataFolder().getChildFile ("Qel_Chords").getChildFile ("preferences.json"), "{\"a\": 1}");
        writeText (platform.localAppDataFolder().getChildFile ("Qel_Chords").getChildFile ("themes.json"), "{}");
    }

    void TearDown() override
    {
        service.release();
        checker.reset();
    }

    juce::File backups() { return makerDataFolder().getChildFile ("Backups"); }
    juce::File downloads() { return platform.localAppDataFolder().getChildFile ("Qel Labs").getChildFile ("Qel Updates"); }

    UpdateCheckerConfig config (const juce::String& os = "linux", bool plugin = false)
    {
        auto c = testConfig();
        c.os = os;
        c.isPlugin = plugin;
        c.transport = service.transport();
        return c;
    }

    // A checker that found, downloaded and verified `fileName` holding `bytes`.
    UpdateChecker& ready (const juce::String& fileName, const std::string& bytes, UpdateCheckerConfig c)
    {
        const auto path = "/files/" + fileName.replace (" ", "%20");
        server.route (path.toStdString(), HttpReply::bytes (bytes));
        service.answer (signedAnswer ("1.2.0", server.url (path), sha512Hex (bytes), true, c.os));
        checker = std::make_unique<UpdateChecker> (std::move (c));
        checker->onChange = [this] { ++changes; };
        checker->checkNow();
        EXPECT_TRUE (pumpUntil ([this] { return ! checker->isBusy(); }));
        EXPECT_EQ (checker->getState(), UpdateState::ReadyToInstall) << checker->getStatusText();
        changes = 0;
        return *checker;
    }

    void storeVst3Folder (const juce::String& folder)
    {
        auto state = stateOf (makerDataFolder().getChildFile ("Updates.json"));
        if (! isJsonObject (state))
            state = juce::var (new juce::DynamicObject());
        state.getDynamicObject()->setProperty ("vst3_folder", folder);
        writeText (makerDataFolder().getChildFile ("Updates.json"), juce::JSON::toString (state).toStdString());
    }

    // The program and the plug-in as installed before the update, the plug-in in a folder
    // of the user's choice.
    struct Installed
    {
        juce::File vst3, library, program;
    };

    Installed installOldVersion()
    {
        Installed i { platform.root().getChildFile ("vst3"), {}, platform.currentExecutableFile() };
        i.library = i.vst3.getChildFile ("Qel Chords.vst3/Contents/x86_64-linux/Qel Chords.so");
        writeText (i.library, "old library");
        writeText (i.program, "old program");
        storeVst3Folder (i.vst3.getFullPathName());
        return i;
    }

    // Asks the service again; the same verified download is found and offered again.
    void checkAgain()
    {
        checker->checkNow();
        EXPECT_TRUE (pumpUntil ([this] { return ! checker->isBusy(); }));
        EXPECT_EQ (checker->getState(), UpdateState::ReadyToInstall) << checker->getStatusText();
    }

    static constexpr const char* programEntry = "Qel Chords-1.2.0/Qel Chords";
    static constexpr const char* libraryEntry = "Qel Chords-1.2.0/Qel Chords.vst3/Contents/x86_64-linux/Qel Chords.so";

    platform::ScopedTestPlatform platform;
    TestHttpServer server;
    FakeService service;
    std::unique_ptr<UpdateChecker> checker;
    int changes = 0;
};
} // namespace

TEST_F (UpdateInstallFixture, NothingIsInstalledOrBackedUpBeforeAnUpdateIsReady)
{
    UpdateChecker c (config());
    EXPECT_FALSE (c.install());
    EXPECT_FALSE (backups().exists());
    EXPECT_TRUE (platform.started.empty());
    EXPECT_EQ (c.getState(), UpdateState::Idle);
}

TEST_F (UpdateInstallFixture, WindowsInstallersStartWithTheirSilentSwitches)
{
    const auto custom = platform.root().getChildFile ("my plugins");
    const struct
    {
        const char* name;
        bool plugin;
        juce::String stored;
        juce::String arguments;
    } cases[] = {
        { "program", false, "", "/SILENT /SP- /NOCANCEL /CLOSEAPPLICATIONS" },
        { "plug-in", true, "", "/SP-" },
        { "program, custom folder", false, custom.getFullPathName(),
          "/SILENT /SP- /NOCANCEL /CLOSEAPPLICATIONS /VST3DIR=\"" + custom.getFullPathName() + "\"" },
        { "plug-in, custom folder", true, custom.getFullPathName(), "/SP- /VST3DIR=\"" + custom.getFullPathName() + "\"" },
        { "relative folder", false, "my plugins", "/SILENT /SP- /NOCANCEL /CLOSEAPPLICATIONS" },
        // A quote would end the switch's value and let the rest become switches of its own.
        { "folder with a quote", true, "/tmp/x\" /DIR=\"/etc", "/SP-" },
    };
    for (const auto& c : cases)
    {
        platform.started.clear();
        storeVst3Folder (c.stored);
        auto& ch = ready ("Qel Chords Setup.exe", "installer", config ("win", c.plugin));
        EXPECT_TRUE (ch.install()) << c.name;
        ASSERT_EQ (platform.started.size(), 1u) << c.name;
        EXPECT_EQ (platform.started[0].program, downloads().getChildFile ("Qel Chords Setup.exe")) << c.name;
        EXPECT_EQ (platform.started[0].argumentText, c.arguments) << c.name;
        EXPECT_EQ (ch.getState(), UpdateState::ReadyToInstall) << c.name;
    }
    EXPECT_FALSE (childNames (backups()).isEmpty()) << "settings are backed up before every start";
}

TEST_F (UpdateInstallFixture, AnUpdateThatDoesNotStartShowsAFailureAndIsBackedUpOnce)
{
    platform.shellResult = false;
    const struct
    {
        const char* name;
        juce::String file;
        std::string bytes;
        juce::String os;
    } cases[] = {
        { "installer", "Qel Chords Setup.exe", "installer", "win" },
        { "new program from an archive", "Qel Chords.zip", zipArchive ({ { programEntry, "new program" } }), "linux" },
    };
    for (const auto& c : cases)
    {
        installOldVersion();
        backups().deleteRecursively();
        auto& ch = ready (c.file, c.bytes, config (c.os));
        EXPECT_FALSE (ch.install()) << c.name << ": the program must not quit";
        EXPECT_EQ (ch.getState(), UpdateState::Failed) << c.name;
        EXPECT_EQ (ch.getStatusText(), "Can't Start The Update") << c.name;
        EXPECT_EQ (changes, 1) << c.name;
        EXPECT_EQ (childNames (backups()).size(), 1) << c.name;

        EXPECT_FALSE (ch.install()) << c.name << ": nothing to install until it is offered again";
        checkAgain();
        EXPECT_FALSE (ch.install()) << c.name;
        EXPECT_EQ (childNames (backups()).size(), 1) << c.name << ": the same download is backed up once";
    }
}

TEST_F (UpdateInstallFixture, PackagesAreOpenedAndOtherFilesRevealed)
{
    auto& pkg = ready ("Qel Chords.pkg", "package", config ("mac"));
    EXPECT_TRUE (pkg.install());
    ASSERT_EQ (platform.opened.size(), 1u);
    EXPECT_EQ (platform.opened[0].getFileName(), "Qel Chords.pkg");

    for (const auto& [name, os] : { std::pair<juce::String, juce::String> { "Qel Chords.dmg", "mac" }, { "Qel Chords.zip", "win" } })
    {
        platform.revealed.clear();
        auto& other = ready (name, "archive", config (os));
        EXPECT_FALSE (other.install()) << name;
        ASSERT_EQ (platform.revealed.size(), 1u) << name;
        EXPECT_EQ (platform.revealed[0].getFileName(), name);
        EXPECT_EQ (other.getState(), UpdateState::ReadyToInstall);
    }
    EXPECT_TRUE (platform.started.empty());
}

TEST_F (UpdateInstallFixture, AFileChangedAfterItsDownloadIsDeletedAndNothingStarts)
{
    auto& c = ready ("Qel Chords Setup.exe", "installer", config ("win"));
    writeText (c.getDownloadedFile(), "something else");
    EXPECT_FALSE (c.install());
    EXPECT_TRUE (platform.started.empty());
    EXPECT_FALSE (c.getDownloadedFile().exists());
    EXPECT_EQ (c.getState(), UpdateState::Failed);
    EXPECT_EQ (c.getStatusText(), "Download Was Damaged, Try Again");
    EXPECT_EQ (changes, 1);
}

TEST_F (UpdateInstallFixture, AFailedBackupStopsTheInstallation)
{
    auto c = config ("win");
    c.copyFile = [] (const juce::File& from, const juce::File& to) { return from.getFileName() != "preferences.json" && from.copyFileTo (to); };
    auto& ch = ready ("Qel Chords Setup.exe", "installer", c);
    EXPECT_FALSE (ch.install());
    EXPECT_EQ (ch.getState(), UpdateState::Failed);
    EXPECT_EQ (ch.getErrorText(), "Settings Backup Failed");
    EXPECT_EQ (ch.getStatusText(), "Settings Backup Failed");
    EXPECT_EQ (changes, 1);
    EXPECT_TRUE (platform.started.empty());
    EXPECT_TRUE (childNames (backups()).isEmpty()) << "no half-made backup: " << childNames (backups()).joinIntoString (", ");
}

TEST_F (UpdateInstallFixture, ALinuxArchiveExchangesTheBundleAndTheProgram)
{
    const auto vst3 = platform.root().getChildFile ("vst3");
    const auto installed = vst3.getChildFile ("Qel Chords.vst3");
    const auto library = installed.getChildFile ("Contents/x86_64-linux/Qel Chords.so");
    const auto program = platform.currentExecutableFile();
    const auto archive = zipOf ({ { "Qel Chords-1.2.0/Qel Chords.vst3/Contents/x86_64-linux/Qel Chords.so", "new library" },
                                  { "Qel Chords-1.2.0/Qel Chords", "new program" },
                                  { "Qel Chords-1.2.0/README", "read me" } });

    for (const bool plugin : { true, false })
    {
        writeText (library, "old library");
        writeText (program, "old program");
        platform.started.clear();
        storeVst3Folder (vst3.getFullPathName());

        auto& c = ready ("Qel Chords-1.2.0-linux.zip", archive, config ("linux", plugin));
        const auto zip = c.getDownloadedFile();
        EXPECT_EQ (c.install(), ! plugin) << "the plug-in build asks nobody to quit";

        EXPECT_EQ (readBytes (library), "new library");
        EXPECT_EQ (childNames (vst3), juce::StringArray ("Qel Chords.vst3")) << "no .old copy is left";
        EXPECT_FALSE (zip.exists()) << "the archive goes once it is installed";
        EXPECT_TRUE (childNames (downloads()).isEmpty()) << childNames (downloads()).joinIntoString (", ");
        if (plugin)
        {
            EXPECT_EQ (readBytes (program), "old program");
            EXPECT_TRUE (platform.started.empty());
        }
        else
        {
            EXPECT_EQ (readBytes (program), "new program");
            EXPECT_TRUE (isExecutable (program));
            EXPECT_EQ (childNames (program.getParentDirectory()), juce::StringArray ("Qel Chords"));
            ASSERT_EQ (platform.started.size(), 1u);
            EXPECT_EQ (platform.started[0].program, program);
            // Started before this copy has ended: the new one waits for it.
            EXPECT_EQ (platform.started[0].argumentText, "--after-update");
        }
    }
}

TEST_F (UpdateInstallFixture, TheBundleGoesIntoTheDefaultFolderOnlyWhenItIsInstalledThere)
{
    const auto archive = zipOf ({ { "Qel Chords.vst3/Contents/x86_64-linux/Qel Chords.so", "new library" } });
    const auto defaultBundle = platform.homeFolder().getChildFile (".vst3/Qel Chords.vst3");

    auto& c = ready ("Qel Chords.zip", archive, config ("linux", true));
    EXPECT_FALSE (c.install());
    EXPECT_FALSE (defaultBundle.exists()) << "never installed there: nothing is put there";
    EXPECT_TRUE (c.getDownloadedFile().exists()) << "nothing was exchanged: the archive stays";

    writeText (defaultBundle.getChildFile ("Contents/x86_64-linux/Qel Chords.so"), "old library");
    EXPECT_FALSE (c.install());
    EXPECT_EQ (readBytes (defaultBundle.getChildFile ("Contents/x86_64-linux/Qel Chords.so")), "new library");
}

TEST_F (UpdateInstallFixture, TheBundleIsExchangedAcrossFileSystems)
{
    // The download folder lies in the temporary folder, the plug-ins often on another disk.
    const juce::File shm ("/dev/shm");
    struct stat a
    {
    }, b {};
    if (! shm.isDirectory() || ::stat ("/dev/shm", &a) != 0 || ::stat (platform.root().getFullPathName().toRawUTF8(), &b) != 0
        || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system at hand";

    const auto vst3 = shm.getChildFile ("qel-test-" + juce::Uuid().toString());
    const auto library = vst3.getChildFile ("Qel Chords.vst3/Contents/x86_64-linux/Qel Chords.so");
    writeText (library, "old library");
    storeVst3Folder (vst3.getFullPathName());
    auto& c = ready ("Qel Chords.zip", zipOf ({ { "Qel Chords.vst3/Contents/x86_64-linux/Qel Chords.so", "new library" } }),
                     config ("linux", true));
    c.install();
    EXPECT_EQ (readBytes (library), "new library");
    EXPECT_EQ (childNames (vst3), juce::StringArray ("Qel Chords.vst3"));
    EXPECT_FALSE (c.getDownloadedFile().exists());
    vst3.deleteRecursively();
}

TEST_F (UpdateInstallFixture, AnArchiveEntryOutsideItsFolderFailsTheUnpacking)
{
    const auto vst3 = platform.root().getChildFile ("vst3");
    const auto library = vst3.getChildFile ("Qel Chords.vst3/Contents/x86_64-linux/Qel Chords.so");
    writeText (library, "old library");
    storeVst3Folder (vst3.getFullPathName());
    const auto archive = zipOf ({ { "../x", "escaped" }, { "Qel Chords.vst3/Contents/x86_64-linux/Qel Chords.so", "new library" } });

    auto& c = ready ("Qel Chords.zip", archive, config ("linux", false));
    EXPECT_FALSE (c.install());
    EXPECT_FALSE (downloads().getChildFile ("x").exists());
    EXPECT_FALSE (platform.tempFolder().getChildFile ("x").exists());
    EXPECT_EQ (readBytes (library), "old library");
    EXPECT_TRUE (platform.started.empty());
    EXPECT_EQ (c.getState(), UpdateState::Failed);
    EXPECT_EQ (c.getStatusText(), "Can't Install The Update");
}

TEST_F (UpdateInstallFixture, AnEntryThatDoesNotUnpackWholeInstallsNothing)
{
    const auto vst3 = platform.root().getChildFile ("vst3");
    const auto library = vst3.getChildFile ("Qel Chords.vst3/Contents/x86_64-linux/Qel Chords.so");
    writeText (library, "old library");
    storeVst3Folder (vst3.getFullPathName());

    // Text that deflates to many blocks, then damaged in the middle of its compressed data.
    juce::Random random (7);
    std::string content;
    for (int i = 0; i < 200000; ++i)
        content.push_back (static_cast<char> ('a' + random.nextInt (26)));
    const juce::String entryName = "Qel Chords.vst3/Contents/x86_64-linux/Qel Chords.so";
    auto archive = zipOf ({ { entryName, content } });
    const auto dataStart = 30 + static_cast<size_t> (entryName.getNumBytesAsUTF8());
    ASSERT_GT (archive.size(), dataStart + 20000);
    for (size_t i = 0; i < 64; ++i)
        archive[dataStart + 10000 + i] = '\xff';

    auto& c = ready ("Qel Chords.zip", archive, config ("linux", true));
    EXPECT_FALSE (c.install());
    EXPECT_EQ (readBytes (library), "old library");
    EXPECT_TRUE (c.getDownloadedFile().exists());
}

TEST_F (UpdateInstallFixture, AnEmptyArchiveInstallsNothing)
{
    auto& c = ready ("Qel Chords.zip", zipOf ({}), config ("linux", false));
    EXPECT_FALSE (c.install());
    EXPECT_TRUE (platform.started.empty());
}

TEST_F (UpdateInstallFixture, AnArchiveThatCannotBeInstalledShowsAFailureAndLeavesNothingBehind)
{
    const struct
    {
        const char* name;
        bool plugin;
        std::vector<ZipEntrySpec> entries;
    } cases[] = {
        { "an entry outside its folder", false, { { "../x", "escaped" }, { programEntry, "new program" } } },
        { "an absolute entry", false, { { "/tmp/qel-absolute-entry", "escaped" }, { programEntry, "new program" } } },
        { "no program", false, { { libraryEntry, "new library" }, { "Qel Chords-1.2.0/README", "read me" } } },
        { "no plug-in in the plug-in's archive", true, { { programEntry, "new program" } } },
        { "no entries", false, {} },
        { "an entry twice", false, { { programEntry, "new program" }, { programEntry, "other program" } } },
    };
    for (const auto& c : cases)
    {
        const auto installed = installOldVersion();
        auto& ch = ready ("Qel Chords.zip", zipArchive (c.entries), config ("linux", c.plugin));
        EXPECT_FALSE (ch.install()) << c.name;
        EXPECT_EQ (ch.getState(), UpdateState::Failed) << c.name;
        EXPECT_EQ (ch.getStatusText(), "Can't Install The Update") << c.name;
        EXPECT_EQ (changes, 1) << c.name;
        EXPECT_EQ (readBytes (installed.program), "old program") << c.name;
        EXPECT_EQ (readBytes (installed.library), "old library") << c.name;
        EXPECT_TRUE (platform.started.empty()) << c.name;
        EXPECT_EQ (childNames (downloads()), juce::StringArray ("Qel Chords.zip")) << c.name << ": nothing unpacked stays";
        EXPECT_FALSE (juce::File ("/tmp/qel-absolute-entry").exists()) << c.name;
        EXPECT_TRUE (childNames (backups()).isEmpty()) << c.name << ": nothing was installed, nothing backed up";

        // Neither a second click nor the same update offered again makes a backup.
        EXPECT_FALSE (ch.install()) << c.name;
        checkAgain();
        EXPECT_FALSE (ch.install()) << c.name;
        EXPECT_EQ (ch.getStatusText(), "Can't Install The Update") << c.name;
        EXPECT_TRUE (childNames (backups()).isEmpty()) << c.name;
        EXPECT_EQ (childNames (downloads()), juce::StringArray ("Qel Chords.zip")) << c.name;
    }
}

TEST_F (UpdateInstallFixture, ArchivesHoldingAnythingButFilesAndFoldersAreRefused)
{
    const auto outside = platform.root().getChildFile ("outside").getFullPathName().toStdString();
    writeText (juce::File (outside), "#!/bin/sh\necho outside\n");
    const std::string extra = "Qel Chords-1.2.0/extra";
    const struct
    {
        const char* name;
        std::vector<ZipEntrySpec> entries;
        bool accepted;
    } cases[] = {
        { "the program as a link", { { libraryEntry, "new library" }, { programEntry, outside, false, unixLink } }, false },
        { "a link in the plug-in", { { libraryEntry, outside, false, unixLink }, { programEntry, "new program" } }, false },
        { "a link to a folder", { { programEntry, "new program" }, { "Qel Chords-1.2.0/lib", "/usr/lib", false, unixLink } }, false },
        { "a pipe", { { programEntry, "new program" }, { extra, "", false, unixFifo } }, false },
        { "a character device", { { programEntry, "new program" }, { extra, "", false, unixCharDevice } }, false },
        { "a block device", { { programEntry, "new program" }, { extra, "", false, unixBlockDevice } }, false },
        { "a socket", { { programEntry, "new program" }, { extra, "", false, unixSocket } }, false },
        { "a folder's type on a file", { { programEntry, "new program" }, { extra, "", false, unixFolder } }, false },
        { "a file's type on a folder", { { programEntry, "new program" }, { extra + "/", "", false, unixRegular } }, false },
        { "files and folders made on Unix",
          { { "Qel Chords-1.2.0/", "", false, unixFolder },
            { libraryEntry, "new library", true, unixRegular },
            { programEntry, "new program", true, 0100755 } },
          true },
    };
    for (const auto& c : cases)
    {
        const auto installed = installOldVersion();
        auto& ch = ready ("Qel Chords.zip", zipArchive (c.entries), config ("linux", false));
        EXPECT_EQ (ch.install(), c.accepted) << c.name;
        EXPECT_FALSE (installed.program.isSymbolicLink()) << c.name;
        EXPECT_FALSE (installed.library.isSymbolicLink()) << c.name;
        EXPECT_EQ (readBytes (juce::File (outside)), "#!/bin/sh\necho outside\n") << c.name;
        if (c.accepted)
        {
            EXPECT_EQ (readBytes (installed.program), "new program") << c.name;
            EXPECT_EQ (readBytes (installed.library), "new library") << c.name;
            continue;
        }
        EXPECT_EQ (ch.getStatusText(), "Can't Install The Update") << c.name;
        EXPECT_EQ (readBytes (installed.program), "old program") << c.name;
        EXPECT_EQ (readBytes (installed.library), "old library") << c.name;
        EXPECT_TRUE (platform.started.empty()) << c.name;
        EXPECT_EQ (childNames (downloads()), juce::StringArray ("Qel Chords.zip")) << c.name;
    }
}

TEST_F (UpdateInstallFixture, UnpackingIsBoundedAndARefusalLeavesNothingBehind)
{
    // With a 2 MiB download cap an archive may unpack to 8 MiB and hold 10000 entries.
    constexpr size_t mib = 1 << 20;
    const auto many = [] (int files) {
        std::vector<ZipEntrySpec> entries { { programEntry, "new program" } };
        for (int i = 1; i < files; ++i)
            entries.push_back ({ "Qel Chords-1.2.0/f/" + std::to_string (i), "", false });
        return entries;
    };
    const struct
    {
        const char* name;
        std::vector<ZipEntrySpec> entries;
        bool accepted;
    } cases[] = {
        { "sizes announced over the bound", { { programEntry, std::string (5 * mib, 'p') }, { "Qel Chords-1.2.0/data", std::string (3 * mib + 1, 'd') } }, false },
        { "an entry inflating past its announced size", { { programEntry, std::string (16 * mib, 'p'), true, {}, 1000 } }, false },
        { "an entry shorter than it announces", { { programEntry, "new program", true, {}, 5000 } }, false },
        { "a stored entry shorter than it announces", { { programEntry, "new program", false, {}, 5000 } }, false },
        { "more entries than a release holds", many (10001), false },
        { "just within the size bound", { { programEntry, std::string (8 * mib, 'p') } }, true },
        { "just within the entry bound", many (10000), true },
    };
    for (const auto& c : cases)
    {
        const auto installed = installOldVersion();
        auto cfg = config ("linux", false);
        cfg.maxDownloadBytes = 2 * mib;
        const auto archive = zipArchive (c.entries);
        ASSERT_LT (archive.size(), 2 * mib) << c.name;
        auto& ch = ready ("Qel Chords.zip", archive, cfg);
        EXPECT_EQ (ch.install(), c.accepted) << c.name;
        if (c.accepted)
        {
            EXPECT_EQ (readBytes (installed.program), c.entries[0].content) << c.name;
            EXPECT_TRUE (childNames (downloads()).isEmpty()) << c.name;
            continue;
        }
        EXPECT_EQ (ch.getStatusText(), "Can't Install The Update") << c.name;
        EXPECT_EQ (readBytes (installed.program), "old program") << c.name;
        EXPECT_EQ (childNames (downloads()), juce::StringArray ("Qel Chords.zip")) << c.name << ": nothing unpacked stays";
    }
}

TEST_F (UpdateInstallFixture, AnArchiveSwappedAfterItsCheckIsNotWhatGetsInstalled)
{
    const auto installed = installOldVersion();
    const auto planted = platform.root().getChildFile ("planted.zip");
    writeText (planted, zipArchive ({ { programEntry, "planted program" } }));

    auto c = config ("linux", false);
    int swaps = 0;
    c.onVerifiedForInstall = [&] (const juce::File& verified) {
        ++swaps;
        EXPECT_TRUE (planted.moveFileTo (verified));
    };
    auto& ch = ready ("Qel Chords.zip", zipArchive ({ { programEntry, "new program" } }), c);
    EXPECT_TRUE (ch.install());
    EXPECT_EQ (swaps, 1);
    EXPECT_EQ (readBytes (installed.program), "new program");
}

// Backups, driven directly.
class UpdateBackupFixture : public UpdateInstallFixture
{
protected:
    juce::File backup (UpdateCheckerConfig c, juce::String& error)
    {
        checker = std::make_unique<UpdateChecker> (std::move (c));
        return checker->backupSettings (error);
    }

    juce::File backup (UpdateCheckerConfig c)
    {
        juce::String error;
        const auto folder = backup (std::move (c), error);
        EXPECT_EQ (error, "");
        return folder;
    }
};

TEST_F (UpdateBackupFixture, TheDefaultSourcesAreTheMakersFolderAndThisProgramsSettings)
{
    EXPECT_EQ (defaultBackupSources(), (std::vector<juce::File> { platform.roamingAppDataFolder().getChildFile ("Qel_Chords"),
                                                                  platform.localAppDataFolder().getChildFile ("Qel_Chords") }));
    makerDataFolder().createDirectory();
    EXPECT_EQ (defaultBackupSources().front(), makerDataFolder());
    EXPECT_EQ (defaultBackupSources().size(), 3u);

    // Copied under their paths relative to the home folder, or their names outside it.
    const auto backupFolder = backup (config());
    EXPECT_EQ (backupFolder.getFileName(), "20261111-2128 Qel Chords 1.0.0");
    EXPECT_EQ (readBytes (backupFolder.getChildFile ("Qel_Chords/preferences.json")), "{\"a\": 1}");

    auto c = config();
    const auto insideHome = platform.homeFolder().getChildFile ("settings/Qel_Chords");
    writeText (insideHome.getChildFile ("keybinds.json"), "{}");
    c.backupSources = { insideHome };
    EXPECT_TRUE (backup (c).getChildFile ("settings/Qel_Chords/keybinds.json").existsAsFile());
}

TEST_F (UpdateBackupFixture, TwoBackupsInOneMinuteBothStay)
{
    const auto first = backup (config());
    const auto second = backup (config());
    EXPECT_NE (first, second);
    EXPECT_TRUE (first.isDirectory());
    EXPECT_TRUE (second.isDirectory());
    EXPECT_EQ (second.getFileName(), "20261111-2128 Qel Chords 1.0.0_2");
}

TEST_F (UpdateBackupFixture, PruningKeepsTheNewestOwnBackupsAndNothingElse)
{
    const juce::StringArray others {
        // Not this program's: the folder is shared by the maker's programs.
        "20200101-0000 Qel Other 1.0", "Important", "20201301 Qel Chords x", "20000101-0000 Qel Chords Pro 2.0",
        "20000101-0000 Qel Chords 1.0 beta", "20000101-0000 Qel Chords 1.0.0 (copy)", "20000101-0000 Qel Chords 1..0",
        "20000101-0000 Qel Chords 1.0_", "20000101-0000 Qel Chords 1.0_2x", "20000101-00000 Qel Chords 1.0",
        "2000010a-0000 Qel Chords 1.0", "20000101-0000 Qel Chords ", "20000101-0000  Qel Chords 1.0"
    };
    for (const auto& name : others)
        writeText (backups().getChildFile (name).getChildFile ("file.txt"), "x");
    for (const char* name : { "20250101-0000 Qel Chords 0.9.0", "20260101-0000 Qel Chords 1.0.0", "20260601-1200 Qel Chords 1.0.0_3",
                              "20000101-0000 Qel Chords 2" })
        writeText (backups().getChildFile (name).getChildFile ("file.txt"), "x");

    auto c = config();
    c.keepBackups = 0; // still keeps the newest
    const auto made = backup (c);
    auto expected = others;
    expected.add (made.getFileName());
    expected.sort (false);
    EXPECT_EQ (childNames (backups()), expected);

    c.keepBackups = 2;
    const auto second = backup (c);
    expected.add (second.getFileName());
    expected.sort (false);
    EXPECT_EQ (childNames (backups()), expected);
    EXPECT_TRUE (made.isDirectory());
}

TEST_F (UpdateBackupFixture, LargeHiddenAndLinkedEntriesAreLeftOut)
{
    const auto source = platform.root().getChildFile ("settings");
    writeText (source.getChildFile ("small.json"), "{}");
    writeText (source.getChildFile (".hidden"), "secret");
    writeText (source.getChildFile ("nested/inner.json"), "[]");
    // A 100 MiB file that takes no disk space.
    {
        const auto big = source.getChildFile ("big.wav").getFullPathName().toStdString();
        const int fd = ::open (big.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE (fd, 0);
        ASSERT_EQ (::ftruncate (fd, 100 << 20), 0);
        ::close (fd);
    }
    // A loop and a way out of the folder.
    ASSERT_TRUE (source.createSymbolicLink (source.getChildFile ("nested/loop"), true));
    writeText (platform.root().getChildFile ("outside.txt"), "outside");
    ASSERT_TRUE (platform.root().getChildFile ("outside.txt").createSymbolicLink (source.getChildFile ("out.txt"), true));

    auto c = config();
    c.backupSources = { source };
    const auto made = backup (c).getChildFile ("settings");
    EXPECT_EQ (childNames (made), juce::StringArray ("nested", "small.json"));
    EXPECT_EQ (childNames (made.getChildFile ("nested")), juce::StringArray ("inner.json"));
}

TEST_F (UpdateBackupFixture, EntriesNamedWithATildeAreCopiedIntoTheBackup)
{
    const auto source = platform.root().getChildFile ("settings");
    writeText (platform::childFile (source, "~notes.txt"), "notes");
    writeText (platform::childFile (platform::childFile (source, "~nested"), "inner.json"), "[]");
    // A name read as a home path would be written relative to a folder that takes nothing.
    const test::ScopedVanishedWorkingFolder vanished (platform.root().getChildFile ("cwd"));

    auto c = config();
    c.backupSources = { source };
    const auto made = backup (c).getChildFile ("settings");
    EXPECT_EQ (childNames (made), juce::StringArray ("~nested", "~notes.txt"));
    EXPECT_EQ (readBytes (platform::childFile (platform::childFile (made, "~nested"), "inner.json")), "[]");
}

TEST_F (UpdateBackupFixture, TheBackupsFolderIsNeverCopiedIntoABackup)
{
    writeText (makerDataFolder().getChildFile ("Updates.json"), "{}");
    writeText (backups().getChildFile ("20260101-0000 Qel Chords 1.0.0/old.txt"), "old");
    const auto made = backup (config());
    EXPECT_TRUE (made.getChildFile ("Qel Labs/Updates.json").existsAsFile());
    EXPECT_FALSE (made.getChildFile ("Qel Labs/Backups").exists());

    // Nor is it, or anything inside it, a source of its own.
    auto c = config();
    c.backupSources = { backups(), backups().getChildFile ("20260101-0000 Qel Chords 1.0.0") };
    juce::String error;
    EXPECT_EQ (backup (c, error), juce::File());
    EXPECT_EQ (error, "");
}

TEST_F (UpdateBackupFixture, AFileThatCannotBeCopiedFailsTheWholeBackupButNotTheOtherCopies)
{
    const auto source = platform.root().getChildFile ("settings");
    for (const char* name : { "a.json", "b.json", "c.json" })
        writeText (source.getChildFile (name), name);
    const auto failB = [] (const juce::File& from, const juce::File& to) { return from.getFileName() != "b.json" && from.copyFileTo (to); };

    const auto target = platform.root().getChildFile ("copy");
    EXPECT_FALSE (copyFolderForBackup (source, target, backups(), failB));
    EXPECT_EQ (childNames (target), juce::StringArray ("a.json", "c.json"));

    auto c = config();
    c.backupSources = { source };
    c.copyFile = failB;
    juce::String error;
    EXPECT_EQ (backup (c, error), juce::File());
    EXPECT_EQ (error, "Settings Backup Failed");
    EXPECT_TRUE (childNames (backups()).isEmpty());
}

TEST_F (UpdateBackupFixture, NothingToCopyIsNoError)
{
    auto c = config();
    c.backupSources = { platform.root().getChildFile ("missing"), platform.root().getChildFile ("a file.txt") };
    writeText (platform.root().getChildFile ("a file.txt"), "x");
    juce::String error = "stale";
    EXPECT_EQ (backup (c, error), juce::File());
    EXPECT_EQ (error, "");
    EXPECT_FALSE (backups().exists());
}

TEST_F (UpdateBackupFixture, FindingTheFirstChildAndAddingFoldersOnce)
{
    const auto root = platform.root().getChildFile ("tree");
    writeText (root.getChildFile ("a/b/Qel Chords"), "program");
    root.getChildFile ("c/Qel Chords.vst3").createDirectory();
    EXPECT_EQ (findFirstChild (root, "Qel Chords", false), root.getChildFile ("a/b/Qel Chords"));
    EXPECT_EQ (findFirstChild (root, "Qel Chords", true), juce::File()) << "a file is no folder";
    EXPECT_EQ (findFirstChild (root, "Qel Chords.vst3", true), root.getChildFile ("c/Qel Chords.vst3"));
    EXPECT_EQ (findFirstChild (root, "Qel*", false), juce::File()) << "names are not patterns";
    EXPECT_EQ (findFirstChild (root.getChildFile ("missing"), "Qel Chords", false), juce::File());

    std::vector<juce::File> list;
    addFolderIfNew (list, root.getChildFile ("a"));
    addFolderIfNew (list, root.getChildFile ("a"));
    addFolderIfNew (list, root.getChildFile ("missing"));
    addFolderIfNew (list, root.getChildFile ("a/b/Qel Chords"));
    EXPECT_EQ (list, std::vector<juce::File> { root.getChildFile ("a") });
}
