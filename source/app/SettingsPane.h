#pragma once

#include "app/SettingsContent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>

namespace qel_chords
{
class SynthCore;
}

namespace qel
{
class UpdateChecker;

// The "Settings" tab: one vertically scrolling column of cards (Theme; Appearance and MIDI;
// Voicing & Audio and Palette; Keybinds), "Reset All Settings" and the "Updates" card. Each
// setting writes its preference at once and reports here; the owner installs the callbacks
// at any time and forwards the values to the pages that use them. The engine (not owned,
// outlives the page) is used only for its output devices.
class SettingsPane : public juce::Component
{
public:
    explicit SettingsPane (qel_chords::SynthCore* engine, SettingsVariant variant = SettingsVariant::standalone);
    ~SettingsPane() override;

    std::function<void (bool)> onJazzSymbolsChanged;
    std::function<void (bool)> onShowKeybindsChanged;
    std::function<void (bool)> onAnimateLaserGraphsChanged;
    std::function<void (int)> onPreferredOctaveChanged;
    std::function<void (float)> onCorrectionSpeedChanged;
    std::function<void (bool locked, int octave)> onBassOctaveLockChanged;
    std::function<void()> onKeybindsChanged;
    std::function<void (bool)> onKeepPlayingChanged;
    std::function<void (bool)> onUpdateChordChanged;
    std::function<void (bool)> onMidiAutoInputChanged;
    std::function<void (bool)> onMidiAutoOutputChanged;
    std::function<void (const std::string& themeId)> onThemeSelected;
    // "Edit Theme": open the theme editor for this page; it calls onThemesChanged after
    // every change to the themes (safe to call after the page is gone).
    std::function<void (juce::Component* owner, std::function<void()> onThemesChanged)> onEditTheme;
    // The program's shell quits here once "Install Update" has started the installer, so that
    // the installer can replace the program. Never called in the plug-in build.
    std::function<void()> onQuitForInstall;

    // Set from elsewhere (key bindings, the MIDI start-up): no preference written, no callback.
    void setJazzSymbols (bool on);
    bool getJazzSymbols() const;
    void setMidiAutoInput (bool on);
    void setMidiAutoOutput (bool on);

    // The update checker the "Updates" card shows and drives (shared with the owner). The
    // card takes the checker's onChange and still calls the one set before this call; one
    // set afterwards would leave the card stale. Until then the card's controls are disabled.
    void setUpdateChecker (std::shared_ptr<UpdateChecker> checker);

    SettingsContent& getContent() noexcept;
    juce::Viewport& getViewport() noexcept;

    void resized() override;
    void lookAndFeelChanged() override;

private:
    struct Holder;
    std::unique_ptr<Holder> holder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPane)
};
} // namespace qel
