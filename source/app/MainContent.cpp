/*
 * Builds the main window's content and joins its parts by hooks: the toolbar and pages report user
 * actions, and the lambdas installed here pass them to the sound engine, the MIDI engine, the
 * strummer or the other pages. Chords from both chord pages enter through their onPlayNotes hooks,
 * which record the sounding page in soundingSource before calling playChord. The constructor
 * depends on its order: the optional MIDI page exists before the tabs, the saved settings are
 * applied while wiring, and the undo baseline is captured after that, just before the settings
 * poll starts. The destructor takes back the listener registrations made with objects that outlive
 * this one.
 */
#include "app/MainContent.h"

#include "app/ThemeStudioWindow.h"
#include "pages/TriggerMode.h"
#include "stores/Preferences.h"
#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"

#include <algorithm>

namespace qel
{
namespace
{
// The engines are the caller's and never null; the pages take them by reference.
template <typename Engine>
Engine& engineRef (Engine* engine)
{
    // Null is a caller's error: the assertion stops a debug build, and a release build goes
    // straight on to the dereference.
    jassert (engine != nullptr);
    return *engine;
}

// Reads a whole number from the preferences. The value must be held as an int: a number stored as
// another type is not converted but gives the fallback, just as a missing key does.
int intPreference (const PreferenceMap& preferences, const std::string& key, int fallback)
{
    if (const auto it = preferences.find (key); it != preferences.end())
        if (const auto* value = std::get_if<int> (&it->second))
            return *value;
    return fallback;
}
} // namespace

//==============================================================================
ScrollPage::ScrollPage (juce::Component* pageToShow, std::function<int (int)> heightFunction)
    : page (pageToShow), heightForWidth (std::move (heightFunction))
{
    // False leaves the page with its owner; the viewport would otherwise delete it, and the pages
    // shown this way are members of MainContent.
    setViewedComponent (page, false);
    // Vertical bar on, horizontal bar off; the last two flags allow scrolling without a bar in the
    // vertical direction but not in the horizontal one.
    setScrollBarsShown (true, false, true, false);
    setScrollBarThickness (10);
    setWantsKeyboardFocus (false);
}

void ScrollPage::resized()
{
    // The base class brings its visible area up to date first; relayout then resizes the page,
    // which makes the viewport work out its scroll range again.
    juce::Viewport::resized();
    relayout();
}

void ScrollPage::relayout()
{
    // Without a page or a height function the page keeps the size it has.
    if (page == nullptr || ! heightForWidth)
        return;

    // The taller of view and content wins. In a view 600 high, content of 450 gives a page of 600,
    // so its background fills the view, while content of 900 gives 900 and scrolls by 300.
    const int width = getWidth();
    page->setSize (width, juce::jmax (getHeight(), heightForWidth (width)));
}

//==============================================================================
MainContent::MainContent (qel_chords::SynthCore* engineToUse, qel_chords::MidiEngine* midiEngineToUse, Flavour flavour,
                          const KeyState* chordKeys)
    : pluginFlavour (flavour.isPlugin),
      engine (&engineRef (engineToUse)),
      midiEngine (&engineRef (midiEngineToUse)),
      toolbar (pluginFlavour),
      scalePage (*engine, pluginFlavour, chordKeys),
      palettePage (*engine, pluginFlavour, chordKeys),
      humanizePage (std::make_unique<HumanizePane>()),
      settingsPage (std::make_unique<SettingsPane> (engine, pluginFlavour ? SettingsVariant::plugin : SettingsVariant::standalone)),
      soundPage (engine, pluginFlavour),
      soundScroller (&soundPage, [this] (int width) { return soundPage.getContentHeight (width); }),
      fxPage (engine, &soundPage),
      fxScroller (&fxPage, [this] (int width) { return fxPage.getContentHeight (width); })
{
    // Both chord cards lead their voicings from the one shared record.
    scalePage.getChordDetails().bindLastVoicing (&lastVoicing);
    // lastVoicing is declared before both pages and so is destroyed after them, which keeps the
    // pointer they hold valid for their whole life.
    palettePage.getChordDetails().bindLastVoicing (&lastVoicing);

    if (! pluginFlavour)
    {
        // The saved channels are read for the standalone program alone; in the plug-in both engine
        // fields stay as the caller set them.
        const auto preferences = loadPreferences();
        // Out-of-range values from the preferences are pulled to the nearest limit: an input
        // channel of 20 becomes 15 and -3 becomes -1, while an output channel of -1 becomes 0.
        midiEngine->inputChannel = juce::jlimit (-1, 15, intPreference (preferences, "midi_input_channel", -1));
        midiEngine->outputChannel = juce::jlimit (0, 15, intPreference (preferences, "midi_output_channel", 0));

        // An empty maker leaves midiPage null, and addTabs and wireCallbacks then skip the MIDI
        // page. This has to come before both of them.
        if (flavour.makeMidiPage)
            midiPage = flavour.makeMidiPage (*midiEngine);
    }

    addAndMakeVisible (toolbar);
    addAndMakeVisible (tabs);

    soundPage.setPresetBar (&toolbar.getSoundPresetBar());
    soundPage.onCardsRefreshed = [this] { fxPage.refreshCards(); };
    // The scroller asks for the content height only when it lays out, so a change of height
    // without a change of window size has to trigger the layout here.
    fxPage.onContentHeightChanged = [this] { fxScroller.relayout(); };

    toolbar.addKeyScaleToolbar (&scalePage.getKeyScaleToolbar());
    toolbar.addKeyScaleToolbar (&palettePage.getKeyScaleToolbar());
    toolbar.setActiveKeyScaleToolbar (&scalePage.getKeyScaleToolbar());

    // Two one-way links give a two-way one. Each wraps the onChange hook present at this moment,
    // so assigning onChange directly afterwards would cut the link.
    linkKeyScaleToolbars (scalePage.getKeyScaleToolbar(), palettePage.getKeyScaleToolbar());
    linkKeyScaleToolbars (palettePage.getKeyScaleToolbar(), scalePage.getKeyScaleToolbar());

    // The toolbar's tab strip is the only tab bar the user sees.
    tabs.setTabBarDepth (0);
    tabs.setOutline (0);
    tabs.setIndent (0);

    addTabs();

    // The toolbar's strip takes its names from the tabs in their order, so the index it reports
    // fits setCurrentTabIndex directly, with or without a MIDI tab.
    toolbar.setTabNames (tabs.getTabNames());
    toolbar.onTabSelected = [this] (int index) { tabs.setCurrentTabIndex (index, true); };

    tabs.selectTab (QelTabbedComponent::Scale);
    toolbar.setSelectedTab (tabs.getCurrentTabIndex());

    wireCallbacks();

    // The change message posted by the first tab added is delivered after construction, so
    // it reaches this handler too.
    tabs.onTabChanged = [this] (QelTabbedComponent::TabID id) { handleTabChanged (id); };

    engine->setTempo (120.0f);

    // The list is filtered and sorted before the combo box is filled from it. The "Init" test
    // ignores case, so "INIT" goes too, but the sort does not ignore it: "Zap" comes before
    // "alpha".
    synthPresets = loadSynthPresets();
    // "Init" is the combo box's first item, never an entry of the list.
    synthPresets.erase (std::remove_if (synthPresets.begin(), synthPresets.end(),
                                        [] (const SynthPreset& p) { return juce::String (p.name).equalsIgnoreCase ("Init"); }),
                        synthPresets.end());
    std::sort (synthPresets.begin(), synthPresets.end(),
               [] (const SynthPreset& a, const SynthPreset& b) { return a.name < b.name; });
    refreshPresetCombo (currentPresetName);

    setWantsKeyboardFocus (true);
    scalePage.setShowKeybindHints (! pluginFlavour);
    palettePage.setShowKeybindHints (! pluginFlavour);

    // As its own key listener this component gets a key through the two-argument keyPressed first,
    // and through the one-argument override if no listener has used it.
    addKeyListener (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
    midiEngine->addListener (this);

    updateChecker = std::make_shared<UpdateChecker> (productUpdateCheckerConfig (pluginFlavour));
    updateChecker->checkAutomatically();
    settingsPage->setUpdateChecker (updateChecker);

    // Palette edits and settings edits are undone in one history.
    palettePage.setUndoHistory (&undoHistory);
    palettePage.onFlatsRequested = [this] (bool flats) { toolbar.setFlats (flats, true); };

    // The poll compares states instead of relying on a hook for every control, so an edit counts
    // whichever page or toolbar switch made it.
    pollTimer.action = [this] { recordSettingsEdit (false); };

    // The start-up values never become an undo step.
    undoHistory.clear();
    palettePage.resetUndoHistory();
    // Captured after wireCallbacks has applied the saved settings. Both comparison states start
    // out equal, so the first tick finds no difference to the start-up values.
    lastRecordedSettings = captureSettingsState();
    previousPollSettings = lastRecordedSettings;

    // The interval is in milliseconds. An edit made just after a tick is first seen up to 250 ms
    // later and counts as settled on the tick after that, about half a second after it was made.
    pollTimer.startTimer (250);
}

MainContent::~MainContent()
{
    // The desktop and the MIDI engine outlive this object and hold plain pointers to it, so each
    // listener added in the constructor has to be removed here.
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    midiEngine->removeListener (this);
    removeKeyListener (this);
}

//==============================================================================
int MainContent::getDesignWidth() const
{
    // The wider need decides, so neither part is squeezed: a page of 900 and a toolbar of 1040
    // give 1040.
    return juce::jmax (scalePage.getMinimumWidth(), toolbar.getMinimumWidth());
}

int MainContent::getDesignHeight() const
{
    // A plain sum matches the split in resized, because the tab bar has a depth of 0 and takes no
    // height of its own.
    return scalePage.getDetailsMinimumHeight() + toolbar.getPreferredHeight();
}

void MainContent::setOnCycleTheme (std::function<void (int)> hook)
{
    scalePage.onCycleTheme = std::move (hook);
}

void MainContent::setOnThemeSelected (std::function<void (const std::string&)> hook)
{
    settingsPage->onThemeSelected = std::move (hook);
}

//==============================================================================
void MainContent::addTabs()
{
    // The tabs store a copy of this colour, so lookAndFeelChanged has to set it again when the
    // theme changes.
    const auto colour = published().shellWindow;
    const auto add = [this, colour] (QelTabbedComponent::TabID id, juce::Component& page) { tabs.addTab (QelTabbedComponent::getTabName (id), colour, &page, false); };

    // The order of these calls fixes the tab indices. Without the MIDI page the later ones move
    // up, Settings from 6 to 5 and About from 7 to 6, so code should name a tab by its TabID and
    // not by a fixed index.
    add (QelTabbedComponent::Scale, scalePage);
    add (QelTabbedComponent::Palette, palettePage);
    add (QelTabbedComponent::Sound, soundScroller);
    add (QelTabbedComponent::FX, fxScroller);
    add (QelTabbedComponent::Humanize, *humanizePage);
    if (midiPage != nullptr)
        add (QelTabbedComponent::MIDI, midiPage->getComponent());
    add (QelTabbedComponent::Settings, *settingsPage);
    add (QelTabbedComponent::About, aboutPage);
}

void MainContent::linkKeyScaleToolbars (KeyScaleToolbar& from, KeyScaleToolbar& to)
{
    // The old hook is moved into the lambda before the new one is assigned, so it still runs, and
    // it runs ahead of the guard: a toolbar that receives a copied key still informs its own page.
    // Both toolbars are captured by reference and must live as long as the hook.
    from.onChange = [this, &from, &to, previous = std::move (from.onChange)] {
        if (previous)
            previous();

        // The copy's own change must not come back through the other direction's link.
        if (keyScaleLinking)
            return;

        // The setter puts the flag back on leaving the scope. If the Scale page's key changes to
        // D, the palette's toolbar gets D with the flag set; a change hook raised by that runs its
        // previous hook and returns instead of copying D back.
        const juce::ScopedValueSetter<bool> linking (keyScaleLinking, true);
        to.setKey (from.getKey(), true);
        to.setScale (from.getScaleName(), true);
    };
}

void MainContent::showPaletteChordNotes (const juce::StringArray& names, juce::Colour colour)
{
    // The field keeps what it has when nothing changed, so it repaints only on a change.
    scalePage.getKeyScaleToolbar().getNotesField().setChordNotes (names, colour);
}

//==============================================================================
void MainContent::wireCallbacks()
{
    // Loaded before the toolbar is filled, so whatever the load changes in the engine is already
    // in the values read below.
    soundPage.loadState();

    // The engine's volume is a fraction and the toolbar's a whole percentage: 0.756 shows as 76,
    // and onVolume sends 76 back as 0.76. The toolbar's sound hooks are installed further down, so
    // this filling does not reach them.
    toolbar.setAllControls (juce::roundToInt (engine->getVolume() * 100.0f), true, engine->isPortamento(), true,
                            ! pluginFlavour, true, triggerModeForPlaybackMode (engine->getPlaybackMode()), false);
    toolbar.setVolumeMuted (engine->isMuted());

    const auto flatSpelling = [] (bool flats) { return flats ? KeyScaleToolbar::flatSpelling : KeyScaleToolbar::sharpSpelling; };

    // Toolbar.
    toolbar.onVolume = [this] (int volume) {
        // The mute state is read back from the engine after the volume is set, so the toolbar
        // shows what the engine made of the change.
        engine->setVolume ((float) volume / 100.0f);
        toolbar.setVolumeMuted (engine->isMuted());
    };
    toolbar.onLegato = [this] (bool on) { engine->setLegato (on); };
    toolbar.onGlide = [this] (bool on) { setPortamento (on); };
    toolbar.onPresetSelected = [this] (const juce::String& name) { selectSynthPreset (name); };
    toolbar.onSavePreset = [this] { showSavePresetDialog(); };
    toolbar.onDeletePreset = [this] (const juce::String& name) { confirmDeletePreset (name); };
    toolbar.onRootBass = [this] (bool on) {
        scalePage.setRootBass (on);
        palettePage.setRootBass (on);
        engine->setRootBass (on);
    };
    if (! pluginFlavour)
        toolbar.onKeyHints = [this] (bool show) {
            scalePage.setShowKeybindHints (show);
            palettePage.setShowKeybindHints (show);
        };
    toolbar.onFlats = [this, flatSpelling] (bool flats) {
        scalePage.setAccidentalStyle (flatSpelling (flats));
        palettePage.setAccidentalStyle (flatSpelling (flats));
    };
    toolbar.onTriggerMode = [this] (int mode) {
        // The toolbar's mode numbers differ from the engine's playback modes and are converted
        // both ways. The Sound page then reads the result from the engine, so it must be told
        // after the engine.
        engine->setPlaybackMode ((uint8_t) playbackModeForTriggerMode (mode));
        soundPage.syncFromEngine();
    };

    // The two chord pages mirror each other's spelling and hand.
    scalePage.onFlatsChanged = [this] (bool flats) { toolbar.setFlats (flats, false); };
    scalePage.onLeftHanded = [this] (bool left) { palettePage.setLeftHanded (left); };
    palettePage.onChordNotes = [this] (const juce::StringArray& names, juce::Colour colour) { showPaletteChordNotes (names, colour); };
    palettePage.onLeftHandedChanged = [this] (bool left) { scalePage.setLeftHanded (left); };
    palettePage.onFlatsChanged = [this] (bool flats) { toolbar.setFlats (flats, false); };

    // Playing.
    scalePage.onPlayNotes = [this] (const std::vector<int>& notes, bool voicingChange) {
        // The owner is set before the other page is told to let go, so an isSoundingOwner question
        // asked in between is already answered for the new chord.
        soundingSource = scaleSource;
        palettePage.clearPlayingHighlight();
        playChord (notes, voicingChange);
    };
    palettePage.onPlayNotes = [this] (std::vector<int>& notes, bool voicingChange) {
        soundingSource = paletteSource;
        scalePage.releaseHeldChord();
        playChord (notes, voicingChange);
    };
    scalePage.onRelease = [this] {
        // Ownership is given up before the strummer stops, so a handler run by that stop finds no
        // page owning the sound.
        soundingSource = noSource;
        strummer.stop();
    };
    palettePage.onRelease = [this] {
        soundingSource = noSource;
        strummer.stop();
    };
    scalePage.onAllKeysReleased = [this] { scaleKeysReleased(); };
    palettePage.onAllKeysReleased = [this] { paletteKeysReleased(); };
    scalePage.isSoundingOwner = [this] { return soundingSource == scaleSource; };
    palettePage.isSoundingOwner = [this] { return soundingSource == paletteSource; };
    // Inversion steps made on the palette are carried out by the Scale page, so the stepping has a
    // single place.
    palettePage.onInversionStep = [this] (int delta) { scalePage.stepInversion (delta); };
    // The palette's card shows the chord the Scale page plays while the palette is the page shown.
    scalePage.onChordChanged = [this] (const juce::String& root, const juce::String& quality, const juce::StringArray& noteNames,
                                       const juce::String& keyName, const juce::String& scaleName,
                                       const ChordDetails::VoicingState& voicing) {
        if (tabs.getCurrentTabId() == QelTabbedComponent::Palette)
            palettePage.showExternalChord (root.toStdString(), quality.toStdString(), noteNames, keyName, scaleName, voicing);
    };

    // The strummer does no output itself: its notes, its stop and its schedule come back through
    // these three hooks.
    strummer.onNotes = [this] (const std::vector<int>& notes, const std::vector<std::uint8_t>& velocities) { strumStep (notes, velocities); };
    strummer.onStop = [this] { strummerStopped(); };
    strummer.onSchedule = [this] (const std::vector<StrumEvent>& events) { strumScheduled (events); };

    humanizePage->onStrumSettings = [this] (const StrumSettings& settings) { saveStrumSettings (settings); };

    if (midiPage != nullptr)
    {
        midiPage->setOnClockBeat ([this] { toolbar.setMidiActive (true); });
        midiPage->setOnCcMappingChanged ([this] (int controller, int action) { setCcMapping (controller, action); });
    }

    // Settings page.
    settingsPage->onJazzSymbolsChanged = [this] (bool on) {
        scalePage.setUseJazzSymbols (on);
        palettePage.setUseJazzSymbols (on);
    };
    if (! pluginFlavour)
        settingsPage->onShowKeybindsChanged = [this] (bool show) {
            scalePage.setShowKeybindHints (show);
            palettePage.setShowKeybindHints (show);
            toolbar.setShowKeybindHints (show, true);
        };
    settingsPage->onAnimateLaserGraphsChanged = [this] (bool on) {
        scalePage.getChordDetails().setHeaderAnimated (on);
        palettePage.getChordDetails().setHeaderAnimated (on);
        fxPage.setCardsAnimated (on);
    };
    settingsPage->onPreferredOctaveChanged = [this] (int octave) {
        scalePage.setPreferredOctave (octave);
        palettePage.setPreferredOctave (octave);
    };
    settingsPage->onCorrectionSpeedChanged = [this] (float speed) {
        scalePage.setOctaveCorrectionSpeed (speed);
        palettePage.setOctaveCorrectionSpeed (speed);
    };
    settingsPage->onBassOctaveLockChanged = [this] (bool locked, int octave) { scalePage.setBassOctaveLock (locked, octave); };

    // Velocity humanising: the toolbar's switch and the card's are one setting.
    toolbar.onRandVelocity = [this] (bool on) {
        // Each side updates the other and then saves, so a new way to switch this setting must do
        // both or the two controls will disagree.
        humanizePage->velocityCard.setHumanizeEnabled (on);
        saveRandomVelocity (on);
    };
    humanizePage->onVelocityEnabled = [this] (bool on) {
        toolbar.setRandomVelocity (on, false);
        saveRandomVelocity (on);
    };

    // Sound page.
    soundPage.onPortamentoChanged = [this] (bool on) { setPortamento (on); };
    // Trigger mode and root bass go to the toolbar, not straight to the engine, because the hooks
    // that reach the engine and the chord pages hang on the toolbar.
    soundPage.onTriggerModeChanged = [this] (int mode) { toolbar.setTriggerMode (mode, true); };
    soundPage.onRootBassChanged = [this] (bool on) { toolbar.setRootBass (on, true); };
    toolbar.onChange = [this] { soundPage.syncPlayCard (toolbar.getTriggerMode(), toolbar.isRootBass()); };

    // The engine outlives this object: its hook must not reach a destroyed one.
    engine->onCutoffChanged = [safe = juce::Component::SafePointer<MainContent> (this)] (float hz) {
        // The destructor leaves this hook installed; once the component is gone the pointer reads
        // null and the call does nothing.
        if (auto* content = safe.getComponent())
            content->soundPage.showFilterCutoffIndicator (hz);
    };

    if (! pluginFlavour)
        settingsPage->onKeybindsChanged = [this] {
            scalePage.updateKeybindTooltips();
            palettePage.updateKeybindTooltips();
            toolbar.updateKeybindHints();
        };
    settingsPage->onKeepPlayingChanged = [this] (bool on) { scalePage.setKeepPlayingOnScaleChange (on); };
    settingsPage->onUpdateChordChanged = [this] (bool on) { scalePage.setUpdateChordOnScaleChange (on); };
    settingsPage->onMidiAutoInputChanged = [this] (bool on) { midiEngine->autoConnectInput = on; };
    settingsPage->onMidiAutoOutputChanged = [this] (bool on) { midiEngine->autoConnectOutput = on; };
    loadMidiPreferences();
    // Captures nothing, so the hook does not depend on this object's life.
    settingsPage->onEditTheme = [] (juce::Component* owner, std::function<void()> onThemesChanged) { openThemeStudio (owner, std::move (onThemesChanged)); };
    // The installer replaces the program, so the program ends as its close button ends it.
    if (! pluginFlavour)
        settingsPage->onQuitForInstall = [] {
            if (auto* application = juce::JUCEApplicationBase::getInstance())
                application->systemRequestedQuit();
        };

    // Runs after the hooks are in place, so a control that reports while the saved values are
    // applied finds its receiver.
    applyStartupSettings (loadPreferences());
    // The strummer keeps its own copy of the settings. It is taken after the saved values have
    // been applied, otherwise the first chord would be strummed with the card's earlier ones.
    strummer.settings = humanizePage->strumCard.settings;

    // The Sound page's play card shows the toolbar's trigger mode and root bass.
    toolbar.onChange();
}

//==============================================================================
void MainContent::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("MainContent::paint");
    g.fillAll (published().shellWindow);
}

void MainContent::resized()
{
    QEL_PROFILE_SCOPE ("MainContent::resized");

    // In a window lower than the toolbar wants, the toolbar is cut to fit and the tabs get height
    // 0 instead of a negative one: with 30 pixels and a preferred 48, the split is 30 and 0.
    const int toolbarHeight = juce::jmin (toolbar.getPreferredHeight(), getHeight());
    toolbar.setBounds (0, 0, getWidth(), toolbarHeight);
    tabs.setBounds (0, toolbarHeight, getWidth(), getHeight() - toolbarHeight);
}

void MainContent::lookAndFeelChanged()
{
    const auto colour = published().shellWindow;
    for (int i = 0; i < tabs.getNumTabs(); ++i)
        tabs.setTabBackgroundColour (i, colour);
}
} // namespace qel
