#pragma once

#include "app/QelTabbedComponent.h"
#include "app/SettingsPane.h"
#include "app/UpdateChecker.h"
#include "midi/ChordStrummer.h"
#include "midi/MidiEngine.h"
#include "midi/MidiEngineListener.h"
#include "midi/StrumSettings.h"
#include "pages/AppToolbar.h"
#include "pages/ChordsPane.h"
#include "pages/FxPane.h"
#include "pages/HumanizePane.h"
#include "pages/InfoPane.h"
#include "pages/KeyState.h"
#include "pages/LastVoicing.h"
#include "pages/ProgressionPane.h"
#include "pages/SoundPane.h"
#include "stores/Preferences.h"
#include "stores/SynthPreset.h"
#include "stores/UndoHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qel_chords
{
class SynthCore;
}

namespace qel
{
//==============================================================================
// Shows one page that it does not own, as wide as the view and at least as high.
class ScrollPage : public juce::Viewport
{
public:
    // heightForWidth: the page's content height at a width; never empty.
    ScrollPage (juce::Component* page, std::function<int (int)> heightForWidth);

    void resized() override;
    // Sizes the page again, as when its content height changed.
    void relayout();

private:
    juce::Component* page = nullptr;
    std::function<int (int)> heightForWidth;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScrollPage)
};

//==============================================================================
// Everything below the window frame: the toolbar, the eight pages behind their tabs, and the
// glue between the pages, the sound engine and the MIDI engine. Pages never call one another
// or the engines for notes: they report through hooks installed here, and every chord a page
// plays goes through playChord, which sounds it on the synthesizer, sends it as MIDI (at once
// or strummed) and shows it on the displays.
//
// The engines are not owned and must outlive this object. The standalone program and the
// plug-in build the same class; the Flavour says which, and only the standalone flavour
// brings the MIDI page (which lives in the standalone library, so the plug-in never links it).
// Message thread only.
class MainContent : public juce::Component,
                    public juce::KeyListener,
                    public juce::FocusChangeListener,
                    public qel_chords::MidiEngineListener
{
public:
    //==========================================================================
    // The standalone program's MIDI page, as this class drives it.
    class MidiPage
    {
    public:
        virtual ~MidiPage() = default;

        virtual juce::Component& getComponent() = 0;
        virtual void showPlayedNotes (const std::vector<int>& notes, const std::vector<std::uint8_t>& velocities) = 0;
        virtual void setCcMapping (int controller, int target) = 0;
        virtual void setOnClockBeat (std::function<void()> callback) = 0;
        virtual void setOnCcMappingChanged (std::function<void (int controller, int target)> callback) = 0;
    };

    using MidiPageMaker = std::function<std::unique_ptr<MidiPage> (qel_chords::MidiEngine&)>;

    // Which build this is. The standalone program takes standaloneMainContentFlavour()
    // (app/standalone/MainContentMidiPage.h), the plug-in Flavour::plugin().
    struct Flavour
    {
        bool isPlugin = true;
        MidiPageMaker makeMidiPage; // the standalone flavour's only

        static Flavour plugin() { return {}; }
    };

    //==========================================================================
    // The undoable sound and playing settings, compared field by field.
    struct SettingsState
    {
        std::string soundText; // the current sound in synth-preset text form
        StrumSettings strum;
        int velocityCentre = 0;
        int velocityRange = 0;
        std::optional<int> bassVelocity;
        bool randomVelocity = false;
        bool legato = false;
        int triggerMode = 1; // 1 Toggle, 2 Hold
        bool rootBass = true;

        bool operator== (const SettingsState&) const = default;
    };

    // The settings poll: one function, run on every tick. An edit is recorded once it held
    // still for one tick, so the ticks, not the time between them, are what it counts.
    class PollTimer : public juce::Timer
    {
    public:
        std::function<void()> action;
        int ticks = 0;

        void timerCallback() override
        {
            ++ticks;
            if (action)
                action();
        }
    };

    // Which page owns the sounding chord.
    enum SoundingSource : int
    {
        noSource = 0,
        scaleSource = 1,
        paletteSource = 2
    };

    //==========================================================================
    // Neither engine may be null. chordKeys: where the chord pages' held-key polls read the
    // keys; the toolkit's when null (tests script them). It must outlive this object.
    MainContent (qel_chords::SynthCore* engine, qel_chords::MidiEngine* midiEngine, Flavour flavour,
                 const KeyState* chordKeys = nullptr);
    ~MainContent() override;

    // At the start of every chord and at every stop of the strummer; the plug-in's.
    std::function<void()> onChordPlayed;

    // The size the owner's scaling wrapper lays this out at.
    int getDesignWidth() const;
    int getDesignHeight() const;

    // The theme hooks of the owner: the cycle-theme key (the Scale page's and the global one)
    // and the settings page's theme choice.
    void setOnCycleTheme (std::function<void (int step)> hook);
    void setOnThemeSelected (std::function<void (const std::string& themeId)> hook);

    bool isPlugin() const noexcept { return pluginFlavour; }

    //==========================================================================
    // Playing: every page's chord comes here.
    void playChord (const std::vector<int>& notes, bool voicingChange);
    // One entry per note, in order: velocities by the Humanize page's card and the toolbar's
    // "Rand. Velocity", the first note marked bass when root bass splits it off.
    std::vector<StrumNote> buildNoteList (const std::vector<int>& notes);
    // The strummer's notes so far (cumulative) and their velocities.
    void strumStep (const std::vector<int>& notesSoFar, const std::vector<std::uint8_t>& velocities);

    //==========================================================================
    // The plug-in's sequencer: what it plays with, and the chords it played shown as if the
    // musician had pressed the palette's keys.
    void fillChordifySettings (HcChordifySettings& settings);
    // superseded: a newer chord of the sequencer follows in the same tick; it has already
    // replaced whatever sounded, so nothing is stopped here (stopping would tell the sequencer
    // the interface played, and it would silence that chord while its key is held).
    void showChordResult (const HcChordifyEvent& event, bool superseded = false);
    // The host let go of the keys of a chord the palette page took over (re-voiced, or another
    // key played meanwhile): that chord ends, as a released key ends it in the program. A
    // chord of the Scale page goes on, as it does there.
    void endChordTakenFromHostKeys (bool superseded);
    SynthPreset getCurrentSynthPreset() const;

    //==========================================================================
    // Settings state, undo, synth presets, the controller map and tab changes: the hooks the
    // wiring installs.
    SettingsState captureSettingsState() const;
    void recordSettingsEdit (bool force);
    // How often the settings poll has run.
    int getSettingsPollTicks() const noexcept { return pollTimer.ticks; }
    void applySettingsState (const SettingsState& state);
    void saveStrumSettings (const StrumSettings& settings);
    void saveRandomVelocity (bool on);
    void setPortamento (bool on);

    void refreshPresetCombo (const juce::String& name);
    void selectSynthPreset (const juce::String& name);
    void applySynthPreset (const SynthPreset& preset);
    const SynthPreset* findSynthPreset (const juce::String& name) const; // exact name; null when none
    void showSavePresetDialog();
    // The save dialog's answer with the text of its name field as the user left it.
    void savePresetDialogFinished (int result, const juce::String& enteredName);
    void storeSynthPreset (const juce::String& name);
    void confirmDeletePreset (const juce::String& name);
    void deleteSynthPreset (const juce::String& name);

    void setCcMapping (int controller, int action);
    void handleTabChanged (QelTabbedComponent::TabID id);

    //==========================================================================
    // Keys and focus.
    bool handleGlobalShortcut (const juce::KeyPress& key);
    bool keyPressed (const juce::KeyPress& key) override;                                        // the page routing
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override; // as key listener
    bool keyStateChanged (bool isKeyDown, juce::Component* originatingComponent) override;
    void globalFocusChanged (juce::Component* focusedComponent) override;
    // The arrows, and in the program also the keys bound to the inversion and octave steps.
    bool isVoicingKey (const juce::KeyPress& key) const;
    // A text field, or anywhere in the settings page: these keep the focus and their keys.
    bool isTextOrSettingsFocus (const juce::Component* component) const;

    // MIDI input.
    void transportChanged() override;
    void controllerChanged (int controller, int value, const juce::String& shortName) override;
    void noteOnReceived (int note, juce::uint8 velocity) override;
    void noteOffReceived (int note) override;
    void allNotesOffReceived() override;

    //==========================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

    //==========================================================================
    // What the owners, the later wiring and the tests reach.
    AppToolbar& getToolbar() noexcept { return toolbar; }
    QelTabbedComponent& getTabs() noexcept { return tabs; }
    ChordsPane& getScalePage() noexcept { return scalePage; }
    ProgressionPane& getPalettePage() noexcept { return palettePage; }
    HumanizePane& getHumanizePage() noexcept { return *humanizePage; }
    SettingsPane& getSettingsPage() noexcept { return *settingsPage; }
    SoundPane& getSoundPage() noexcept { return soundPage; }
    ScrollPage& getSoundScroller() noexcept { return soundScroller; }
    FxPane& getFxPage() noexcept { return fxPage; }
    ScrollPage& getFxScroller() noexcept { return fxScroller; }
    InfoPane& getAboutPage() noexcept { return aboutPage; }
    MidiPage* getMidiPage() noexcept { return midiPage.get(); } // null in the plug-in
    ChordStrummer& getStrummer() noexcept { return strummer; }
    UndoHistory& getUndoHistory() noexcept { return undoHistory; }
    LastVoicing& getLastVoicing() noexcept { return lastVoicing; }
    int getSoundingSource() const noexcept { return soundingSource; }
    const std::vector<int>& getLastChordNotes() const noexcept { return lastChordNotes; }
    const std::vector<SynthPreset>& getSynthPresets() const noexcept { return synthPresets; }
    const juce::String& getCurrentPresetName() const noexcept { return currentPresetName; }
    const std::map<int, int>& getControllerMap() const noexcept { return controllerMap; }
    UpdateChecker* getUpdateChecker() const noexcept { return updateChecker.get(); }
    qel_chords::SynthCore& getEngine() noexcept { return *engine; }
    qel_chords::MidiEngine& getMidiEngine() noexcept { return *midiEngine; }

private:
    void wireCallbacks();
    void wireToolbar();
    void wirePages();
    void wirePlaying();
    void wireSettingsPage();
    void wireSoundPage();
    void addTabs();
    void linkKeyScaleToolbars (KeyScaleToolbar& from, KeyScaleToolbar& to);
    void showPaletteChordNotes (const juce::StringArray& names, juce::Colour colour);
    void paletteKeysReleased();
    void scaleKeysReleased();
    void strummerStopped();
    void strumScheduled (const std::vector<StrumEvent>& events);
    void playNotesNow (const std::vector<int>& notes, bool voicingChange);
    // The start-up reading of the voicing, strum and velocity preferences.
    void applyStartupSettings (const PreferenceMap& preferences);
    // Writes the preset list; a failed write is shown under the dialog's title.
    void writeSynthPresets (const juce::String& title);
    // Keys and MIDI input.
    void toggleJazzSymbols();
    void loadMidiPreferences(); // the auto-connect switches and the controller map

    // Built before the pages, which are made for the flavour.
    const bool pluginFlavour;

    UndoHistory undoHistory;
    SettingsState lastRecordedSettings;
    SettingsState previousPollSettings;
    bool applyingSettings = false;
    PollTimer pollTimer;
    bool keyScaleLinking = false;

    qel_chords::SynthCore* const engine;
    qel_chords::MidiEngine* const midiEngine;

    AppToolbar toolbar;
    QelTabbedComponent tabs;
    juce::TooltipWindow tooltipWindow { nullptr, 600 };
    LastVoicing lastVoicing;
    int soundingSource = noSource;

    ChordsPane scalePage;
    ProgressionPane palettePage;
    std::unique_ptr<MidiPage> midiPage;
    std::unique_ptr<HumanizePane> humanizePage;
    std::unique_ptr<SettingsPane> settingsPage;
    SoundPane soundPage;
    ScrollPage soundScroller;
    FxPane fxPage;
    ScrollPage fxScroller;
    InfoPane aboutPage;

    std::vector<SynthPreset> synthPresets;
    juce::String currentPresetName { "Init" };
    ChordStrummer strummer;
    std::vector<int> lastChordNotes;
    std::map<int, int> controllerMap;
    std::shared_ptr<UpdateChecker> updateChecker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContent)
};
} // namespace qel
