// The built program, started as a user starts it: each run with a home folder of its own, on
// a bare X server of its own (no window manager), its exit code, files and windows checked.
#include "support/ProgramRun.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <signal.h>
#include <string>
#include <vector>

using qel::test::SpawnedProcess;
using qel::test::VirtualDisplay;

namespace
{
const juce::File programFile { QEL_PROGRAM_FILE };

// One picture per page, in the tab bar's order.
const juce::StringArray pageFiles { "scale.png", "palette.png", "sound.png", "fx.png",
                                    "humanize.png", "midi.png", "settings.png", "about.png" };

struct Picture
{
    juce::String name;
    int width = 0;
    int height = 0;
};

class ProgramTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (programFile.existsAsFile()) << programFile.getFullPathName();
        home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("qel-program-test-", "", false);
        ASSERT_TRUE (home.createDirectory());
    }

    void TearDown() override
    {
        processes.clear();
        display.reset();
        home.deleteRecursively();
    }

    void openDisplay (const std::string& screen = "1920x1080x24")
    {
        display = std::make_unique<VirtualDisplay> (screen);
        ASSERT_TRUE (display->isRunning()) << "Xvfb did not start";
    }

    std::map<std::string, std::string> environment() const
    {
        std::map<std::string, std::string> env { { "HOME", home.getFullPathName().toStdString() }, { "PATH", "/usr/bin:/bin" } };
        if (display != nullptr)
            env["DISPLAY"] = display->name();
        return env;
    }

    // The program with these arguments, in the home folder.
    SpawnedProcess& start (const std::vector<std::string>& arguments, std::map<std::string, std::string> env)
    {
        std::vector<std::string> argv { programFile.getFullPathName().toStdString() };
        argv.insert (argv.end(), arguments.begin(), arguments.end());
        const auto log = home.getChildFile ("run-" + juce::String ((int) processes.size()) + ".log");
        processes.push_back (std::make_unique<SpawnedProcess> (argv, env, log, home));
        return *processes.back();
    }

    SpawnedProcess& start (const std::vector<std::string>& arguments) { return start (arguments, environment()); }

    // A start that takes the one-copy lock: skipped when another copy holds it on this machine.
    bool lockIsFree() const { return ! qel::test::programLockIsHeld ("Qel Chords"); }

    juce::String xwininfo (const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv { "xwininfo", "-display", display->name() };
        argv.insert (argv.end(), arguments.begin(), arguments.end());
        return qel::test::commandOutput (argv, environment(), home.getChildFile ("xwininfo.txt"));
    }

    // The sizes of the top-level windows titled as the program's, as the X server has them.
    std::vector<juce::Point<int>> programWindows()
    {
        std::vector<juce::Point<int>> sizes;
        // 0x400013 "Qel Chords": ("Qel Chords" "Qel Chords")  1194x934+363+73  +363+73
        for (const auto& line : juce::StringArray::fromLines (xwininfo ({ "-root", "-children" })))
        {
            if (! line.trim().fromFirstOccurrenceOf (" ", false, false).startsWith ("\"Qel Chords\":"))
                continue;
            auto fields = juce::StringArray::fromTokens (line.fromLastOccurrenceOf (")", false, false), true);
            fields.removeEmptyStrings();
            const auto geometry = fields[0];
            sizes.push_back ({ geometry.upToFirstOccurrenceOf ("x", false, false).getIntValue(),
                               geometry.fromFirstOccurrenceOf ("x", false, false).upToFirstOccurrenceOf ("+", false, false).getIntValue() });
        }
        return sizes;
    }

    int programWindowCount() { return (int) programWindows().size(); }

    juce::StringArray programWindowIds()
    {
        juce::StringArray ids;
        for (const auto& line : juce::StringArray::fromLines (xwininfo ({ "-root", "-children" })))
            if (line.trim().fromFirstOccurrenceOf (" ", false, false).startsWith ("\"Qel Chords\":"))
                ids.add (line.trim().upToFirstOccurrenceOf (" ", false, false));
        return ids;
    }

    // The process that made a window, as the toolkit records it on the window.
    pid_t processOfWindow (const juce::String& windowId)
    {
        // _NET_WM_PID(CARDINAL) = 4711
        const auto text = qel::test::commandOutput ({ "xprop", "-display", display->name(), "-id", windowId.toStdString(), "_NET_WM_PID" },
                                                    environment(), home.getChildFile ("xprop.txt"));
        const auto value = text.fromFirstOccurrenceOf ("=", false, false).trim();
        return value.containsOnly ("0123456789") && value.isNotEmpty() ? static_cast<pid_t> (value.getIntValue()) : 0;
    }

    // The id of a program window that is on screen; with `exceptProcess`, one that another
    // process made. Empty when there is none.
    juce::String viewableWindowId (pid_t exceptProcess = 0)
    {
        for (const auto& id : programWindowIds())
        {
            if (! xwininfo ({ "-id", id.toStdString() }).contains ("Map State: IsViewable"))
                continue;
            if (const auto maker = exceptProcess == 0 ? 1 : processOfWindow (id); maker > 0 && maker != exceptProcess)
                return id;
        }
        return {};
    }

    // Until a window of the program that another process than `exceptProcess` made is on
    // screen (window ids of a process that ended are given out again); nothing when `process`
    // ended first or the time ran out.
    juce::String waitForWindowOfAnother (SpawnedProcess& process, pid_t exceptProcess, double seconds = 30.0)
    {
        const auto until = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
        while (juce::Time::getMillisecondCounterHiRes() < until && process.isRunning())
        {
            if (const auto id = viewableWindowId (exceptProcess); id.isNotEmpty())
                return id;
            juce::Thread::sleep (50);
        }
        return {};
    }

    // Until the program's window is on screen. Start-up makes its window more than once (the
    // native title bar and the resizable border each make it anew), so one that merely exists
    // may still be replaced; the shown one is the last.
    bool waitForWindow (double seconds = 30.0)
    {
        const auto until = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
        while (juce::Time::getMillisecondCounterHiRes() < until)
        {
            for (const auto& id : programWindowIds())
                if (xwininfo ({ "-id", id.toStdString() }).contains ("Map State: IsViewable"))
                    return true;
            juce::Thread::sleep (50);
        }
        return false;
    }

    // The PNG files of a folder, decoded; a file that is no PNG has size 0 x 0.
    static std::vector<Picture> pictures (const juce::File& folder)
    {
        std::vector<Picture> found;
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.png"))
        {
            const auto image = juce::ImageFileFormat::loadFrom (file);
            found.push_back ({ file.getFileName(), image.getWidth(), image.getHeight() });
        }
        std::sort (found.begin(), found.end(), [] (const Picture& a, const Picture& b) { return a.name < b.name; });
        return found;
    }

    static juce::StringArray namesOf (const std::vector<Picture>& found)
    {
        juce::StringArray names;
        for (const auto& p : found)
            names.add (p.name);
        return names;
    }

    static juce::StringArray expectedNames()
    {
        auto names = pageFiles;
        names.sort (false);
        return names;
    }

    juce::File home;
    std::unique_ptr<VirtualDisplay> display;
    std::vector<std::unique_ptr<SpawnedProcess>> processes;
};

constexpr double runSeconds = 60.0;

//==============================================================================
TEST_F (ProgramTest, SnapshotRunOnABareXServerWritesEveryPageAtTheGivenSize)
{
    // The command a user types, xvfb-run and all.
    const auto shots = home.getChildFile ("a b");
    auto env = environment();
    env["T"] = home.getFullPathName().toStdString();
    env["PROGRAM"] = programFile.getFullPathName().toStdString();
    const std::string command = "HOME=$T xvfb-run -a -s \"-screen 0 1920x1080x24\" \"$PROGRAM\" --snapshots \"$T/a b\" --snapshot-size 1280x720";

    std::optional<int> exit;
    juce::String output;
    // xvfb-run -a picks its display by looking; a run started at the same moment elsewhere
    // can take the same one, and then this one's server fails to start.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        SpawnedProcess shell ({ "bash", "-c", command }, env, home.getChildFile ("xvfb-run.log"), home);
        exit = shell.waitForExit (runSeconds);
        output = shell.outputText();
        if (! output.contains ("Xvfb failed to start"))
            break;
    }

    ASSERT_EQ (exit, std::optional<int> (0)) << output;
    const auto found = pictures (shots);
    EXPECT_EQ (namesOf (found), expectedNames());
    for (const auto& p : found)
    {
        EXPECT_EQ (p.width, 1280) << p.name;
        EXPECT_EQ (p.height, 720) << p.name;
    }

    // Pictures for documentation ask no update service and record no check.
    EXPECT_FALSE (home.getChildFile (".config/Qel Labs/Updates.json").exists());

    // Kept for review beside the other renders of the shell.
    const auto review = juce::File (QEL_TEST_OUTPUT).getChildFile ("app");
    review.createDirectory();
    for (const auto& name : pageFiles)
        shots.getChildFile (name).copyFileTo (review.getChildFile ("program-snapshot-" + name));
}

TEST_F (ProgramTest, SnapshotSizeIsWidthXHeightInEitherCase)
{
    openDisplay();
    const struct
    {
        const char* size;
        int width, height;
    } cases[] = { { "1280X720", 1280, 720 }, { "1000x600", 1000, 600 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size);
        const auto shots = home.getChildFile (juce::String ("shots-") + c.size);
        auto& run = start ({ "--snapshots", shots.getFullPathName().toStdString(), "--snapshot-size", c.size });
        ASSERT_EQ (run.waitForExit (runSeconds), std::optional<int> (0)) << run.outputText();
        const auto found = pictures (shots);
        EXPECT_EQ (namesOf (found), expectedNames());
        for (const auto& p : found)
            EXPECT_TRUE (p.width == c.width && p.height == c.height) << p.name << " " << p.width << " x " << p.height;
    }
}

TEST_F (ProgramTest, WithoutAUsableSizeThePicturesShowTheContentOrTheScaledWindow)
{
    // A screen smaller than the content's own size: the window shows it scaled down.
    openDisplay ("1024x768x24");

    const auto own = home.getChildFile ("own"), scaled = home.getChildFile ("scaled");
    auto& withoutSize = start ({ "--snapshots", own.getFullPathName().toStdString() });
    ASSERT_EQ (withoutSize.waitForExit (runSeconds), std::optional<int> (0)) << withoutSize.outputText();
    // Width only: no size change, but the pictures are of the window's scaled content.
    auto& widthOnly = start ({ "--snapshots", scaled.getFullPathName().toStdString(), "--snapshot-size", "1280" });
    ASSERT_EQ (widthOnly.waitForExit (runSeconds), std::optional<int> (0)) << widthOnly.outputText();

    const auto content = pictures (own), window = pictures (scaled);
    ASSERT_EQ (namesOf (content), expectedNames());
    ASSERT_EQ (namesOf (window), expectedNames());
    for (size_t i = 0; i < content.size(); ++i)
    {
        SCOPED_TRACE (content[i].name.toStdString());
        // The content at its own size does not fit this screen; the window does.
        EXPECT_GT (content[i].height, 768);
        EXPECT_LE (window[i].width, 1024);
        EXPECT_LE (window[i].height, 768);
        EXPECT_GT (window[i].width, 0);
        EXPECT_NE (window[i].width, 1280);
        // Every page shows at the one size.
        EXPECT_EQ (content[i].width, content[0].width);
        EXPECT_EQ (content[i].height, content[0].height);
        EXPECT_EQ (window[i].width, window[0].width);
        EXPECT_EQ (window[i].height, window[0].height);
    }
}

TEST_F (ProgramTest, RelativeSnapshotFolderIsTakenFromTheCurrentFolder)
{
    openDisplay();
    auto& run = start ({ "--snapshots", "shots" });
    ASSERT_EQ (run.waitForExit (runSeconds), std::optional<int> (0)) << run.outputText();
    EXPECT_EQ (namesOf (pictures (home.getChildFile ("shots"))), expectedNames());
}

TEST_F (ProgramTest, ASnapshotRunThatCannotWriteItsPicturesFails)
{
    openDisplay();
    // A file stands where the folder should be.
    const auto blocker = home.getChildFile ("shots");
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));

    auto& run = start ({ "--snapshots", blocker.getFullPathName().toStdString(), "--snapshot-size", "1280x720" });
    const auto exit = run.waitForExit (runSeconds);
    ASSERT_TRUE (exit.has_value()) << "the run did not quit";
    EXPECT_NE (*exit, 0);
    EXPECT_TRUE (run.outputText().contains ("could not write a snapshot")) << run.outputText();
    EXPECT_EQ (blocker.loadFileAsString(), "not a folder");
}

//==============================================================================
// Normal starts: each holds the one-copy lock while it runs.

TEST_F (ProgramTest, ASecondStartLeavesExactlyOneWindow)
{
    if (! lockIsFree())
        GTEST_SKIP() << "a copy of the program runs on this machine";
    openDisplay();

    auto& first = start ({});
    ASSERT_TRUE (waitForWindow()) << first.outputText();

    auto& second = start ({});
    const auto exit = second.waitForExit (runSeconds);
    ASSERT_TRUE (exit.has_value()) << "the second copy stayed";
    EXPECT_EQ (*exit, 0) << second.outputText();

    EXPECT_EQ (programWindowCount(), 1);
    EXPECT_TRUE (first.isRunning());
}

TEST_F (ProgramTest, ASnapshotRunBesideARunningCopyWritesItsPictures)
{
    if (! lockIsFree())
        GTEST_SKIP() << "a copy of the program runs on this machine";
    openDisplay();

    auto& running = start ({});
    ASSERT_TRUE (waitForWindow()) << running.outputText();

    const auto shots = home.getChildFile ("beside");
    auto& snapshot = start ({ "--snapshots", shots.getFullPathName().toStdString() });
    ASSERT_EQ (snapshot.waitForExit (runSeconds), std::optional<int> (0)) << snapshot.outputText();
    EXPECT_EQ (namesOf (pictures (shots)), expectedNames());
    EXPECT_TRUE (running.isRunning());
}

// An update exchanges the program's file, starts the new one with `--after-update` and then
// quits.
TEST_F (ProgramTest, ACopyStartedForAnUpdateOpensItsWindowOnceTheEndingCopyHasQuit)
{
    if (! lockIsFree())
        GTEST_SKIP() << "a copy of the program runs on this machine";
    openDisplay();

    auto& ending = start ({});
    ASSERT_TRUE (waitForWindow()) << ending.outputText();
    const auto endingWindow = viewableWindowId();
    const auto endingProcess = processOfWindow (endingWindow);
    ASSERT_GT (endingProcess, 0) << endingWindow;

    auto& updated = start ({ "--after-update" });
    // An ending copy can take a while to close its sound card and MIDI ports; the new one is
    // well past its start by then.
    juce::Thread::sleep (1000);
    EXPECT_TRUE (updated.isRunning()) << "the new copy did not wait for the ending one: " << updated.outputText();
    // Ctrl+C ends the program through the toolkit's quit, the one the installer asks for. (A
    // close message to the window can sit unread in the toolkit's queue on a bare X server.)
    ASSERT_EQ (::kill (endingProcess, SIGINT), 0);
    ASSERT_EQ (ending.waitForExit (runSeconds), std::optional<int> (0)) << ending.outputText();

    const auto window = waitForWindowOfAnother (updated, endingProcess);
    ASSERT_TRUE (window.isNotEmpty()) << "no window after the update; the new copy "
                                      << (updated.isRunning() ? "runs" : "ended") << ": " << updated.outputText();
    EXPECT_TRUE (updated.isRunning());
    EXPECT_TRUE (qel::test::programLockIsHeld ("Qel Chords")) << "the new copy keeps further starts out";
    // The ending copy's window goes with its connection to the X server.
    for (int i = 0; i < 100 && programWindowCount() > 1; ++i)
        juce::Thread::sleep (20);
    EXPECT_EQ (programWindowIds(), juce::StringArray (window));
}

TEST_F (ProgramTest, ACopyStartedForAnUpdateBesideOneThatStaysEndsAfterItsWait)
{
    if (! lockIsFree())
        GTEST_SKIP() << "a copy of the program runs on this machine";
    openDisplay();

    auto& running = start ({});
    ASSERT_TRUE (waitForWindow()) << running.outputText();

    auto& updated = start ({ "--after-update" });
    const auto exit = updated.waitForExit (runSeconds);
    ASSERT_TRUE (exit.has_value()) << "the new copy waits without end";
    EXPECT_EQ (*exit, 0) << updated.outputText();
    EXPECT_EQ (programWindowCount(), 1);
    EXPECT_TRUE (running.isRunning());
}

TEST_F (ProgramTest, IncompleteSnapshotOptionsLeaveTheProgramRunningNormally)
{
    if (! lockIsFree())
        GTEST_SKIP() << "a copy of the program runs on this machine";
    openDisplay();

    const struct
    {
        const char* what;
        std::vector<std::string> arguments;
    } cases[] = {
        { "--snapshots as the last token", { "--snapshot-size", "1280x720", "--snapshots" } },
        { "--snapshot-size without --snapshots", { "--snapshot-size", "1280x720" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& run = start (c.arguments);
        ASSERT_TRUE (waitForWindow()) << run.outputText();
        // Well past the snapshot delay: still open, its size its own, nothing written.
        juce::Thread::sleep (2500);
        EXPECT_TRUE (run.isRunning()) << run.outputText();
        const auto windows = programWindows();
        ASSERT_EQ (windows.size(), 1u);
        EXPECT_GT (windows[0].x, 0);
        EXPECT_FALSE (windows[0].x == 1280 && windows[0].y == 720) << windows[0].toString();
        EXPECT_TRUE (home.findChildFiles (juce::File::findFiles, true, "*.png").isEmpty());
        run.kill();
        // The window goes with it before the next case counts windows.
        for (int i = 0; i < 100 && programWindowCount() > 0; ++i)
            juce::Thread::sleep (20);
    }
}

TEST_F (ProgramTest, WithAJackServerTheProgramPlaysIntoIt)
{
    // The test command's server, started with the dummy driver (no sound card needed).
    const char* server = std::getenv ("JACK_DEFAULT_SERVER");
    if (server == nullptr || *server == 0)
        GTEST_SKIP() << "no JACK server named in JACK_DEFAULT_SERVER";
    if (! lockIsFree())
        GTEST_SKIP() << "a copy of the program runs on this machine";
    openDisplay();

    auto env = environment();
    env["JACK_DEFAULT_SERVER"] = server;
    auto& run = start ({}, env);
    ASSERT_TRUE (waitForWindow()) << run.outputText();

    // The program's outputs feed the server's playback ports.
    juce::String connections;
    for (int i = 0; i < 100; ++i)
    {
        connections = qel::test::commandOutput ({ "jack_lsp", "-c" }, env, home.getChildFile ("jack_lsp.txt"));
        if (connections.contains ("system:playback_1\n   JUCEJack:out_1") && connections.contains ("system:playback_2\n   JUCEJack:out_2"))
            break;
        juce::Thread::sleep (50);
    }
    EXPECT_TRUE (connections.contains ("system:playback_1\n   JUCEJack:out_1")) << connections;
    EXPECT_TRUE (connections.contains ("system:playback_2\n   JUCEJack:out_2")) << connections;
    EXPECT_TRUE (run.isRunning()) << run.outputText();
}

//==============================================================================
TEST_F (ProgramTest, WithoutADisplayTheProgramSaysSoInOneLine)
{
    const struct
    {
        const char* what;
        std::optional<std::string> display;
    } cases[] = { { "no DISPLAY", std::nullopt }, { "a display nobody serves", ":4711" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto env = environment();
        env.erase ("DISPLAY");
        if (c.display)
            env["DISPLAY"] = *c.display;

        auto& run = start ({}, env);
        const auto exit = run.waitForExit (runSeconds);
        ASSERT_TRUE (exit.has_value());
        EXPECT_EQ (*exit, 1);
        const auto lines = juce::StringArray::fromLines (run.outputText().trimEnd());
        EXPECT_EQ (lines.size(), 1) << run.outputText();
        EXPECT_TRUE (lines[0].contains ("no display")) << run.outputText();
    }
}
} // namespace
