// The program's main window and its command line: the start-up reading of the saved settings,
// the first size, the keys it passes on, the theme hooks and what quitting leaves behind. The
// window runs on the test's X server with in-process sound and MIDI devices.
#include "ui/UiTestSupport.h"

#include "app/MainContent.h"
#include "app/standalone/MainWindow.h"
#include "app/standalone/SnapshotMode.h"
#include "sound/AudioEngineFakeDevice.h"
#include "stores/DataStores.h"
#include "stores/Preferences.h"
#include "support/MidiTestPorts.h"
#include "support/TestPlatform.h"
#include "theme/LegacyColourSet.h"
#include "theme/QelLookAndFeel.h"
#include "theme/ThemeRegistry.h"
#include "theme/ThemeSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <set>

using namespace qel;

namespace
{
//==============================================================================
TEST (SnapshotCommandLine, ReadsTheFolderAndTheSize)
{
    // Relative folders are resolved against this directory, so "shots" becomes /work/here/shots,
    // while an absolute /tmp/single stays as it is.
    const juce::File working ("/work/here");
    // Each row pairs a raw command line with the request it must give. The flags may stand in
    // either order, blanks between the words may be tabs or line ends, and the flag names are
    // case-sensitive. A folder flag without a folder after it means no snapshot mode, even when a
    // size was read.
    const struct
    {
        const char* commandLine;
        std::optional<juce::String> folder; // nothing: no snapshot mode
        // True as soon as a text follows the size flag, readable or not: "widexhigh" counts as
        // given and yields 0 by 0. A size flag at the end of the line counts as not given.
        bool sizeGiven;
        // Each side of the x is read up to its first non-digit, so 12ab34x56cd gives 12 by 56. A
        // side that is absent or unreadable is 0.
        int width, height;
    } cases[] = {
        { "--snapshots \"/tmp/a b\" --snapshot-size 1280x720", "/tmp/a b", true, 1280, 720 },
        { "--snapshots '/tmp/single'", "/tmp/single", false, 0, 0 },
        { "--snapshots shots", "/work/here/shots", false, 0, 0 },
        { "--snapshots \"rel dir\"", "/work/here/rel dir", false, 0, 0 },
        { "  --snapshots\t/tmp/s \n --snapshot-size\r1280X720 ", "/tmp/s", true, 1280, 720 },
        { "--snapshots /tmp/s --snapshot-size 1280", "/tmp/s", true, 1280, 0 },
        { "--snapshots /tmp/s --snapshot-size +640x-3", "/tmp/s", true, 640, -3 },
        { "--snapshots /tmp/s --snapshot-size \"640x  480\"", "/tmp/s", true, 0, 480 },
        { "--snapshots /tmp/s --snapshot-size 12ab34x56cd", "/tmp/s", true, 12, 56 },
        { "--snapshots /tmp/s --snapshot-size widexhigh", "/tmp/s", true, 0, 0 },
        { "--snapshots /tmp/s --snapshot-size", "/tmp/s", false, 0, 0 },
        { "--snapshot-size 1280x720 --snapshots /tmp/s", "/tmp/s", true, 1280, 720 },
        { "--snapshots", std::nullopt, false, 0, 0 },
        { "--snapshot-size 1280x720 --snapshots", std::nullopt, false, 0, 0 },
        { "--snapshot-size 1280x720", std::nullopt, false, 0, 0 },
        { "--Snapshots /tmp/s", std::nullopt, false, 0, 0 },
        { "", std::nullopt, false, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.commandLine);
        const auto request = readSnapshotCommandLine (c.commandLine, working);
        // Fatal on purpose: the lines below dereference both optionals, so they must agree on
        // whether there is a value.
        ASSERT_EQ (request.has_value(), c.folder.has_value());
        if (! request)
            continue;
        EXPECT_EQ (request->folder.getFullPathName(), *c.folder);
        EXPECT_EQ (request->sizeGiven, c.sizeGiven);
        EXPECT_EQ (request->width, c.width);
        EXPECT_EQ (request->height, c.height);
        // Usable means both sides above zero. Neither 1280 by 0 nor 640 by -3 qualifies, although
        // a size was given in both.
        EXPECT_EQ (request->hasUsableSize(), c.width > 0 && c.height > 0);
    }
}

// The number reader skips leading blanks, takes one sign directly followed by digits and stops at
// the first other character. Text without such a start gives 0, as "- 5" does because of the blank
// after its sign.
TEST (SnapshotCommandLine, IntegerValueOfAText)
{
    const struct
    {
        const char* text;
        // Numbers beyond the range of int are clamped to its ends. The lowest one is written as a
        // subtraction because 2147483648 does not fit an int literal before the minus is applied.
        int value;
    } cases[] = {
        { "720", 720 },
        { "  \t42", 42 },
        { "+12", 12 },
        { "-7px", -7 },
        { "", 0 },
        { "abc", 0 },
        { "- 5", 0 },
        { "0012", 12 },
        { "1 2", 1 },
        { "99999999999", 2147483647 },
        { "-99999999999", -2147483647 - 1 },
    };
    // The quotes around the text make leading blanks and the empty case visible in a failure
    // message.
    for (const auto& c : cases)
        EXPECT_EQ (leadingInteger (c.text), c.value) << '"' << c.text << '"';
}

TEST (SnapshotCommandLine, FileNamesOfTheTabs)
{
    // Tab names are put in lower case and their blanks become hyphens.
    EXPECT_EQ (snapshotFileName ("Scale"), "scale.png");
    EXPECT_EQ (snapshotFileName ("Chord Sheet View"), "chord-sheet-view.png");
}

//==============================================================================
TEST (MainWindowRules, InitialContentSize)
{
    // The order is top, left, bottom, right, so this frame takes 2 + 6 = 8 pixels of the width and
    // 30 + 4 = 34 of the height.
    const juce::BorderSize<int> reported (30, 2, 4, 6);
    const struct
    {
        const char* what;
        // No value stands for a machine without a display, which gets the design size unscaled. An
        // empty rectangle is a different case: there is a display, but no room on it, so the lower
        // limit of 0.6 applies.
        std::optional<juce::Rectangle<int>> userArea;
        // Without a reported frame a default of 16 by 48 pixels is assumed. A further 16 by 8
        // stays free in both cases, which gives the 32 by 56 and the 24 by 42 subtracted in the
        // rows below.
        std::optional<juce::BorderSize<int>> insets;
        int width, height;
    } cases[] = {
        { "no display", std::nullopt, std::nullopt, 1400, 1000 },
        { "a large display: the design size", juce::Rectangle<int> (0, 0, 3840, 2100), std::nullopt, 1400, 1000 },
        // 1400 x 1000 needs 1400 + 16 + 16 = 1432 by 1000 + 48 + 8 = 1056 with the default frame.
        { "exactly room for it", juce::Rectangle<int> (0, 0, 1432, 1056), std::nullopt, 1400, 1000 },
        { "one pixel short in height", juce::Rectangle<int> (0, 0, 1432, 1055), std::nullopt, 1398, 999 },
        // available 1000 x 800 - 56: factor min(1000/1400, 744/1000) = 0.714...
        { "a smaller display scales both sides", juce::Rectangle<int> (10, 20, 1032, 800), std::nullopt, 1000, 714 },
        // available 1032 - 24 by 800 - 42: factor 1008/1400 = 0.72.
        { "the reported frame instead of the default", juce::Rectangle<int> (0, 0, 1032, 800), reported, 1008, 720 },
        { "below 0.6 of the design size", juce::Rectangle<int> (0, 0, 640, 480), std::nullopt, 840, 600 },
        { "an empty user area", juce::Rectangle<int>(), std::nullopt, 840, 600 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // One factor serves both sides, so the proportions hold. With one pixel too little height
        // it is 999 / 1000, and the width follows: 1400 x 0.999 = 1398.6, cut to 1398. The factor
        // stays between 0.6 and 1.
        const auto size = MainWindow::initialContentSize (1400, 1000, c.userArea, c.insets);
        EXPECT_EQ (size.width, c.width);
        EXPECT_EQ (size.height, c.height);
    }

    // Floored, not rounded: 0.6 x 1111 = 666.6.
    const auto odd = MainWindow::initialContentSize (1111, 777, juce::Rectangle<int> (0, 0, 100, 100), std::nullopt);
    EXPECT_EQ (odd.width, 666);
    // 0.6 x 777 = 466.2, so this side would pass with rounding too; the width is the one that
    // tells flooring from rounding.
    EXPECT_EQ (odd.height, 466);

    // The reported frame counts: with a thick one the same area leaves less room.
    const auto thick = MainWindow::initialContentSize (1400, 1000, juce::Rectangle<int> (0, 0, 1432, 1056), juce::BorderSize<int> (100, 8, 8, 8));
    // The frame takes 108 pixels of the height and 8 stay free, leaving 1056 - 116 = 940. The
    // width still has its full 1400, so the height alone sets the factor.
    EXPECT_LT (thick.height, 1000);
}

// The window hands on Escape only when no modifier is held. Outside macOS the command modifier of
// JUCE is the same flag as ctrl, so those two rows coincide there.
TEST (MainWindowRules, OnlyPlainEscapeGoesToTheContent)
{
    using juce::KeyPress;
    using juce::ModifierKeys;
    const struct
    {
        KeyPress key;
        bool passed;
    } cases[] = {
        { KeyPress (KeyPress::escapeKey), true },
        { KeyPress (KeyPress::escapeKey, ModifierKeys::shiftModifier, 0), false },
        { KeyPress (KeyPress::escapeKey, ModifierKeys::ctrlModifier, 0), false },
        { KeyPress (KeyPress::escapeKey, ModifierKeys::altModifier, 0), false },
        { KeyPress (KeyPress::escapeKey, ModifierKeys::commandModifier, 0), false },
        { KeyPress ('1'), false },
        { KeyPress (KeyPress::returnKey), false },
        { KeyPress (KeyPress::spaceKey), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (MainWindow::passesKeyToContent (c.key), c.passed) << c.key.getTextDescription();
}

// A stored value counts only when it has the expected type: a bool for the two switches and an int
// for the time. 1, 250.0 and the text "true" are ignored rather than converted, and the engine
// keeps its defaults.
TEST (MainWindowRules, GlidePreferencesOfTheirOwnKindOnly)
{
    const struct
    {
        const char* what;
        PreferenceMap stored;
        bool portamento;
        // A negative number marks rows where the engine's own default must remain. Zero cannot do
        // so, because a stored time of 0 is a valid setting that must arrive.
        float glideMs;
        bool proportional;
    } cases[] = {
        { "nothing stored", {}, false, -1.0f, false },
        { "all three", { { "portamento_enabled", true }, { "glide_time_ms", 250 }, { "glide_proportional", true } }, true, 250.0f, true },
        { "other kinds", { { "portamento_enabled", 1 }, { "glide_time_ms", 250.0 }, { "glide_proportional", std::string ("true") } }, false, -1.0f, false },
        { "glide time of 0", { { "glide_time_ms", 0 } }, false, 0.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The first engine is never touched and supplies the default glide time, so the test need
        // not repeat that number. Fresh engines per row keep one row's settings out of the next.
        qel_chords::SynthCore defaults, engine;
        MainWindow::applyGlidePreferences (engine, c.stored);
        EXPECT_EQ (engine.isPortamento(), c.portamento);
        EXPECT_FLOAT_EQ (engine.getGlideTime(), c.glideMs < 0.0f ? defaults.getGlideTime() : c.glideMs);
        EXPECT_EQ (engine.isGlideProportional(), c.proportional);
    }
}

// Name and switch fall back separately. An empty name or a value of another type leaves the
// default in place, so an int 0 does not turn the port off.
TEST (MainWindowRules, VirtualPortFromPreferences)
{
    const struct
    {
        const char* what;
        PreferenceMap stored;
        const char* name;
        bool enabled;
    } cases[] = {
        { "nothing stored", {}, "Qel_Chords", true },
        { "a name and off", { { "midi_virtual_port", std::string ("Keys Out") }, { "midi_virtual_enabled", false } }, "Keys Out", false },
        { "an empty name keeps the default", { { "midi_virtual_port", std::string() } }, "Qel_Chords", true },
        { "other kinds", { { "midi_virtual_port", 3 }, { "midi_virtual_enabled", 0 } }, "Qel_Chords", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto settings = MainWindow::virtualOutputFromPreferences (c.stored);
        EXPECT_EQ (settings.name, c.name);
        EXPECT_EQ (settings.enabled, c.enabled);
    }
}

//==============================================================================
// Two output devices, "Desk" the default.
qel_chords::AudioEngine::DeviceTypeFactory fakeOutputs (test::FakeDeviceType** made = nullptr)
{
    // The pointer is captured by value and written when the factory runs, which may be later than
    // this call. The variable it points to must still exist then.
    return [made] (juce::OwnedArray<juce::AudioIODeviceType>& types) {
        auto* type = new test::FakeDeviceType ({ { "Desk" }, { "Studio" } });
        // The caller only borrows this pointer: the array takes ownership in the next step, so it
        // must not be deleted or used after the owner is gone.
        if (made != nullptr)
            *made = type;
        types.add (type);
    };
}

juce::String openDevice (qel_chords::AudioEngine& engine)
{
    auto* device = engine.getDeviceManager().getCurrentAudioDevice();
    // With no open device the name is empty, so a comparison with an expected name fails instead
    // of dereferencing null.
    return device != nullptr ? device->getName() : juce::String();
}

// Selecting a saved device scans the list again only if the preference is a non-empty string other
// than system_default. The name must then match exactly, including case; otherwise the default
// device stays open.
TEST (MainWindowRules, SavedAudioDeviceIsLookedUpByExactName)
{
    platform::ScopedTestPlatform platform;
    const struct
    {
        const char* what;
        PreferenceMap stored;
        const char* device;
        // Tells "nothing to look up" from "looked up and not found", which both end on Desk.
        bool rescanned;
    } cases[] = {
        { "nothing stored", {}, "Desk", false },
        { "system_default", { { "audio_device", std::string ("system_default") } }, "Desk", false },
        { "an empty name", { { "audio_device", std::string() } }, "Desk", false },
        { "another kind", { { "audio_device", 2 } }, "Desk", false },
        { "a listed device", { { "audio_device", std::string ("Studio") } }, "Studio", true },
        { "case counts", { { "audio_device", std::string ("studio") } }, "Desk", true },
        { "no longer listed", { { "audio_device", std::string ("USB Interface") } }, "Desk", true },
        { "the list's own first entry", { { "audio_device", std::string ("System Default") } }, "Desk", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Declared before the engine, whose factory writes to it.
        test::FakeDeviceType* type = nullptr;
        qel_chords::AudioEngine engine (fakeOutputs (&type));
        engine.getOutputDeviceNames(); // the device manager opens its default on first use
        ASSERT_NE (type, nullptr);
        // Counted after the first opening, so that only scans caused by the selection show up as a
        // difference.
        const int scansBefore = type->scans;
        MainWindow::selectSavedAudioDevice (engine, c.stored);
        EXPECT_EQ (openDevice (engine), c.device);
        EXPECT_EQ (type->scans > scansBefore, c.rescanned);
    }
}

//==============================================================================
class MainWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping here leaves out the test body, but TearDown still runs and must cope with a
        // window that was never opened.
        if (! test::haveDisplay())
            GTEST_SKIP() << "needs a display";
        ports.setVirtualPortsSupported (true);
    }

    void TearDown() override
    {
        // Tests that quit by themselves have already emptied the pointer, so the shutdown is not
        // run twice.
        if (window != nullptr)
            shutDownProgram (window);
        test::pump (10);
        shutdownDataStores();
        // The default look and feel is shared by the whole process. Going back to one fixed theme
        // keeps a theme chosen in one test from colouring the next.
        if (auto* look = dynamic_cast<QelLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
            selectTheme ("natural", look);
    }

    // Preferences as a user left them at the last quit.
    void storePreferences (const PreferenceMap& values)
    {
        // Starts from what is already stored, so keys that the caller does not name survive the
        // write.
        auto preferences = loadPreferences();
        for (const auto& [key, value] : values)
            preferences[key] = value;
        ASSERT_TRUE (writePreferencesFile (preferences));
        // Must happen before open(): the stores are closed as after a quit, and the window then
        // starts from what was written.
        shutdownDataStores();
    }

    MainWindow& open()
    {
        // A second window may be opened in the same test only after the first has been shut down.
        // The reference returned below is valid until then.
        window = std::make_unique<MainWindow> ("Qel Chords", fakeOutputs());
        test::pump (50);
        return *window;
    }

    // Reads the text on disk and not the preferences in memory, so tests can see whether a change
    // has really been written.
    juce::String preferencesText() const { return getPreferencesFilePath().loadFileAsString(); }

    // The controller messages a port received, as (channel, controller) pairs.
    std::set<std::pair<int, int>> controllersSentTo (const juce::String& port) const
    {
        std::set<std::pair<int, int>> found;
        // Only controllers with value 0 are of interest, as the panic sends them. The set drops
        // repeats, so a message sent twice counts once.
        for (const auto& m : ports.sentTo (port))
            if (m.isController() && m.getControllerValue() == 0)
                found.insert ({ m.getChannel(), m.getControllerNumber() });
        return found;
    }

    // Controller 123 is All Notes Off and 120 is All Sound Off in the MIDI standard. Both must
    // have reached each of the 16 channels, 32 pairs in total.
    static bool hasPanic (const std::set<std::pair<int, int>>& controllers)
    {
        for (int channel = 1; channel <= 16; ++channel)
            if (controllers.count ({ channel, 123 }) == 0 || controllers.count ({ channel, 120 }) == 0)
                return false;
        return true;
    }

    // The program's window takes the keyboard focus of the shared X server: no other window
    // test may run meanwhile. First in, last out.
    test::ScopedDisplayLock display;
    platform::ScopedTestPlatform platform;
    platform::MidiTestPorts ports;
    // Refers to the ports above, so it has to be declared after them.
    platform::ScopedMidiPortsOverride portsInForce { ports };
    // Declared last and therefore destroyed first, while the test ports, the platform and the
    // display lock are still there.
    std::unique_ptr<MainWindow> window;
};

TEST_F (MainWindowTest, OpensVisibleWithItsEnginesRunningAndTheContentScaled)
{
    storePreferences ({ { "portamento_enabled", true }, { "glide_time_ms", 180 }, { "audio_device", std::string ("Studio") } });
    auto& w = open();

    ASSERT_NE (w.getMainContent(), nullptr);
    EXPECT_TRUE (w.isVisible());
    EXPECT_TRUE (w.isOnDesktop());
    // The scaler is the window's content component and the main content sits inside it. That
    // separates the design size of the content from the size on screen.
    EXPECT_EQ (w.getContentComponent(), w.getScaler());
    EXPECT_EQ (w.getMainContent()->getParentComponent(), w.getScaler());

    EXPECT_TRUE (w.getAudioEngine().isCallbackAttached());
    EXPECT_EQ (openDevice (w.getAudioEngine()), "Studio");
    EXPECT_TRUE (w.getAudioEngine().isPortamento());
    EXPECT_FLOAT_EQ (w.getAudioEngine().getGlideTime(), 180.0f);
    EXPECT_TRUE (w.getMidiEngine().isInitialised());
    EXPECT_TRUE (ports.virtualPortNames().contains ("Qel_Chords"));

    // Sized as the display allows, no smaller than 0.6 of the design size.
    const int designWidth = w.getMainContent()->getDesignWidth(), designHeight = w.getMainContent()->getDesignHeight();
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    // Stays without a value if there is no peer or if it cannot report its frame, and the default
    // frame is then assumed.
    std::optional<juce::BorderSize<int>> insets;
    if (auto* peer = w.getPeer())
        if (const auto frame = peer->getFrameSizeIfPresent())
            insets = *frame;
    // The expectation comes from the window's own rule, as the test display may have any size. The
    // rule itself is checked with fixed numbers in InitialContentSize.
    const auto expected = MainWindow::initialContentSize (designWidth, designHeight, display->userArea, insets);
    EXPECT_EQ (w.getContentComponent()->getWidth(), expected.width);
    EXPECT_EQ (w.getContentComponent()->getHeight(), expected.height);

    const auto border = w.getContentComponentBorder();
    auto* limits = w.getConstrainer();
    ASSERT_NE (limits, nullptr);
    // The constrainer limits the whole window, so the border is added to 0.6 of the design size.
    // The minimum is rounded here, unlike the floored initial size.
    EXPECT_EQ (limits->getMinimumWidth(), juce::roundToInt (0.6f * (float) designWidth) + border.getLeftAndRight());
    EXPECT_EQ (limits->getMinimumHeight(), juce::roundToInt (0.6f * (float) designHeight) + border.getTopAndBottom());
    EXPECT_EQ (limits->getMaximumWidth(), 4096);
    EXPECT_EQ (limits->getMaximumHeight(), 4096);
}

TEST_F (MainWindowTest, AChosenFontTheMachineLacksOpensTheWindowAsWideAsTheEmbeddedOne)
{
    // The test needs a font that is absent; with this one installed the two widths could rightly
    // differ.
    if (juce::Font::findAllTypefaceNames().contains ("Lucida Grande"))
        GTEST_SKIP() << "Lucida Grande is installed here";

    struct Opened
    {
        int designWidth, contentWidth;
    };
    // One complete run of the program with a chosen font: store it, open, measure, quit. The
    // stores are closed at the end so that the second run starts afresh.
    const auto openWith = [this] (const char* font) {
        storePreferences ({ { "app_font", std::string (font) } });
        auto& w = open();
        // Copied as plain numbers, because the window is destroyed before the lambda returns.
        const Opened opened { w.getMainContent()->getDesignWidth(), w.getContentComponent()->getWidth() };
        EXPECT_EQ (getAppFontName(), juce::String (font)) << "the chosen name is kept";
        shutDownProgram (window);
        test::pump (10);
        shutdownDataStores();
        return opened;
    };
    const auto embedded = openWith ("DejaVu Sans");
    const auto missing = openWith ("Lucida Grande");
    EXPECT_EQ (missing.designWidth, embedded.designWidth);
    EXPECT_EQ (missing.contentWidth, embedded.contentWidth);
    EXPECT_TRUE (preferencesText().contains ("Lucida Grande")) << "the saved font stays for a machine that has it";
    // TearDown puts back the theme but not the font, so this test has to do it.
    setAppFontNameQuietly ("DejaVu Sans");
}

TEST_F (MainWindowTest, WithoutVirtualPortsTheEngineLogSaysSoAndTheWindowOpens)
{
    // Has to come before open(), because the virtual port is created during start-up.
    ports.setVirtualPortsSupported (false);
    // No output of this name exists, so the start must also survive a saved port that is gone.
    storePreferences ({ { "midi_output_port", std::string ("Gone Synth") } });
    auto& w = open();

    EXPECT_TRUE (w.isVisible());
    juce::StringArray lines;
    for (const auto& entry : w.getMidiEngine().getLog())
        lines.add (entry.text);
    // The search compares whole entries, so the wording must match exactly. On failure the
    // complete log is printed.
    EXPECT_TRUE (lines.contains ("Failed to create virtual output: Qel_Chords")) << lines.joinIntoString ("\n");
    EXPECT_TRUE (ports.virtualPortNames().isEmpty());
}

TEST_F (MainWindowTest, EscapeWithShiftIsNotConsumed)
{
    auto& w = open();
    EXPECT_FALSE (w.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (w.keyPressed (juce::KeyPress ('1', juce::ModifierKeys::shiftModifier, 0)));
    // Plain Escape gets the content's own answer.
    const juce::KeyPress escape (juce::KeyPress::escapeKey);
    // Compared with the content's answer instead of a fixed value, since the content decides
    // whether it has a use for Escape.
    EXPECT_EQ (w.keyPressed (escape), w.getMainContent()->keyPressed (escape));
}

TEST_F (MainWindowTest, QuittingSendsTheMidiPanicToEveryPort)
{
    // Added before the window opens, so that the saved output port can be found at start-up.
    ports.addOutput ("Synth Out");
    storePreferences ({ { "midi_output_port", std::string ("Synth Out") } });
    open();
    // Forgets whatever the start sent, so that the panic found below can only come from quitting.
    ports.clearSent();

    shutDownProgram (window);
    EXPECT_EQ (window, nullptr);

    EXPECT_TRUE (hasPanic (controllersSentTo ("Qel_Chords")));
    EXPECT_TRUE (hasPanic (controllersSentTo ("Synth Out")));
}

TEST_F (MainWindowTest, APreferenceSavedJustBeforeQuittingIsKept)
{
    open();
    auto preferences = loadPreferences();
    preferences["glide_time_ms"] = 321;
    savePreferences (preferences);
    // Shorter than the delay of the preference writer, so the change is still pending when the
    // program quits.
    test::pump (100);
    // Still waiting for the writer's delay.
    EXPECT_FALSE (preferencesText().contains ("321"));

    shutDownProgram (window);
    // Quitting must write the pending change at once and not drop it.
    EXPECT_TRUE (preferencesText().contains ("\"glide_time_ms\": 321")) << preferencesText();
}

TEST_F (MainWindowTest, ThemeHooksRecolourTheWindowAndKeepTheChoice)
{
    auto& w = open();
    const auto& themes = getThemeList();
    // With a single theme neither the search for another colour nor the cycling below could
    // succeed.
    ASSERT_GE (themes.size(), 2u);

    // A theme whose window colour differs from the one the window opened with.
    const auto openedWith = w.getBackgroundColour();
    juce::String other;
    for (const auto& t : themes)
    {
        // Each theme is really selected while searching, because its colours are known only once
        // published. The loop stops with the found theme still in force, which the checks below
        // rely on.
        w.handleThemeSelected (t.id.toStdString());
        if (published().shellWindow != openedWith)
        {
            other = t.id;
            break;
        }
    }
    ASSERT_TRUE (other.isNotEmpty());
    EXPECT_EQ (getCurrentThemeId(), other);
    EXPECT_EQ (w.getBackgroundColour(), published().shellWindow);
    // Forces the delayed write, so that the text on disk can be checked without waiting.
    flushPreferences();
    EXPECT_TRUE (preferencesText().contains ("\"" + other + "\"")) << preferencesText();

    w.handleCycleTheme (1);
    EXPECT_NE (getCurrentThemeId(), other);
    EXPECT_EQ (w.getBackgroundColour(), published().shellWindow);
    // One step back must undo the step forward, also where the list wraps round.
    w.handleCycleTheme (-1);
    EXPECT_EQ (getCurrentThemeId(), other);
}
} // namespace
