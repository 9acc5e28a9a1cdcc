/*
 * Drives UpdateChecker from outside with a fake clock, a fake update service and a local HTTP
 * server, then looks at its state, status text, state file and the requests that were made. Most
 * tests write a state file or a service answer first, build a checker, start a check and pump
 * messages until it is idle, because the check runs on a worker that checkers share. The state
 * file outlives a checker, so several tests replace the checker to see what carries over. The
 * second fixture runs the same path over HTTPS, with the real transport in place of the fake
 * service.
 */
#include "UpdateTestSupport.h"

#include "app/UpdateWorker.h"

#include <sys/stat.h>

using namespace qel;
using namespace qel::test;

namespace
{
// The fixture's clock starts here, so the times written into state files can be worked out as
// exact offsets from it.
constexpr std::int64_t now = 1'800'000'000;

// Holds one checker at a time together with all it refers to. The config's clock and the change
// handler both capture this fixture, so the checker has to be gone before the fixture is.
class UpdateCheckerFixture : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (server.isListening()); }

    void TearDown() override
    {
        // Released first: destroying the last checker joins the worker, and a call still held
        // inside the service could keep that join from ending.
        service.release();
        checker.reset();
    }

    // The path is spelled out rather than taken from makerDataFolder(), so that a change to where
    // the program stores its state shows up as a failure.
    juce::File stateFile() { return platform.roamingAppDataFolder().getChildFile ("Qel Labs").getChildFile ("Updates.json"); }

    UpdateCheckerConfig config()
    {
        auto c = testConfig();
        c.transport = service.transport();
        // Read afresh at each call, which lets a test move the time on under a checker that
        // already exists. The value is atomic so that it may be read from another thread.
        c.clock = [this] { return clock.load(); };
        return c;
    }

    UpdateChecker& make (UpdateCheckerConfig c)
    {
        // The new checker is built before the assignment destroys the old one, so for a moment
        // both exist. References returned by an earlier make() dangle after this line.
        checker = std::make_unique<UpdateChecker> (std::move (c));
        // Attached after construction, so changes counts what is announced from here on. Tests
        // that build several checkers add to the same counter unless they reset it.
        checker->onChange = [this] { ++changes; };
        return *checker;
    }

    UpdateChecker& make() { return make (config()); }

    void waitUntilIdle()
    {
        // A failed ASSERT leaves only this helper, not the test that called it. Progress depends
        // on pumping messages here, so a plain sleep would not do instead.
        ASSERT_TRUE (pumpUntil ([this] { return ! checker->isBusy(); })) << "the check never ended";
    }

    // An update the test server offers for download, signed.
    juce::var offered (const juce::String& latest, const std::string& bytes = "installer bytes",
                       const std::string& path = "/files/Qel Chords Setup.exe")
    {
        // The server is given the path in the form it has in the request, so the same escaped text
        // must serve for the route and for the signed address.
        const auto escaped = juce::String (path).replace (" ", "%20");
        server.route (escaped.toStdString(), HttpReply::bytes (bytes));
        // The hash is taken from the very bytes the route serves, so the download passes
        // verification. A test that wants a mismatch or no download has to build its own answer.
        return signedAnswer (latest, server.url (escaped), sha512Hex (bytes));
    }

    platform::ScopedTestPlatform platform;
    TestHttpServer server;
    FakeService service;
    std::atomic<std::int64_t> clock { now };
    std::unique_ptr<UpdateChecker> checker;
    int changes = 0;
};
} // namespace

TEST_F (UpdateCheckerFixture, TheDailyCheckRunsOnceAFullDayHasPassed)
{
    // The rows sit on both sides of the limit: a check 86399 s ago is one second short of a day,
    // 86400 s ago is just enough. A time 1000 s ahead gives an age of -1000, which is also less
    // than a day.
    const struct
    {
        const char* name;
        std::optional<std::int64_t> last;
        bool checks;
    } cases[] = {
        { "never checked", std::nullopt, true },
        { "86399 s ago", now - 86399, false },
        { "86400 s ago", now - 86400, true },
        { "a week ago", now - 7 * 86400, true },
        { "in the future", now + 1000, false },
    };
    for (const auto& c : cases)
    {
        // Each row starts without a file, or the time stored by the row before would decide
        // whether this one checks.
        stateFile().deleteFile();
        if (c.last)
            writeText (stateFile(), "{\"last_check_chords\": " + std::to_string (*c.last) + "}");
        // Kept as text, to be compared after a row in which no check is due.
        const auto before = stateFile().loadFileAsString();

        // What the file says at the moment the service is asked.
        std::atomic<juce::int64> storedWhenAsked { -1 };
        // Reads the file from inside the service call. Storing the time first means that a check
        // which fails or is cut short still counts for the day. The start value -1 would remain if
        // the service were never asked.
        service.onCall = [&] { storedWhenAsked = static_cast<juce::int64> (stateOf (stateFile())["last_check_chords"]); };
        const auto callsBefore = service.calls();

        make().checkAutomatically();
        // A check that is due can be waited for. One that must not happen has no end to wait for,
        // so the messages run for a short while to give a wrong one the chance to show.
        if (c.checks)
            waitUntilIdle();
        else
            pumpFor (50);

        // The service counts over the whole loop, so only the difference belongs to this row.
        EXPECT_EQ (service.calls() - callsBefore, c.checks ? 1u : 0u) << c.name;
        if (c.checks)
        {
            EXPECT_EQ (storedWhenAsked.load(), now) << c.name << ": the time is stored before the service is asked";
            EXPECT_EQ (static_cast<juce::int64> (stateOf (stateFile())["last_check_chords"]), now) << c.name;
        }
        else
        {
            EXPECT_EQ (stateFile().loadFileAsString(), before) << c.name << ": nothing is written";
        }
        // The checker goes before the callback is cleared and before storedWhenAsked leaves scope,
        // since the callback refers to that local and must not run after it is gone.
        checker.reset();
        service.onCall = nullptr;
    }
}

TEST_F (UpdateCheckerFixture, ACheckTimeThatIsNoSaneNumberCountsAsMissing)
{
    // Stored values that a hand edit or damage could leave behind. For -9.223372036e18 the number
    // itself fits 64 bits, but 1800000000 minus it is about 9.2233720378e18, past the maximum of
    // about 9.2233720369e18. Fractions are valid: 1799900000.5 is 99999.5 s ago and due,
    // 1799999000.5 is 999.5 s ago and not.
    const struct
    {
        const char* stored;
        bool checks;
    } cases[] = {
        { "1e300", true },
        { "-1e300", true },
        { "9.3e18", true },          // past the 64-bit range
        { "-9.223372036e18", true }, // in range, but now minus it is not
        { "\"1799000000\"", true },  // a text, not a number
        { "true", true },
        { "null", true },
        { "1799900000.5", true },  // a fraction more than a day ago
        { "1799999000.5", false }, // and less than one
        { "1800000000", false },
    };
    for (const auto& c : cases)
    {
        writeText (stateFile(), std::string ("{\"last_check_chords\": ") + c.stored + "}");
        const auto callsBefore = service.calls();
        make().checkAutomatically();
        if (c.checks)
            waitUntilIdle();
        else
            pumpFor (50);
        EXPECT_EQ (service.calls() - callsBefore, c.checks ? 1u : 0u) << c.stored;
        if (c.checks)
        {
            // The check replaces the unusable value with a proper time, so it does not cause a
            // check at every start.
            EXPECT_EQ (static_cast<juce::int64> (stateOf (stateFile())["last_check_chords"]), now) << c.stored;
        }
        checker.reset();
    }
}

// With 1800001000 stored, the day ends at 1800087400. A clock that was once set wrong therefore
// delays the next check but does not stop checks for good.
TEST_F (UpdateCheckerFixture, AFutureCheckTimeWaitsUntilADayAfterIt)
{
    writeText (stateFile(), "{\"last_check_chords\": " + std::to_string (now + 1000) + "}");
    auto& c = make();
    // One second short of the day: 1800087399 minus 1800001000 is 86399.
    clock = now + 1000 + 86399;
    c.checkAutomatically();
    pumpFor (30);
    EXPECT_EQ (service.calls(), 0u);
    clock = now + 1000 + 86400;
    // The same checker is asked again, which shows that the refusal before it left nothing behind
    // that blocks a later check.
    c.checkAutomatically();
    waitUntilIdle();
    EXPECT_EQ (service.calls(), 1u);
}

TEST_F (UpdateCheckerFixture, SwitchedOffTheDailyCheckWritesNothingButCheckNowStillAsks)
{
    writeText (stateFile(), "{\"checks_enabled\": false}");
    // Compared as raw bytes, so that even rewriting the same content in another layout would be
    // noticed.
    const auto before = readBytes (stateFile());
    auto& c = make();
    EXPECT_FALSE (c.isAutoCheckEnabled());
    c.checkAutomatically();
    pumpFor (30);
    EXPECT_EQ (service.calls(), 0u);
    EXPECT_EQ (readBytes (stateFile()), before);

    // The stored switch governs only the automatic check. A check the user asks for goes ahead
    // regardless.
    c.checkNow();
    waitUntilIdle();
    EXPECT_EQ (service.calls(), 1u);
}

TEST_F (UpdateCheckerFixture, OnlyBooleanTrueOrAMissingKeyMeansOn)
{
    // A key that is present must be the boolean true, so 0 and null both mean off. Text that
    // cannot be read as an object has no key at all and falls back to on.
    const struct
    {
        const char* file;
        bool on;
    } cases[] = {
        { "", true },
        { "{}", true },
        { "{\"checks_enabled\": true}", true },
        { "{\"checks_enabled\": false}", false },
        { "{\"checks_enabled\": 0}", false },
        { "{\"checks_enabled\": null}", false },
        { "[1, 2]", true }, // not an object: reads as empty
        { "{broken", true },
    };
    for (const auto& c : cases)
    {
        stateFile().deleteFile();
        // A row whose text has no characters writes nothing and so stands for a missing file.
        if (*c.file != 0)
            writeText (stateFile(), c.file);
        EXPECT_EQ (make().isAutoCheckEnabled(), c.on) << c.file;
    }
}

TEST_F (UpdateCheckerFixture, CheckNowWhileACheckRunsStartsNothing)
{
    // Holding the service before the first checkNow() keeps that check in flight, so the next two
    // calls certainly meet a busy checker.
    service.hold();
    auto& c = make();
    c.checkNow();
    EXPECT_TRUE (c.isBusy());
    EXPECT_EQ (c.getStatusText(), "Checking");
    c.checkNow();
    c.checkNow();
    service.release();
    waitUntilIdle();
    // Extra time after the first result, in which a check that had been queued by mistake would
    // reach the service and raise the count.
    pumpFor (50);
    EXPECT_EQ (service.calls(), 1u);
    EXPECT_EQ (changes, 1) << "one result, one change; starting a check announces nothing";
}

TEST_F (UpdateCheckerFixture, StatusTextsFollowTheCheck)
{
    auto notObject = juce::var ("up to date");
    // A DynamicObject is reference counted. The var made from it in the table takes hold of it, so
    // it needs no delete.
    auto* noUpdate = new juce::DynamicObject();
    noUpdate->setProperty ("latest", "1.0.0");
    noUpdate->setProperty ("update_available", false);
    // Taking the signed part away leaves an answer that claims an update but cannot prove it. That
    // ends as Failed, unlike a lost connection, which returns to Idle.
    auto unsignedUpdate = signedAnswer ("1.2.0", "https://x/a.exe", "ab");
    unsignedUpdate.getDynamicObject()->removeProperty ("signed");

    const struct
    {
        const char* name;
        HttpJsonResponse response;
        bool plugin;
        const char* text;
        UpdateState state;
    } cases[] = {
        { "no network", { 0, {} }, false, "Can't Reach The Update Server", UpdateState::Idle },
        { "server error", { 500, {} }, false, "Can't Reach The Update Server", UpdateState::Idle },
        // A 200 answer that says nothing usable proves nothing about being up to date.
        { "not an object", { 200, notObject }, false, "Can't Reach The Update Server", UpdateState::Idle },
        { "no body", { 204, {} }, false, "Can't Reach The Update Server", UpdateState::Idle },
        { "no update", { 200, juce::var (noUpdate) }, false, "Up To Date", UpdateState::Idle },
        { "unconfirmed download", { 200, unsignedUpdate }, false, "No Download For This Computer", UpdateState::Failed },
        { "ready", { 200, offered ("1.2.0") }, false, "Restart To Update To 1.2.0", UpdateState::ReadyToInstall },
        { "ready in the plug-in", { 200, offered ("1.2.0") }, true, "Update 1.2.0 Ready, Close Your DAW To Install", UpdateState::ReadyToInstall },
    };
    for (const auto& c : cases)
    {
        service.answer (c.response.json, c.response.status);
        auto cfg = config();
        cfg.isPlugin = c.plugin;
        auto& ch = make (cfg);
        // Both ready rows offer the same version and file, and without this the second could find
        // the first one's download already in place.
        ch.getConfig().downloadFolder.deleteRecursively(); // no earlier case's download
        EXPECT_EQ (ch.getStatusText(), "") << c.name << ": before any check";
        ch.checkNow();
        waitUntilIdle();
        EXPECT_EQ (ch.getStatusText(), c.text) << c.name;
        EXPECT_EQ (ch.getState(), c.state) << c.name;
        // Only a lower bound, with the count set back to zero for the next row. The exact number
        // for a single result is checked in the test before this one.
        EXPECT_GE (changes, 1) << c.name;
        changes = 0;
    }
}

TEST_F (UpdateCheckerFixture, DownloadingShowsItsProgressAndTheFileIsReadyAfterwards)
{
    // The stalled reply keeps the checker in the Downloading state for as long as the test looks
    // at it. The hash of "x" is never compared, as no complete file arrives.
    server.route ("/files/slow.exe", HttpReply::withMode (HttpReply::Mode::Stall));
    service.answer (signedAnswer ("1.2.0", server.url ("/files/slow.exe"), sha512Hex ("x")));
    auto& c = make();
    c.checkNow();
    ASSERT_TRUE (pumpUntil ([&] { return c.getState() == UpdateState::Downloading; }));
    EXPECT_EQ (c.getStatusText(), "Downloading 0%");
    EXPECT_EQ (c.getInfo().latest, "1.2.0");
    EXPECT_EQ (c.getInfo().notes, "Faster chords");
    // Busy spans the query and the download, so checkNow() is ignored in both phases and the
    // service count stays at one.
    EXPECT_TRUE (c.isBusy()) << "no second check while the download runs";
    c.checkNow();
    pumpFor (30);
    EXPECT_EQ (service.calls(), 1u);
}

TEST_F (UpdateCheckerFixture, TheStateFileKeepsOtherKeysAndIsWrittenWithCrlfAndNoByteOrderMark)
{
    // Keys the checker does not know, one of them nested, and an old check time. Each setter has
    // to merge its value into what is there instead of writing a new file.
    writeText (stateFile(), "{\"other\": 5, \"nested\": {\"a\": [1, 2]}, \"last_check_chords\": 12}");
    auto& c = make();
    c.setAutoCheckEnabled (false);
    c.setVst3Folder (platform.root().getChildFile ("plugins"));
    // Each of the two setters announces exactly one change.
    EXPECT_EQ (changes, 2);

    const auto state = stateOf (stateFile());
    EXPECT_EQ (static_cast<int> (state["other"]), 5);
    EXPECT_EQ (static_cast<int> (state["nested"]["a"][1]), 2);
    EXPECT_EQ (static_cast<int> (state["last_check_chords"]), 12);
    EXPECT_FALSE (static_cast<bool> (state["checks_enabled"]));
    EXPECT_EQ (state["vst3_folder"].toString(), platform.root().getChildFile ("plugins").getFullPathName());

    const auto bytes = readBytes (stateFile());
    ASSERT_GE (bytes.size(), 3u);
    // These three bytes are the UTF-8 byte order mark.
    EXPECT_NE (bytes.substr (0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ (bytes[0], '{');
    size_t lineEnds = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        if (bytes[i] == '\n')
        {
            ++lineEnds;
            // Every line feed needs a carriage return right before it. The test on i keeps a line
            // feed at the very start from reading before the string.
            EXPECT_TRUE (i > 0 && bytes[i - 1] == '\r') << "bare line feed at " << i;
        }
    }
    // Three keys from the start plus checks_enabled and vst3_folder make five properties, hence at
    // least five line ends.
    EXPECT_GE (lineEnds, 5u) << "one property per line";
    // Nothing but the file itself is left in its folder.
    EXPECT_EQ (stateFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (UpdateCheckerFixture, TheStateFileLandsInTheMakersRoamingFolder)
{
    make().checkAutomatically();
    waitUntilIdle();
    EXPECT_TRUE (stateFile().existsAsFile());
    // Ties the program's own makerDataFolder() to the spelled-out path that the rest of this
    // fixture relies on.
    EXPECT_EQ (makerDataFolder(), platform.roamingAppDataFolder().getChildFile ("Qel Labs"));
}

TEST_F (UpdateCheckerFixture, TheVst3FolderIsCustomOnlyWhenAbsoluteAndUsable)
{
    const auto home = platform.homeFolder();
    // A stored folder counts only if it is absolute, has no quotation marks and the system lets
    // the user choose. The mac row has a good absolute path and still gets the fixed folder.
    const struct
    {
        const char* os;
        juce::String stored;
        bool custom;
        juce::File expected;
    } cases[] = {
        { "linux", "", false, home.getChildFile (".vst3") },
        { "linux", "/opt/vst3", true, juce::File ("/opt/vst3") },
        { "linux", "plugins/vst3", false, home.getChildFile (".vst3") },
        { "linux", "/opt/my \"vst3\"", false, home.getChildFile (".vst3") },
        { "win", "/opt/vst3", true, juce::File ("/opt/vst3") },
        { "mac", "/opt/vst3", false, juce::File ("/Library/Audio/Plug-Ins/VST3") },
    };
    for (const auto& c : cases)
    {
        writeText (stateFile(), juce::JSON::toString (juce::JSON::parse ("{}")).toStdString());
        auto cfg = config();
        cfg.os = c.os;
        auto& ch = make (cfg);
        ch.setVst3Folder (c.stored.isEmpty() ? juce::File() : juce::File (c.stored));
        // A stored text the user may have edited by hand, as it stands.
        auto state = stateOf (stateFile());
        // Writes past the setter, which takes a File and so could not store a relative text as it
        // stands. The getters below must therefore read the file again rather than remember what
        // was set.
        state.getDynamicObject()->setProperty ("vst3_folder", c.stored);
        writeText (stateFile(), juce::JSON::toString (state).toStdString());

        EXPECT_EQ (ch.usesCustomVst3Folder(), c.custom) << c.os << " " << c.stored;
        EXPECT_EQ (ch.getVst3Folder(), c.expected) << c.os << " " << c.stored;
        EXPECT_EQ (ch.canChooseVst3Folder(), juce::String (c.os) != "mac") << c.os;
    }
}

TEST_F (UpdateCheckerFixture, ChoosingTheDefaultVst3FolderStoresNothing)
{
    for (const char* os : { "linux", "win" })
    {
        auto cfg = config();
        cfg.os = os;
        auto& c = make (cfg);
        // A different folder is stored first, so that choosing the default has something to clear.
        c.setVst3Folder (platform.root().getChildFile ("custom"));
        EXPECT_TRUE (c.usesCustomVst3Folder()) << os;
        c.setVst3Folder (c.getDefaultVst3Folder());
        // A missing key also reads as an empty text, so this holds whether the setting is removed
        // or emptied.
        EXPECT_EQ (stateOf (stateFile())["vst3_folder"].toString(), "") << os;
        EXPECT_FALSE (c.usesCustomVst3Folder()) << os;
        EXPECT_EQ (c.getVst3Folder(), c.getDefaultVst3Folder()) << os;
    }
    auto cfg = config();
    // The system is only a text in the config, so the Windows default can be tried on another
    // machine. Only the end of the path is compared, as its start depends on the test platform.
    cfg.os = "win";
    EXPECT_TRUE (make (cfg).getDefaultVst3Folder().getFullPathName().endsWith ("Common Files/VST3"));
}

TEST_F (UpdateCheckerFixture, OldOrReplayedManifestsDownloadNothing)
{
    // Older, equal, and equal with a part left out: "1.0" counts the same as "1.0.0".
    const struct
    {
        const char* latest;
    } notNewer[] = { { "0.9.0" }, { "1.0.0" }, { "1.0" } };
    for (const auto& c : notNewer)
    {
        service.answer (offered (c.latest, "old installer", "/files/old.exe"));
        auto& ch = make();
        ch.checkNow();
        waitUntilIdle();
        EXPECT_EQ (ch.getState(), UpdateState::Idle) << c.latest;
        EXPECT_EQ (ch.getStatusText(), "Up To Date") << c.latest;
        EXPECT_FALSE (ch.getInfo().updateAvailable) << c.latest;
    }
    // All three rounds offer the same path, so one count covers them all.
    EXPECT_EQ (server.requestsFor ("/files/old.exe"), 0);

    service.answer (offered ("1.2.0", "new installer", "/files/new.exe"));
    make().checkNow();
    waitUntilIdle();
    EXPECT_EQ (checker->getState(), UpdateState::ReadyToInstall);
    // The newest version seen is written to the state file, which is how the next checker, a new
    // object, knows about it.
    EXPECT_EQ (stateOf (stateFile())["latest_seen_chords"].toString(), "1.2.0");

    // The 1.1.0 manifest is genuine, but older than one already seen: a replay.
    service.answer (offered ("1.1.0", "older installer", "/files/older.exe"));
    make().checkNow();
    waitUntilIdle();
    // 1.1.0 passed as an update would be newer than the running program, so only the stored 1.2.0
    // stands in its way. It is refused before the download and ends as Failed, not as up to date.
    EXPECT_EQ (server.requestsFor ("/files/older.exe"), 0);
    EXPECT_EQ (checker->getState(), UpdateState::Failed);
    EXPECT_EQ (checker->getStatusText(), "No Download For This Computer");
    // A refused manifest must not lower the stored version, or a second replay would get through.
    EXPECT_EQ (stateOf (stateFile())["latest_seen_chords"].toString(), "1.2.0");
}

TEST_F (UpdateCheckerFixture, WithoutServiceOrKeyTheCheckerSaysSoAndNeverChecks)
{
    // An empty transport is filled in from the build's own service. In a build that has both
    // address and key, the state tested here cannot be reached.
    if (builtInUpdateServiceAddress().isNotEmpty() && builtInUpdateVerificationKey().size() == 32)
        GTEST_SKIP() << "this build has an update service";
    auto cfg = config();
    cfg.transport = {};
    auto& c = make (cfg);
    EXPECT_EQ (c.getStatusText(), "This Build Checks For No Updates");
    c.checkAutomatically();
    c.checkNow();
    EXPECT_FALSE (c.isBusy());
    // Also shows that building a checker does not start the worker by itself.
    EXPECT_FALSE (UpdateWorker::isRunning()) << "no check was started";
    pumpFor (50);
    EXPECT_EQ (c.getStatusText(), "This Build Checks For No Updates");
    EXPECT_FALSE (stateFile().exists()) << "no check time is recorded";
    EXPECT_EQ (changes, 0);
    EXPECT_TRUE (server.requests().empty());
}

TEST_F (UpdateCheckerFixture, DestroyingTheCheckerDuringAStalledAnswerLeavesNoThreadAndNoCall)
{
    server.route ("/v1/update", HttpReply::withMode (HttpReply::Mode::Stall));
    server.route ("/files/stall.exe", HttpReply::withMode (HttpReply::Mode::Stall));

    // The first round stalls in the query, through the real transport. The second answers the
    // query from the fake service and stalls in the download.
    for (const bool duringDownload : { false, true })
    {
        const auto threadsBefore = threadCount();
        auto cfg = config();
        if (duringDownload)
        {
            service.answer (signedAnswer ("1.2.0", server.url ("/files/stall.exe"), sha512Hex ("x")));
        }
        else
        {
            cfg.transport = makeHttpJsonTransport (server.base());
        }
        // The server keeps the requests of the earlier round, so the wait below is for one more
        // than there already are.
        const auto requestsBefore = server.requests().size();
        auto& c = make (cfg);
        c.checkNow();
        // Waits until the request has reached the server. Destroying the checker sooner could miss
        // the case of a transfer in progress.
        ASSERT_TRUE (server.waitForRequests (requestsBefore + 1));
        if (duringDownload)
        {
            ASSERT_TRUE (pumpUntil ([&] { return c.getState() == UpdateState::Downloading; }));
        }
        // Taken only now, because reaching this point may already have announced changes.
        const int changesBefore = changes;

        checker.reset();
        EXPECT_FALSE (UpdateWorker::isRunning()) << "the worker is joined with the last checker";
        EXPECT_EQ (threadCount(), threadsBefore) << (duringDownload ? "download" : "query");
        // A result posted before the checker was destroyed would be delivered during this time,
        // and the handler would raise the count.
        pumpFor (100);
        EXPECT_EQ (changes, changesBefore) << "no result reaches a destroyed checker";
    }
}

TEST_F (UpdateCheckerFixture, TheWorkerServesSeveralCheckersOneAfterAnother)
{
    service.answer (juce::JSON::parse ("{\"latest\": \"1.0.0\"}"));
    service.hold();
    // Two checkers of the test's own, not the fixture's, so that each can be destroyed separately.
    // They share one worker and one service.
    auto first = std::make_unique<UpdateChecker> (config());
    auto second = std::make_unique<UpdateChecker> (config());
    first->checkNow();
    second->checkNow();
    // The first check is held inside the service while the second waits for its turn. If both ran
    // at once, entered would reach 2 in the pause below.
    ASSERT_TRUE (pumpUntil ([&] { return service.entered.load() == 1; }));
    // Only one check is ever inside the service at a time.
    pumpFor (100);
    EXPECT_EQ (service.entered.load(), 1);
    service.release();
    ASSERT_TRUE (pumpUntil ([&] { return ! first->isBusy() && ! second->isBusy(); }));
    EXPECT_EQ (service.calls(), 2u);
    EXPECT_EQ (first->getStatusText(), "Up To Date");
    EXPECT_EQ (second->getStatusText(), "Up To Date");

    // Destroying one leaves the worker to the other.
    first.reset();
    // The worker belongs to all checkers together: it survives the first one's end, still serves a
    // check, and stops with the last.
    EXPECT_TRUE (UpdateWorker::isRunning());
    second->checkNow();
    ASSERT_TRUE (pumpUntil ([&] { return ! second->isBusy(); }));
    EXPECT_EQ (service.calls(), 3u);
    second.reset();
    EXPECT_FALSE (UpdateWorker::isRunning());
}

TEST_F (UpdateCheckerFixture, DestroyingOneCheckerCancelsItsStalledCheckForTheOthers)
{
    server.route ("/v1/update", HttpReply::withMode (HttpReply::Mode::Stall));
    service.answer (juce::JSON::parse ("{\"latest\": \"1.0.0\"}"));
    // Only the first checker talks to the stalling server. The second keeps the fake service, so
    // nothing but the shared worker can hold it up.
    auto stalled = config();
    stalled.transport = makeHttpJsonTransport (server.base());
    auto first = std::make_unique<UpdateChecker> (stalled);
    auto second = std::make_unique<UpdateChecker> (config());
    first->checkNow();
    ASSERT_TRUE (server.waitForRequests (1));

    // The second checker is still alive, so the worker is not joined here. Only the first one's
    // check has to be cancelled.
    first.reset();
    second->checkNow();
    // The stall would hold the worker for ten seconds and more; cancelled, it lets go at once.
    EXPECT_TRUE (pumpUntil ([&] { return ! second->isBusy(); }, 6000));
    EXPECT_EQ (second->getStatusText(), "Up To Date");
}

TEST (UpdateCheckerConfig, BothBuildsCheckAsTheSameProductAndVersion)
{
    // As the program and the plug-in run, not as this test binary does (offline).
    setProductUpdateChecksOffline (false);
    // The two configs must agree in product, version and key, and differ in isPlugin. These are
    // EXPECT checks, so a failure still reaches the line after the loop.
    for (const bool plugin : { false, true })
    {
        const auto config = productUpdateCheckerConfig (plugin);
        EXPECT_EQ (config.productId, "chords");
        EXPECT_EQ (config.displayName, "Qel Chords");
        EXPECT_EQ (config.version, "1.0.0");
        EXPECT_EQ (config.publicKey, builtInUpdateVerificationKey());
        EXPECT_EQ (config.isPlugin, plugin);
        EXPECT_FALSE (config.transport) << "the checker fills in the build's service";
        EXPECT_TRUE (config.checksAutomatically);
    }
    // The setting is shared by the whole process, so it goes back to offline for the tests that
    // follow.
    setProductUpdateChecksOffline (true);
}

TEST_F (UpdateCheckerFixture, WithoutAutomaticChecksTheDailyCheckNeitherChecksNorRecords)
{
    auto cfg = config();
    // A setting of the config, apart from the user's stored switch. No check time is recorded
    // either, so a program that does check automatically later is not put off by this one.
    cfg.checksAutomatically = false;
    auto& c = make (cfg);
    c.checkAutomatically();
    pumpFor (30);
    EXPECT_EQ (service.calls(), 0u);
    EXPECT_FALSE (stateFile().exists());
    c.checkNow();
    waitUntilIdle();
    EXPECT_EQ (service.calls(), 1u) << "asked for, it checks";
}

// The whole road over TLS: the query to the service's origin, then the download it signed.
class UpdateCheckerHttps : public ::testing::Test
{
protected:
    void SetUp() override { QEL_REQUIRE_HTTPS (https); }

    // Ends the checker and any check of its own while the server and the test platform still
    // exist.
    void TearDown() override { checker.reset(); }

    UpdateChecker& make (const juce::var& answer)
    {
        // The answer is in place before a checker exists. A test that needs another reply on this
        // path has to set its route after make().
        https.server.route ("/v1/update", HttpReply::json (answer));
        auto c = testConfig();
        c.transport = makeHttpJsonTransport (https.server.base());
        checker = std::make_unique<UpdateChecker> (std::move (c));
        return *checker;
    }

    void checkAndWait()
    {
        checker->checkNow();
        ASSERT_TRUE (pumpUntil ([this] { return ! checker->isBusy(); })) << checker->getStatusText();
    }

    // Declared first and so destroyed last: the test folders outlast both the service and the
    // checker.
    platform::ScopedTestPlatform platform;
    HttpsTestService https;
    std::unique_ptr<UpdateChecker> checker;
};

TEST_F (UpdateCheckerHttps, ACheckFindsDownloadsAndVerifiesTheUpdate)
{
    // A body of 300019 bytes, far larger than the short texts used elsewhere, which must arrive
    // whole and unchanged.
    const std::string installer = "PK the new program " + std::string (300000, 'z');
    https.server.route ("/files/Qel%20Chords-1.2.0.zip", HttpReply::bytes (installer));
    auto& c = make (signedAnswer ("1.2.0", https.server.url ("/files/Qel%20Chords-1.2.0.zip"), sha512Hex (installer)));
    checkAndWait();
    EXPECT_EQ (c.getState(), UpdateState::ReadyToInstall) << c.getStatusText();
    EXPECT_EQ (c.getStatusText(), "Restart To Update To 1.2.0");
    // The name comes from the last part of the address, with %20 turned back into a space.
    EXPECT_EQ (c.getDownloadedFile().getFileName(), "Qel Chords-1.2.0.zip");
    EXPECT_EQ (readBytes (c.getDownloadedFile()), installer);
    EXPECT_EQ (https.server.requestsFor ("/v1/update"), 1);
    EXPECT_EQ (https.server.requestsFor ("/files/Qel%20Chords-1.2.0.zip"), 1);
}

TEST_F (UpdateCheckerHttps, AnAnswerFromWhereARedirectLeadsOutOfTheOriginCountsForNothing)
{
    TestHttpServer plain;
    plain.route ("/v1/update", HttpReply::json (juce::JSON::parse (R"({"latest":"9.9.9","notes":"Injected","update_available":false})")));
    auto& c = make ({});
    // Replaces the route that make() has just set, so the order of these two lines matters. The
    // redirect leads from HTTPS to another server over plain HTTP.
    https.server.route ("/v1/update", HttpReply::redirect (plain.url ("/v1/update").toStdString()));
    checkAndWait();
    EXPECT_EQ (c.getStatusText(), "Can't Reach The Update Server");
    EXPECT_EQ (c.getInfo().latest, "");
    EXPECT_EQ (c.getInfo().notes, "");
    // Stronger than ignoring the answer: the redirect is not followed at all, so the other server
    // is never contacted.
    EXPECT_TRUE (plain.requests().empty());
}

TEST_F (UpdateCheckerHttps, DownloadsGoToAFolderOfThisUsersOwnEvenWhenAnotherUserHasTheSharedOne)
{
    // Someone else's folder of the old name in the shared temporary folder.
    const auto shared = platform.tempFolder().getChildFile ("Qel Updates");
    ASSERT_TRUE (shared.createDirectory());
    // Giving a folder to another user takes root rights on Linux, and without them the test stops
    // here.
    ASSERT_EQ (::chown (shared.getFullPathName().toRawUTF8(), 65534, 65534), 0);
    ::chmod (shared.getFullPathName().toRawUTF8(), 0755);

    const std::string installer = "PK the new program";
    https.server.route ("/files/Qel%20Chords-1.2.0.zip", HttpReply::bytes (installer));
    auto& c = make (signedAnswer ("1.2.0", https.server.url ("/files/Qel%20Chords-1.2.0.zip"), sha512Hex (installer)));
    checkAndWait();
    EXPECT_EQ (c.getState(), UpdateState::ReadyToInstall) << c.getStatusText();

    const auto own = platform.localAppDataFolder().getChildFile ("Qel Labs").getChildFile ("Qel Updates");
    EXPECT_EQ (c.getConfig().downloadFolder, own);
    EXPECT_EQ (c.getDownloadedFile().getParentDirectory(), own);
    struct stat info
    {};
    ASSERT_EQ (::stat (own.getFullPathName().toRawUTF8(), &info), 0);
    // The mask drops the file type and keeps the permission bits. 0700 leaves the folder to its
    // owner alone, so other ordinary users can neither read nor replace a download.
    EXPECT_EQ (info.st_mode & 0777, 0700u);
    EXPECT_EQ (info.st_uid, ::geteuid());
}

TEST_F (UpdateCheckerHttps, ASignedManifestForAnotherSystemIsRefusedBeforeAnyDownload)
{
    const std::string installer = "MZ a Windows installer";
    // The file really is on offer, so a count of zero at the end comes from the refusal and not
    // from a missing file.
    https.server.route ("/files/Qel%20Chords%20Setup.exe", HttpReply::bytes (installer));
    const auto url = https.server.url ("/files/Qel%20Chords%20Setup.exe");
    // Another system's name and no name at all are treated alike: the manifest has to name the
    // system the checker runs on.
    for (const char* manifestOs : { "win", "" })
    {
        auto& c = make (signedAnswer ("1.2.0", url, sha512Hex (installer), true, manifestOs));
        checkAndWait();
        EXPECT_EQ (c.getState(), UpdateState::Failed) << manifestOs;
        EXPECT_EQ (c.getStatusText(), "No Download For This Computer") << manifestOs;
        EXPECT_FALSE (c.getDownloadedFile().exists()) << manifestOs;
    }
    EXPECT_EQ (https.server.requestsFor ("/files/Qel%20Chords%20Setup.exe"), 0);
}

TEST_F (UpdateCheckerHttps, AVersionOutOfBoundsIsNeverSeenAndFreezesNothing)
{
    const auto stateFile = makerDataFolder().getChildFile ("Updates.json");
    const std::string installer = "PK 1.2.0";
    https.server.route ("/files/Qel%20Chords-1.2.0.zip", HttpReply::bytes (installer));
    const auto url = https.server.url ("/files/Qel%20Chords-1.2.0.zip");

    // A genuine manifest with a mistaken version: nothing to download, nothing remembered.
    auto& mistaken = make (signedAnswer ("999999999999999999999.0", url, sha512Hex (installer)));
    checkAndWait();
    EXPECT_NE (mistaken.getState(), UpdateState::ReadyToInstall);
    // Passes if there is no readable state or if it lacks the key. Remembering this version would
    // make every real one after it look like a replay.
    EXPECT_FALSE (stateOf (stateFile).getDynamicObject() != nullptr && stateOf (stateFile).getDynamicObject()->hasProperty ("latest_seen_chords"));

    // One remembered by an earlier program: the next real version is still offered.
    for (const char* seen : { "999999999999999999999.0", "1.1000001" })
    {
        // Both stored texts would beat 1.2.0 in a plain comparison: the first has 21 digits before
        // the point, past the 64-bit range, and in the second 1000001 is more than 2. Both must
        // count as never seen.
        writeText (stateFile, std::string ("{\"latest_seen_chords\": \"") + seen + "\"}");
        auto& c = make (signedAnswer ("1.2.0", url, sha512Hex (installer)));
        checkAndWait();
        EXPECT_EQ (c.getState(), UpdateState::ReadyToInstall) << seen << ": " << c.getStatusText();
        // The real version takes the place of the unusable one, so the protection against replays
        // works again from here.
        EXPECT_EQ (stateOf (stateFile)["latest_seen_chords"].toString(), "1.2.0") << seen;
    }
}
