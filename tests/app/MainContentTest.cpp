/*
 * Builds the main content through the fixture's make(), pulls one lever such as a setter, page
 * hook or key press, and checks the result at the far end: another page, the toolbar, the
 * synthesizer or the MIDI engine. make() destroys the previous content before building the next,
 * so references from an earlier call are dead after a second one. The synthesizer, MIDI engine and
 * scripted keys belong to the fixture and outlive each shell, so values set on them carry over
 * within a test. Hooks are called directly in place of a user's click.
 */
#include "MainContentTestSupport.h"

#include "stores/SynthPreset.h"

using namespace qel;
using namespace qel::test::shell;
using qel::test::pump;

namespace
{
juce::StringArray barNames (QelTabbedComponent& tabs)
{
    return tabs.getTabNames();
}

juce::StringArray comboItems (AppToolbar& toolbar)
{
    juce::StringArray items;
    auto& combo = toolbar.getSoundPresetBar().getPresetCombo();
    for (int i = 0; i < combo.getNumItems(); ++i)
        items.add (combo.getItemText (i));
    return items;
}
} // namespace

TEST_F (MainContentTest, StartsOnTheScalePageWithBothFlavoursTabsInBarOrder)
{
    struct Case
    {
        bool plugin;
        juce::StringArray names;
    };
    // Without the MIDI tab the later tabs move up one place: Settings is at position 6 in the
    // standalone and 5 in the plug-in. Code that picks a tab by number must allow for that, while
    // a TabID holds in both.
    const std::vector<Case> cases {
        { false, { "Scale", "Palette", "Sound", "FX", "Humanize", "MIDI", "Settings", "About" } },
        { true, { "Scale", "Palette", "Sound", "FX", "Humanize", "Settings", "About" } },
    };

    for (const auto& c : cases)
    {
        // The reference is taken afresh in each pass because the second make() destroys the first
        // shell.
        auto& shell = make (c.plugin);
        EXPECT_EQ (barNames (shell.getTabs()), c.names) << c.plugin;
        EXPECT_EQ (shell.getToolbar().getTabStrip().getItems(), c.names);
        EXPECT_EQ (shell.getTabs().getCurrentTabId(), QelTabbedComponent::Scale);
        EXPECT_EQ (shell.getTabs().getCurrentContentComponent(), &shell.getScalePage());
        EXPECT_EQ (shell.getToolbar().getActiveKeyScaleToolbar(), &shell.getScalePage().getKeyScaleToolbar());
        // One record for both cards; binding hands it the chord the Scale card already shows.
        EXPECT_EQ (&shell.getScalePage().getChordDetails().getLastVoicing(), &shell.getLastVoicing());
        // Addresses are compared, not contents, so two equal copies of the record would fail here.
        EXPECT_EQ (&shell.getPalettePage().getChordDetails().getLastVoicing(), &shell.getLastVoicing());
        EXPECT_EQ (shell.getLastVoicing().rootPitchClass, 0);
        EXPECT_EQ (shell.getLastVoicing().notes, (std::vector<int> { 60, 64, 67, 71 })) << "C major 7 from octave 4";
        EXPECT_EQ (shell.getSoundingSource(), MainContent::noSource);
        // getMidiPage() returns null in the plug-in, so callers must check the flavour or the
        // pointer before using it.
        EXPECT_EQ (shell.getMidiPage() == nullptr, c.plugin);
        EXPECT_EQ (shell.isPlugin(), c.plugin);
        // An assertion rather than an expectation, since the following lines dereference the
        // pointer.
        ASSERT_NE (shell.getUpdateChecker(), nullptr);
        EXPECT_EQ (shell.getUpdateChecker()->getConfig().isPlugin, c.plugin);
        EXPECT_EQ (shell.getUpdateChecker()->getConfig().productId, "chords");
        EXPECT_EQ (shell.getSettingsPage().getContent().updateCard.getChecker().get(), shell.getUpdateChecker());
        EXPECT_EQ ((bool) shell.getSettingsPage().onQuitForInstall, ! c.plugin);
        EXPECT_EQ (shell.getToolbar().isShowingKeybindHints(), ! c.plugin);
        EXPECT_EQ (synth.getTempo(), 120.0f);
    }
}

TEST_F (MainContentTest, TabsShowEveryPageBehindItsName)
{
    // The default flavour is the standalone, which is what makes the getMidiPage() dereference in
    // the table below valid.
    auto& shell = make();
    auto& tabs = shell.getTabs();
    const std::vector<std::pair<QelTabbedComponent::TabID, juce::Component*>> pages {
        { QelTabbedComponent::Scale, &shell.getScalePage() },
        { QelTabbedComponent::Palette, &shell.getPalettePage() },
        { QelTabbedComponent::Sound, &shell.getSoundScroller() },
        { QelTabbedComponent::FX, &shell.getFxScroller() },
        { QelTabbedComponent::Humanize, &shell.getHumanizePage() },
        { QelTabbedComponent::MIDI, &shell.getMidiPage()->getComponent() },
        { QelTabbedComponent::Settings, &shell.getSettingsPage() },
        { QelTabbedComponent::About, &shell.getAboutPage() },
    };
    for (const auto& [id, page] : pages)
    {
        // Selection here goes by id. For Sound and FX the content component is the scroller around
        // the page, not the page itself.
        tabs.selectTab (id);
        EXPECT_EQ (tabs.getCurrentTabId(), id);
        EXPECT_EQ (tabs.getCurrentContentComponent(), page) << QelTabbedComponent::getTabName (id);
    }

    // The toolbar's tab strip selects by bar position.
    shell.getToolbar().onTabSelected (2);
    // Positions count from zero: Scale 0, Palette 1, Sound 2.
    EXPECT_EQ (tabs.getCurrentTabId(), QelTabbedComponent::Sound);
}

TEST_F (MainContentTest, ToolbarTakesItsHeightFirstAndTheTabsTheRest)
{
    auto& shell = make();
    struct Case
    {
        int height, toolbar, tabs;
    };
    // The toolbar gets min (height, 148) and the tabs what is left, not below zero. At 900 that is
    // 148 and 752; at 100 the toolbar takes all 100 and the tabs get an empty rectangle placed at
    // y = 100.
    for (const auto& c : std::vector<Case> { { 100, 100, 0 }, { 148, 148, 0 }, { 900, 148, 752 }, { 0, 0, 0 } })
    {
        shell.setSize (1200, c.height);
        EXPECT_EQ (shell.getToolbar().getBounds(), juce::Rectangle<int> (0, 0, 1200, c.toolbar)) << c.height;
        EXPECT_EQ (shell.getTabs().getBounds(), juce::Rectangle<int> (0, c.toolbar, 1200, c.tabs)) << c.height;
    }

    // The design height is the Scale page's minimum plus the full toolbar, so at that size the
    // toolbar is not cut and the Scale page still fits.
    EXPECT_EQ (shell.getDesignHeight(), shell.getScalePage().getDetailsMinimumHeight() + 148);
    EXPECT_EQ (shell.getDesignWidth(), std::max (shell.getScalePage().getMinimumWidth(), shell.getToolbar().getMinimumWidth()));
}

TEST_F (MainContentTest, StoredMidiChannelsAreClampedAndOnlyTheStandaloneReadsThem)
{
    struct Case
    {
        PreferenceValue input, output;
        bool plugin;
        int expectedInput, expectedOutput;
    };
    // Both channels stop at 15, but their lower ends differ: input goes down to -1, output to 0.
    // So 20 becomes 15 and -5 becomes -1 for input, while -3 becomes 0 and 16 becomes 15 for
    // output.
    const std::vector<Case> cases {
        { 20, -3, false, 15, 0 },
        { -5, 16, false, -1, 15 },
        { 7, 9, false, 7, 9 },
        { std::string ("4"), 2.5, false, -1, 0 }, // another kind counts as missing
        { 20, 9, true, -1, 0 },                   // the plug-in leaves the engine's channels
    };

    for (const auto& c : cases)
    {
        // The stored set is loaded, changed and saved whole, so the other preferences keep their
        // values.
        auto preferences = loadPreferences();
        preferences["midi_input_channel"] = c.input;
        preferences["midi_output_channel"] = c.output;
        savePreferences (preferences);
        flushPreferences();
        // The engine outlives the shells, so the last case's channels would otherwise linger. The
        // plug-in row relies on this: it expects exactly these two values back, which shows that
        // nothing was written.
        midi.inputChannel = -1;
        midi.outputChannel = 0;

        // The returned shell is not needed; building it is what applies the stored channels.
        make (c.plugin);
        EXPECT_EQ (midi.inputChannel, c.expectedInput);
        EXPECT_EQ (midi.outputChannel, c.expectedOutput);
    }
}

TEST_F (MainContentTest, PresetListLeavesOutInitInAnyCaseAndIsSortedByBytes)
{
    std::vector<SynthPreset> stored;
    // "INIT" and "init" are dropped because the whole name matches, while "Init pad" only starts
    // with it and stays.
    for (const auto* name : { "Pad", "INIT", "Bass", "init", "Init pad", "bell" })
    {
        SynthPreset preset;
        preset.name = name;
        stored.push_back (preset);
    }
    // The presets must be in the store before make(), as the shell's list is checked right after
    // it is built.
    ASSERT_TRUE (saveSynthPresets (stored));

    auto& shell = make();
    std::vector<std::string> names;
    for (const auto& preset : shell.getSynthPresets())
        names.push_back (preset.name);
    // In byte order capitals come before small letters: B is 66, I 73, P 80 and b 98, so "bell"
    // lands after "Pad".
    EXPECT_EQ (names, (std::vector<std::string> { "Bass", "Init pad", "Pad", "bell" }));
    // The combo puts its own Init entry first, ahead of the sorted list, so a preset's combo index
    // is one more than its index in getSynthPresets().
    EXPECT_EQ (comboItems (shell.getToolbar()), (juce::StringArray { "Init", "Bass", "Init pad", "Pad", "bell" }));
    EXPECT_EQ (shell.getCurrentPresetName(), "Init");
}

TEST_F (MainContentTest, KeyAndScaleFollowFromEitherToolbarWithoutEcho)
{
    auto& shell = make();
    auto& scaleBar = shell.getScalePage().getKeyScaleToolbar();
    auto& paletteBar = shell.getPalettePage().getKeyScaleToolbar();

    int scaleKeys = 0, paletteKeys = 0;
    // Assigning onKey replaces the callback held there, and the bars still follow each other
    // below, so their syncing must not come to depend on this hook.
    scaleBar.onKey = [&] (int, const juce::String&) { ++scaleKeys; };
    paletteBar.onKey = [&] (int, const juce::String&) { ++paletteKeys; };

    scaleBar.setKey (2, true);
    EXPECT_EQ (paletteBar.getKey(), 2);
    // One change gives one call on each bar. If the follower sent the key back, a count would
    // reach 2.
    EXPECT_EQ (std::make_pair (scaleKeys, paletteKeys), std::make_pair (1, 1));

    paletteBar.setScale ("Dorian", true);
    EXPECT_EQ (scaleBar.getScaleName(), "Dorian");
    paletteBar.setKey (9, true);
    EXPECT_EQ (scaleBar.getKey(), 9);
    // Both counts rise by one for the key change to 9; the scale change before it adds nothing to
    // them.
    EXPECT_EQ (std::make_pair (scaleKeys, paletteKeys), std::make_pair (2, 2));

    // Apart in both key and scale: the copy must not carry the other's old scale back.
    paletteBar.setKey (4, false);
    // With false as the second argument the bar changes silently, so the two now differ: the
    // palette holds 4 and Lydian, the Scale page 9 and Dorian.
    paletteBar.setScale ("Lydian", false);
    // The changed bar wins in both values. Copying the key alone first could let the palette
    // answer with Lydian; the expected end state is 7 and Dorian on both.
    scaleBar.setKey (7, true);
    EXPECT_EQ (scaleBar.getKey(), 7);
    EXPECT_EQ (scaleBar.getScaleName(), "Dorian");
    EXPECT_EQ (paletteBar.getKey(), 7);
    EXPECT_EQ (paletteBar.getScaleName(), "Dorian");

    // The pages still hear their own bars: the palette rebuilt for the new key.
    EXPECT_EQ (shell.getPalettePage().getSlots().empty(), false);
}

TEST_F (MainContentTest, BothChordCardsShareOneLastVoicing)
{
    auto& shell = make();
    synth.setPlaybackMode (0);

    // Degrees count from zero, so 1 is the second step of the scale, and its root D is pitch class
    // 2.
    shell.getScalePage().selectDegree (1); // D minor in C major
    EXPECT_FALSE (shell.getLastVoicing().notes.empty());
    EXPECT_EQ (shell.getLastVoicing().rootPitchClass, 2);

    auto& palette = shell.getPalettePage();
    // -1 means not found. The loop stops at the first enabled slot rooted on G, and the assertion
    // after it guards the index before use. Searching by root keeps the test free of the palette's
    // slot order.
    int slot = -1;
    for (int i = 0; i < (int) palette.getSlots().size() && slot < 0; ++i)
        if (palette.getSlots()[(size_t) i].enabled && palette.getSlots()[(size_t) i].rootName == "G")
            slot = i;
    ASSERT_GE (slot, 0);
    palette.selectSlot (slot);
    // G is pitch class 7. The earlier value was 2, so the palette must have written to the same
    // record the Scale page did.
    EXPECT_EQ (shell.getLastVoicing().rootPitchClass, 7);
}

TEST_F (MainContentTest, ToolbarAndPagesStayInStep)
{
    auto& shell = make();
    auto& toolbar = shell.getToolbar();

    toolbar.setRootBass (false, true);
    EXPECT_FALSE (shell.getScalePage().isRootBass());
    EXPECT_FALSE (shell.getPalettePage().isRootBass());
    EXPECT_FALSE (synth.isRootBass());

    toolbar.setFlats (false, true);
    EXPECT_EQ (shell.getScalePage().getKeyScaleToolbar().getAccidentalStyle(), KeyScaleToolbar::sharpSpelling);
    EXPECT_EQ (shell.getPalettePage().getKeyScaleToolbar().getAccidentalStyle(), KeyScaleToolbar::sharpSpelling);

    // Toolbar trigger modes and engine playback modes are numbered differently: 1 here becomes 0
    // in the engine, though 2 stays 2. Don't pass one where the other is expected.
    toolbar.setTriggerMode (1, true);
    EXPECT_EQ (synth.getPlaybackMode(), 0);
    toolbar.setTriggerMode (2, true);
    EXPECT_EQ (synth.getPlaybackMode(), 2);

    toolbar.setVolume (40, true);
    // The toolbar counts volume in percent and the engine from 0 to 1, so 40 arrives as 0.4.
    EXPECT_FLOAT_EQ (synth.getVolume(), 0.4f);

    toolbar.setLegato (false, true);
    EXPECT_FALSE (synth.isLegato());

    toolbar.setRandomVelocity (true, true);
    EXPECT_TRUE (shell.getHumanizePage().velocityCard.getEnableSwitch().getToggleState());
    // The link runs both ways: the toolbar moved the card's switch above, and now the card's hook
    // clears the toolbar's state.
    shell.getHumanizePage().onVelocityEnabled (false);
    EXPECT_FALSE (toolbar.isRandomVelocity());

    // The Sound page's play card asks the toolbar, which tells the engine.
    shell.getSoundPage().onTriggerModeChanged (1);
    EXPECT_EQ (toolbar.getTriggerMode(), 1);
    // The engine was left in mode 2 further up, so reading 0 proves that this call got through.
    EXPECT_EQ (synth.getPlaybackMode(), 0);
}

TEST_F (MainContentTest, PaletteChordNotesLightTheScaleNotesField)
{
    auto& shell = make();
    auto& field = shell.getScalePage().getKeyScaleToolbar().getNotesField();
    // D, F and A are pitch classes 2, 5 and 9. The "x" names no note and must be passed over
    // without upsetting the others, and C, class 0, stays unlit.
    shell.getPalettePage().onChordNotes ({ "D", "F", "A", "x" }, juce::Colours::red);
    EXPECT_TRUE (field.isChordPitchClass (2));
    EXPECT_TRUE (field.isChordPitchClass (5));
    EXPECT_TRUE (field.isChordPitchClass (9));
    EXPECT_FALSE (field.isChordPitchClass (0));
    EXPECT_EQ (field.getHighlightColour(), juce::Colours::red);
}

TEST_F (MainContentTest, DestroyedWithAPostedTabChangeOrALiveEngineHookHearsNothing)
{
    auto& shell = make();
    shell.getTabs().selectTab (QelTabbedComponent::Sound);
    // Checks that the shell really did hook into the engine; without a hook the calls after its
    // destruction would prove little.
    ASSERT_TRUE ((bool) synth.onCutoffChanged);
    // From here the shell reference is dead, while the synthesizer and any posted message live on.
    content.reset();

    // Runs the message loop so that a tab change still waiting in the queue gets its chance to
    // arrive after the shell is gone.
    pump (30);
    // The hook is called without a check, so it must still be callable after the shell's end and
    // must not reach into the destroyed object. Passing means simply getting to the last line.
    synth.onCutoffChanged (1234.0f);
    synth.playChord ({ 60, 64, 67 }, { 0.5f, 0.5f, 0.5f }, { 60, 64, 67 }, true, true);
    SUCCEED();
}

TEST_F (MainContentTest, KeyGoingUpReachesBothChordPagesSoTheirNextPressIsFresh)
{
    QEL_REQUIRE_DISPLAY();

    auto& shell = make();
    synth.setPlaybackMode (1); // One Shot: every fresh press plays
    test::DesktopWindow window (shell, shell.getWidth(), shell.getHeight());
    // Key-up news from the window goes to the focused component, so the shell needs focus before
    // the peer is used below.
    shell.grabKeyboardFocus();
    pump (20);
    int chords = 0;
    shell.onChordPlayed = [&chords] { ++chords; };

    // The script and the key event are separate: keyPressed() delivers the press, while the set
    // answers the poll for which keys are held. Both have to be kept in agreement by hand.
    keys.down.insert ('2');
    ASSERT_TRUE (shell.getScalePage().keyPressed (juce::KeyPress ('2')));
    ASSERT_TRUE (shell.getScalePage().keyPressed (juce::KeyPress ('2')));
    EXPECT_EQ (chords, 1) << "a press without the key going up is the key repeating";

    keys.down.erase ('2');
    // The key is taken out of the set first, because the handler polls the keys when this call
    // arrives and must find '2' up.
    window.getPeer()->handleKeyUpOrDown (false);
    ASSERT_TRUE (shell.getScalePage().keyPressed (juce::KeyPress ('2')));
    EXPECT_EQ (chords, 2);

    // The palette's letters alike: a fresh press of the sounding key stops it, a repeat does not.
    auto& palette = shell.getPalettePage();
    keys.down.insert ('a');
    ASSERT_TRUE (palette.keyPressed (juce::KeyPress ('a')));
    ASSERT_EQ (shell.getSoundingSource(), MainContent::paletteSource);
    // The return value is left unchecked; what matters is that the repeat leaves the palette
    // sounding.
    palette.keyPressed (juce::KeyPress ('a'));
    EXPECT_EQ (shell.getSoundingSource(), MainContent::paletteSource);

    keys.down.erase ('a');
    window.getPeer()->handleKeyUpOrDown (false);
    // Held again before the press, as with a real key. Since the release was seen in between, this
    // counts as fresh and stops the chord.
    keys.down.insert ('a');
    palette.keyPressed (juce::KeyPress ('a'));
    EXPECT_EQ (shell.getSoundingSource(), MainContent::noSource);
}

TEST_F (MainContentTest, SettingsPageChangesReachThePagesAndTheEngine)
{
    auto& shell = make();
    auto& settings = shell.getSettingsPage();
    auto& scale = shell.getScalePage();
    auto& palette = shell.getPalettePage();

    settings.onJazzSymbolsChanged (true);
    EXPECT_TRUE (scale.isUseJazzSymbols());
    EXPECT_TRUE (palette.isUseJazzSymbols());

    settings.onPreferredOctaveChanged (5);
    EXPECT_EQ (palette.getPreferredOctave(), 5);

    settings.onCorrectionSpeedChanged (0.3f);
    EXPECT_FLOAT_EQ (palette.getOctaveCorrectionSpeed(), 0.3f);

    // The hook carries the switch and the octave together, so the lock is turned off and on again
    // with the same octave, 3.
    settings.onBassOctaveLockChanged (false, 3);
    EXPECT_FALSE (scale.isBassOctaveLock());
    settings.onBassOctaveLockChanged (true, 3);
    EXPECT_EQ (scale.getBassLockOctave(), 3);

    settings.onKeepPlayingChanged (true);
    EXPECT_TRUE (scale.isKeepPlayingOnScaleChange());
    settings.onUpdateChordChanged (false);
    EXPECT_FALSE (scale.isUpdateChordOnScaleChange());

    settings.onMidiAutoInputChanged (false);
    settings.onMidiAutoOutputChanged (false);
    EXPECT_FALSE (midi.autoConnectInput);
    EXPECT_FALSE (midi.autoConnectOutput);

    settings.onShowKeybindsChanged (false);
    EXPECT_FALSE (palette.isShowKeyHints());
    EXPECT_FALSE (shell.getToolbar().isShowingKeybindHints());

    EXPECT_TRUE ((bool) settings.onEditTheme);
    EXPECT_TRUE ((bool) settings.onKeybindsChanged);

    // The plug-in has no key-binding settings to follow.
    auto& plugin = make (true);
    // The make (true) call has destroyed the standalone shell, so shell, settings, scale and
    // palette must not be used from here on.
    EXPECT_FALSE ((bool) plugin.getSettingsPage().onShowKeybindsChanged);
    EXPECT_FALSE ((bool) plugin.getSettingsPage().onKeybindsChanged);
    EXPECT_FALSE ((bool) plugin.getToolbar().onKeyHints);
    EXPECT_FALSE (plugin.getPalettePage().isShowKeyHints());
}

TEST_F (MainContentTest, ThemeHooksGoToTheScaleAndSettingsPagesAndReplaceTheOldOnes)
{
    auto& shell = make();
    // A shared pointer serves as a probe: each live copy of the hook holds one reference to it,
    // including copies handed to pages.
    auto first = std::make_shared<int> (0);
    shell.setOnCycleTheme ([first] (int step) { *first += step; });
    shell.getScalePage().onCycleTheme (-1);
    EXPECT_EQ (*first, -1);

    std::vector<int> steps;
    shell.setOnCycleTheme ([&steps] (int step) { steps.push_back (step); });
    // A count of 1 leaves only the local variable, so no page kept a copy of the replaced hook.
    EXPECT_EQ (first.use_count(), 1) << "the earlier hook is still held";
    shell.getScalePage().onCycleTheme (1);
    EXPECT_EQ (steps, std::vector<int> { 1 });

    std::string chosen;
    shell.setOnThemeSelected ([&chosen] (const std::string& id) { chosen = id; });
    shell.getSettingsPage().onThemeSelected ("forest");
    EXPECT_EQ (chosen, "forest");
}

TEST_F (MainContentTest, WindowColourFillsTheContentAndEveryTab)
{
    auto& shell = make();
    const auto natural = published().shellWindow;
    selectTheme ("subway_map", programLook());
    const auto window = published().shellWindow;
    // If both themes had the same window colour, the checks below would pass even with nothing
    // updated.
    ASSERT_NE (window, natural);
    // Choosing a theme changes the published colours; this call tells the component tree to take
    // them up.
    shell.sendLookAndFeelChange();
    for (int i = 0; i < shell.getTabs().getNumTabs(); ++i)
        EXPECT_EQ (shell.getTabs().getTabBackgroundColour (i), window) << i;

    // The image starts out cleared, so the colour read at the end can only come from paint().
    juce::Image image (juce::Image::ARGB, 20, 20, true);
    {
        // The inner scope ends the Graphics object, and with it the drawing, before the pixel is
        // read.
        juce::Graphics g (image);
        shell.paint (g);
    }
    EXPECT_EQ (image.getPixelAt (10, 10), window);
}

TEST_F (MainContentTest, ScrollersKeepTheirPageAsWideAsTheViewAndAtLeastAsHigh)
{
    juce::Component page;
    int contentHeight = 300;
    // The wanted height depends on the width, so the scroller must ask with the width it will
    // really use: 300 + 500 / 10 gives 350.
    ScrollPage scroller (&page, [&contentHeight] (int width) { return contentHeight + width / 10; });
    struct Case
    {
        int width, height, content;
        juce::Rectangle<int> page;
    };
    // The page height is the larger of view and content: 350 beats a view of 200, but a view of
    // 900 beats 350. In the first row the page is still the full 500 wide although it scrolls, so
    // the bar takes no width from it.
    for (const auto& c : std::vector<Case> { { 500, 200, 300, { 0, 0, 500, 350 } },
                                             { 500, 900, 300, { 0, 0, 500, 900 } },
                                             { 1000, 200, 900, { 0, 0, 1000, 1000 } } })
    {
        contentHeight = c.content;
        scroller.setSize (c.width, c.height);
        // The content height changes behind the scroller's back through the captured variable, so
        // it has to be told to measure again.
        scroller.relayout();
        EXPECT_EQ (page.getBounds(), c.page) << c.width << " x " << c.height;
    }
    EXPECT_FALSE (scroller.getWantsKeyboardFocus());
    EXPECT_EQ (scroller.getScrollBarThickness(), 10);

    auto& shell = make();
    shell.getTabs().selectTab (QelTabbedComponent::Sound);
    auto& soundScroller = shell.getSoundScroller();
    const int width = soundScroller.getWidth();
    EXPECT_EQ (shell.getSoundPage().getWidth(), width);
    // The same rule in the real shell: at least the view's height, more when the content at this
    // width asks for it.
    EXPECT_EQ (shell.getSoundPage().getHeight(),
               std::max (soundScroller.getHeight(), shell.getSoundPage().getContentHeight (width)));
}

TEST_F (MainContentTest, MidiClockLightsTheToolbarsMidiLamp)
{
    auto& shell = make();
    EXPECT_FALSE (shell.getToolbar().isMidiActive());
    double time = 1.0;
    // Six clocks 20 ms apart, stamped 1.02 to 1.12. At 24 clocks to a beat that is 0.48 s a beat,
    // or 125 BPM. The message loop is not run, so the lamp has to light during these calls.
    for (int i = 0; i < 6; ++i)
        midi.processIncomingMessage (juce::MidiMessage::midiClock(), time += 0.02);
    EXPECT_TRUE (shell.getToolbar().isMidiActive());
}

TEST_F (MainContentTest, EffectsPageFollowsEverySoundAndItsScrollerFollowsItsHeight)
{
    auto& shell = make();
    auto& fx = shell.getFxPage();

    auto sound = SoundPane::initSound();
    sound.analog_time = 0.75f;
    sound.fx_rack = { 0, 1, 2, 3 };
    shell.getSoundPage().applyPreset (sound);
    // The preset keeps the time in seconds and the knob shows milliseconds, so 0.75 reads 750.
    EXPECT_NEAR (fx.analogDelayCard.timeKnob.getValue(), 750.0, 1.0e-3);
    EXPECT_EQ (fx.rack.getChain(), (std::vector<int> { 0, 1, 2, 3 }));

    shell.getTabs().selectTab (QelTabbedComponent::FX);
    auto& scroller = shell.getFxScroller();
    const int width = scroller.getWidth();
    const int tall = fx.getContentHeight (width);
    // The page must be taller than the view here, or the next check would see the view's height
    // instead of the content's.
    ASSERT_GT (tall, scroller.getHeight()) << "all four effects should need scrolling";
    EXPECT_EQ (fx.getBounds(), juce::Rectangle<int> (0, 0, width, tall));

    // Removing effects shrinks the rack; the scroller lays the page out again.
    fx.rack.removeEffect (FxPane::reverbId);
    fx.rack.removeEffect (FxPane::digitalDelayId);
    const int shorter = fx.getContentHeight (width);
    ASSERT_LT (shorter, tall);
    // No relayout is called by the test: the rack's change alone has to reach the scroller. The
    // view's height is still the lower limit if the shortened page would now fit.
    EXPECT_EQ (fx.getHeight(), std::max (scroller.getHeight(), shorter));
}
