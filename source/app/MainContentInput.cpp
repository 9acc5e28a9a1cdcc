/*
 * Steers keys, focus changes, controller messages and incoming notes to the page, toolbar or
 * engine that acts on them. Application-wide shortcuts are checked in one place, while other keys
 * are offered to the two chord pages in an order that depends on the tab shown and on whose chord
 * is sounding. Controller numbers are looked up in a map that is filled from the preferences and
 * edited at run time, and their values are scaled before use. Showing a tab silences the palette
 * when it is left, refreshes some pages and moves the focus, which the focus policy may then take
 * back.
 */
#include "app/MainContent.h"

#include "app/CcMapTarget.h"
#include "stores/KeybindMap.h"
#include "stores/Preferences.h"

#include <array>

namespace qel
{
namespace
{
bool isBound (const juce::KeyPress& key, const char* action) { return KeybindMap::getInstance().isBound (key, action); }

bool isBoundWithOrWithoutShift (const juce::KeyPress& key, const char* action)
{
    return KeybindMap::getInstance().isBoundWithOrWithoutShift (key, action);
}

bool isArrowKey (const juce::KeyPress& key)
{
    // Compares the key code alone, so an arrow held with Shift or Ctrl still counts as an arrow.
    const int code = key.getKeyCode();
    return code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey || code == juce::KeyPress::upKey
           || code == juce::KeyPress::downKey;
}

// Exact modifiers: Ctrl+Alt+Z is neither.
bool isUndoKey (const juce::KeyPress& key)
{
    // The text character 0 matches whatever character the key press carries, so only the key and
    // its modifiers decide.
    return key == juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0);
}

bool isRedoKey (const juce::KeyPress& key)
{
    return key == juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0)
           || key == juce::KeyPress ('y', juce::ModifierKeys::ctrlModifier, 0);
}

// Gives the fallback both when the key is missing and when its value is not a bool.
bool boolPreference (const PreferenceMap& preferences, const std::string& key, bool fallback)
{
    if (const auto it = preferences.find (key); it != preferences.end())
        if (const auto* value = std::get_if<bool> (&it->second))
            return *value;
    return fallback;
}
} // namespace

//==============================================================================
bool MainContent::handleGlobalShortcut (const juce::KeyPress& key)
{
    // The host owns the plug-in's shortcuts.
    if (pluginFlavour)
        return false;

    const bool undo = isUndoKey (key);
    // In a text field or on the settings page the key is not taken here and goes on to the
    // bindings below.
    if ((undo || isRedoKey (key)) && ! isTextOrSettingsFocus (juce::Component::getCurrentlyFocusedComponent()))
    {
        // An edit still waiting for its delay or its poll becomes a step first, so this very
        // key undoes it.
        if (palettePage.hasPendingEdit())
            palettePage.commitPaletteEdit();
        // Forced, so a change that has not yet held still for a poll is recorded too. Coming after
        // the palette's commit, it makes the settings step the newer one when both were pending.
        recordSettingsEdit (true);

        if (undo)
            undoHistory.undo();
        else
            undoHistory.redo();
        // Consumed even when the history has nothing to undo or redo.
        return true;
    }

    struct TabKey
    {
        const char* action;
        QelTabbedComponent::TabID tab;
    };
    static constexpr std::array<TabKey, 8> tabKeys { {
        { "tab_chords", QelTabbedComponent::Scale },
        { "tab_progression", QelTabbedComponent::Palette },
        { "tab_midi", QelTabbedComponent::MIDI },
        { "tab_humanize", QelTabbedComponent::Humanize },
        { "tab_synth", QelTabbedComponent::Sound },
        { "tab_fx", QelTabbedComponent::FX },
        { "tab_settings", QelTabbedComponent::Settings },
        { "tab_info", QelTabbedComponent::About },
    } };

    // The first match in table order wins, and a tab binding wins over the toggles below when both
    // share a key.
    for (const auto& tabKey : tabKeys)
        if (isBound (key, tabKey.action))
        {
            tabs.selectTab (tabKey.tab);
            return true;
        }

    if (isBound (key, "jazz_symbols"))
        toggleJazzSymbols();
    else if (isBound (key, "portamento"))
        setPortamento (! engine->isPortamento());
    else if (isBound (key, "legato"))
        toolbar.setLegato (! toolbar.isLegato(), true);
    else if (isBound (key, "toggle_accidental"))
        toolbar.setFlats (! toolbar.isFlats(), true);
    else if (isBoundWithOrWithoutShift (key, "cycle_theme"))
    {
        // Consumed also without a hook, so the key never reaches a page as a letter.
        if (scalePage.onCycleTheme)
            scalePage.onCycleTheme (key.getModifiers().isShiftDown() ? -1 : 1);
    }
    else if (isBound (key, "mute"))
    {
        // The toolbar is set from what the engine reports after the change, so the two show the
        // same state.
        engine->setMuted (! engine->isMuted());
        toolbar.setVolumeMuted (engine->isMuted());
    }
    else
        return false;

    return true;
}

// The settings page holds the current state that is flipped. The preferences are saved before the
// hook runs, so a listener that reads them finds the new value.
void MainContent::toggleJazzSymbols()
{
    const bool on = ! settingsPage->getJazzSymbols();
    settingsPage->setJazzSymbols (on);

    auto preferences = loadPreferences();
    preferences["use_jazz_symbols"] = on;
    savePreferences (preferences);

    if (settingsPage->onJazzSymbolsChanged)
        settingsPage->onJazzSymbolsChanged (on);
}

bool MainContent::isVoicingKey (const juce::KeyPress& key) const
{
    if (isArrowKey (key))
        return true;
    // The plug-in's routing knows the arrows only.
    if (pluginFlavour)
        return false;
    for (const auto* action : { "inversion_up", "inversion_down", "octave_up", "octave_down" })
        if (isBound (key, action))
            return true;
    return false;
}

// Walks from the component up to this one, so anything nested inside a text field or the settings
// page counts as well. Null gives false, and so does a settings page that does not exist, because
// the loop never compares a null component.
bool MainContent::isTextOrSettingsFocus (const juce::Component* component) const
{
    for (auto* c = component; c != nullptr && c != this; c = c->getParentComponent())
        if (dynamic_cast<const juce::TextEditor*> (c) != nullptr || c == settingsPage.get())
            return true;
    return false;
}

bool MainContent::keyPressed (const juce::KeyPress& key)
{
    if (tabs.getCurrentTabId() == QelTabbedComponent::Palette)
    {
        // The Scale page's chord on the palette's card keeps its inversion keys.
        const int code = key.getKeyCode();
        // Only the Scale page is asked here: a left or right arrow it declines does not reach the
        // palette.
        if (palettePage.isShowingExternalChord() && (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey))
            return scalePage.keyPressed (key);

        // The second page sees the key only when the first one returns false, so a single press
        // cannot play on both.
        return palettePage.keyPressed (key) || scalePage.keyPressed (key);
    }

    // The voicing keys act on the page whose chord sounds.
    if (soundingSource == paletteSource && isVoicingKey (key) && palettePage.keyPressed (key))
        return true;

    return scalePage.keyPressed (key) || palettePage.keyPressed (key);
}

bool MainContent::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Global shortcuts are handled in this listener overload, while the overload above offers keys
    // to the pages.
    return handleGlobalShortcut (key);
}

bool MainContent::keyStateChanged (bool isKeyDown, juce::Component*)
{
    // The chord pages tell a fresh press from the system's key repeat by the key going up.
    scalePage.keyStateChanged (isKeyDown);
    // Both pages are told whichever tab is shown, and the false below leaves the event to other
    // listeners.
    palettePage.keyStateChanged (isKeyDown);
    return false;
}

// The chord keys must work wherever the user last clicked: only text fields and the settings
// page (whose key editor records keys) keep the focus they get.
void MainContent::globalFocusChanged (juce::Component* focused)
{
    // Stopping when this component itself has the focus ends the round trip, since the grab below
    // causes another focus change. Components outside this one, such as a separate dialog window,
    // keep their focus.
    if (focused == nullptr || focused == this || ! isParentOf (focused) || isTextOrSettingsFocus (focused))
        return;
    grabKeyboardFocus();
}

//==============================================================================
void MainContent::transportChanged()
{
    // A tempo of zero or less counts as no clock, and the engine then runs at 120.
    const double bpm = midiEngine->getClockTempo();
    engine->setTempo (bpm > 0.0 ? (float) bpm : 120.0f);
}

void MainContent::controllerChanged (int controller, int value, const juce::String&)
{
    const auto entry = controllerMap.find (controller);
    if (entry == controllerMap.end())
        return;

    // Scales 0 to 127 onto 0 to 1, so 64 becomes about 0.504. The limit holds values outside that
    // span at the ends.
    const float v = juce::jlimit (0.0f, 1.0f, (float) value / 127.0f);
    switch (static_cast<CcMapTarget> (entry->second))
    {
        case CcMapTarget::Voicing:
            // The palette's voicing moves only while its tab is shown. On all other tabs the
            // control acts on the Scale page.
            if (tabs.getCurrentTabId() == QelTabbedComponent::Palette)
                palettePage.setVoicingFromControl (v);
            else
                scalePage.setVoicingFromControl (v);
            break;

        case CcMapTarget::MasterVolume:
            engine->setVolume (v);
            // The toolbar counts in whole percent, so a controller value of 64 shows as 50.
            toolbar.setVolume (juce::roundToInt (v * 100.0f), true);
            break;

        // The Sound page's knob stays where the user left it.
        case CcMapTarget::FilterCutoff:
            // Linear from 20 at value 0 to 20000 at value 127, so 64 gives about 10089.
            engine->setFilterCutoff (20.0f + v * 19980.0f);
            break;

        // The toolbar's switch stays as it is.
        case CcMapTarget::BassOnOff:
        {
            // The upper half of the range is on. A knob moving from 70 to 90 stays on and changes
            // nothing, because the check below compares with the Scale page's state first.
            const bool on = value >= 64;
            if (on == scalePage.isRootBass())
                break;
            // The engine and both pages change together, otherwise the check above would compare
            // with a state the others do not share.
            engine->setRootBass (on);
            scalePage.setRootBass (on);
            palettePage.setRootBass (on);
            break;
        }

        case CcMapTarget::None:
        default:
            break;
    }
}

// Incoming notes play the palette whatever page is shown; a negative note releases them all.
void MainContent::noteOnReceived (int note, juce::uint8)
{
    if (note < 0)
        palettePage.allNotesOff();
    else
        palettePage.noteOn (note);
}

void MainContent::noteOffReceived (int note)
{
    if (note < 0)
        palettePage.allNotesOff();
    else
        palettePage.noteOff (note);
}

void MainContent::allNotesOffReceived()
{
    palettePage.allNotesOff();
}

void MainContent::setCcMapping (int controller, int action)
{
    // Action 0 removes the entry, so the lookup in controllerChanged then ignores that controller.
    if (action != 0)
        controllerMap[controller] = action;
    else
        controllerMap.erase (controller);

    // The map is loaded, changed and written back whole, so the other preferences keep their
    // values.
    auto preferences = loadPreferences();
    setControllerMapping (preferences, controller, action);
    savePreferences (preferences);
}

void MainContent::loadMidiPreferences()
{
    const auto preferences = loadPreferences();
    // Both automatic connections are on until a preference turns them off.
    const bool autoInput = boolPreference (preferences, "midi_auto_input", true);
    const bool autoOutput = boolPreference (preferences, "midi_auto_output", true);
    midiEngine->autoConnectInput = autoInput;
    midiEngine->autoConnectOutput = autoOutput;
    settingsPage->setMidiAutoInput (autoInput);
    settingsPage->setMidiAutoOutput (autoOutput);

    // The plug-in takes the connection flags above but no controller map.
    if (pluginFlavour)
        return;

    // Only a key that names a real controller and holds a known action maps it; any other is
    // left in the file untouched.
    for (const auto& [controller, action] : controllerMapFromPreferences (preferences))
    {
        controllerMap[controller] = action;
        if (midiPage != nullptr)
            midiPage->setCcMapping (controller, action);
    }
}

//==============================================================================
void MainContent::handleTabChanged (QelTabbedComponent::TabID id)
{
    toolbar.setSelectedTab (tabs.getCurrentTabIndex());
    toolbar.setActiveKeyScaleToolbar (id == QelTabbedComponent::Palette ? &palettePage.getKeyScaleToolbar()
                                                                        : &scalePage.getKeyScaleToolbar());

    // Runs on a change to any tab but the palette, so a palette chord does not sound on while its
    // page is hidden.
    if (id != QelTabbedComponent::Palette)
    {
        palettePage.allNotesOff();
        palettePage.endExternalChord();
        // The engine can change while this page is hidden, for example when a mapped controller
        // moves the cutoff, so the page reads it again.
        if (id == QelTabbedComponent::Sound)
            soundPage.syncFromEngine();
        else if (id == QelTabbedComponent::FX)
            fxPage.onShown();
    }

    // The page gets the focus; the focus policy hands it back unless the page keeps it.
    juce::Component* page = nullptr;
    switch (tabs.getCurrentTabId())
    {
        case QelTabbedComponent::Scale: page = &scalePage; break;
        case QelTabbedComponent::Palette: page = &palettePage; break;
        case QelTabbedComponent::Sound: page = &soundScroller; break;
        case QelTabbedComponent::MIDI: page = midiPage != nullptr ? &midiPage->getComponent() : nullptr; break;
        case QelTabbedComponent::Humanize: page = humanizePage.get(); break;
        case QelTabbedComponent::Settings: page = settingsPage.get(); break;
        case QelTabbedComponent::About: page = &aboutPage; break;
        case QelTabbedComponent::FX: page = &fxScroller; break;
        default: break;
    }
    // The page stays null for a MIDI or Humanize tab without a page, and the focus then stays
    // where it is.
    if (page != nullptr)
        page->grabKeyboardFocus();
}
} // namespace qel
