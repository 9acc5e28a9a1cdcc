/*
 * Checks the platform layer from both sides. Tests that call the free functions under a
 * ScopedTestPlatform see redirected folders, a settable environment and recorded calls instead of
 * real launches. Tests that go through systemServices() exercise the real implementation, mostly
 * with input it must refuse, and one of them starts a small script. The override lasts as long as
 * its object, so scope decides which side answers the free functions.
 */
#include "support/TestPlatform.h"

#include <gtest/gtest.h>

using qel::platform::ScopedTestPlatform;

TEST (Platform, TestOverrideRedirectsEveryFolderBelowOneTemporaryRoot)
{
    // Kept outside the scope so that the path can still be checked after the override has gone.
    juce::File root;
    {
        ScopedTestPlatform test;
        root = test.root();
        for (auto folder : { qel::platform::localAppDataFolder(), qel::platform::roamingAppDataFolder(),
                             qel::platform::tempFolder() })
            EXPECT_TRUE (folder.isAChildOf (root)) << folder.getFullPathName();
        EXPECT_TRUE (root.isDirectory());
    }
    EXPECT_FALSE (root.exists()) << "the test root is removed afterwards";
    // With the override ended, the same function answers from elsewhere again.
    EXPECT_FALSE (qel::platform::localAppDataFolder().isAChildOf (root));
}

TEST (Platform, TestOverrideRecordsShellCallsAndServesItsEnvironment)
{
    ScopedTestPlatform test;
    test.environment["PROCESSOR_ARCHITECTURE"] = "AMD64";
    // The file is never created: the test services record the request and report success without
    // needing it.
    const auto file = test.root().getChildFile ("sheet.pdf");
    EXPECT_TRUE (qel::platform::openWithDefaultApplication (file));
    EXPECT_TRUE (qel::platform::revealInFileBrowser (file));
    ASSERT_EQ (test.opened.size(), 1u);
    EXPECT_EQ (test.opened[0], file);
    ASSERT_EQ (test.revealed.size(), 1u);
    EXPECT_EQ (qel::platform::environmentVariable ("PROCESSOR_ARCHITECTURE").value_or (""), "AMD64");
    EXPECT_FALSE (qel::platform::environmentVariable ("NOT_SET").has_value());
}

TEST (Platform, SystemFoldersFollowXdgAndIgnoreRelativeValues)
{
    auto& system = qel::platform::systemServices();
    // The variable belongs to the whole process, so its earlier state, including being unset, is
    // put back at the end. The checks between use EXPECT, which carries on after a failure, so the
    // restore is still reached.
    const auto saved = system.environmentVariable ("XDG_DATA_HOME");
    setenv ("XDG_DATA_HOME", "/tmp/qel-xdg-data", 1);
    EXPECT_EQ (system.localAppDataFolder().getFullPathName(), "/tmp/qel-xdg-data");
    // A relative value counts as no value at all, and the folder falls back to .local/share under
    // the home folder.
    setenv ("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ (system.localAppDataFolder(), system.homeFolder().getChildFile (".local/share"));
    if (saved)
        setenv ("XDG_DATA_HOME", saved->c_str(), 1);
    else
        unsetenv ("XDG_DATA_HOME");
}

TEST (Platform, OpeningAMissingFileFailsWithoutRunningAnything)
{
    auto& system = qel::platform::systemServices();
    EXPECT_FALSE (system.openWithDefaultApplication (juce::File ("/nonexistent/qel/file.pdf")));
    EXPECT_FALSE (system.revealInFileBrowser (juce::File ("/nonexistent/qel/file.pdf")));
}

TEST (Platform, AProgramThatCannotRunIsReportedAsNotStarted)
{
    ScopedTestPlatform scratch; // only for its temporary folder
    auto& system = qel::platform::systemServices();
    const auto folder = scratch.root();
    // Writes by explicit size, so the zero bytes in the eight-byte "MZ" text below reach the file
    // instead of ending it.
    const auto write = [&] (const char* name, const std::string& text, bool executable) {
        const auto file = folder.getChildFile (name);
        file.replaceWithData (text.data(), text.size());
        file.setExecutePermission (executable);
        return file;
    };

    // Three different obstacles: a valid script without execute permission, a file with the
    // permission but content the system cannot run, and a directory.
    const struct
    {
        const char* name;
        juce::File program;
    } cannotRun[] = {
        { "not executable", write ("setup.sh", "#!/bin/sh\ntouch \"$1\"\n", false) },
        { "another system's installer", write ("setup.exe", std::string ("MZ\x90\0\3\0\0\0", 8), true) },
        { "a folder", folder },
    };
    for (const auto& c : cannotRun)
        EXPECT_FALSE (system.startProgram (c.program, "/SP-")) << c.name;

    // A program that runs gets its arguments.
    const auto marker = folder.getChildFile ("ran here");
    // The script creates the file named by its first argument. The marker's name contains a blank,
    // so it appears only if the quoted path arrives as one argument; split at the blank, the
    // script would create "ran" instead.
    const auto script = write ("run.sh", "#!/bin/sh\ntouch \"$1\"\n", true);
    ASSERT_TRUE (system.startProgram (script, "\"" + marker.getFullPathName() + "\""));
    // The script runs in its own process and may finish after startProgram returns, so the test
    // waits up to 1000 x 10 ms, about ten seconds.
    for (int i = 0; i < 1000 && ! marker.existsAsFile(); ++i)
        juce::Thread::sleep (10);
    EXPECT_TRUE (marker.existsAsFile());
}

TEST (Platform, ProgramArgumentTextSplitsAtBlanksAndKeepsQuotedParts)
{
    // Runs of blanks produce no empty arguments. Quotes are removed and may open in the middle of
    // an argument, as in the VST3DIR case. Shell syntax has no meaning here: the last text becomes
    // five literal arguments.
    const struct
    {
        const char* text;
        std::vector<juce::String> arguments;
    } cases[] = {
        { "", {} },
        { "/SILENT /SP-", { "/SILENT", "/SP-" } },
        { "  /SP-   /NOCANCEL ", { "/SP-", "/NOCANCEL" } },
        { "/SP- /VST3DIR=\"/home/a b/VST3\"", { "/SP-", "/VST3DIR=/home/a b/VST3" } },
        { "$(rm -rf ~) ; `x`", { "$(rm", "-rf", "~)", ";", "`x`" } },
    };
    for (const auto& c : cases)
    {
        const auto split = qel::platform::splitArgumentText (c.text);
        // The counts are compared first, because the loop below covers only the expected arguments
        // and would miss an extra one.
        ASSERT_EQ ((size_t) split.size(), c.arguments.size()) << c.text;
        for (size_t i = 0; i < c.arguments.size(); ++i)
            EXPECT_EQ (split[(int) i], c.arguments[i]) << c.text;
    }
}

TEST (Platform, WebAddressesOtherThanHttpAreRefusedWithoutRunningAnything)
{
    auto& system = qel::platform::systemServices();
    // Covers an empty text, one that looks like a command-line option, and schemes other than
    // http.
    for (auto address : { "", "file:///etc/passwd", "-h", "javascript:alert(1)", "ftp://example.org" })
        EXPECT_FALSE (system.openWebAddress (address)) << address;
    EXPECT_FALSE (system.startProgram (juce::File ("/nonexistent/qel/setup"), "/SP-"));
}

TEST (Platform, TestServicesRecordStartsAndAddressesAndServeRegionTimeAndFolders)
{
    ScopedTestPlatform test;
    EXPECT_TRUE (qel::platform::openWebAddress ("https://qel.example/"));
    // The argument text is recorded as one string, not split, and the program does not have to
    // exist.
    EXPECT_TRUE (qel::platform::startProgram (juce::File ("/opt/setup"), "/SP-"));
    ASSERT_EQ (test.webAddresses.size(), 1u);
    EXPECT_EQ (test.webAddresses[0], "https://qel.example/");
    ASSERT_EQ (test.started.size(), 1u);
    EXPECT_EQ (test.started[0].argumentText, "/SP-");
    EXPECT_TRUE (qel::platform::documentsFolder().isAChildOf (test.root()));
    EXPECT_TRUE (qel::platform::currentExecutableFile().isAChildOf (test.root()));
    test.region = "DE";
    EXPECT_EQ (qel::platform::userRegion(), "DE");
    // A fixed year can be expected only because the time comes from the test services and not from
    // the computer's clock.
    EXPECT_EQ (qel::platform::currentTime().getYear(), 2026);
}
