#pragma once

#include "midi/MidiEngine.h"
#include "sound/standalone/AudioEngine.h"
#include "stores/Preferences.h"
#include "ui/ScaleToFit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <string>

namespace qel
{
class MainContent;
class QelLookAndFeel;

// The standalone program's one top-level window. It owns the look-and-feel, the sound-card
// engine, the MIDI engine and the main content, and shows the content scaled to the window.
// Construction starts everything in order (theme, sound, MIDI, content, size) and ends with
// the window on screen and sound running; destruction stops it in the reverse order, with
// all notes off on the synthesizer and on every MIDI channel. Message thread only.
class MainWindow : public juce::DocumentWindow
{
public:
    explicit MainWindow (const juce::String& name);
    // The given audio device types instead of the platform's (tests).
    MainWindow (const juce::String& name, qel_chords::AudioEngine::DeviceTypeFactory audioDeviceTypes);
    ~MainWindow() override;

    // Only Escape without Shift, Ctrl or Alt goes on, to the content's page routing.
    bool keyPressed (const juce::KeyPress& key) override;
    void closeButtonPressed() override;

    // The content's theme hooks: the cycle-theme key and the settings page's theme choice.
    void handleCycleTheme (int step);
    void handleThemeSelected (const std::string& themeId);

    MainContent* getMainContent() const noexcept { return mainContent.get(); }
    ui::ScaleToFit* getScaler() const noexcept { return scaler.get(); }
    qel_chords::AudioEngine& getAudioEngine() noexcept { return *audioEngine; }
    qel_chords::MidiEngine& getMidiEngine() noexcept { return *midiEngine; }
    QelLookAndFeel& getProgramLook() noexcept { return *look; }

    //==========================================================================
    // The rules of start-up, apart so that they can be tried without a window.

    // Whether the window passes a key to the content.
    static bool passesKeyToContent (const juce::KeyPress& key);

    // The content size to open with: the primary display's user area less the frame (the
    // reported insets, else 40 at the top and 8 at the sides and bottom) and a margin, turned
    // into a size between 0.6 and 1 times the design size. Without a display, the design size.
    static ui::ScaleToFit::Size initialContentSize (int designWidth, int designHeight, std::optional<juce::Rectangle<int>> userArea,
                                                    std::optional<juce::BorderSize<int>> frameInsets);

    // The saved glide settings, each applied only when stored with its kind.
    static void applyGlidePreferences (qel_chords::SynthCore& engine, const PreferenceMap& preferences);
    // The saved output device, looked up by name (case-sensitively) among the engine's outputs;
    // "system_default", an empty name or a name no longer listed leaves the default device.
    static void selectSavedAudioDevice (qel_chords::AudioEngine& engine, const PreferenceMap& preferences);
    // The virtual output port's name ("Qel_Chords" unless saved otherwise) and switch.
    static qel_chords::VirtualOutputSettings virtualOutputFromPreferences (const PreferenceMap& preferences);

private:
    void applyWindowColours();

    // Created in this order, destroyed in the reverse.
    std::unique_ptr<QelLookAndFeel> look;
    std::unique_ptr<qel_chords::AudioEngine> audioEngine;
    std::unique_ptr<qel_chords::MidiEngine> midiEngine;
    std::unique_ptr<MainContent> mainContent;
    std::unique_ptr<ui::ScaleToFit> scaler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};

// The program's shut-down step: a pending preferences write is done now, the window goes
// (with its own shut-down), then the process-wide dialogs and stores are released while the
// toolkit still runs.
void shutDownProgram (std::unique_ptr<MainWindow>& window);
} // namespace qel
