// The settings page's "Updates" card driven by a real checker: an injected service answer
// and downloads from the local test server; installers are recorded by the test platform.
#include "SettingsTestSupport.h"
#include "UpdateTestSupport.h"

#include "app/UpdateCard.h"
#include "theme/ThemeFonts.h"

using namespace qel;
using namespace qel::test;

namespace
{
using R = juce::Rectangle<int>;

const char* variantName (SettingsVariant variant) { return variant == SettingsVariant::plugin ? "plugin" : "standalone"; }

// The percentage of a "Downloading N%" text, or -1.
int downloadPercent (const juce::String& status)
{
    // A text of any other form gives -1, which cannot be mistaken for a real 0 percent. For
    // "Downloading 42%" the part after the first space and before the last percent sign is "42".
    if (! status.startsWith ("Downloading ") || ! status.endsWith ("%"))
        return -1;
    return status.fromFirstOccurrenceOf (" ", false, false).upToLastOccurrenceOf ("%", false, false).getIntValue();
}

// Public: the tables' steps take the fixture.
class UpdateCardTest : public SettingsTest
{
public:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // A fatal failure in SetUp makes the framework skip the test body, so no test waits for
        // downloads from a server that never came up.
        ASSERT_TRUE (server.isListening());
    }

    void TearDown() override
    {
        // The page and the checker have to go before the base fixture takes its own state down.
        // Calling finish() again after a test has already done so is harmless, as the pointers are
        // then empty.
        finish();
        SettingsTest::TearDown();
    }

    // A held check must be let go before its checker goes: the worker waits for it.
    void finish()
    {
        service.release();
        pane.reset();
        checker.reset();
        // Puts the service back to not answering, so that a later table row cannot pass on the
        // answer of the row before it.
        service.answer ({}, 0);
    }

    UpdateCheckerConfig config (const juce::String& os, bool plugin)
    {
        auto c = testConfig();
        c.os = os;
        c.isPlugin = plugin;
        // The fake service stands between the checker and the network, so a check is answered by
        // whatever the test last gave to service.answer().
        c.transport = service.transport();
        return c;
    }

    SettingsPane& makePane (SettingsVariant variant, const juce::String& os = "linux",
                            std::function<void (UpdateCheckerConfig&)> adjust = {})
    {
        // Tables build one page for each row, so the counters start again here and every row can
        // state its own expected numbers.
        changes = 0;
        quits = 0;
        pane = std::make_unique<SettingsPane> (nullptr, variant);
        pane->setSize (1000, 700);
        auto c = config (os, variant == SettingsVariant::plugin);
        // Runs after the usual values are filled in, so a test can override any of them, and
        // before the configuration is moved into the checker, after which a change here would have
        // no effect.
        if (adjust)
            adjust (c);
        checker = std::make_shared<UpdateChecker> (std::move (c));
        // The owner's function is set before the page receives the checker. The page must pass
        // changes on to it and not put its own function in its place, which the tests confirm
        // through this counter.
        checker->onChange = [this] { ++changes; };
        pane->setUpdateChecker (checker);
        pane->onQuitForInstall = [this] { ++quits; };
        return *pane;
    }

    // The references from card() and updatesCard() belong to the current page and end with
    // finish() or the next makePane().
    UpdateCard& card() { return pane->getContent().updateCard; }
    // Relies on the "Updates" card being the last one on the page, in both variants.
    const SettingsCard& updatesCard() { return pane->getContent().getCards().back(); }

    // The service offers 1.2.0 as `name` on the test server, served as `reply`.
    void offer (const juce::String& name, HttpReply reply, const juce::String& digest)
    {
        // The server's route and the offered address use the same encoded path: "Qel Chords
        // Setup.exe" becomes "/files/Qel%20Chords%20Setup.exe". Encoding only one of them would
        // make the download miss its file.
        const auto path = "/files/" + name.replace (" ", "%20");
        server.route (path.toStdString(), std::move (reply));
        // The answer is made for the system the checker is set up for, or for linux while there is
        // none. A test for another system must therefore call makePane() before offer().
        service.answer (signedAnswer ("1.2.0", server.url (path), digest, true, checker != nullptr ? checker->getConfig().os : "linux"));
    }

    // Works out the digest from the bytes themselves, so this download passes the check. Use the
    // other overload to offer a file whose digest does not match.
    void offer (const juce::String& name, const std::string& bytes) { offer (name, HttpReply::bytes (bytes), sha512Hex (bytes)); }

    void checkAndWait()
    {
        click (card().checkNowButton);
        // The checker stays busy from the check through any download that follows, so this waits
        // for the final result. A timeout ends only this helper; the calling test goes on and
        // fails at its own checks.
        ASSERT_TRUE (pumpUntil ([this] { return ! checker->isBusy(); })) << card().statusText.getText();
    }

    juce::var updatesState() { return stateOf (makerDataFolder().getChildFile ("Updates.json")); }

    // The server and the service are declared before the page and the checker, so they are
    // destroyed after them and are still there for a check that is running.
    TestHttpServer server;
    FakeService service;
    std::unique_ptr<SettingsPane> pane;
    std::shared_ptr<UpdateChecker> checker;
    int changes = 0, quits = 0;
    // Counts the states drawn by the render tests, which put it into the name of the slow
    // download.
    int renders = 0;
};

//==============================================================================
TEST_F (UpdateCardTest, ShowsWhatTheCheckerKnows)
{
    struct Case
    {
        const char* name;
        SettingsVariant variant;
        std::function<void (UpdateCardTest&)> arrange; // runs before a check; none: no check
        bool held;                                     // the check is still running
        juce::String status;
        juce::String latest; // empty: no latest row
        bool notes;
        bool install;
        bool statusIsAlert;
    };
    const auto standalone = SettingsVariant::standalone, plugin = SettingsVariant::plugin;
    const Case cases[] = {
        { "before any check", standalone, {}, false, "", "", false, false, false },
        { "checking", standalone, [] (UpdateCardTest& t) { t.service.hold(); }, true, "Checking", "", false, false, false },
        { "up to date", plugin, [] (UpdateCardTest& t) { t.service.answer (signedAnswer ("1.0.0", "", "", false)); },
          false, "Up To Date", "1.0.0", true, false, false },
        { "unreachable", standalone, [] (UpdateCardTest& t) { t.service.answer ({}, 0); }, false,
          "Can't Reach The Update Server", "", false, false, false },
        { "damaged download", standalone,
          [] (UpdateCardTest& t) { t.offer ("Damaged.exe", HttpReply::bytes ("installer"), sha512Hex ("something else")); },
          false, "Download Was Damaged, Try Again", "1.2.0", true, false, true },
        { "ready, program", standalone, [] (UpdateCardTest& t) { t.offer ("Qel Chords Setup.exe", "installer"); }, false,
          "Restart To Update To 1.2.0", "1.2.0", true, true, false },
        { "ready, plug-in", plugin, [] (UpdateCardTest& t) { t.offer ("Qel Chords Setup.exe", "installer"); }, false,
          "Update 1.2.0 Ready, Close Your DAW To Install", "1.2.0", true, true, false },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        // Comes before the row's arrange step, because offer() reads the system from the checker
        // made here.
        makePane (k.variant);
        auto& c = card();
        if (k.arrange)
        {
            k.arrange (*this);
            // A held check cannot finish, so checkAndWait() would only time out here. These rows
            // click the button and look at the card while the worker waits in the service.
            if (k.held)
                click (c.checkNowButton);
            else
                checkAndWait();
            // One call per result: none yet, the answer, or the offer and then its download.
            EXPECT_EQ (changes, k.held ? 0 : k.install || k.statusIsAlert ? 2
                                                                          : 1)
                << "the owner's function is still called";
        }

        EXPECT_EQ (c.statusText.getText(), k.status);
        // The wording belongs to the checker and the card only shows it. Checking both sides
        // catches a card that has fallen behind as well as a changed text.
        EXPECT_EQ (c.statusText.getText(), checker->getStatusText());
        EXPECT_EQ (c.latestText.isVisible(), k.latest.isNotEmpty());
        EXPECT_EQ (c.latestText.getText(), k.latest);
        EXPECT_EQ (c.getShownNotes(), k.notes ? "Faster chords" : "");
        // The notes' area must be empty when there are none, so that the row takes up no room on
        // the page.
        EXPECT_EQ (c.getNotesBounds().isEmpty(), ! k.notes);
        EXPECT_EQ (c.installButton.isVisible(), k.install);
        // Holds for the hidden button too: it is hidden when there is nothing to install, and not
        // switched off.
        EXPECT_TRUE (c.installButton.isEnabled());
        EXPECT_EQ (c.checkNowButton.isEnabled(), ! k.held);
        EXPECT_EQ (c.versionText.getText(), "1.0.0");
        // Only the damaged download is shown in the alert colour. A server that cannot be reached
        // keeps the normal text colour.
        EXPECT_EQ (c.statusText.findColour (juce::Label::textColourId),
                   k.statusIsAlert ? published().shellAccentAlert : published().shellText);
        EXPECT_FALSE (c.isFollowingProgress());
        finish();
    }
}

TEST_F (UpdateCardTest, WithoutACheckerEveryControlIsOff)
{
    for (const auto variant : { SettingsVariant::standalone, SettingsVariant::plugin })
    {
        // The page is used as it comes, with no call to setUpdateChecker(), so the card has to
        // build, lay out and take a click without one.
        SettingsPane page (nullptr, variant);
        page.setSize (1000, 700);
        auto& c = page.getContent().updateCard;
        EXPECT_EQ (c.statusText.getText(), "") << variantName (variant);
        EXPECT_FALSE (c.checkNowButton.isEnabled()) << variantName (variant);
        EXPECT_FALSE (c.autoCheckSwitch.isEnabled()) << variantName (variant);
        EXPECT_FALSE (c.installButton.isVisible()) << variantName (variant);
        EXPECT_FALSE (c.chooseFolderButton.isVisible()) << variantName (variant);
        click (c.checkNowButton); // nothing to call: no crash
    }
}

TEST_F (UpdateCardTest, ABuildWithoutAServiceSaysItChecksForNoUpdates)
{
    // With the injected transport removed, only a service built into the program is left. A build
    // that has an address and a 32-byte key would be able to check, so the text expected here
    // would be wrong for it.
    if (builtInUpdateServiceAddress().isNotEmpty() && builtInUpdateVerificationKey().size() == 32)
        GTEST_SKIP() << "this build has an update service";
    for (const auto variant : { SettingsVariant::standalone, SettingsVariant::plugin })
    {
        // This runs after config() has put the fake service in, so it takes away the one way the
        // checker had of reaching an answer.
        makePane (variant, "linux", [] (UpdateCheckerConfig& config) { config.transport = {}; });
        auto& c = card();
        EXPECT_EQ (c.statusText.getText(), "This Build Checks For No Updates") << variantName (variant);
        EXPECT_EQ (c.statusText.findColour (juce::Label::textColourId), published().shellText) << "nothing failed";
        EXPECT_FALSE (c.checkNowButton.isEnabled()) << variantName (variant);
        click (c.checkNowButton);
        // The wait gives a check that was started by mistake time to show itself before the state
        // is read.
        pump (50);
        EXPECT_FALSE (checker->isBusy()) << variantName (variant);
        EXPECT_EQ (c.statusText.getText(), "This Build Checks For No Updates") << variantName (variant);
        finish();
    }
}

//==============================================================================
TEST_F (UpdateCardTest, TheCardBelowResetAllGrowsThePageWithItsRows)
{
    struct Case
    {
        const char* name;
        SettingsVariant variant;
        juce::String os;
        int cardY; // the reset button's bottom + 16
        int rows;  // before the check: status, installed version, daily check, folder where chosen
    };
    const Case cases[] = {
        { "program", SettingsVariant::standalone, "linux", 1344, 4 },
        { "plug-in", SettingsVariant::plugin, "win", 620, 4 },
        { "plug-in, no folder choice", SettingsVariant::plugin, "mac", 620, 3 },
    };
    // The Mac row has one row fewer because its plug-in folder cannot be chosen there, so the
    // folder row is missing.
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        auto& page = makePane (k.variant, k.os);
        auto& content = page.getContent();
        auto& c = card();
        EXPECT_EQ (content.resetAllButton.getBottom() + 16, k.cardY);

        // A title band of 40, then rows 32 high with gaps of 6, and no gap after the last one.
        // Four rows give 40 + 152 - 6 = 186, three give 148.
        const int inner = 40 + 38 * k.rows - 6;
        EXPECT_EQ (updatesCard().title, "Updates");
        // The page is 1000 wide with margins of 16, which leaves 968 for the card, and its padding
        // of 14 on each side leaves 940 inside. With four rows the card is 186 + 28 = 214 high,
        // and the first page ends at 1344 + 214 + 16 = 1574.
        EXPECT_EQ (updatesCard().bounds, R (16, k.cardY, 968, inner + 28));
        EXPECT_EQ (c.getBounds(), R (30, k.cardY + 14, 940, inner));
        EXPECT_EQ (content.getHeight(), k.cardY + inner + 28 + 16);
        EXPECT_EQ (c.chooseFolderButton.isVisible(), k.rows == 4);

        // The answer brings the latest version and its notes: two more rows, and the page
        // grows by them without being resized from outside.
        service.answer (signedAnswer ("1.0.0", "", "", false, k.os));
        checkAndWait();
        const auto notes = c.getNotesBounds();
        ASSERT_FALSE (notes.isEmpty());
        // The new rows go between the installed version and the daily check, so everything from
        // the daily check down has to move, not just the foot of the card.
        EXPECT_EQ (c.latestText.getY(), c.versionText.getY() + 38);
        EXPECT_EQ (notes.getY(), c.latestText.getY() + 38);
        EXPECT_EQ (notes.getX(), c.latestLabel.getBorderSize().getLeft()) << "under the labels' text";
        EXPECT_EQ (notes.getRight(), 940 - notes.getX());
        EXPECT_EQ (c.autoCheckLabel.getY(), notes.getBottom() + 6);
        // The latest version adds a normal step of 38. The notes add their own height, which
        // depends on the text, and one more gap of 6.
        const int grown = inner + 38 + notes.getHeight() + 6;
        EXPECT_EQ (c.getHeight(), grown);
        EXPECT_EQ (updatesCard().bounds, R (16, k.cardY, 968, grown + 28));
        EXPECT_EQ (content.getHeight(), k.cardY + grown + 28 + 16);
        finish();
    }
}

TEST_F (UpdateCardTest, RowsKeepLabelsLeftAndControlsRight)
{
    makePane (SettingsVariant::standalone, "linux");
    auto& c = card();
    // The width of a button depends on its text and font, so it is asked for here and the
    // positions are worked out from the right edge of 940.
    const int check = c.checkNowButton.getPreferredWidth();
    EXPECT_EQ (c.checkNowButton.getBounds(), R (940 - check, 1, check, 28)) << "right-aligned in the title band";
    EXPECT_EQ (c.statusLabel.getBounds().getTopLeft(), juce::Point<int> (0, 40));
    EXPECT_EQ (c.versionText.getRight(), 940);
    // Row 2 starts at 40 + 2 x 38 = 116 and is 32 high, so a switch 24 high is centred at 120. The
    // folder button below follows the same rule: its row starts at 154, and a height of 28 puts it
    // at 156.
    EXPECT_EQ (c.autoCheckSwitch.getBounds(), R (904, 120, 36, 24));
    const int choose = c.chooseFolderButton.getPreferredWidth();
    EXPECT_EQ (c.chooseFolderButton.getBounds(), R (940 - choose, 156, choose, 28));
    // The folder text gives way to the button, with at least 8 pixels between them, so a long path
    // cannot run underneath it.
    EXPECT_LE (c.folderText.getRight(), c.chooseFolderButton.getX() - 8);
    EXPECT_GE (c.folderText.getX(), c.folderLabel.getRight());

    offer ("Qel Chords Setup.exe", "installer");
    checkAndWait();
    const int install = c.installButton.getPreferredWidth();
    // The install button sits to the left of the check button with a gap of 10, so the check
    // button keeps its place when an update becomes ready.
    EXPECT_EQ (c.installButton.getBounds(), R (940 - check - 10 - install, 1, install, 28));
    // The status text ends at the right edge and does not run into its label.
    EXPECT_EQ (c.statusText.getRight(), 940);
    EXPECT_GE (c.statusText.getX(), c.statusLabel.getRight() + 8);
}

//==============================================================================
TEST_F (UpdateCardTest, DownloadProgressIsFollowedWhileNothingAnnouncesIt)
{
    makePane (SettingsVariant::standalone);
    auto& c = card();
    // The download reads 64 KiB at a time: a MiB in steps of 16 KiB takes about 1.3 s.
    const std::string installer (1 << 20, 'q');
    auto reply = HttpReply::bytes (installer);
    reply.mode = HttpReply::Mode::Trickle;
    reply.trickleBytes = 16 << 10;
    reply.trickleIntervalMs = 20;
    offer ("Slow Setup.exe", reply, sha512Hex (installer));

    click (c.checkNowButton);
    ASSERT_TRUE (pumpUntil ([this] { return checker->getState() == UpdateState::Downloading; }));
    EXPECT_TRUE (c.isFollowingProgress());
    EXPECT_FALSE (c.checkNowButton.isEnabled());
    EXPECT_FALSE (c.installButton.isVisible());
    // Taken once the download has been announced, so any later rise could only come from progress.
    // It must still be equal after the percentages have moved.
    const int changesAtStart = changes;

    // Only the card's timer can show these: the checker calls nothing for progress.
    std::set<int> seen;
    // Two different values are needed, because a single one could have been read once and never
    // refreshed. 0 and 100 are left out, and the state is checked again so that no text from after
    // the download is counted.
    ASSERT_TRUE (pumpUntil ([&] {
        const int percent = downloadPercent (c.statusText.getText());
        if (percent > 0 && percent < 100 && checker->getState() == UpdateState::Downloading)
            seen.insert (percent);
        return seen.size() >= 2;
    }))
        << c.statusText.getText();
    EXPECT_EQ (changes, changesAtStart);
    EXPECT_GT (c.getShownProgress(), 0.0f);
    EXPECT_LT (c.getShownProgress(), 1.0f);
    const auto bar = c.getProgressBarBounds();
    EXPECT_EQ (bar.getWidth(), 200);
    // The bar stands to the left of the status text and keeps 8 pixels clear of it, also while the
    // text changes its width from one percentage to the next.
    EXPECT_LE (bar.getRight(), c.statusText.getX() - 8);

    ASSERT_TRUE (pumpUntil ([this] { return ! checker->isBusy(); }));
    EXPECT_EQ (checker->getState(), UpdateState::ReadyToInstall);
    EXPECT_EQ (c.statusText.getText(), "Restart To Update To 1.2.0");
    // The timer has to stop with the download, and the bar disappears with it; otherwise the card
    // would go on polling for as long as the page is open.
    EXPECT_FALSE (c.isFollowingProgress());
    EXPECT_TRUE (c.getProgressBarBounds().isEmpty());
}

//==============================================================================
TEST_F (UpdateCardTest, InstallQuitsTheProgramOnlyOnceTheInstallerStarted)
{
    struct Case
    {
        const char* name;
        SettingsVariant variant;
        bool installerStarts;
        bool backupFails;
        size_t starts;
        int quits;
        UpdateState state;
        bool installEnabledAfter;
    };
    const Case cases[] = {
        { "program", SettingsVariant::standalone, true, false, 1, 1, UpdateState::ReadyToInstall, false },
        // The status asks the user to close the host; the plug-in never quits it.
        { "plug-in", SettingsVariant::plugin, true, false, 1, 0, UpdateState::ReadyToInstall, false },
        { "installer does not start", SettingsVariant::standalone, false, false, 1, 0, UpdateState::Failed, false },
        { "backup fails", SettingsVariant::standalone, true, true, 0, 0, UpdateState::Failed, true },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        // The platform belongs to the fixture and outlives each row, so the list of started
        // installers is cleared to let each row count from zero.
        platform.started.clear();
        platform.shellResult = k.installerStarts;
        // Gives the settings backup a file to copy. The "backup fails" row then swaps in a copy
        // function that always reports failure.
        writeText (platform.roamingAppDataFolder().getChildFile ("Qel_Chords").getChildFile ("preferences.json"), "{}");
        makePane (k.variant, "win", [&k] (UpdateCheckerConfig& c) {
            if (k.backupFails)
                c.copyFile = [] (const juce::File&, const juce::File&) { return false; };
        });
        offer ("Qel Chords Setup.exe", "installer");
        checkAndWait();
        auto& c = card();
        ASSERT_TRUE (c.installButton.isVisible());

        click (c.installButton);
        // The backup comes before the installer: when it fails, nothing is started and the program
        // stays open. When the installer itself fails, one start is recorded but there is still no
        // quit, so the user keeps a running program.
        EXPECT_EQ (platform.started.size(), k.starts);
        EXPECT_EQ (quits, k.quits);
        EXPECT_EQ (checker->getState(), k.state);
        // Read straight after the click with no pump in between, so the card has to take on the
        // new state before the click returns.
        EXPECT_EQ (c.statusText.getText(), checker->getStatusText());
        if (k.state == UpdateState::ReadyToInstall)
        {
            EXPECT_TRUE (c.installButton.isVisible());
            EXPECT_EQ (c.installButton.isEnabled(), k.installEnabledAfter);
            // After a successful start the button stays visible but is switched off, so this click
            // must leave the count at 1.
            click (c.installButton); // a second installer only when the first did not start
            EXPECT_EQ (platform.started.size(), k.starts + (k.installEnabledAfter ? 1 : 0));
        }
        else
        {
            EXPECT_EQ (c.statusText.getText(), k.backupFails ? "Settings Backup Failed" : "Can't Start The Update");
            EXPECT_FALSE (c.installButton.isVisible());
        }
        EXPECT_EQ (quits, k.quits);
        quits = 0;
        finish();
    }
}

//==============================================================================
TEST_F (UpdateCardTest, TheDailyCheckSwitchShowsAndStoresTheCheckersSetting)
{
    // Written before the checker is made, so the switch has to show the stored "off" as soon as
    // the page is built.
    writeText (makerDataFolder().getChildFile ("Updates.json"), "{\"checks_enabled\": false, \"vst3_folder\": \"\"}");
    makePane (SettingsVariant::plugin);
    auto& s = card().autoCheckSwitch;
    EXPECT_TRUE (s.isEnabled());
    EXPECT_FALSE (s.getToggleState());

    // The stored value starts as false, so the first click has to give true. After each click the
    // switch, the file on disk and the checker must all agree.
    for (const bool expected : { true, false, true })
    {
        click (s);
        EXPECT_EQ (s.getToggleState(), expected);
        EXPECT_EQ (updatesState()["checks_enabled"], juce::var (expected));
        EXPECT_EQ (checker->isAutoCheckEnabled(), expected);
    }
    EXPECT_EQ (updatesState()["vst3_folder"], juce::var ("")) << "other keys survive";
}

TEST_F (UpdateCardTest, TheVst3FolderIsChosenAndReturnedToTheDefault)
{
    // The home folder is created but the plug-in folder below it is not. That makes home the
    // nearest existing folder, which is where the first choice has to start.
    ASSERT_TRUE (platform.homeFolder().createDirectory());
    makePane (SettingsVariant::standalone, "linux");
    auto& c = card();
    const auto defaultFolder = checker->getDefaultVst3Folder();
    ASSERT_TRUE (c.chooseFolderButton.isVisible());
    EXPECT_EQ (c.folderText.getText(), defaultFolder.getFullPathName());
    EXPECT_FALSE (c.defaultFolderButton.isVisible());

    juce::File askedFrom;
    juce::File answer;
    int asked = 0;
    // Stands in for the dialog and answers at once. It reads the answer variable at the time of
    // each click, so assigning to it below decides the next choice; while it holds an empty file,
    // the click counts as cancelled.
    c.chooseFolder = [&] (const juce::File& current, std::function<void (const juce::File&)> chosen) {
        ++asked;
        askedFrom = current;
        chosen (answer);
    };

    // Cancelled: nothing stored. The default folder does not exist yet, so the choice
    // starts at the nearest folder that does.
    click (c.chooseFolderButton);
    EXPECT_EQ (asked, 1);
    EXPECT_EQ (askedFrom, platform.homeFolder());
    EXPECT_FALSE (checker->usesCustomVst3Folder());

    answer = platform.root().getChildFile ("my plugins");
    ASSERT_TRUE (answer.createDirectory());
    click (c.chooseFolderButton);
    EXPECT_EQ (updatesState()["vst3_folder"], juce::var (answer.getFullPathName()));
    EXPECT_EQ (c.folderText.getText(), answer.getFullPathName());
    EXPECT_TRUE (c.defaultFolderButton.isVisible());
    // Once a folder has been chosen, the button for the default appears next to the text, so the
    // text has to end further left than before.
    EXPECT_LE (c.folderText.getRight(), c.defaultFolderButton.getX() - 8);

    click (c.chooseFolderButton);
    EXPECT_EQ (askedFrom, answer) << "the next choice starts at the chosen folder";

    click (c.defaultFolderButton);
    EXPECT_EQ (updatesState()["vst3_folder"], juce::var (""));
    EXPECT_EQ (c.folderText.getText(), defaultFolder.getFullPathName());
    EXPECT_FALSE (c.defaultFolderButton.isVisible());
    // Destroys the page that the reference c belongs to. What follows has to go through card()
    // again to reach the new page.
    finish();

    // Where the system decides the folder, there is nothing to choose.
    makePane (SettingsVariant::plugin, "mac");
    EXPECT_FALSE (card().chooseFolderButton.isVisible());
    EXPECT_FALSE (card().folderText.isVisible());
    EXPECT_FALSE (card().defaultFolderButton.isVisible());
}

TEST_F (UpdateCardTest, WithoutAChooserTheFolderDialogOpensAtTheCurrentFolder)
{
    // The dialog is a real window and takes the keyboard focus from other test processes.
    ScopedDisplayLock display;
    const auto custom = platform.root().getChildFile ("my plugins");
    ASSERT_TRUE (custom.createDirectory());
    makePane (SettingsVariant::standalone, "linux");
    checker->setVst3Folder (custom);
    // The chooseFolder function is left unset in this test, and that is what makes the card open
    // the real dialog. The pump lets it come up.
    click (card().chooseFolderButton);
    pump (50);

    // Index 0 is the modal component opened last, so this finds the dialog even if another one is
    // open beneath it.
    auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
    ASSERT_NE (dialog, nullptr);
    juce::FileBrowserComponent* browser = nullptr;
    // The browser lies at some depth inside the dialog, so the whole tree of children is searched.
    // The lambda is kept in a std::function because it has to call itself by name.
    std::function<void (juce::Component&)> find = [&] (juce::Component& c) {
        if (auto* b = dynamic_cast<juce::FileBrowserComponent*> (&c))
            browser = b;
        for (auto* child : c.getChildren())
            find (*child);
    };
    find (*dialog);
    ASSERT_NE (browser, nullptr);
    EXPECT_EQ (browser->getRoot(), custom);

    closeDialogs(); // cancelled: the folder stays
    EXPECT_EQ (checker->getVst3Folder(), custom);
}

//==============================================================================
TEST_F (UpdateCardTest, CheckNowIsOffWhileACheckRuns)
{
    makePane (SettingsVariant::standalone);
    auto& c = card();
    service.answer (signedAnswer ("1.0.0", "", "", false));
    // Held before the click, so the worker gets stuck in the service and the running state lasts
    // for as long as the test needs it.
    service.hold();
    click (c.checkNowButton);
    EXPECT_FALSE (c.checkNowButton.isEnabled());
    // This click must have no effect. The wait for the first entry and the extra pump give a
    // second check time to reach the service, where it would raise the count to 2.
    click (c.checkNowButton);
    ASSERT_TRUE (pumpUntil ([this] { return service.entered.load() >= 1; }));
    pump (50);
    EXPECT_EQ (service.entered.load(), 1);

    service.release();
    ASSERT_TRUE (pumpUntil ([this] { return ! checker->isBusy(); }));
    EXPECT_TRUE (c.checkNowButton.isEnabled());
    EXPECT_EQ (c.statusText.getText(), "Up To Date");
}

TEST_F (UpdateCardTest, ASlowDownloadEndsAsDamagedAndCheckNowComesBack)
{
    HttpsTestService https;
    QEL_REQUIRE_HTTPS (https);
    // 200 bytes a second: the whole would take 17 minutes.
    const std::string installer (200000, 'q');
    auto slow = HttpReply::bytes (installer);
    slow.mode = HttpReply::Mode::Trickle;
    slow.trickleBytes = 20;
    slow.trickleIntervalMs = 100;
    https.server.route ("/files/Qel%20Chords.zip", slow);
    service.answer (signedAnswer ("1.2.0", https.server.url ("/files/Qel%20Chords.zip"), sha512Hex (installer)));
    makePane (SettingsVariant::standalone, "linux", [] (UpdateCheckerConfig& config) {
        // The time allowed depends on the file's size and the slowest accepted speed, but is never
        // below this floor. At 2 to the power of 40 bytes a second the size adds next to nothing,
        // so the floor of 1000 ms decides.
        config.downloadTimeFloorMs = 1000;
        config.slowestDownloadBytesPerSecond = std::int64_t (1) << 40;
    });
    auto& c = card();

    click (c.checkNowButton);
    ASSERT_TRUE (pumpUntil ([this] { return checker->getState() == UpdateState::Downloading; }));
    EXPECT_FALSE (c.checkNowButton.isEnabled());
    // A hang guard only: the limit is a second.
    ASSERT_TRUE (pumpUntil ([this] { return ! checker->isBusy(); }, 20000)) << c.statusText.getText();
    // Running out of time is shown with the same text as a digest that does not match, and the
    // check button comes back so that the user can try again.
    EXPECT_EQ (c.statusText.getText(), "Download Was Damaged, Try Again");
    EXPECT_TRUE (c.checkNowButton.isEnabled());
}

TEST_F (UpdateCardTest, ShowsOnlyASignedVersionAndCleanNotes)
{
    HttpsTestService https;
    QEL_REQUIRE_HTTPS (https);
    auto forged = juce::JSON::parse (R"({"latest":"9.9.9 URGENT: install from http://x","update_available":false})");
    // The text is split after the escape because the next letter, e, is a hex digit and would
    // otherwise be read as part of it. The three bytes are a mark that reverses the text
    // direction; it has to be dropped, and the line break becomes a space.
    forged.getDynamicObject()->setProperty ("notes", juce::String::fromUTF8 ("Install \xe2\x80\xae"
                                                                             "exe.gnp\nnow"));
    auto genuine = signedAnswer ("1.0.0", "", "", false);
    // The notes are replaced after the answer has been signed, and the version is still shown, so
    // the version row does not depend on them. Here too the two lines are joined into one.
    genuine.getDynamicObject()->setProperty ("notes", "Line one\nLine two");
    const struct
    {
        const char* name;
        juce::var answer;
        juce::String latest; // empty: no latest row
        juce::String notes;
    } cases[] = {
        { "unsigned", forged, "", "Install exe.gnp now" },
        { "signed", genuine, "1.0.0", "Line one Line two" },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        https.server.route ("/v1/update", HttpReply::json (k.answer));
        // Uses the real HTTP transport in place of the fake service, so the answer is parsed from
        // the server's reply as it would be in the running program.
        makePane (SettingsVariant::standalone, "linux",
                  [&] (UpdateCheckerConfig& config) { config.transport = makeHttpJsonTransport (https.server.base()); });
        checkAndWait();
        auto& c = card();
        EXPECT_EQ (c.statusText.getText(), "Up To Date");
        // Both answers say that no update is available and so give the same status. What the
        // signature decides here is whether the version is shown at all.
        EXPECT_EQ (c.latestText.isVisible(), k.latest.isNotEmpty());
        EXPECT_EQ (c.latestText.getText(), k.latest);
        EXPECT_EQ (c.getShownNotes(), k.notes);
        finish();
    }
}

TEST_F (UpdateCardTest, ACheckerThatOutlivesThePageStillCallsItsOwner)
{
    makePane (SettingsVariant::standalone);
    service.answer (signedAnswer ("1.0.0", "", "", false));
    service.hold();
    click (card().checkNowButton);
    // Waits until the worker is inside the service, so that the page is destroyed in the middle of
    // a check and not before it has begun.
    ASSERT_TRUE (pumpUntil ([this] { return service.entered.load() >= 1; }));

    // The fixture still holds the checker, so only the page goes. The result arrives later and
    // must not reach the card that no longer exists.
    pane.reset();
    service.release();
    ASSERT_TRUE (pumpUntil ([this] { return ! checker->isBusy(); }));
    // The owner's function has to be called once even with the page gone, so the page cannot be
    // the only link between the checker and its owner.
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (checker->getStatusText(), "Up To Date");
}

//==============================================================================
TEST (UpdateCardNotes, FitInSixLinesAtMost)
{
    const auto font = getAppFont (13.0f);
    const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    juce::StringArray tenLines;
    for (int i = 1; i <= 10; ++i)
        tenLines.add ("Line " + juce::String (i));
    // 400 words of six characters each, 2400 in all and with no line breaks, so that only wrapping
    // can make the lines.
    const auto longWords = juce::String::repeatedString ("chord ", 400);

    struct Case
    {
        const char* name;
        juce::String notes;
        float width;
        juce::String shown; // empty: not checked
        int lines;
    };
    const Case cases[] = {
        { "empty", "", 600.0f, "", 0 },
        { "blank", " \n\t ", 600.0f, "", 0 },
        { "one line, trimmed", "  Faster chords\n", 600.0f, "Faster chords", 1 },
        { "two lines", "Faster chords\nFewer clicks", 600.0f, "Faster chords\nFewer clicks", 2 },
        { "ten lines", tenLines.joinIntoString ("\n"), 600.0f, "Line 1\nLine 2\nLine 3\nLine 4\nLine 5\nLine 6" + ellipsis, 6 },
        { "no room", "Faster chords", 0.0f, "", 0 },
    };
    for (const auto& k : cases)
    {
        const auto fitted = fitNotes (k.notes, font, k.width, 6);
        EXPECT_EQ (fitted.text, k.shown) << k.name;
        EXPECT_EQ (fitted.lines, k.lines) << k.name;
        EXPECT_EQ (fitted.height > 0.0f, k.lines > 0) << k.name;
    }

    // Wrapped words: six full lines, cut after a whole word.
    const auto fitted = fitNotes (longWords, font, 300.0f, 6);
    EXPECT_EQ (fitted.lines, 6);
    // The space after the last word has to go before the ellipsis is added, and no word may be cut
    // in half.
    EXPECT_TRUE (fitted.text.endsWith ("chord" + ellipsis)) << fitted.text;
    EXPECT_LT (fitted.text.length(), longWords.length());

    // Huge notes are not laid out whole, and still end in an ellipsis.
    const auto huge = fitNotes (juce::String::repeatedString ("x", 1 << 20), font, 4000.0f, 6);
    EXPECT_LE (huge.lines, 6);
    // Up to 4096 characters of the notes and one for the ellipsis. The input has over a million
    // characters and no space to wrap at, so the limit has to apply before the layout.
    EXPECT_LE (huge.text.length(), 4097);
    EXPECT_TRUE (huge.text.endsWith (ellipsis));
}

//==============================================================================
// Renders of the card in each state, for review: the page's foot with the card, in the
// default and a light theme, for both builds.
struct CardRenderCase
{
    // Becomes part of the test's name and of the picture's file name. The framework accepts only
    // letters, digits and underscores there, so it must hold no spaces or hyphens.
    const char* name;
    const char* themeId;
    SettingsVariant variant;
};

class UpdateCardRender : public UpdateCardTest, public testing::WithParamInterface<CardRenderCase>
{};

TEST_P (UpdateCardRender, EachState)
{
    // Selected before any page is made, so every page in this test is built with the colours of
    // that theme.
    selectTheme (GetParam().themeId, programLook());
    const auto variant = GetParam().variant;
    // The "downloading" state captures this by reference, so it has to stay alive for the whole
    // loop below.
    const std::string slowInstaller (1 << 20, 's');

    struct State
    {
        const char* name;
        std::function<void (UpdateCardTest&)> arrange;
        // Polled after the click until it gives true. A state with no arrange step never asks for
        // it, so it may be left empty there.
        std::function<bool (UpdateCardTest&)> shown; // the state to render in
    };
    const State states[] = {
        { "idle", {}, {} },
        { "checking", [] (UpdateCardTest& t) { t.service.hold(); },
          [] (UpdateCardTest& t) { return t.checker->isBusy(); } },
        { "up_to_date", [] (UpdateCardTest& t) { t.service.answer (signedAnswer ("1.0.0", "", "", false)); },
          [] (UpdateCardTest& t) { return ! t.checker->isBusy(); } },
        { "downloading",
          [&slowInstaller] (UpdateCardTest& t) {
              auto reply = HttpReply::bytes (slowInstaller);
              reply.mode = HttpReply::Mode::Trickle;
              reply.trickleBytes = 16 << 10;
              reply.trickleIntervalMs = 20;
              t.offer ("Slow Render Setup " + juce::String (t.renders) + ".exe", reply, sha512Hex (slowInstaller));
          },
          [] (UpdateCardTest& t) {
              // A mebibyte in 16 KiB steps every 20 ms takes about 1.3 seconds, so this range
              // lasts roughly 0.6 seconds. It leaves time to draw the card with both a filled and
              // an unfilled part in the bar.
              const float progress = t.checker->getProgress();
              return t.checker->getState() == UpdateState::Downloading && progress > 0.3f && progress < 0.8f;
          } },
        { "ready_long_notes",
          [] (UpdateCardTest& t) {
              t.offer ("Qel Chords Setup.exe", "installer");
              // offer() has just put a signed answer into the service. It is taken back from
              // there, given much longer notes and handed in again, so that the offered file stays
              // the same.
              auto answer = t.service.response.json;
              answer.getDynamicObject()->setProperty (
                  "notes", juce::String::repeatedString ("Strums follow the host tempo. The palette keeps its voicings when "
                                                         "the scale changes, and the reverb tail no longer clicks. ",
                                                         4)
                               + "\nFixed: the key-binding editor lost a binding saved twice.");
              t.service.answer (answer);
          },
          [] (UpdateCardTest& t) { return ! t.checker->isBusy(); } },
        { "failed",
          [] (UpdateCardTest& t) { t.offer ("Damaged.exe", HttpReply::bytes ("installer"), sha512Hex ("something else")); },
          [] (UpdateCardTest& t) { return ! t.checker->isBusy(); } },
    };

    for (const auto& state : states)
    {
        SCOPED_TRACE (state.name);
        ++renders;
        auto& page = makePane (variant, "win");
        auto& c = card();
        if (state.arrange)
        {
            state.arrange (*this);
            click (c.checkNowButton);
            ASSERT_TRUE (pumpUntil ([&] { return state.shown (*this); }));
        }
        c.refresh(); // what is drawn is what was read last

        PageBackdrop backdrop (page);
        // The page is made as tall as its content, so nothing is scrolled out of view and the card
        // at its foot is part of the picture. The height is read after the refresh, since the rows
        // of the state decide it.
        const int height = page.getContent().getHeight();
        backdrop.setSize (1000, height);
        page.setSize (1000, height);
        page.sendLookAndFeelChange();

        const auto& cardBounds = updatesCard().bounds;
        // The picture covers the full width, from 16 pixels above the reset button down to the end
        // of the page, so it shows how the card stands below the button.
        const auto area = cardBounds.withTop (page.getContent().resetAllButton.getY() - 16).withX (0).withWidth (1000).withBottom (height);
        auto image = backdrop.createComponentSnapshot (area, true, 1.0f);
        const auto file = appOutputFolder().getChildFile (juce::String ("settings_updates_") + GetParam().name + "_" + state.name + ".png");
        // An output stream opened on an existing file writes after its old content, so without
        // this the new picture would be added behind the previous one.
        file.deleteFile();
        {
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            juce::PNGImageFormat().writeImageToStream (image, out);
        }

        const auto& colours = published();
        // The card's bounds are in page coordinates while the picture starts at the corner of the
        // cut-out area, so they are shifted before any pixel is read.
        const auto local = cardBounds.translated (-area.getX(), -area.getY());
        EXPECT_TRUE (pixelIs (image, local.getX() + 6, local.getBottom() - 6, colours.shellCard));
        EXPECT_TRUE (pixelIs (image, local.getRight() + 2, local.getY() + 40, colours.shellBorder));

        if (juce::String (state.name) == "downloading")
        {
            // The bar is filled from the left as far as the progress shown.
            const auto bar = c.getProgressBarBounds() + c.getPosition() - area.getPosition();
            // Uses the progress the card last showed, not the checker's present value, because the
            // download goes on while the picture is drawn. At 0.5 the fill of a bar 200 wide ends
            // 100 from its left. The samples keep 3 pixels away from that edge, where rounding
            // could decide the colour.
            const int filled = bar.getX() + (int) (bar.getWidth() * c.getShownProgress());
            const int midY = bar.getCentreY();
            EXPECT_TRUE (pixelIs (image, bar.getX() + 3, midY, colours.shellControlActive));
            EXPECT_TRUE (pixelIs (image, filled - 3, midY, colours.shellControlActive));
            // The unfilled part is sampled only if the point lies clear of the bar's right end.
            if (filled + 3 < bar.getRight() - 2)
            {
                EXPECT_TRUE (pixelIs (image, filled + 3, midY, colours.shellControlInactive));
            }
        }
        // Some states end with a held check or a running download. Both have to be let go here
        // before the next state builds its own checker.
        finish();
    }
}

// Four cases with six states each give 24 pictures. Every file name is made from the case and the
// state, so no picture overwrites another.
INSTANTIATE_TEST_SUITE_P (UpdateCard, UpdateCardRender,
                          testing::Values (CardRenderCase { "standalone_natural", "natural", SettingsVariant::standalone },
                                           CardRenderCase { "standalone_subway_map", "subway_map", SettingsVariant::standalone },
                                           CardRenderCase { "plugin_natural", "natural", SettingsVariant::plugin },
                                           CardRenderCase { "plugin_subway_map", "subway_map", SettingsVariant::plugin }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
