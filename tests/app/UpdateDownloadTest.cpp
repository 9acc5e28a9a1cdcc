/*
 * Runs the update download against a local test server and checks what ends up on disk, what the
 * caller is told and what the server was asked. Tests build an UpdateInfo with an address and a
 * SHA-512 digest, hand it with a config to UpdateChecker::downloadUpdate, then look at the result,
 * the download folder, the shared progress value and the server's request record. One fixture
 * speaks plain HTTP, the other HTTPS with redirects, announced lengths and time limits. The
 * cancellation and time limit tests run the download on UpdateWorker, between retain and release,
 * while the test thread pumps and waits.
 */
#include "UpdateTestSupport.h"

#include "app/UpdateWorker.h"

#include <sys/stat.h>

using namespace qel;
using namespace qel::test;

namespace
{
// 21 characters of text and 200000 of filler, 200021 bytes in all. Its digest is what most tests
// offer as the signed one, and the time estimates for the trickled answers follow from this size.
const std::string installer = "MZ the new installer " + std::string (200000, 'q');

// Gives each test its own temporary folder, HTTP server and progress value. The helpers build the
// offer and the config, so a test states only the path, the digest and whatever it changes.
class UpdateDownloadFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on
        // without a server.
        ASSERT_TRUE (server.isListening());
        // The path is registered still percent-encoded and without a query; a request that adds
        // ?x=1 is expected to reach it too.
        server.route ("/files/Qel%20Setup.exe", HttpReply::bytes (installer));
    }

    // Returns a fresh config by value, so a test can lower a limit without touching another
    // download.
    UpdateCheckerConfig config()
    {
        auto c = testConfig();
        c.downloadFolder = folder();
        return c;
    }

    // Only names the folder and does not create it. Tests rely on this when they check that a
    // refused download leaves no folder behind.
    juce::File folder() { return platform.tempFolder().getChildFile ("Qel Updates"); }

    // Builds the result of a check that found an update. The digest is passed apart from the path,
    // so a test can pair an address with a digest its content does not have.
    UpdateInfo offer (const juce::String& path, const juce::String& digest)
    {
        UpdateInfo info;
        info.valid = info.reached = info.updateAvailable = true;
        info.latest = "1.2.0";
        info.url = server.url (path);
        info.sha512 = digest;
        return info;
    }

    UpdateDownload download (const UpdateInfo& info, UpdateCheckerConfig c)
    {
        return UpdateChecker::downloadUpdate (c, info, progress);
    }

    UpdateDownload download (const UpdateInfo& info) { return download (info, config()); }

    // Lists folders as well as files, so any leftover shows up. The names are sorted because a
    // directory listing has no fixed order; a missing folder gives an empty list.
    juce::StringArray leftInFolder()
    {
        juce::StringArray names;
        for (const auto& f : folder().findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    // Declared first, so it is built before the server and destroyed after it; folder() takes its
    // path from here.
    platform::ScopedTestPlatform platform;
    TestHttpServer server;
    std::shared_ptr<std::atomic<float>> progress = std::make_shared<std::atomic<float>> (0.0f);
};
} // namespace

TEST_F (UpdateDownloadFixture, AMatchingDigestSavesTheFileUnderItsAddressName)
{
    // The digest is tried in lower and upper case, since hex digits mean the same in both.
    for (const auto& digest : { sha512Hex (installer), sha512Hex (installer).toUpperCase() })
    {
        // Without this the second round would find the verified file of the first and fetch
        // nothing. Progress is reset for the same reason: the 1.0 checked below has to come from
        // this round.
        folder().deleteRecursively();
        progress->store (0.0f);
        const auto result = download (offer ("/files/Qel%20Setup.exe?x=1", digest));
        ASSERT_TRUE (result.ok) << result.errorText;
        EXPECT_EQ (result.file, folder().getChildFile ("Qel Setup.exe"));
        EXPECT_EQ (readBytes (result.file), installer);
        EXPECT_EQ (leftInFolder(), juce::StringArray ("Qel Setup.exe")) << "no .part is left";
        EXPECT_EQ (progress->load(), 1.0f);
    }
    // The file on disk has the decoded name, while the request keeps %20 and the query unchanged.
    EXPECT_EQ (server.requestLines()[0], "GET /files/Qel%20Setup.exe?x=1 HTTP/1.1") << "the signed address as it stands";
}

TEST_F (UpdateDownloadFixture, DamagedDownloadsAreRemoved)
{
    server.route ("/files/error.exe", HttpReply::bytes ("<html>Server Error</html>", 500));
    auto cut = HttpReply::bytes (installer);
    cut.mode = HttpReply::Mode::CloseEarly;
    // Half of 200021 is 100010 bytes, so the connection closes well inside the body.
    cut.cutAfter = installer.size() / 2;
    server.route ("/files/cut.exe", cut);
    // One byte longer than the signed content and sent complete, so only the comparison with the
    // signed file can reject it.
    server.route ("/files/other.exe", HttpReply::bytes (installer + "!"));

    for (const char* path : { "/files/error.exe", "/files/cut.exe", "/files/other.exe" })
    {
        const auto result = download (offer (path, sha512Hex (installer)));
        EXPECT_FALSE (result.ok) << path;
        EXPECT_EQ (result.errorText, "Download Was Damaged, Try Again") << path;
        EXPECT_TRUE (leftInFolder().isEmpty()) << path << ": " << leftInFolder().joinIntoString (", ");
    }
}

TEST_F (UpdateDownloadFixture, AnAnswerWithoutLengthLeavesTheProgressUntilTheEnd)
{
    auto unannounced = HttpReply::bytes (installer);
    unannounced.announceLength = false;
    server.route ("/files/unannounced.exe", unannounced);

    // With the wrong digest the download never reaches its final step.
    progress->store (0.25f);
    // A failed attempt, so no verified file is there for the second download to reuse. Without a
    // length no fraction can be worked out, and the 0.25 stored above has to stay.
    EXPECT_FALSE (download (offer ("/files/unannounced.exe", sha512Hex ("other"))).ok);
    EXPECT_EQ (progress->load(), 0.25f);

    const auto result = download (offer ("/files/unannounced.exe", sha512Hex (installer)));
    ASSERT_TRUE (result.ok) << result.errorText;
    EXPECT_EQ (progress->load(), 1.0f);
    EXPECT_EQ (readBytes (result.file), installer);
}

TEST_F (UpdateDownloadFixture, AnAnswerWithoutEndStopsAtTheLimit)
{
    auto endless = HttpReply::withMode (HttpReply::Mode::Endless);
    server.route ("/files/endless.exe", endless);
    auto c = config();
    // 1 MiB, far below what the server is ready to send, so the limit has to end this download.
    c.maxDownloadBytes = 1 << 20;
    const auto result = download (offer ("/files/endless.exe", sha512Hex (installer)), c);
    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.errorText, "Download Was Damaged, Try Again");
    EXPECT_TRUE (leftInFolder().isEmpty());
    // The server would send 64 MiB; the download left after its limit and what the
    // connection buffers held.
    server.stop();
    // 32 MiB is half of what the server would send, which leaves ample room above the 1 MiB limit
    // for data held in buffers.
    EXPECT_LT (server.endlessBytesSent(), size_t (32) << 20);
}

TEST_F (UpdateDownloadFixture, FileNamesComeFromTheAddress)
{
    // The query is cut off, the last path segment is decoded, and then separators are dropped:
    // a%2Fb%5Cc.zip decodes to a/b\c.zip and ends as abc.zip. A name that comes out empty, "." or
    // "..", even when written as %2E%2E, falls back to "Qel Update", so the result always names a
    // file directly inside the folder.
    const struct
    {
        const char* url;
        const char* name;
    } cases[] = {
        { "https://h/files/", "Qel Update" },
        { "https://h/files/Qel%20Setup.exe?x=1", "Qel Setup.exe" },
        { "https://h/files/Qel+Setup.exe", "Qel Setup.exe" },
        { "https://h/files/.", "Qel Update" },
        { "https://h/files/..", "Qel Update" },
        { "https://h/files/%2E%2E", "Qel Update" },
        { "https://h/files/a%2Fb%5Cc.zip", "abc.zip" },
        { "https://h/files/?only=query", "Qel Update" },
        { "Setup.exe", "Setup.exe" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (updateFileNameForUrl (c.url), c.name) << c.url;
}

TEST_F (UpdateDownloadFixture, AVerifiedFileOnDiskIsUsedWithoutTheServer)
{
    const auto digest = sha512Hex (installer);
    ASSERT_TRUE (download (offer ("/files/Qel%20Setup.exe", digest)).ok);
    // With the server gone, the second download can succeed only from the file already on disk.
    server.stop();

    const auto again = download (offer ("/files/Qel%20Setup.exe", digest));
    EXPECT_TRUE (again.ok) << again.errorText;
    EXPECT_EQ (again.file, folder().getChildFile ("Qel Setup.exe"));

    // Removing the file shows the other side: the same offer now needs the server and reports that
    // it can't be reached.
    folder().getChildFile ("Qel Setup.exe").deleteFile();
    const auto missing = download (offer ("/files/Qel%20Setup.exe", digest));
    EXPECT_FALSE (missing.ok);
    EXPECT_EQ (missing.errorText, "Can't Reach The Server");
}

TEST_F (UpdateDownloadFixture, WithoutAConfirmedAddressNothingIsWritten)
{
    // Each pair lacks one half, first the address, then the digest. Only the first pair spells out
    // its type; the list takes its element type from that one.
    for (const auto& [url, digest] : { std::pair<juce::String, juce::String> { "", "ab" }, { "https://h/a.exe", "" } })
    {
        UpdateInfo info;
        info.url = url;
        info.sha512 = digest;
        const auto result = download (info);
        EXPECT_FALSE (result.ok);
        EXPECT_EQ (result.errorText, "No Download For This Computer");
        EXPECT_FALSE (folder().exists());
    }
    EXPECT_TRUE (server.requests().empty());
}

TEST_F (UpdateDownloadFixture, TheDownloadFolderIsPrivateAndOneOthersCanWriteIsRefused)
{
    ASSERT_TRUE (download (offer ("/files/Qel%20Setup.exe", sha512Hex (installer))).ok);
    struct stat info
    {};
    ASSERT_EQ (::stat (folder().getFullPathName().toRawUTF8(), &info), 0);
    // The mask drops the file type bits that st_mode also carries. 0700 leaves access to the owner
    // alone.
    EXPECT_EQ (info.st_mode & 0777, 0700u);

    // Made first by someone else, or left open to everyone: not used, nothing fetched.
    folder().deleteRecursively();
    // The mode is set by chmod after creation because the umask would take bits away from a mode
    // given while creating the folder.
    ASSERT_TRUE (folder().createDirectory());
    ::chmod (folder().getFullPathName().toRawUTF8(), 0777);
    // The first download of this test already made a request, so the count is compared with this
    // value rather than with zero.
    const auto requestsBefore = server.requests().size();
    auto result = download (offer ("/files/Qel%20Setup.exe", sha512Hex (installer)));
    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.errorText, "Can't Save The Download");
    EXPECT_EQ (server.requests().size(), requestsBefore);

    // A link in its place, to a folder elsewhere.
    folder().deleteRecursively();
    // The target belongs to the same user and gets mode 0700, so its permissions give no reason to
    // refuse it. What remains is that the folder's place is taken by a link.
    const auto elsewhere = platform.root().getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    ::chmod (elsewhere.getFullPathName().toRawUTF8(), 0700);
    // The file the call is made on is the target; the argument is where the link is created.
    ASSERT_TRUE (elsewhere.createSymbolicLink (folder(), true));
    result = download (offer ("/files/Qel%20Setup.exe", sha512Hex (installer)));
    EXPECT_EQ (result.errorText, "Can't Save The Download");
    // Nothing may have been written through the link either.
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (UpdateDownloadFixture, CancellingTheCheckStopsItsDownload)
{
    auto trickle = HttpReply::bytes (installer);
    trickle.mode = HttpReply::Mode::Trickle;
    // 100 bytes every 10 ms make about 2000 steps for 200021 bytes, long enough for the cancel to
    // arrive in the middle of the body.
    trickle.trickleBytes = 100;
    trickle.trickleIntervalMs = 10;
    server.route ("/files/trickle.exe", trickle);

    UpdateWorker::retain();
    auto cancellation = std::make_shared<UpdateCancellation>();
    std::atomic<bool> finished { false };
    UpdateDownload result;
    // The task holds the test's locals by reference. It writes result before it sets finished, so
    // once the wait sees true the result is complete.
    UpdateWorker::submit (cancellation, [&] {
        result = download (offer ("/files/trickle.exe", sha512Hex (installer)));
        finished = true;
    });
    // Cancelling only after the server has seen the request makes sure that a running download is
    // stopped, not one still waiting to start.
    ASSERT_TRUE (server.waitForRequests (1));
    cancellation->cancel();
    // A hang guard: the whole answer would take about 20 s.
    EXPECT_TRUE (pumpUntil ([&] { return finished.load(); }, 10000));
    UpdateWorker::release();
    EXPECT_FALSE (result.ok);
    // Neither the final name nor the .part file used while downloading may remain.
    EXPECT_FALSE (folder().getChildFile ("trickle.exe").exists());
    EXPECT_FALSE (folder().getChildFile ("trickle.exe.part").exists());
}

TEST_F (UpdateDownloadFixture, TheDigestOfAFileIsItsSha512InLowerCaseHex)
{
    const auto file = platform.root().getChildFile ("data.bin");
    // Sizes around 64 KiB blocks: nothing, a few bytes, exactly one block, and three blocks with 7
    // bytes over (196615). Reading in pieces must neither lose the short last piece nor stumble
    // when there is none.
    const struct
    {
        std::string content;
    } cases[] = { { "" }, { "abc" }, { std::string (65536, 'z') }, { std::string (65536 * 3 + 7, 'y') } };
    for (const auto& c : cases)
    {
        writeText (file, c.content);
        EXPECT_EQ (fileSha512Hex (file), sha512Hex (c.content)) << c.content.size();
    }
    EXPECT_EQ (fileSha512Hex (juce::File ("/nonexistent/qel/file")), "");
    EXPECT_EQ (fileSha512Hex (platform.root()), "") << "a folder has no digest";
    // The known digest of "abc" (FIPS 180-2).
    writeText (file, "abc");
    // The loop above only compares two implementations with each other; this fixed value would
    // also catch an error both share.
    EXPECT_EQ (fileSha512Hex (file), "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
                                     "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
}

// Downloads over TLS, from the origin the signed address names.
class UpdateDownloadHttps : public ::testing::Test
{
protected:
    void SetUp() override { QEL_REQUIRE_HTTPS (https); }

    // Always offers the digest of installer, so tests that serve other content fill in their own
    // UpdateInfo.
    UpdateDownload download (const juce::String& url)
    {
        UpdateInfo info;
        info.valid = info.reached = info.updateAvailable = true;
        info.latest = "1.2.0";
        info.url = url;
        info.sha512 = sha512Hex (installer);
        auto c = testConfig();
        c.downloadFolder = platform.root().getChildFile ("downloads");
        return UpdateChecker::downloadUpdate (c, info, progress);
    }

    platform::ScopedTestPlatform platform;
    HttpsTestService https;
    std::shared_ptr<std::atomic<float>> progress = std::make_shared<std::atomic<float>> (0.0f);
};

TEST_F (UpdateDownloadHttps, ARedirectIsFollowedOnlyWithinTheSignedAddressesOrigin)
{
    // The same bytes wherever they are asked for: only where they come from decides.
    TestHttpServer plain;
    plain.route ("/files/a.zip", HttpReply::bytes (installer));
    https.server.route ("/files/a.zip", HttpReply::bytes (installer));
    https.server.route ("/files/moved.zip", HttpReply::redirect ("/files/a.zip"));
    // Leaves the origin by its scheme and port: from HTTPS to the plain server.
    https.server.route ("/files/to-plain.zip", HttpReply::redirect (plain.url ("/files/a.zip").toStdString()));
    // Points at the same server and the same file, but under the host name localhost. A different
    // name alone makes it another origin.
    https.server.route ("/files/to-other-name.zip", HttpReply::redirect (https.server.url ("/files/a.zip", "localhost").toStdString()));

    const struct
    {
        const char* path;
        bool ok;
        const char* error;
    } cases[] = {
        { "/files/a.zip", true, "" },
        { "/files/moved.zip", true, "" },
        { "/files/to-plain.zip", false, "Can't Reach The Server" },
        { "/files/to-other-name.zip", false, "Can't Reach The Server" },
    };
    for (const auto& c : cases)
    {
        // Starts each case with an empty place, so every result comes from a fetch and not from a
        // file an earlier case saved.
        platform.root().getChildFile ("downloads").deleteRecursively();
        const auto result = download (https.server.url (c.path));
        EXPECT_EQ (result.ok, c.ok) << c.path;
        EXPECT_EQ (result.errorText, c.error) << c.path;
        if (c.ok)
        {
            EXPECT_EQ (readBytes (result.file), installer) << c.path;
        }
    }
    EXPECT_TRUE (plain.requests().empty());
    // One request from the direct case and one from following moved.zip. A third would mean the
    // redirect to the other host name had been followed.
    EXPECT_EQ (https.server.requestsFor ("/files/a.zip"), 2);
}

TEST_F (UpdateDownloadHttps, AnAnnouncedLengthAboveTheCapIsRefusedBeforeAnythingIsRead)
{
    const long long cap = 1 << 20;
    const struct
    {
        const char* name;
        long long announced;
    } cases[] = {
        { "100 GiB", 100LL << 30 },
        { "one byte over the cap", cap + 1 },
    };
    for (const auto& c : cases)
    {
        // A new server for each case, so the count of bytes sent starts at zero and stopping it
        // leaves the fixture's server running for the last part.
        TestHttpsServer server (https.authority);
        auto endless = HttpReply::withMode (HttpReply::Mode::Endless);
        // The announced length is only a claim in the head; the body behind it does not end there
        // by itself. The second case announces 1048577 bytes against a cap of 1048576.
        endless.announcedLength = c.announced;
        server.route ("/files/big.zip", endless);
        auto config = testConfig();
        config.downloadFolder = platform.root().getChildFile ("downloads");
        config.maxDownloadBytes = cap;
        UpdateInfo info;
        info.url = server.url ("/files/big.zip");
        info.sha512 = sha512Hex (installer);
        const auto result = UpdateChecker::downloadUpdate (config, info, progress);
        EXPECT_FALSE (result.ok) << c.name;
        EXPECT_EQ (result.errorText, "Download Was Damaged, Try Again") << c.name;
        EXPECT_EQ (config.downloadFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << c.name;
        // What the server could hand to the connection before it filled; read, the answer
        // would have gone on to the server's own limit of 64 MiB.
        server.stop();
        // A quarter of the server's own 64 MiB: room for what the connection buffers take in, but
        // too little for a body that was being read.
        EXPECT_LT (server.endlessBytesSent(), size_t (16) << 20) << c.name;
    }

    // At the cap exactly, the whole answer is taken.
    const std::string full (static_cast<size_t> (cap), 'c');
    https.server.route ("/files/full.zip", HttpReply::bytes (full));
    auto config = testConfig();
    config.downloadFolder = platform.root().getChildFile ("downloads");
    config.maxDownloadBytes = cap;
    // Only the address and the digest are filled in, and the download is still expected to
    // succeed: it does not depend on the flags that offer() sets.
    UpdateInfo info;
    info.url = https.server.url ("/files/full.zip");
    info.sha512 = sha512Hex (full);
    EXPECT_TRUE (UpdateChecker::downloadUpdate (config, info, progress).ok);
}

TEST_F (UpdateDownloadHttps, ASlowOrStalledDownloadEndsAtItsTimeLimitAsDamaged)
{
    auto slow = HttpReply::bytes (installer);
    slow.mode = HttpReply::Mode::Trickle; // 200 bytes a second: fast enough for the connection's own guard
    // 20 bytes every 100 ms: 200021 bytes would need about 1000 seconds.
    slow.trickleBytes = 20;
    slow.trickleIntervalMs = 100;
    https.server.route ("/files/slow.zip", slow);
    auto stalled = HttpReply::bytes (installer);
    stalled.mode = HttpReply::Mode::Trickle; // the head and 20 bytes, then nothing for a minute
    stalled.trickleBytes = 20;
    stalled.trickleIntervalMs = 60000;
    https.server.route ("/files/stalled.zip", stalled);
    https.server.route ("/files/silent.zip", HttpReply::withMode (HttpReply::Mode::Stall));

    for (const char* path : { "/files/slow.zip", "/files/stalled.zip", "/files/silent.zip" })
    {
        auto config = testConfig();
        config.downloadFolder = platform.root().getChildFile ("downloads");
        // Whatever the size, a second: the limit, not the machine's speed, decides.
        config.downloadTimeFloorMs = 1000;
        // At 2^40 bytes a second the share that grows with the size is far below a millisecond for
        // these files, so the floor of 1000 ms is the whole limit.
        config.slowestDownloadBytesPerSecond = std::int64_t (1) << 40;
        UpdateInfo info;
        info.url = https.server.url (path);
        info.sha512 = sha512Hex (installer);

        // On the worker, so that a download that never ends can be cancelled after the test.
        UpdateWorker::retain();
        auto cancellation = std::make_shared<UpdateCancellation>();
        std::atomic<bool> finished { false };
        UpdateDownload result;
        UpdateWorker::submit (cancellation, [&] {
            // As in the cancellation test, result is written before finished is set. The waiting
            // thread relies on that order.
            result = UpdateChecker::downloadUpdate (config, info, progress);
            finished = true;
        });
        // A hang guard only: the slow answer would take about 17 minutes.
        EXPECT_TRUE (pumpUntil ([&] { return finished.load(); }, 20000)) << path;
        cancellation->cancel();
        UpdateWorker::release();
        EXPECT_FALSE (result.ok) << path;
        EXPECT_EQ (result.errorText, "Download Was Damaged, Try Again") << path;
        EXPECT_EQ (config.downloadFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << path;
    }
}

// Checks the default config. The limit is the larger of a fixed floor and the time the size needs
// at the slowest accepted rate, not their sum: 256 MiB gets 5 minutes and 512 MiB gets 10, which
// is about 895000 bytes a second. At that rate 30 MiB would need only some 35 seconds, so the 5
// minute floor applies.
TEST (UpdateDownloadTimeLimit, GrowsWithTheSizeAboveItsFloor)
{
    UpdateCheckerConfig config;
    const struct
    {
        std::int64_t bytes;
        std::int64_t limitMs;
    } cases[] = {
        { 0, 5 * 60 * 1000 },
        { std::int64_t (30) << 20, 5 * 60 * 1000 },
        { std::int64_t (256) << 20, 5 * 60 * 1000 },
        { std::int64_t (512) << 20, 10 * 60 * 1000 },
    };
    // The 256 MiB case sits right where floor and rate meet, so a second of tolerance absorbs the
    // rounding of the rate.
    for (const auto& c : cases)
        EXPECT_NEAR (static_cast<double> (downloadTimeLimitMs (config, c.bytes)), static_cast<double> (c.limitMs), 1000.0) << c.bytes;
}
