/*
 * Builds the standalone window with all that stands behind it, and takes it down again. The
 * constructor sets up the theme, both engines with their saved preferences, the main content, its
 * scaler and the size, and only then attaches the audio callback and shows the window. The content
 * reports theme changes through callbacks, which end in applyWindowColours. The static helpers
 * turn a preference map into engine settings and leave the defaults where a value is absent or of
 * another type.
 */
#include "app/standalone/MainWindow.h"

#include "app/MainContent.h"
#include "app/standalone/MainContentMidiPage.h"
#include "pages/PageDialogs.h"
#include "stores/DataStores.h"
#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "theme/QelLookAndFeel.h"
#include "theme/ThemeRegistry.h"

#include <cmath>

namespace qel
{
namespace
{
// The engine's command ring and voices sit on their own cache lines; the aligned new of
// make_unique honours that only while the type says so.
static_assert (alignof (qel_chords::AudioEngine) >= 64);

constexpr float maximumScale = 2.0f;
constexpr int minimumContentHeight = 1100;
constexpr int largestWindowSide = 4096;
// Share of the design size that sets the smallest window; see the resize limits in the
// constructor.
constexpr float smallestScale = 0.6f;

// Null both when the key is missing and when it holds another type, so callers treat a wrongly
// typed value as unset. The pointer leads into the map and is good only as long as that entry
// lives.
template <typename Value>
const Value* storedAs (const PreferenceMap& preferences, const char* key)
{
    const auto found = preferences.find (key);
    return found != preferences.end() ? std::get_if<Value> (&found->second) : nullptr;
}

// Reads the colour set published at the time of the call, so it has to be asked again after each
// theme change.
juce::Colour windowColour()
{
    return published().shellWindow;
}
} // namespace

MainWindow::MainWindow (const juce::String& name) : MainWindow (name, {}) {}

MainWindow::MainWindow (const juce::String& name, qel_chords::AudioEngine::DeviceTypeFactory audioDeviceTypes)
    : juce::DocumentWindow (name, windowColour(), juce::DocumentWindow::allButtons, true)
{
    look = std::make_unique<QelLookAndFeel>();
    setLookAndFeel (look.get());
    initThemeSystem();
    initThemeFromSettings (look.get());

    // An empty factory, as the one-argument constructor passes, leaves the engine to its own
    // device types.
    audioEngine = audioDeviceTypes ? std::make_unique<qel_chords::AudioEngine> (std::move (audioDeviceTypes))
                                   : std::make_unique<qel_chords::AudioEngine>();
    applyGlidePreferences (*audioEngine, loadPreferences());
    selectSavedAudioDevice (*audioEngine, loadPreferences());

    midiEngine = std::make_unique<qel_chords::MidiEngine>();
    midiEngine->initialise();
    {
        // Kept in a local because `port` points into this map and is still read after the lookup.
        const auto preferences = loadPreferences();
        midiEngine->startVirtualOutput (virtualOutputFromPreferences (preferences));
        if (const auto* port = storedAs<std::string> (preferences, "midi_output_port"); port != nullptr && ! port->empty())
            midiEngine->openOutput (juce::String (*port));
    }

    mainContent = std::make_unique<MainContent> (audioEngine.get(), midiEngine.get(), standaloneMainContentFlavour());
    mainContent->setOnCycleTheme ([this] (int step) { handleCycleTheme (step); });
    mainContent->setOnThemeSelected ([this] (const std::string& id) { handleThemeSelected (id); });

    const int designWidth = mainContent->getDesignWidth();
    const int designHeight = mainContent->getDesignHeight();

    setUsingNativeTitleBar (true);

    scaler = std::make_unique<ui::ScaleToFit> (mainContent.get(), designWidth, designHeight);
    scaler->setMaxScale (maximumScale);
    scaler->setMinimumContentSize (designWidth, minimumContentHeight);
    setContentNonOwned (scaler.get(), false);

    // The base class got its background before the theme was loaded, so the colour is set again
    // now, together with those of the content just installed.
    applyWindowColours();

    setResizable (true, false);
    const auto border = getContentComponentBorder();
    // The limits count the whole window, so the border is added to the scaled content: a design
    // width of 1000 with a border of 8 on each side allows no less than 616.
    setResizeLimits (juce::roundToInt (smallestScale * (float) designWidth) + border.getLeftAndRight(),
                     juce::roundToInt (smallestScale * (float) designHeight) + border.getTopAndBottom(),
                     largestWindowSide, largestWindowSide);

    // The frame is known only when the window has a peer and the platform reports it; otherwise
    // this stays empty and initialContentSize uses its own figures.
    std::optional<juce::BorderSize<int>> insets;
    if (auto* peer = getPeer())
        if (const auto frame = peer->getFrameSizeIfPresent())
            insets = *frame;
    std::optional<juce::Rectangle<int>> userArea;
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        userArea = display->userArea;
    const auto size = initialContentSize (designWidth, designHeight, userArea, insets);
    // Sizing the content first settles the outer size, which getWidth and getHeight then pass to
    // the centring.
    setContentComponentSize (size.width, size.height);
    centreWithSize (getWidth(), getHeight());

    audioEngine->attachCallback();
    setVisible (true);
}

MainWindow::~MainWindow()
{
    setLookAndFeel (nullptr);
    // The scaler was set as non-owned content, so this only takes it out of the window; the reset
    // below destroys it.
    clearContentComponent();

    // The scaler was given a plain pointer to the content, and the content plain pointers to both
    // engines, so each goes before what it points to.
    scaler.reset();
    mainContent.reset();

    audioEngine->detachCallback();
    midiEngine->shutdown();
    flushPreferences();

    midiEngine.reset();
    audioEngine.reset();
    look.reset();
}

//==============================================================================
bool MainWindow::passesKeyToContent (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    return key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown();
}

bool MainWindow::keyPressed (const juce::KeyPress& key)
{
    // The content is null until the constructor has made it and again once the destructor has
    // reset it.
    if (! passesKeyToContent (key) || mainContent == nullptr)
        return false;
    return mainContent->keyPressed (key);
}

void MainWindow::closeButtonPressed()
{
    // The window does not delete itself; it asks the application to quit, and without an
    // application object the button does nothing.
    if (auto* application = juce::JUCEApplicationBase::getInstance())
        application->systemRequestedQuit();
}

//==============================================================================
void MainWindow::applyWindowColours()
{
    if (auto* content = getContentComponent())
        QelLookAndFeel::resetComponentColours (*content);
    setBackgroundColour (windowColour());
}

void MainWindow::handleCycleTheme (int step)
{
    QEL_PROFILE_SCOPE ("MainWindow::handleCycleTheme");
    cycleTheme (step, look.get());
    applyWindowColours();
}

void MainWindow::handleThemeSelected (const std::string& themeId)
{
    QEL_PROFILE_SCOPE ("MainWindow::handleThemeSelected");
    selectTheme (juce::String (themeId), look.get());
    // Takes no id, so it has to follow selectTheme, which makes the choice current.
    saveThemeSetting();
    applyWindowColours();
}

//==============================================================================
ui::ScaleToFit::Size MainWindow::initialContentSize (int designWidth, int designHeight, std::optional<juce::Rectangle<int>> userArea,
                                                     std::optional<juce::BorderSize<int>> frameInsets)
{
    juce::Rectangle<int> available (designWidth, designHeight);
    if (userArea.has_value())
    {
        // A user area of 1920 by 1040 with the fallback frame leaves 1920 - 16 - 16 = 1888 across
        // and 1040 - 48 - 8 = 984 down.
        const auto frame = frameInsets.value_or (juce::BorderSize<int> (40, 8, 8, 8));
        available = { userArea->getWidth() - frame.getLeftAndRight() - 16, userArea->getHeight() - frame.getTopAndBottom() - 8 };
    }
    return ui::ScaleToFit::getInitialSize (designWidth, designHeight, available);
}

void MainWindow::applyGlidePreferences (qel_chords::SynthCore& engine, const PreferenceMap& preferences)
{
    if (const auto* on = storedAs<bool> (preferences, "portamento_enabled"))
        engine.setPortamento (*on);
    if (const auto* ms = storedAs<int> (preferences, "glide_time_ms"))
        engine.setGlideTime ((float) *ms);
    if (const auto* proportional = storedAs<bool> (preferences, "glide_proportional"))
        engine.setGlideProportional (*proportional);
}

void MainWindow::selectSavedAudioDevice (qel_chords::AudioEngine& engine, const PreferenceMap& preferences)
{
    const auto* name = storedAs<std::string> (preferences, "audio_device");
    if (name == nullptr || name->empty() || *name == "system_default")
        return;

    // The index found below counts in the engine's own list, so the list is refreshed before the
    // lookup and not after it.
    engine.rescanOutputDevices();
    const int index = engine.getOutputDeviceNames().indexOf (juce::String (*name), false);
    // A name no longer listed gives -1; index 0 is passed over as well, so in both cases the
    // engine keeps the device it has.
    if (index > 0)
        engine.selectOutputDevice (index);
}

qel_chords::VirtualOutputSettings MainWindow::virtualOutputFromPreferences (const PreferenceMap& preferences)
{
    qel_chords::VirtualOutputSettings settings { "Qel_Chords", true };
    if (const auto* name = storedAs<std::string> (preferences, "midi_virtual_port"); name != nullptr && ! name->empty())
        settings.name = juce::String (*name);
    // The test is for presence, not for the value, so a stored false does switch the port off.
    if (const auto* enabled = storedAs<bool> (preferences, "midi_virtual_enabled"))
        settings.enabled = *enabled;
    return settings;
}

//==============================================================================
void shutDownProgram (std::unique_ptr<MainWindow>& window)
{
    // The window's destructor flushes once more after its content is gone, which catches
    // preferences changed in between.
    flushPreferences();
    window.reset();
    releaseToolkitPageDialogs();
    shutdownDataStores();
}
} // namespace qel
