/*
 * Carries the sound, strum, velocity and toolbar settings between the interface, the undo history,
 * the preferences and the list of synth presets. A snapshot of the live settings is compared with
 * the last recorded one, and a settled difference becomes one undo step that puts whole snapshots
 * back. Preferences are changed by loading the map, setting some keys and saving it, and at
 * startup they are spread over the pages. Presets live in a list kept sorted by name. Saving,
 * overwriting and deleting go through dialogs that return at once, so the work continues in
 * callbacks that first check that this component still exists.
 */
#include "app/MainContent.h"

#include "sound/SynthCore.h"

#include <algorithm>
#include <memory>

namespace qel
{
namespace
{
// A reserved name: it heads the preset list without being stored in it, and the save and delete
// paths refuse it.
const char* const initPresetName = "Init";
// The three titles also head the warning shown when the matching write to the file fails.
const char* const saveDialogTitle = "Save Synth Preset";
const char* const overwriteDialogTitle = "Overwrite Preset";
const char* const deleteDialogTitle = "Delete Preset";

// A value of another kind than the reader expects counts as missing.
template <typename Kind>
std::optional<Kind> preferenceOf (const PreferenceMap& preferences, const char* key)
{
    if (const auto it = preferences.find (key); it != preferences.end())
        if (const auto* value = std::get_if<Kind> (&it->second))
            return *value;
    return std::nullopt;
}

int clampedIntPreference (const PreferenceMap& preferences, const char* key, int fallback, int lo, int hi)
{
    // Limits the fallback as well as the stored value. With limits 0 and 250, a stored 400 becomes
    // 250.
    return juce::jlimit (lo, hi, preferenceOf<int> (preferences, key).value_or (fallback));
}

juce::String presetName (const SynthPreset& preset)
{
    // Names are held as UTF-8 bytes, and the plain constructor of juce::String expects ASCII, so
    // the conversion has to be explicit.
    return juce::String::fromUTF8 (preset.name.c_str());
}

// std::string compares as unsigned bytes, so a prefix sorts before its longer names.
void sortByName (std::vector<SynthPreset>& presets)
{
    std::stable_sort (presets.begin(), presets.end(),
                      [] (const SynthPreset& a, const SynthPreset& b) { return a.name < b.name; });
}

// "Cancel" answers Escape and Return, so only a click on the action can destroy or replace.
void askToConfirm (const juce::String& title, const juce::String& message, const juce::String& actionText,
                   std::function<void()> onConfirmed)
{
    // Not freed here: the last argument of enterModalState has the window deleted once it is
    // dismissed.
    auto* box = new juce::AlertWindow (title, message, juce::MessageBoxIconType::QuestionIcon, nullptr);
    box->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey));
    box->addButton (actionText, 1);
    box->enterModalState (true,
                          juce::ModalCallbackFunction::create ([onConfirmed = std::move (onConfirmed)] (int result) {
                              // Cancel returns 0, so only the action button, which returns 1, gets
                              // through.
                              if (result == 1)
                                  onConfirmed();
                          }),
                          true);
}
} // namespace

//==============================================================================
MainContent::SettingsState MainContent::captureSettingsState() const
{
    // The sound is kept as text, so a single string comparison shows whether any of it changed.
    SettingsState state;
    state.soundText = serialiseSynthPreset (soundPage.makePresetSnapshot());
    state.strum = humanizePage->strumCard.settings;
    state.velocityCentre = humanizePage->velocityCard.center;
    state.velocityRange = humanizePage->velocityCard.range;
    state.bassVelocity = humanizePage->velocityCard.bassVelocity;
    state.randomVelocity = toolbar.isRandomVelocity();
    state.legato = toolbar.isLegato();
    state.triggerMode = toolbar.getTriggerMode();
    state.rootBass = toolbar.isRootBass();
    return state;
}

// Called with false, it needs two equal snapshots in a row. If A was recorded last and the calls
// see B, C, C, the first two only update the previous snapshot and the third records one step from
// A to C. With force, the first B would be recorded at once.
void MainContent::recordSettingsEdit (bool force)
{
    // While a snapshot is being applied the settings are half old and half new, and must not
    // become a step of their own.
    if (applyingSettings)
        return;

    const auto now = captureSettingsState();

    // A change is recorded once it has held still for one poll, so a drag gives one step.
    if (now != lastRecordedSettings && (force || now == previousPollSettings))
    {
        // Copied before lastRecordedSettings is overwritten below, otherwise the undo would lead
        // back to the new state.
        auto before = std::make_shared<const SettingsState> (lastRecordedSettings);
        auto after = std::make_shared<const SettingsState> (now);
        lastRecordedSettings = now;
        previousPollSettings = now;

        // The settings already are in the after state when the step is recorded.
        auto skip = std::make_shared<bool> (true);
        // The flag is shared by pointer, so copies of the closure see the same value. The first
        // run only clears it, and a later redo applies the after state.
        undoHistory.perform (
            [this, after, skip] {
                if (*skip)
                    *skip = false;
                else
                    applySettingsState (*after);
            },
            [this, before] { applySettingsState (*before); },
            "Settings edit");
        return;
    }

    // Reached when nothing differs from the recorded state or the settings are still moving. The
    // next poll compares with this snapshot.
    previousPollSettings = now;
}

void MainContent::applySettingsState (const SettingsState& state)
{
    // Set back on every way out of this method. Until then recordSettingsEdit returns at once,
    // also when one of the notifications below leads to it.
    const juce::ScopedValueSetter<bool> applying (applyingSettings, true);
    // Taken once, before anything changes. Only the parts that differ are set, so the others send
    // no notifications.
    const auto current = captureSettingsState();

    if (state.soundText != current.soundText)
    {
        // A text that no longer parses leaves the sound as it is.
        SynthPreset preset;
        if (parseSynthPresetText (state.soundText, preset))
            applySynthPreset (preset);
    }

    if (state.strum != current.strum)
    {
        // The hook is called by hand after the card is set, so whoever listens to it gets the
        // restored strum too.
        humanizePage->strumCard.setSettings (state.strum);
        if (humanizePage->onStrumSettings)
            humanizePage->onStrumSettings (state.strum);
    }

    auto& velocity = humanizePage->velocityCard;
    if (state.velocityCentre != current.velocityCentre)
        velocity.setCenter (state.velocityCentre);
    if (state.velocityRange != current.velocityRange)
        velocity.setRange (state.velocityRange);
    if (state.bassVelocity != current.bassVelocity)
        velocity.setBassVelocity (state.bassVelocity);

    // Notified, so the engine, the pages and the preferences follow the toolbar.
    if (state.randomVelocity != current.randomVelocity)
        toolbar.setRandomVelocity (state.randomVelocity, true);
    if (state.legato != current.legato)
        toolbar.setLegato (state.legato, true);
    if (state.triggerMode != current.triggerMode)
        toolbar.setTriggerMode (state.triggerMode, true);
    if (state.rootBass != current.rootBass)
        toolbar.setRootBass (state.rootBass, true);

    if (toolbar.onChange)
        toolbar.onChange();

    // What was applied is not recorded again by the poll.
    lastRecordedSettings = captureSettingsState();
    // Captured again instead of copied from the argument, because the live state can differ from
    // it, for instance when the sound text did not parse.
    previousPollSettings = lastRecordedSettings;
}

//==============================================================================
void MainContent::saveStrumSettings (const StrumSettings& settings)
{
    // The strummer gets the values first, so the next strummed chord uses them whatever happens
    // with the file.
    strummer.settings = settings;

    auto preferences = loadPreferences();
    preferences["strum_enabled"] = settings.enabled;
    preferences["strum_time_ms"] = settings.timeMs;
    preferences["strum_humanize_ms"] = settings.humanizeMs;
    preferences["strum_direction"] = settings.direction;
    preferences["strum_bass_mode"] = settings.bassMode;
    preferences["strum_scope"] = settings.scope;
    savePreferences (preferences);
}

void MainContent::saveRandomVelocity (bool on)
{
    auto preferences = loadPreferences();
    preferences["random_velocity"] = on;
    savePreferences (preferences);
}

// The engine is set first because the Sound page then reads its state from it. The toolbar is not
// notified, so the change does not come back here through its switch.
void MainContent::setPortamento (bool on)
{
    engine->setPortamento (on);
    toolbar.setGlide (on, false);
    soundPage.syncFromEngine();

    auto preferences = loadPreferences();
    preferences["portamento_enabled"] = on;
    savePreferences (preferences);
}

// Most preferences are applied only when present, so a missing one leaves the page's own default.
// The bass lock and the strum settings are always set, with the fallbacks given here.
void MainContent::applyStartupSettings (const PreferenceMap& preferences)
{
    const bool animate = getAnimateLaserGraphs (preferences);
    scalePage.getChordDetails().setHeaderAnimated (animate);
    palettePage.getChordDetails().setHeaderAnimated (animate);
    fxPage.setCardsAnimated (animate);

    if (const auto jazz = preferenceOf<bool> (preferences, "use_jazz_symbols"))
    {
        scalePage.setUseJazzSymbols (*jazz);
        palettePage.setUseJazzSymbols (*jazz);
    }
    if (const auto octave = preferenceOf<int> (preferences, "preferred_octave"))
    {
        scalePage.setPreferredOctave (*octave);
        palettePage.setPreferredOctave (*octave);
    }

    // A whole number is stored as an int, which the double reader counts as missing. A stored 1 is
    // therefore found by the second lookup and becomes 1.0.
    auto speed = preferenceOf<double> (preferences, "octave_correction_speed");
    if (const auto whole = preferenceOf<int> (preferences, "octave_correction_speed"))
        speed = (double) *whole;
    if (speed)
    {
        scalePage.setOctaveCorrectionSpeed ((float) *speed);
        palettePage.setOctaveCorrectionSpeed ((float) *speed);
    }

    if (const auto keepPlaying = preferenceOf<bool> (preferences, "keep_playing_on_scale_change"))
        scalePage.setKeepPlayingOnScaleChange (*keepPlaying);
    if (const auto updateChord = preferenceOf<bool> (preferences, "update_chord_on_scale_change"))
        scalePage.setUpdateChordOnScaleChange (*updateChord);

    scalePage.setBassOctaveLock (preferenceOf<bool> (preferences, "bass_octave_lock").value_or (false),
                                 preferenceOf<int> (preferences, "bass_lock_octave").value_or (2));

    StrumSettings strum;
    strum.enabled = preferenceOf<bool> (preferences, "strum_enabled").value_or (false);
    // A missing time gives 30, and a stored 400 is held at 250. The limits below also keep
    // direction, bass mode and scope within their numbered choices.
    strum.timeMs = clampedIntPreference (preferences, "strum_time_ms", 30, 0, 250);
    strum.humanizeMs = clampedIntPreference (preferences, "strum_humanize_ms", 15, 0, 50);
    strum.direction = clampedIntPreference (preferences, "strum_direction", StrumSettings::random, 0, 4);
    strum.bassMode = clampedIntPreference (preferences, "strum_bass_mode", StrumSettings::first, 0, 2);
    strum.scope = clampedIntPreference (preferences, "strum_scope", 1, 0, 1);
    humanizePage->strumCard.setSettings (strum);
    // The card shows the settings and the strummer plays with its own copy, so both need them.
    strummer.settings = strum;

    if (const auto randomVelocity = preferenceOf<bool> (preferences, "random_velocity"))
    {
        // Set without a notification, so the velocity card has to be told separately.
        toolbar.setRandomVelocity (*randomVelocity, false);
        humanizePage->velocityCard.setHumanizeEnabled (*randomVelocity);
    }
}

//==============================================================================
void MainContent::refreshPresetCombo (const juce::String& name)
{
    juce::StringArray items { initPresetName };
    for (const auto& preset : synthPresets)
        items.add (presetName (preset));

    // The comparison minds case. An empty or unknown name falls back to Init, so the toolbar never
    // selects an entry it does not list.
    currentPresetName = name.isNotEmpty() && items.contains (name, false) ? name : juce::String (initPresetName);
    toolbar.setPresetNames (items, currentPresetName);
}

// The result points into synthPresets, so adding, sorting or erasing presets makes it invalid.
// Null means that no name matches exactly.
const SynthPreset* MainContent::findSynthPreset (const juce::String& name) const
{
    const auto wanted = name.toStdString();
    const auto it = std::find_if (synthPresets.begin(), synthPresets.end(),
                                  [&wanted] (const SynthPreset& preset) { return preset.name == wanted; });
    return it != synthPresets.end() ? &*it : nullptr;
}

void MainContent::applySynthPreset (const SynthPreset& preset)
{
    soundPage.applyPreset (preset);
    // The preset may bring its own volume, so the toolbar is brought in line from the engine
    // afterwards, without notifying.
    toolbar.setVolume (juce::roundToInt (engine->getVolume() * 100.0f), false);
    toolbar.setVolumeMuted (engine->isMuted());
}

void MainContent::selectSynthPreset (const juce::String& name)
{
    if (name == initPresetName)
    {
        // Init is built anew each time and never looked up in the list.
        auto init = makeInitSynthPreset();
        setInitEffectDefaults (init);
        applySynthPreset (init);
        refreshPresetCombo (initPresetName);
        return;
    }

    // A name that is not in the list changes neither the sound nor the current name.
    if (const auto* preset = findSynthPreset (name))
    {
        applySynthPreset (*preset);
        currentPresetName = name;
    }
}

void MainContent::showSavePresetDialog()
{
    auto* window = new juce::AlertWindow (saveDialogTitle, "Preset name:", juce::MessageBoxIconType::NoIcon, nullptr);
    // Offers the current name, so saving an edited preset under it leads to the overwrite
    // question. Init cannot be saved, so another name is offered in its place.
    window->addTextEditor ("name", currentPresetName == initPresetName ? juce::String ("My Preset") : currentPresetName, "Name", false);
    window->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The window is deleted after its callback ran, so the field can still be read there.
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [safe = juce::Component::SafePointer<MainContent> (this),
                                  safeWindow = juce::Component::SafePointer<juce::AlertWindow> (window)] (int result) {
                                     // Either component can be gone by the time the dialog closes,
                                     // and its safe pointer is then null.
                                     if (safe == nullptr || safeWindow == nullptr)
                                         return;
                                     safe->savePresetDialogFinished (result, safeWindow->getTextEditorContents ("name"));
                                 }),
                             true);
}

void MainContent::savePresetDialogFinished (int result, const juce::String& enteredName)
{
    if (result != 1)
        return;

    // Spaces around the name are dropped, and "init" in any case is refused, so no stored preset
    // can be mistaken for the built-in one.
    const auto name = enteredName.trim();
    if (name.isEmpty() || name.equalsIgnoreCase (initPresetName))
        return;

    if (findSynthPreset (name) != nullptr)
    {
        // The question returns at once, so the name is copied into the callback and nothing is
        // stored until the answer comes.
        askToConfirm (overwriteDialogTitle, "A preset named \"" + name + "\" already exists. Overwrite it?", "Overwrite",
                      [safe = juce::Component::SafePointer<MainContent> (this), name] {
                          if (safe != nullptr)
                              safe->storeSynthPreset (name);
                      });
        return;
    }

    // The preset is the sound as it is now, with edits made since the last preset was chosen.
    auto preset = soundPage.makePresetSnapshot();
    preset.name = name.toStdString();
    synthPresets.push_back (std::move (preset));
    sortByName (synthPresets);
    writeSynthPresets (saveDialogTitle);
    currentPresetName = name;
    refreshPresetCombo (name);
}

void MainContent::storeSynthPreset (const juce::String& name)
{
    // Taken after the confirmation, so changes made while the question was open are included.
    auto preset = soundPage.makePresetSnapshot();
    preset.name = name.toStdString();

    const auto wanted = preset.name;
    // Searched again, since the list can have changed while the question was open. If the preset
    // is gone by then, it is added as new.
    const auto it = std::find_if (synthPresets.begin(), synthPresets.end(),
                                  [&wanted] (const SynthPreset& p) { return p.name == wanted; });
    if (it != synthPresets.end())
        *it = std::move (preset);
    else
        synthPresets.push_back (std::move (preset));

    sortByName (synthPresets);
    writeSynthPresets (overwriteDialogTitle);
    currentPresetName = name;
    refreshPresetCombo (name);
}

void MainContent::confirmDeletePreset (const juce::String& name)
{
    // Init and unknown names end here without a question.
    if (name == initPresetName || findSynthPreset (name) == nullptr)
        return;

    askToConfirm (deleteDialogTitle, "Delete the preset \"" + name + "\"?", "Delete",
                  [safe = juce::Component::SafePointer<MainContent> (this), name] {
                      if (safe != nullptr)
                          safe->deleteSynthPreset (name);
                  });
}

void MainContent::deleteSynthPreset (const juce::String& name)
{
    const auto wanted = name.toStdString();
    // Moves the presets to keep to the front and cuts off the rest, so every preset of that name
    // goes. When none has it, the list stays as it is.
    synthPresets.erase (std::remove_if (synthPresets.begin(), synthPresets.end(),
                                        [&wanted] (const SynthPreset& p) { return p.name == wanted; }),
                        synthPresets.end());
    writeSynthPresets (deleteDialogTitle);
    // Goes to Init whichever preset was deleted, which replaces the current sound and rebuilds the
    // toolbar's list.
    selectSynthPreset (initPresetName);
}

void MainContent::writeSynthPresets (const juce::String& title)
{
    // Writes the whole list each time. The warning below does not block, so the caller carries on
    // updating the toolbar after a failed write.
    if (saveSynthPresets (synthPresets))
        return;

    // The list stays as shown; the next save, overwrite or delete tries the file again.
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle (title)
                                      .withMessage ("Could not save " + getSynthPresetsFilePath().getFullPathName())
                                      .withButton ("OK"),
                                  static_cast<juce::ModalComponentManager::Callback*> (nullptr));
}
} // namespace qel
