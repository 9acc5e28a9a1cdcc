#pragma once

#include "app/KeybindEditor.h"
#include "app/UpdateCard.h"
#include "stores/Preferences.h"
#include "theme/ThemeSwatches.h"
#include "ui/RuledButton.h"
#include "ui/SelectBox.h"
#include "ui/SwitchToggle.h"
#include "ui/ValueStepper.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

namespace qel_chords
{
class SynthCore;
}

namespace qel
{
// The program has every row; the plug-in has no key bindings, no Show Keybinds and no audio
// device (the host owns the sound card), and calls its middle-left card "Voicing".
enum class SettingsVariant
{
    standalone,
    plugin
};

struct SettingsCard
{
    juce::Rectangle<int> bounds;
    juce::String title;
};

// One control of a card row with the width it asks for.
struct RowControl
{
    juce::Component* control = nullptr;
    int preferredWidth = 0;
};

// A card row: its label (may be null) and its controls, the rightmost first.
struct SettingsRow
{
    juce::Label* label = nullptr;
    std::vector<RowControl> controls;
};

// The scrolled body of the settings page: the cards, their rows and the key-binding editor.
// Every row writes its one preference key the moment it changes, then reports through its
// callback (skipped while empty).
class SettingsContent : public juce::Component, private juce::Timer
{
public:
    SettingsContent (qel_chords::SynthCore* engine, SettingsVariant variant);
    ~SettingsContent() override;

    KeybindEditorContent keybindEditor;

    std::function<void (bool)> onJazzSymbolsChanged;
    std::function<void (const std::string&)> onThemeSelected;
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
    // "Edit Theme": opens the theme editor, which calls the given function after it changed
    // the themes (the function does nothing once the page is gone).
    std::function<void (std::function<void()> onThemesChanged)> onEditTheme;

    SettingsVariant getVariant() const noexcept { return variant; }
    const std::vector<SettingsCard>& getCards() const noexcept { return cards; }

    void updateColours();
    void syncThemeSelection();
    void selectCurrentFont();
    void updateBassLockEnablement();
    void refreshOutputDevices();
    // Fills the theme list again from the registry (after themes were edited) and lays out.
    void reloadThemeList();

    // "Reset All Settings": asks first; only the dialog's "Reset" resets.
    void confirmResetAll();
    void resetAllSettings (int dialogResult);
    static constexpr int cancelChoice = 0;
    static constexpr int resetChoice = 1;

    void resized() override;
    void paint (juce::Graphics&) override;
    void lookAndFeelChanged() override;

    // Theme card ("Theme" label and theme list stay hidden: the list carries the selection
    // that "Next Theme" steps from)
    juce::Label themeLabel;
    ui::RuledButton nextThemeButton { "Next Theme" };
    ui::RuledButton editThemeButton { "Edit Theme" };
    ui::SelectBox themeList;
    ui::ThemeSwatches swatches;

    // Appearance
    juce::Label fontLabel, jazzLabel, laserLabel, showKeybindsLabel;
    ui::SelectBox fontList;
    ui::SwitchToggle jazzSwitch { juce::String() }, laserSwitch { juce::String() }, showKeybindsSwitch { juce::String() };
    // MIDI
    juce::Label autoInputLabel, autoOutputLabel;
    ui::SwitchToggle autoInputSwitch { juce::String() }, autoOutputSwitch { juce::String() };
    // Voicing & Audio
    juce::Label octaveLabel, speedLabel, bassLockLabel, deviceLabel;
    ui::ValueStepper octaveStepper { ui::ValueStepper::plusMinus };
    ui::ValueStepper speedStepper { ui::ValueStepper::plusMinus };
    ui::SwitchToggle bassLockSwitch { juce::String() };
    ui::ValueStepper bassLockStepper { ui::ValueStepper::plusMinus };
    ui::SelectBox deviceList;
    ui::RuledButton refreshButton { "Refresh" };
    // Palette
    juce::Label keepPlayingLabel, updateChordLabel;
    ui::SwitchToggle keepPlayingSwitch { juce::String() }, updateChordSwitch { juce::String() };
    // Keybinds card and the page's foot
    ui::RuledButton saveKeybindsButton { "Save Keybinds" };
    ui::RuledButton resetKeybindsButton { "Reset to Defaults" };
    ui::RuledButton resetAllButton { "Reset All Settings" };
    // Below the foot: the update checker's card (titled "Updates"), in both builds.
    UpdateCard updateCard;

private:
    bool isPlugin() const noexcept { return variant == SettingsVariant::plugin; }

    void buildThemeCard();
    void buildRows (const PreferenceMap& preferences);
    void buildKeybindButtons();
    void addRowLabel (juce::Label& label, const juce::String& text);

    std::vector<SettingsRow> appearanceRows();
    std::vector<SettingsRow> midiRows();
    std::vector<SettingsRow> voicingRows();
    std::vector<SettingsRow> paletteRows();
    void layoutCard (juce::Rectangle<int> bounds, const juce::String& title, const std::vector<SettingsRow>& rows);

    void onFontChosen();
    void onDeviceChosen();
    void nextTheme();
    void themeListChanged();
    void swatchPicked (const std::string& themeId);
    void keybindsReset();
    void applyAppFontEverywhere();

    void timerCallback() override;

    qel_chords::SynthCore* const engine; // not owned
    const SettingsVariant variant;
    std::vector<SettingsCard> cards;
    std::vector<juce::Label*> rowLabels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsContent)
};
} // namespace qel
