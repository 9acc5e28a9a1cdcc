/*
 * Builds the settings page: its controls start from stored or current values, and a user's change
 * is typically written with writePreference() and passed to the owner through a callback. The
 * constructor creates the controls once; resized() places them, records the card rectangles in
 * `cards` for paint(), and sets the page's height. Theme, font and device selections are read back
 * from where they are in force, not remembered here. The plug-in variant has no shortcut switch,
 * output device row or keybind card. A confirmed reset deletes the stored files, then reloads
 * controls and reports values to the owner.
 */
#include "app/SettingsContent.h"

#include "sound/SynthCore.h"
#include "stores/KeybindMap.h"
#include "theme/AccidentalText.h"
#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "theme/ThemeFonts.h"
#include "theme/ThemeRegistry.h"
#include "theme/ThemeSettings.h"
#include "ui/CardDrawing.h"

#include <algorithm>
#include <cmath>

namespace qel
{
namespace
{
constexpr int rowSpacing = 8;
// Width asked for by the switch rows and the font list; asking for the same slot gives their
// labels equal widths within a card.
constexpr int switchSlot = 168;

bool readBool (const PreferenceMap& preferences, const char* key, bool fallback)
{
    // std::get_if yields null when the key holds another type, so a stored int 1 does not count as
    // true and the fallback is returned.
    const auto it = preferences.find (key);
    if (it != preferences.end())
        if (const auto* value = std::get_if<bool> (&it->second))
            return *value;
    return fallback;
}

int readInt (const PreferenceMap& preferences, const char* key, int fallback)
{
    const auto it = preferences.find (key);
    if (it != preferences.end())
        if (const auto* value = std::get_if<int> (&it->second))
            return *value;
    return fallback;
}

// A stored int counts as the same number.
double readNumber (const PreferenceMap& preferences, const char* key, double fallback)
{
    const auto it = preferences.find (key);
    if (it != preferences.end())
    {
        if (const auto* value = std::get_if<double> (&it->second))
            return *value;
        if (const auto* value = std::get_if<int> (&it->second))
            return (double) *value;
    }
    return fallback;
}

// Ties go to the even neighbour, as the percentage is shown.
int toPercent (double speed)
{
    // In the default rounding mode 0.125 gives 12.5 and then 12, while 0.375 gives 37.5 and then
    // 38.
    const double scaled = speed * 100.0;
    if (! std::isfinite (scaled))
        return 0;
    // The clamp comes before the cast because converting a double beyond the range of int is
    // undefined behaviour.
    return (int) std::nearbyint (std::clamp (scaled, -1.0e6, 1.0e6));
}

void writePreference (const std::string& key, PreferenceValue value)
{
    // The map is loaded afresh, changed at one key and saved whole. Saving a map kept from an
    // earlier load would undo changes written since.
    auto preferences = loadPreferences();
    preferences[key] = std::move (value);
    savePreferences (preferences);
}

template <typename Callback, typename... Args>
void report (const Callback& callback, Args... args)
{
    // An owner may leave a callback unset, and calling an empty std::function throws
    // std::bad_function_call.
    if (callback)
        callback (args...);
}

// Keeps its width p right-aligned in w, or centred on it when w is too narrow.
int placeInWidth (int left, int w, int p)
{
    // With left 30 and w 200, a p of 80 lands at 150 and ends at 230. With w 50 the result is 30 -
    // 15 = 15, so the control sticks out 15 pixels on both sides.
    return w >= p ? left + w - p : left + (w - p) / 2;
}

juce::String jazzSymbolsTooltip()
{
    return juce::String (juce::CharPointer_UTF8 ("Use jazz chord symbols (\xe2\x88\x92, \xe2\x96\xb3, \xc3\xb8, etc.)"))
           + KeybindMap::getInstance().getKeyHint ("jazz_symbols");
}
} // namespace

// The engine is held as a plain pointer that is not deleted here. It may be null, which the device
// methods test for; otherwise it must outlive the page.
SettingsContent::SettingsContent (qel_chords::SynthCore* engineIn, SettingsVariant variantIn)
    : updateCard (variantIn == SettingsVariant::plugin), engine (engineIn), variant (variantIn)
{
    keybindEditor.setWantsKeyboardFocus (true);
    keybindEditor.rebuild();

    const auto preferences = loadPreferences();
    buildThemeCard();
    buildRows (preferences);
    buildKeybindButtons();

    resetAllButton.setTooltip ("Delete preferences and keybinds, restoring factory defaults");
    resetAllButton.onClick = [this] { confirmResetAll(); };
    addAndMakeVisible (resetAllButton);

    updateCard.onLayoutChanged = [this] { resized(); };
    addAndMakeVisible (updateCard);

    addAndMakeVisible (keybindEditor);
}

SettingsContent::~SettingsContent()
{
    stopTimer();
}

//==============================================================================
void SettingsContent::buildThemeCard()
{
    themeLabel.setText ("Theme", juce::dontSendNotification);
    themeLabel.setFont (getAppFont (13.0f).boldened());
    themeLabel.setColour (juce::Label::textColourId, published().shellText);
    themeLabel.setJustificationType (juce::Justification::centredLeft);
    themeLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (themeLabel);

    nextThemeButton.setTooltip ("Switch to the next theme");
    nextThemeButton.onClick = [this] { nextTheme(); };
    addAndMakeVisible (nextThemeButton);

    editThemeButton.setTooltip ("Edit theme colours");
    editThemeButton.onClick = [this] {
        if (! onEditTheme)
            return;
        // The owner may run this callback after the page is gone, so it holds a SafePointer, which
        // turns null when the page is destroyed.
        onEditTheme ([safe = juce::Component::SafePointer<SettingsContent> (this)] {
            if (safe != nullptr)
                safe->reloadThemeList();
        });
    };
    addAndMakeVisible (editThemeButton);

    // Item ids are the list index plus one, because juce::ComboBox reserves id 0 for no selection.
    // syncThemeSelection() and themeListChanged() rely on the same offset.
    const auto& themes = getThemeList();
    for (size_t i = 0; i < themes.size(); ++i)
        themeList.addItem (themes[i].name, (int) i + 1);
    syncThemeSelection();
    themeList.setTooltip ("Colour theme");
    themeList.setWantsKeyboardFocus (false);
    themeList.onChange = [this] { themeListChanged(); };
    addAndMakeVisible (themeList);

    swatches.onSelect = [this] (const ThemeInfo& info) { swatchPicked (info.id.toStdString()); };
    addAndMakeVisible (swatches);
}

void SettingsContent::addRowLabel (juce::Label& label, const juce::String& text)
{
    // Clicks pass through a row label at first; rows whose label carries a tooltip turn the
    // pointer on again afterwards. The address kept in rowLabels lets updateColours() recolour the
    // label later.
    label.setText (text, juce::dontSendNotification);
    label.setFont (getAppFont (13.0f).boldened());
    label.setColour (juce::Label::textColourId, published().shellText);
    label.setJustificationType (juce::Justification::centredLeft);
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);
    rowLabels.push_back (&label);
}

void SettingsContent::buildRows (const PreferenceMap& preferences)
{
    // The callback is passed as a pointer to member and read at the moment of the click, so the
    // owner may assign it after construction. The `key` pointer is used then too and must stay
    // valid, as a string literal does. The initial state is set without notification, so loading
    // neither writes a preference nor reports one.
    const auto addSwitch = [this, &preferences] (juce::Label& label, const juce::String& text, ui::SwitchToggle& toggle,
                                                 const char* key, bool fallback,
                                                 std::function<void (bool)> SettingsContent::*callback) {
        addRowLabel (label, text);
        toggle.setToggleState (readBool (preferences, key, fallback), juce::dontSendNotification);
        toggle.onClick = [this, &toggle, key, callback] {
            const bool on = toggle.getToggleState();
            writePreference (key, on);
            report (this->*callback, on);
        };
        addAndMakeVisible (toggle);
    };

    // Appearance
    addRowLabel (fontLabel, "Font");
    fontList.addItem ("DejaVu Sans", 1);
    fontList.addItem ("Lucida Grande", 2);
    selectCurrentFont();
    fontList.onChange = [this] { onFontChosen(); };
    addAndMakeVisible (fontList);

    addSwitch (jazzLabel, "Jazz Symbols", jazzSwitch, "use_jazz_symbols", false, &SettingsContent::onJazzSymbolsChanged);
    jazzSwitch.setTooltip (jazzSymbolsTooltip());
    addSwitch (laserLabel, "Animate Laser Graphs", laserSwitch, "animate_laser_graphs", true,
               &SettingsContent::onAnimateLaserGraphsChanged);
    laserSwitch.setTooltip ("Turn the interval figures in the chord band");
    // appearanceRows() has the same condition. The two must agree, or a control would be created
    // without a place or placed without being set up.
    if (! isPlugin())
    {
        addSwitch (showKeybindsLabel, "Show Keybinds", showKeybindsSwitch, "show_keybinds", true,
                   &SettingsContent::onShowKeybindsChanged);
        showKeybindsSwitch.setTooltip ("Show keyboard shortcut labels on chord cells");
    }

    // MIDI. The two labels carry their tooltips too, so they take the pointer.
    addSwitch (autoInputLabel, "Auto-connect Input", autoInputSwitch, "midi_auto_input", true,
               &SettingsContent::onMidiAutoInputChanged);
    addSwitch (autoOutputLabel, "Auto-connect Output", autoOutputSwitch, "midi_auto_output", true,
               &SettingsContent::onMidiAutoOutputChanged);
    const juce::String inputTip ("When only one MIDI input device is connected, connect to it automatically");
    const juce::String outputTip ("When only one MIDI output device is connected, connect to it automatically");
    autoInputLabel.setTooltip (inputTip);
    autoInputSwitch.setTooltip (inputTip);
    autoOutputLabel.setTooltip (outputTip);
    autoOutputSwitch.setTooltip (outputTip);
    autoInputLabel.setInterceptsMouseClicks (true, false);
    autoOutputLabel.setInterceptsMouseClicks (true, false);

    // Voicing & Audio
    addRowLabel (octaveLabel, "Preferred Octave");
    octaveStepper.setRange (0, 8);
    octaveStepper.setValue (readInt (preferences, "preferred_octave", 4), false);
    octaveStepper.onChange = [this] (int octave) {
        writePreference ("preferred_octave", octave);
        report (onPreferredOctaveChanged, octave);
    };
    addAndMakeVisible (octaveStepper);

    addRowLabel (speedLabel, "Correction Speed");
    speedStepper.setRange (0, 100);
    speedStepper.setTextFromValue ([] (int percent) { return juce::String (percent) + "%"; });
    speedStepper.setValue (toPercent (readNumber (preferences, "octave_correction_speed", 0.5)), false);
    speedStepper.onChange = [this] (int percent) {
        // A percentage of 35 is stored as the double value of 0.35f, slightly below 0.35. The
        // rounding in toPercent() brings it back to 35, where truncation would give 34.
        const float speed = (float) percent / 100.0f;
        writePreference ("octave_correction_speed", (double) speed);
        report (onCorrectionSpeedChanged, speed);
    };
    addAndMakeVisible (speedStepper);

    addRowLabel (bassLockLabel, "Lock Bass Octave");
    bassLockSwitch.setToggleState (readBool (preferences, "bass_octave_lock", false), juce::dontSendNotification);
    bassLockSwitch.setTooltip ("Force the added MIDI bass note to a fixed octave");
    // Lock and octave are reported as a pair from either control, so the owner need not remember
    // the other half.
    bassLockSwitch.onClick = [this] {
        updateBassLockEnablement();
        const bool locked = bassLockSwitch.getToggleState();
        writePreference ("bass_octave_lock", locked);
        report (onBassOctaveLockChanged, locked, bassLockStepper.getValue());
    };
    addAndMakeVisible (bassLockSwitch);
    bassLockStepper.setRange (0, 8);
    bassLockStepper.setValue (readInt (preferences, "bass_lock_octave", 2), false);
    bassLockStepper.onChange = [this] (int octave) {
        writePreference ("bass_lock_octave", octave);
        report (onBassOctaveLockChanged, bassLockSwitch.getToggleState(), octave);
    };
    addAndMakeVisible (bassLockStepper);
    updateBassLockEnablement();

    if (! isPlugin())
    {
        addRowLabel (deviceLabel, "Output Device");
        deviceList.setTooltip ("Select the audio output device");
        deviceList.setWantsKeyboardFocus (false);
        refreshOutputDevices();
        deviceList.onChange = [this] { onDeviceChosen(); };
        addAndMakeVisible (deviceList);

        refreshButton.setTooltip ("Scan for audio output devices");
        // The scan runs from timerCallback() about 100 ms later, after this click has been
        // handled. Until then the button is disabled, so further clicks cannot restart the wait.
        refreshButton.onClick = [this] {
            refreshButton.setEnabled (false);
            startTimer (100);
        };
        addAndMakeVisible (refreshButton);
    }

    // Palette
    addSwitch (keepPlayingLabel, "Keep Playing on Scale Change", keepPlayingSwitch, "keep_playing_on_scale_change", false,
               &SettingsContent::onKeepPlayingChanged);
    keepPlayingSwitch.setTooltip ("When on, changing key or scale does not stop playback");
    addSwitch (updateChordLabel, "Update Chord on Scale Change", updateChordSwitch, "update_chord_on_scale_change", true,
               &SettingsContent::onUpdateChordChanged);
    const juce::String updateTip ("When on, changing scale updates the current chord (only has effect when Keep Playing is on)");
    updateChordLabel.setTooltip (updateTip);
    updateChordSwitch.setTooltip (updateTip);
    updateChordLabel.setInterceptsMouseClicks (true, false);
}

void SettingsContent::buildKeybindButtons()
{
    if (isPlugin())
        return;

    saveKeybindsButton.onClick = [this] {
        // A failed write leaves the button active: the bindings are not on disk yet.
        if (! KeybindMap::getInstance().save())
            return;
        saveKeybindsButton.setActive (false);
        saveKeybindsButton.repaint();
        report (onKeybindsChanged);
    };
    addAndMakeVisible (saveKeybindsButton);

    resetKeybindsButton.onClick = [this] {
        keybindsReset();
        report (onKeybindsChanged);
    };
    addAndMakeVisible (resetKeybindsButton);

    // The owner hears of an edit at once, while the save button, now active, still has to write it
    // to disk.
    keybindEditor.onBindingChanged = [this] {
        saveKeybindsButton.setActive (true);
        saveKeybindsButton.repaint();
        report (onKeybindsChanged);
    };
}

//==============================================================================
void SettingsContent::updateColours()
{
    // The colours were copied into the labels and do not follow a theme change by themselves, so
    // they are assigned again. themeLabel is not in rowLabels and needs its own call.
    const auto text = published().shellText;
    themeLabel.setColour (juce::Label::textColourId, text);
    for (auto* label : rowLabels)
        label->setColour (juce::Label::textColourId, text);
    syncThemeSelection();
    selectCurrentFont();
    updateCard.updateColours();
    repaint();
}

void SettingsContent::lookAndFeelChanged() { updateColours(); }

void SettingsContent::syncThemeSelection()
{
    // Selecting without notification keeps this from reporting the theme as a new choice through
    // themeListChanged(). If the current id is not listed, the selection is left as it is.
    const auto& themes = getThemeList();
    const auto& current = getCurrentThemeId();
    for (size_t i = 0; i < themes.size(); ++i)
        if (themes[i].id == current)
        {
            themeList.setSelectedId ((int) i + 1, juce::dontSendNotification);
            swatches.repaint();
            return;
        }
}

void SettingsContent::selectCurrentFont()
{
    const auto& name = getAppFontName();
    for (int i = 0; i < fontList.getNumItems(); ++i)
        if (fontList.getItemText (i) == name)
        {
            fontList.setSelectedId (fontList.getItemId (i), juce::dontSendNotification);
            return;
        }
}

void SettingsContent::updateBassLockEnablement()
{
    const bool locked = bassLockSwitch.getToggleState();
    bassLockStepper.setEnabled (locked);
    bassLockStepper.setAlpha (locked ? 1.0f : 0.5f);
}

void SettingsContent::refreshOutputDevices()
{
    // Item ids are the device index plus one. Should the engine report index -1, the id becomes 0,
    // which means no selection. Without an engine the list stays empty.
    deviceList.clear (juce::dontSendNotification);
    if (engine == nullptr)
        return;
    const auto names = engine->getOutputDeviceNames();
    for (int i = 0; i < names.size(); ++i)
        deviceList.addItem (names[i], i + 1);
    deviceList.setSelectedId (engine->getCurrentOutputIndex() + 1, juce::dontSendNotification);
}

void SettingsContent::reloadThemeList()
{
    // Clearing drops the selection too. updateColours() restores it from the current theme id, so
    // it must come after the refill.
    themeList.clear (juce::dontSendNotification);
    const auto& themes = getThemeList();
    for (size_t i = 0; i < themes.size(); ++i)
        themeList.addItem (themes[i].name, (int) i + 1);
    updateColours();
    resized(); // the swatch grid may have grown or shrunk
}

//==============================================================================
void SettingsContent::onFontChosen()
{
    const int index = fontList.getSelectedItemIndex();
    if (index < 0)
        return;
    setAppFontName (fontList.getItemText (index));
    applyAppFontEverywhere();
}

void SettingsContent::applyAppFontEverywhere()
{
    if (auto* top = getTopLevelComponent())
        applyAppFontToLabels (*top);
}

void SettingsContent::onDeviceChosen()
{
    const int index = deviceList.getSelectedItemIndex();
    if (index < 0 || engine == nullptr)
        return;
    // Only a device the engine accepted is stored. The first entry is stored as "system_default",
    // the others by name, so the stored value does not depend on their order in the list.
    if (engine->selectOutputDevice (index))
        writePreference ("audio_device", index == 0 ? std::string ("system_default") : deviceList.getItemText (index).toStdString());
    else
        refreshOutputDevices(); // back on the device the engine still uses
}

void SettingsContent::timerCallback()
{
    QEL_PROFILE_SCOPE ("SettingsContent::timerCallback");
    // A juce::Timer repeats until stopped; stopping it first makes this a single shot.
    stopTimer();
    if (engine != nullptr)
        engine->rescanOutputDevices();
    refreshOutputDevices();
    refreshButton.setEnabled (true);
}

void SettingsContent::nextTheme()
{
    const int count = themeList.getNumItems();
    if (count <= 0)
        return;
    // Stepping wraps around: with 5 themes, id 2 goes to 3 and id 5 to 5 % 5 + 1 = 1. With nothing
    // selected the id is 0 and the first theme is taken. The synchronous notification runs
    // themeListChanged() before this returns.
    themeList.setSelectedId (themeList.getSelectedId() % count + 1, juce::sendNotificationSync);
}

void SettingsContent::themeListChanged()
{
    const int id = themeList.getSelectedId();
    const auto& themes = getThemeList();
    if (id >= 1 && id <= (int) themes.size())
        report (onThemeSelected, themes[(size_t) id - 1].id.toStdString());
}

void SettingsContent::swatchPicked (const std::string& themeId)
{
    // The selection is set from the current theme id after the owner's callback returns, so it
    // shows the theme in force even if the owner did not take the pick.
    report (onThemeSelected, themeId);
    syncThemeSelection();
}

void SettingsContent::keybindsReset()
{
    // A capture still waiting would otherwise show a key while it goes on listening.
    keybindEditor.endCapture (false);
    KeybindMap::getInstance().resetAllToDefaults();
    keybindEditor.refreshKeyLabels();
    saveKeybindsButton.setActive (false);
    saveKeybindsButton.repaint();
}

//==============================================================================
void SettingsContent::confirmResetAll()
{
    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::WarningIcon)
                             .withTitle ("Reset All Settings")
                             .withMessage ("This will delete all preferences and custom keybinds.\n"
                                           "The app will reload with factory defaults.\n\nContinue?")
                             .withButton ("Cancel")
                             .withButton ("Reset");

    // Built here rather than by the look's two-button box, which answers Escape with the
    // second button: Escape, Return and closing the box must all mean "Cancel".
    auto* box = new juce::AlertWindow (options.getTitle(), options.getMessage(), options.getIconType(), nullptr);
    box->addButton (options.getButtonText (0), cancelChoice, juce::KeyPress (juce::KeyPress::escapeKey),
                    juce::KeyPress (juce::KeyPress::returnKey));
    box->addButton (options.getButtonText (1), resetChoice);
    // enterModalState() returns at once and the answer arrives later, when the page may already be
    // gone; the SafePointer covers that case. The final `true` has the box deleted once it is
    // dismissed, so the `new` above needs no delete.
    box->enterModalState (true,
                          juce::ModalCallbackFunction::create (
                              [safe = juce::Component::SafePointer<SettingsContent> (this)] (int result) {
                                  if (safe != nullptr)
                                      safe->resetAllSettings (result);
                              }),
                          true);
}

void SettingsContent::resetAllSettings (int dialogResult)
{
    // Any result other than the reset button's code counts as a refusal.
    if (dialogResult != resetChoice)
        return;

    // A write still waiting goes to disk first, so that deleting the file really removes it.
    flushPreferences();
    const auto preferencesFile = getPreferencesFilePath();
    if (preferencesFile.existsAsFile())
        preferencesFile.deleteFile();
    if (const auto keybinds = preferencesFile.getSiblingFile ("keybinds.json"); keybinds.existsAsFile())
        keybinds.deleteFile();

    const auto preferences = loadPreferences();
    jazzSwitch.setToggleState (readBool (preferences, "use_jazz_symbols", false), juce::dontSendNotification);
    octaveStepper.setValue (readInt (preferences, "preferred_octave", 3), false);
    speedStepper.setValue (toPercent (readNumber (preferences, "octave_correction_speed", 0.25)), false);

    selectCurrentFont();
    applyAppFontEverywhere();

    keepPlayingSwitch.setToggleState (readBool (preferences, "keep_playing_on_scale_change", true), juce::dontSendNotification);
    updateChordSwitch.setToggleState (readBool (preferences, "update_chord_on_scale_change", true), juce::dontSendNotification);

    if (! isPlugin())
    {
        keybindsReset();
        report (onKeybindsChanged);
    }

    // The switches were set without notification, so their onClick handlers have not run and the
    // owner has to be told here.
    report (onJazzSymbolsChanged, jazzSwitch.getToggleState());
    report (onPreferredOctaveChanged, octaveStepper.getValue());
    report (onCorrectionSpeedChanged, (float) speedStepper.getValue() / 100.0f);
    report (onKeepPlayingChanged, keepPlayingSwitch.getToggleState());
    report (onUpdateChordChanged, updateChordSwitch.getToggleState());

    autoInputSwitch.setToggleState (readBool (preferences, "midi_auto_input", true), juce::dontSendNotification);
    autoOutputSwitch.setToggleState (readBool (preferences, "midi_auto_output", true), juce::dontSendNotification);
    report (onMidiAutoInputChanged, autoInputSwitch.getToggleState());
    report (onMidiAutoOutputChanged, autoOutputSwitch.getToggleState());
}

//==============================================================================
std::vector<SettingsRow> SettingsContent::appearanceRows()
{
    // Rows are listed from top to bottom and hold plain pointers to members of this page;
    // resized() builds the list for one pass and does not keep it.
    std::vector<SettingsRow> rows {
        { &fontLabel, { { &fontList, switchSlot } } },
        { &jazzLabel, { { &jazzSwitch, switchSlot } } },
        { &laserLabel, { { &laserSwitch, switchSlot } } },
    };
    if (! isPlugin())
        rows.push_back ({ &showKeybindsLabel, { { &showKeybindsSwitch, switchSlot } } });
    return rows;
}

std::vector<SettingsRow> SettingsContent::midiRows()
{
    return { { &autoInputLabel, { { &autoInputSwitch, switchSlot } } },
             { &autoOutputLabel, { { &autoOutputSwitch, switchSlot } } } };
}

// Controls are placed from the right edge inwards, so the first one listed is rightmost: the lock
// switch sits at the edge with its stepper to the left, and likewise the refresh button with the
// device list.
std::vector<SettingsRow> SettingsContent::voicingRows()
{
    std::vector<SettingsRow> rows {
        { &octaveLabel, { { &octaveStepper, octaveStepper.getPreferredWidth() } } },
        { &speedLabel, { { &speedStepper, speedStepper.getPreferredWidth() } } },
        { &bassLockLabel, { { &bassLockSwitch, 36 }, { &bassLockStepper, bassLockStepper.getPreferredWidth() } } },
    };
    if (! isPlugin())
        rows.push_back ({ &deviceLabel, { { &refreshButton, refreshButton.getPreferredWidth() }, { &deviceList, 240 } } });
    return rows;
}

std::vector<SettingsRow> SettingsContent::paletteRows()
{
    return { { &keepPlayingLabel, { { &keepPlayingSwitch, switchSlot } } },
             { &updateChordLabel, { { &updateChordSwitch, switchSlot } } } };
}

// Records the card for paint() and shares out its height from the top: padding, up to 40 for the
// title, then up to 32 for a row and 6 below it. `d` is the height still free; each share is
// capped by it, so it never goes negative. At height 176, d is 148, then 108 after the title;
// three rows leave 70, 32 and 0, the last without a gap.
void SettingsContent::layoutCard (juce::Rectangle<int> bounds, const juce::String& title, const std::vector<SettingsRow>& rows)
{
    cards.push_back ({ bounds, title });
    const int x = bounds.getX();
    int d = std::max (bounds.getHeight() - 28, 0);
    const int band = std::min (d, 40);
    d -= band;
    int rowY = bounds.getY() + 14 + band;

    for (const auto& row : rows)
    {
        const int rowHeight = std::min (d, 32);
        const int gap = std::min (d - rowHeight, 6);
        d -= rowHeight + gap;

        int free = std::max (bounds.getWidth() - 28, 0);
        for (const auto& item : row.controls)
        {
            // A control gets at most half of the width still free, which leaves some for the
            // label: with 100 free, a slot of 168 becomes 50, and after the gap of 8 the label has
            // 42.
            const int slot = std::min (item.preferredWidth, free / 2);
            if (dynamic_cast<ui::SwitchToggle*> (item.control) != nullptr)
            {
                // A switch draws 36 wide but reserves its whole slot.
                const int sx = slot >= 36 ? x + 14 + free - 36 : x + 14 + free - slot + (slot - 36) / 2;
                // A slot of at least 36 puts the switch flush right. In a slot of 20 it is shifted
                // by (20 - 36) / 2 = -8, which centres it there with 8 pixels over on either side.
                item.control->setBounds (sx, rowY + (rowHeight - 24) / 2, 36, 24);
            }
            else
            {
                item.control->setBounds (x + 14 + free - slot, rowY + (rowHeight - 28) / 2, slot, 28);
            }
            free -= slot + std::min (free - slot, rowSpacing);
        }

        // The label comes last because its width is what the controls left over.
        if (row.label != nullptr)
            row.label->setBounds (x + 14, rowY, free, rowHeight);
        rowY += rowHeight + gap;
    }
}

// Works from top to bottom with `y` as the next free position. At width 800, full is 768 and half
// 376; the left card ends at 392, the right one starts at 408 and ends at 784. On a very narrow
// page half turns negative, which layoutCard() clamps for the rows and paint() skips.
void SettingsContent::resized()
{
    QEL_PROFILE_SCOPE ("SettingsContent::resized");
    const int width = getWidth();
    const int full = std::max (width - 32, 0);
    const int half = (full - 16) / 2;
    const int rightX = full - half + 16;
    const int inner = std::max (full - 28, 0);
    cards.clear();

    // Puts two buttons in a card's title band and returns the y where the body starts, normally 54
    // below the card's top. With inner 740 and gap 10, a right button 100 wide sits at 670; the
    // left one has 630 of room, so at 80 wide it starts at 580 and ends 10 before the other.
    const auto placeBandButtons = [inner] (ui::RuledButton& right, ui::RuledButton& left, int cardY, int bodyHeight, int gap) {
        const int t = std::max (bodyHeight + 40, 0);
        const int y = cardY + 14 + (std::min (t, 30) - 28) / 2;
        const int p = right.getPreferredWidth();
        right.setBounds (placeInWidth (30, inner, p), y, p, 28);
        int room = inner - std::min (inner, p);
        room -= std::min (room, gap);
        const int q = left.getPreferredWidth();
        left.setBounds (placeInWidth (30, room, q), y, q, 28);
        return cardY + 14 + std::min (t, 40);
    };

    // Theme
    const int swatchHeight = swatches.getPreferredHeight();
    cards.push_back ({ { 16, 0, full, swatchHeight + 68 }, "Theme" });
    const int swatchY = placeBandButtons (nextThemeButton, editThemeButton, 0, swatchHeight, 10);
    swatches.setBounds (30, swatchY, inner, swatchHeight);
    // Hidden, but still in use: the list holds the selection from which nextTheme() moves on.
    themeLabel.setVisible (false);
    themeList.setVisible (false);
    int y = swatchHeight + 68 + 16;

    // Two rows of half-width cards, as high as their left card's rows need.
    const auto cardHeight = [] (size_t rows) { return std::max (38 * (int) rows + 62, 176); };
    // A card needs 68 for padding and title plus 38 for each row, less the 6 of gap after the last
    // one: 3 rows make 38 * 3 + 62 = 176, and 4 make 214. The right cards have two rows, so they
    // fit as well.
    const auto appearance = appearanceRows();
    const int firstHeight = cardHeight (appearance.size());
    layoutCard ({ 16, y, half, firstHeight }, "Appearance", appearance);
    layoutCard ({ rightX, y, half, firstHeight }, "MIDI", midiRows());
    y += firstHeight + 16;

    const auto voicing = voicingRows();
    const int secondHeight = cardHeight (voicing.size());
    layoutCard ({ 16, y, half, secondHeight }, isPlugin() ? "Voicing" : "Voicing & Audio", voicing);
    layoutCard ({ rightX, y, half, secondHeight }, "Palette", paletteRows());
    y += secondHeight + 16;

    if (! isPlugin())
    {
        // The width is set first, so that updateHeight() runs with it in place. The height read
        // afterwards decides the card's size and the position of everything below.
        keybindEditor.setSize (full - 28, keybindEditor.getHeight());
        keybindEditor.updateHeight();
        const int editorHeight = keybindEditor.getHeight();
        cards.push_back ({ { 16, y, full, editorHeight + 68 }, "Keybinds" });
        const int editorY = placeBandButtons (resetKeybindsButton, saveKeybindsButton, y, editorHeight, 8);
        keybindEditor.setBounds (30, editorY, inner, std::max (editorHeight, 0));
        y += editorHeight + 68 + 16;
    }

    // The foot, and the update card below it.
    resetAllButton.setBounds (16, y, resetAllButton.getPreferredWidth() + 24, 28);
    y += 28 + 16;

    const int updateHeight = updateCard.getHeightForWidth (inner);
    cards.push_back ({ { 16, y, full, updateHeight + 28 }, "Updates" });
    updateCard.setBounds (30, y + 14, inner, updateHeight);
    y += updateHeight + 28 + 16;

    // setSize() calls resized() again at once. The second pass has the same width, arrives at the
    // same y and stops here. A child height that depended on the page's height could keep this
    // going.
    if (y != getHeight())
        setSize (width, y);
}

void SettingsContent::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("SettingsContent::paint");
    // A card squeezed to nothing draws nothing, not even its title.
    const auto drawn = [] (const SettingsCard& card) { return card.bounds.getWidth() > 0 && card.bounds.getHeight() > 0; };

    // Every hard shadow first, so no card's shadow falls on its neighbour.
    g.setColour (published().shellBorder);
    for (const auto& card : cards)
        if (drawn (card))
            g.fillRect (card.bounds.translated (5, 5));

    // Title width and height stop at zero in a card smaller than its padding, and the height is at
    // most 30.
    for (const auto& card : cards)
    {
        if (! drawn (card))
            continue;
        const auto& b = card.bounds;
        ui::drawCardBackground (g, b.toFloat());
        ui::drawCardTitle (g, card.title,
                           juce::Rectangle<int> (b.getX() + 14, b.getY() + 14, std::max (b.getWidth() - 28, 0),
                                                 std::min (std::max (b.getHeight() - 28, 0), 30))
                               .toFloat());
    }
}
} // namespace qel
