/*
 * Exercises the application toolbar through its setters, its controls' own callbacks, rendered
 * images and mouse clicks in a desktop window. Most behaviour is checked through a call log:
 * record() hooks the toolbar's callbacks to it, and tests compare the whole list, so the order and
 * number of calls matter as well as their values. The setter tests use a bare toolbar, while the
 * layout, rendering and window tests use ShellToolbar, which registers two key and scale bars.
 * Image tests run once per theme and sample single pixels at positions worked out from the layout.
 */
#include "ToolbarTestSupport.h"

#include "pages/AppToolbar.h"
#include "stores/KeybindMap.h"
#include "theme/LegacyColourSet.h"
#include "theme/ThemeFonts.h"
#include "theme/ThemeTokens.h"

#include <memory>

using namespace qel;
using namespace qel::test;

namespace
{
juce::String onOff (bool on)
{
    return on ? "on" : "off";
}

// Replaces the toolbar's handlers, so a test that needs one of its own must install it after this
// call. The lambdas hold a reference to log, which has to stay alive while they can still fire.
void record (AppToolbar& toolbar, ToolbarCallLog& log)
{
    toolbar.onVolume = [&log] (int v) { log.add ("volume " + juce::String (v)); };
    toolbar.onLegato = [&log] (bool on) { log.add ("legato " + onOff (on)); };
    toolbar.onGlide = [&log] (bool on) { log.add ("glide " + onOff (on)); };
    toolbar.onPresetSelected = [&log] (const juce::String& name) { log.add ("preset " + name); };
    toolbar.onSavePreset = [&log] { log.add ("save"); };
    toolbar.onDeletePreset = [&log] (const juce::String& name) { log.add ("delete " + name); };
    toolbar.onRandVelocity = [&log] (bool on) { log.add ("randVelocity " + onOff (on)); };
    toolbar.onRootBass = [&log] (bool on) { log.add ("rootBass " + onOff (on)); };
    toolbar.onKeyHints = [&log] (bool on) { log.add ("keyHints " + onOff (on)); };
    toolbar.onFlats = [&log] (bool on) { log.add ("flats " + onOff (on)); };
    toolbar.onTriggerMode = [&log] (int mode) { log.add ("trigger " + juce::String (mode)); };
    toolbar.onChange = [&log] { log.add ("change"); };
    toolbar.onPlayControlsChanged = [&log] { log.add ("play"); };
    toolbar.onTabSelected = [&log] (int index) { log.add ("tab " + juce::String (index)); };
}

// The shell's set-up: two pages' bars (the chords page's first), the page tabs.
struct ShellToolbar
{
    // The order of registration matters: the first bar added becomes the active one, so the chords
    // bar is showing when a test starts.
    ShellToolbar()
    {
        chords.setDiatonicVisible (false);
        progression.setDiatonicVisible (false);
        progression.setAutoInvertVisible (false);
        progression.setSaveChangesVisible (false);
        toolbar.setTabNames ({ "Chords", "Palette", "Sound", "FX", "Humanize", "Settings", "About" });
        toolbar.addKeyScaleToolbar (&chords);
        toolbar.addKeyScaleToolbar (&progression);
    }

    // Declared before toolbar, so they are still alive when the toolbar holding them as registered
    // bars is destroyed.
    KeyScaleToolbar chords, progression;
    AppToolbar toolbar;
};

// Children that really take up room. A control squeezed to zero width is still visible to JUCE, so
// the bounds are tested as well.
std::vector<juce::Component*> placedChildren (juce::Component& parent)
{
    std::vector<juce::Component*> placed;
    for (auto* child : parent.getChildren())
        if (child->isVisible() && ! child->getBounds().isEmpty())
            placed.push_back (child);
    return placed;
}

//==============================================================================
class AppToolbarSetters : public ToolbarTest
{
protected:
    AppToolbar toolbar;
    ToolbarCallLog log;
};

TEST_F (AppToolbarSetters, TriggerModeIsClampedToToggleOrHold)
{
    record (toolbar, log);

    struct Case
    {
        int mode, readBack;
    };
    // Out-of-range modes go to the nearest end: 5 becomes 2, and 0 and -3 become 1. The last case
    // sets 1 over the 1 left by -3 and still expects "play", so that report does not depend on a
    // change.
    for (const auto& c : { Case { 5, 2 }, Case { 0, 1 }, Case { 2, 2 }, Case { -3, 1 }, Case { 1, 1 } })
    {
        log.clear();
        toolbar.setTriggerMode (c.mode, false);
        EXPECT_EQ (toolbar.getTriggerMode(), c.readBack) << c.mode;
        // Modes count from 1 but the control's items from 0, hence the - 1.
        EXPECT_EQ (toolbar.getTriggerModeControl().getItems()[c.readBack - 1], c.readBack == 1 ? "Toggle" : "Hold");
        EXPECT_EQ (log.calls, expectedCalls ({ "play" })) << c.mode;
    }

    log.clear();
    // With notification the play controls report first, then the control's own callback, and the
    // general "change" comes last.
    toolbar.setTriggerMode (2, true);
    EXPECT_EQ (log.calls, expectedCalls ({ "play", "trigger 2", "change" }));
}

TEST_F (AppToolbarSetters, QuietSettersReportOnlyThePlayControls)
{
    record (toolbar, log);

    struct Case
    {
        const char* name;
        std::function<void (AppToolbar&, bool notify)> set;
        std::vector<std::string> quiet, notified;
    };
    // Legato and root bass affect the play controls, so even their quiet form reports "play"; the
    // other four say nothing when quiet.
    const Case cases[] = {
        { "legato", [] (AppToolbar& t, bool n) { t.setLegato (false, n); }, expectedCalls ({ "play" }),
          expectedCalls ({ "play", "legato off", "change" }) },
        { "root bass", [] (AppToolbar& t, bool n) { t.setRootBass (false, n); }, expectedCalls ({ "play" }),
          expectedCalls ({ "play", "rootBass off", "change" }) },
        { "glide", [] (AppToolbar& t, bool n) { t.setGlide (true, n); }, {}, expectedCalls ({ "glide on", "change" }) },
        { "rand. velocity", [] (AppToolbar& t, bool n) { t.setRandomVelocity (false, n); }, {}, expectedCalls ({ "randVelocity off", "change" }) },
        { "flats", [] (AppToolbar& t, bool n) { t.setFlats (false, n); }, {}, expectedCalls ({ "flats off", "change" }) },
        { "volume", [] (AppToolbar& t, bool n) { t.setVolume (40, n); }, {}, expectedCalls ({ "volume 40", "change" }) },
    };

    for (const auto& c : cases)
    {
        log.clear();
        c.set (toolbar, false);
        EXPECT_EQ (log.calls, c.quiet) << c.name;
        log.clear();
        // Sets the same value a second time and still expects the callbacks: these setters report
        // because they are asked to, not because the value changed.
        c.set (toolbar, true);
        EXPECT_EQ (log.calls, c.notified) << c.name;
    }

    EXPECT_FALSE (toolbar.isLegato());
    EXPECT_FALSE (toolbar.isRootBass());
    EXPECT_FALSE (toolbar.isRandomVelocity());
    EXPECT_FALSE (toolbar.isFlats());
    EXPECT_EQ (toolbar.getVolume(), 40);
}

TEST_F (AppToolbarSetters, MutingKeepsTheVolumeOfTheMomentItWasMuted)
{
    toolbar.setVolume (60, false);
    toolbar.setVolumeMuted (true);
    EXPECT_EQ (toolbar.getVolume(), 0);
    // Muting while already muted must leave the remembered volume alone. Storing the current
    // reading again would replace 60 with 0, and unmuting would then bring back silence.
    toolbar.setVolumeMuted (true);
    toolbar.setVolumeMuted (false);
    EXPECT_EQ (toolbar.getVolume(), 60) << "the second mute did not store the muted 0";

    // A new volume replaces the remembered one, so the second round has to return 30 and not the
    // earlier 60.
    toolbar.setVolume (30, false);
    toolbar.setVolumeMuted (true);
    toolbar.setVolumeMuted (false);
    EXPECT_EQ (toolbar.getVolume(), 30);
    EXPECT_EQ (toolbar.getVolumeKnob().getValueText(), "30%");
}

class MutedVolumeRender : public ToolbarTest, public testing::WithParamInterface<NamedTheme>
{};

TEST_P (MutedVolumeRender, TheArcShowsTheAccentColourOfTheThemeInForce)
{
    AppToolbar toolbar;
    toolbar.setVolumeMuted (true);

    // Changed only after the toolbar was built and muted, so an arc colour kept from that moment
    // would belong to the earlier theme and fail the pixel check.
    ScopedTheme theme (GetParam().make());
    // The shell may still move the knob while muted: the arc then shows in the accent colour.
    auto& knob = toolbar.getVolumeKnob();
    // Moves the knob alone: without a notification no value callback runs, so the toolbar does not
    // react to the move.
    knob.setValue (100.0, juce::dontSendNotification);
    knob.setBounds (0, 0, 104, 34);
    const auto image = render (knob, juce::String ("pages_volume_muted_") + GetParam().name);

    // The ring of a 34 px knob: radius 22 * 34 / 58 about the centre (17, 17); at full scale
    // the arc covers its left end too.
    const float radius = 22.0f * 34.0f / 58.0f;
    // The radius comes to about 12.9, so the sampled column is 17 - 12.9 = 4.1, rounded to 4, on
    // the knob's middle row.
    EXPECT_TRUE (pixelIs (image, juce::roundToInt (17.0f - radius), 17, published().shellAccent, 20));
}

INSTANTIATE_TEST_SUITE_P (Themes, MutedVolumeRender, testing::ValuesIn (testThemes),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (AppToolbarSetters, PresetNamesSelectQuietlyAndInitCannotBeDeleted)
{
    record (toolbar, log);

    struct Case
    {
        const char* name;
        juce::StringArray names;
        const char* current;
        const char* shown;
        bool deletable;
    };
    // A current name that is not in the list falls back to the first entry. "init" does not match
    // "Init", so "Warm Pad" is shown and can be deleted. Whether deletion is allowed depends on
    // the entry shown, wherever "Init" stands in the list.
    const Case cases[] = {
        { "current user preset", { "Init", "Warm Pad", "Glass" }, "Glass", "Glass", true },
        { "current missing", { "Init", "Warm Pad" }, "Gone", "Init", false },
        { "case matters", { "Warm Pad", "Init" }, "init", "Warm Pad", true },
        { "current is Init", { "Warm Pad", "Init" }, "Init", "Init", false },
        { "empty list", {}, "Warm Pad", "", false },
    };

    auto& combo = toolbar.getSoundPresetBar().getPresetCombo();
    auto& deleteButton = toolbar.getSoundPresetBar().getDeleteButton();

    for (const auto& c : cases)
    {
        toolbar.setPresetNames (c.names, c.current);
        EXPECT_EQ (combo.getText(), c.shown) << c.name;
        EXPECT_EQ (combo.getNumItems(), c.names.size()) << c.name;
        EXPECT_EQ (deleteButton.isEnabled(), c.deletable) << c.name;
        if (c.names.isEmpty())
        {
            // JUCE uses id 0 for "nothing selected", so real items need other ids.
            EXPECT_EQ (combo.getSelectedId(), 0) << c.name;
        }

        // "Delete" and a right click share one handler.
        deleteButton.onClick();
        // Calling the callbacks directly gets past the disabled button, so the refusal for Init
        // and for an empty list must come from the handler. A deletable preset is logged twice,
        // once for each route.
        combo.onRightClick();
        if (c.deletable)
            EXPECT_EQ (log.calls, std::vector<std::string> (2, std::string ("delete ") + c.shown)) << c.name;
        else
            EXPECT_TRUE (log.calls.empty()) << c.name;
        log.clear();
    }

    // The list's own change, as a pick from the list makes it.
    toolbar.setPresetNames ({ "Init", "Warm Pad" }, "Init");
    // Item ids count from 1, so 2 is "Warm Pad". The synchronous notification puts the calls in
    // the log before the next line reads it.
    combo.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (log.calls, expectedCalls ({ "preset Warm Pad", "change" }));
    EXPECT_TRUE (deleteButton.isEnabled());

    log.clear();
    toolbar.getSoundPresetBar().getSaveButton().onClick();
    EXPECT_EQ (log.calls, expectedCalls ({ "save" }));
}

TEST_F (AppToolbarSetters, SetAllControlsReportsEachControlInOrderButNeverFlatsOrKeyHints)
{
    record (toolbar, log);

    // The three "play" entries come first, one for each setter that reports it even when quiet:
    // legato, root bass and trigger mode. After them each control reports its value followed by
    // its own "change". Flats and key hints are set as well but leave no entry.
    toolbar.setAllControls (64, false, true, false, false, false, 2, true);
    EXPECT_EQ (log.calls, expectedCalls ({ "play", "play", "play", "volume 64", "change", "legato off", "change", "glide on",
                                           "change", "randVelocity on", "change", "rootBass off", "change", "trigger 2",
                                           "change" }));
    EXPECT_FALSE (toolbar.isFlats());
    EXPECT_FALSE (toolbar.isShowingKeybindHints());
    EXPECT_EQ (toolbar.getLegatoSwitch().getKeyHint(), "");

    log.clear();
    // With the last argument false only the play reports remain. Out-of-range values are still
    // corrected: volume 101 becomes 100 and trigger mode 7 becomes 2.
    toolbar.setAllControls (101, true, false, true, true, true, 7, false);
    EXPECT_EQ (log.calls, expectedCalls ({ "play", "play", "play" }));
    EXPECT_EQ (toolbar.getVolume(), 100) << "clamped to the knob's range";
    EXPECT_EQ (toolbar.getTriggerMode(), 2);
    EXPECT_EQ (toolbar.getLegatoSwitch().getKeyHint(), "B");

    log.clear();
    // The callbacks are held back only during setAllControls; a block left in place would silence
    // this call too.
    toolbar.setVolume (50, true);
    EXPECT_EQ (log.calls, expectedCalls ({ "volume 50", "change" })) << "callbacks work again afterwards";
}

// Runs user gestures from inside a callback that setAllControls fires, which is how the test gets
// in while the update is still under way.
TEST_F (AppToolbarSetters, WhileUpdatingOnlyTabsAndPlayControlsReport)
{
    record (toolbar, log);
    bool acted = false;

    // User gestures arriving while the shell pushes its settings in.
    toolbar.onPlayControlsChanged = [&] {
        log.add ("play");
        // The gestures run on the first report only. One of them causes a nested "play", which
        // would otherwise start the whole sequence again.
        if (std::exchange (acted, true))
            return;
        toolbar.getVolumeKnob().setValue (10.0, juce::sendNotification);
        // Setting the state without a notification does not run onClick, so the click handler is
        // called by hand on the next line.
        toolbar.getGlideSwitch().setToggleState (true, juce::dontSendNotification);
        toolbar.getGlideSwitch().onClick();
        // Selecting tab 0 quietly first makes the later move to 1 a real change; neither this nor
        // the renaming adds an entry.
        toolbar.getTabStrip().setSelectedIndex (0, juce::dontSendNotification);
        toolbar.setTabNames ({ "Chords", "Palette" });
        toolbar.getTabStrip().setSelectedIndex (1, juce::sendNotification);
        toolbar.getTriggerModeControl().setSelectedIndex (1, juce::sendNotification);
        toolbar.getSoundPresetBar().getSaveButton().onClick();
        toolbar.setShowKeybindHints (false, true);
    };

    toolbar.setAllControls (75, true, false, true, true, true, 1, false);
    // The update itself makes three "play" reports. The gestures run inside the first of them and
    // add "tab 1" and one more "play" from the trigger control, then the other two follow. Volume,
    // glide, trigger, save and "change" stay silent.
    EXPECT_EQ (log.calls, expectedCalls ({ "play", "tab 1", "play", "play", "play" }));
}

TEST_F (AppToolbarSetters, NoneOfTheElevenControlsTakesTheKeyboardFocus)
{
    auto& bar = toolbar.getSoundPresetBar();
    const std::initializer_list<juce::Component*> controls {
        &toolbar.getTabStrip(), &toolbar.getVolumeKnob(), &toolbar.getLegatoSwitch(), &toolbar.getGlideSwitch(),
        &toolbar.getRandomVelocitySwitch(), &toolbar.getRootBassSwitch(), &toolbar.getTriggerModeControl(),
        &toolbar.getFlatsSwitch(), &bar.getPresetCombo(), &bar.getSaveButton(), &bar.getDeleteButton()
    };

    for (auto* control : controls)
    {
        // Both flags matter. In JUCE a click on a component that does not want the focus can still
        // hand it to a parent, unless clicks are also kept from grabbing it.
        EXPECT_FALSE (control->getWantsKeyboardFocus()) << control->getTitle();
        EXPECT_FALSE (control->getMouseClickGrabsKeyboardFocus());
    }

    EXPECT_EQ (bar.getParentComponent(), nullptr) << "the sound page shows the preset bar, not the toolbar";
    // These two switches keep their state and can be reached through the toolbar, but they are not
    // shown on it.
    EXPECT_FALSE (toolbar.getRandomVelocitySwitch().isVisible());
    EXPECT_FALSE (toolbar.getRootBassSwitch().isVisible());
    EXPECT_EQ (toolbar.findChildWithID ("volumeSlider"), &toolbar.getVolumeKnob());
    EXPECT_EQ (toolbar.findChildWithID ("accidentalToggle"), &toolbar.getFlatsSwitch());
    EXPECT_EQ (bar.findChildWithID ("presetCombo"), &bar.getPresetCombo());
}

//==============================================================================
TEST_F (AppToolbarSetters, KeyHintBadgesFollowTheBindingsAfterTheMapsMessage)
{
    EXPECT_EQ (toolbar.getLegatoSwitch().getKeyHint(), "B");
    EXPECT_EQ (toolbar.getGlideSwitch().getKeyHint(), "Q");
    EXPECT_EQ (toolbar.getFlatsSwitch().getKeyHint(), "X");

    auto& keys = KeybindMap::getInstance();
    keys.setKeyPress ("legato", juce::KeyPress ('J'));
    // Rebinding a key only queues a message, so the old badge stays until the pending messages are
    // dispatched on the next line.
    EXPECT_EQ (toolbar.getLegatoSwitch().getKeyHint(), "B") << "the map's message is asynchronous";
    keys.dispatchPendingMessages();
    EXPECT_EQ (toolbar.getLegatoSwitch().getKeyHint(), "J");

    record (toolbar, log);
    toolbar.setShowKeybindHints (false, true);
    // Hiding the hints reports the general "change" alone; the keyHints callback, though recorded,
    // is not called.
    EXPECT_EQ (log.calls, expectedCalls ({ "change" }));
    // Rebound while the badges are hidden. They must stay empty now, yet show the new "K" once the
    // hints return further down.
    keys.setKeyPress ("portamento", juce::KeyPress ('K'));
    keys.dispatchPendingMessages();
    for (auto* control : { &toolbar.getLegatoSwitch(), &toolbar.getGlideSwitch(), &toolbar.getFlatsSwitch() })
        EXPECT_EQ (control->getKeyHint(), "") << control->getButtonText();

    log.clear();
    // Unlike the value setters above, this one compares with the current setting first and reports
    // nothing when it is the same.
    toolbar.setShowKeybindHints (false, true);
    EXPECT_TRUE (log.calls.empty()) << "unchanged";
    toolbar.setShowKeybindHints (true, false);
    EXPECT_EQ (toolbar.getGlideSwitch().getKeyHint(), "K");
    EXPECT_TRUE (log.calls.empty());
}

TEST_F (AppToolbarSetters, ThePlugInShowsNoBadges)
{
    AppToolbar plugIn (true);
    // The setting still reads as on although the badges are empty, so the plug-in form suppresses
    // the badges and not the setting.
    EXPECT_TRUE (plugIn.isShowingKeybindHints());
    for (auto* control : { &plugIn.getLegatoSwitch(), &plugIn.getGlideSwitch(), &plugIn.getFlatsSwitch() })
        EXPECT_EQ (control->getKeyHint(), "") << control->getButtonText();
}

TEST_F (AppToolbarSetters, MidiLampRepaintsOnlyItsOwnArea)
{
    // The lamp's position comes from the layout, so the toolbar needs its bounds before the area
    // is read.
    toolbar.setBounds (0, 0, 1300, toolbar.getPreferredHeight());
    toolbar.setVisible (true);
    const auto lamp = toolbar.getMidiLampArea();
    ASSERT_EQ (lamp.getWidth(), 10);

    // Attached after the toolbar has been sized and shown, so the repaints caused by that are not
    // counted.
    auto& recorder = RepaintRecorder::attach (toolbar);
    toolbar.setMidiActive (true);
    ASSERT_EQ (recorder.requests.size(), 1u);
    // The lamp is 10 px wide and the request reaches 2 px further on each side, 14 px in all.
    EXPECT_EQ (recorder.requests[0], lamp.expanded (2));

    toolbar.setMidiActive (true);
    EXPECT_EQ (recorder.requests.size(), 1u) << "unchanged";
    toolbar.setMidiActive (false);
    EXPECT_EQ (recorder.requests.size(), 2u);
}

//==============================================================================
class AppToolbarBars : public ToolbarTest
{
protected:
    ShellToolbar shell;
    AppToolbar& toolbar = shell.toolbar;
};

TEST_F (AppToolbarBars, OnlyTheActiveBarAndItsSelectorsShow)
{
    // Checks both registered bars against the expected active one; with nullptr the comparison is
    // false for each, so both must be hidden. The key selectors are children of the toolbar rather
    // than of their bar, so hiding a bar does not hide them and their visibility is checked
    // separately.
    const auto check = [this] (KeyScaleToolbar* active, const char* when) {
        EXPECT_EQ (toolbar.getActiveKeyScaleToolbar(), active) << when;
        for (auto* bar : { &shell.chords, &shell.progression })
        {
            EXPECT_EQ (bar->getParentComponent(), &toolbar) << when;
            EXPECT_EQ (bar->keySelector.getParentComponent(), &toolbar) << when;
            EXPECT_TRUE (bar->isEmbedded()) << when;
            EXPECT_EQ (bar->isVisible(), bar == active) << when;
            EXPECT_EQ (bar->keySelector.isVisible(), bar == active) << when;
            EXPECT_EQ (bar->scaleSelector.isVisible(), bar == active) << when;
        }
    };

    check (&shell.chords, "the first registered bar is active");
    toolbar.setActiveKeyScaleToolbar (&shell.progression);
    check (&shell.progression, "after switching pages");
    toolbar.setActiveKeyScaleToolbar (nullptr);
    check (nullptr, "none active");

    KeyScaleToolbar stranger;
    // An unregistered bar is treated like none at all: nothing becomes active and the toolbar does
    // not adopt it as a child.
    toolbar.setActiveKeyScaleToolbar (&stranger);
    check (nullptr, "a bar never registered");
    EXPECT_EQ (stranger.getParentComponent(), nullptr);
}

TEST_F (AppToolbarBars, ABarThatGoesAwayDropsOutOfTheToolbar)
{
    auto extra = std::make_unique<KeyScaleToolbar>();
    toolbar.addKeyScaleToolbar (extra.get());
    toolbar.setActiveKeyScaleToolbar (extra.get());
    // Destroyed while it is both registered and active, the worst moment for a pointer kept by the
    // toolbar. The resize, the width query and the switch below then work with the bars that are
    // left.
    extra.reset();

    toolbar.setBounds (0, 0, 1200, 148);
    EXPECT_EQ (toolbar.getActiveKeyScaleToolbar(), nullptr);
    EXPECT_GT (toolbar.getMinimumWidth(), 0);
    toolbar.setActiveKeyScaleToolbar (&shell.chords);
    EXPECT_TRUE (shell.chords.isVisible());
}

TEST_F (AppToolbarBars, NothingOverlapsAndTheTitleKeepsItsWidthFirst)
{
    const int minimum = toolbar.getMinimumWidth();

    // From ample room, through the exact minimum, down to widths where controls must give way. At
    // 100 px only 100 - 60 = 40 px lie between the 30 px margins, and the title may take all of
    // them.
    for (const int width : { minimum + 200, minimum, 300, 100 })
    {
        toolbar.setBounds (0, 0, width, toolbar.getPreferredHeight());
        const auto placed = placedChildren (toolbar);
        const int room = juce::jmax (0, width - 60);

        EXPECT_EQ (toolbar.getTitleArea().getWidth(), juce::jmin (toolbar.getTitleWidth(), room)) << width;
        // Compares each placed child with the title and with the other children. Those squeezed to
        // nothing are already left out by placedChildren().
        for (auto* child : placed)
        {
            EXPECT_FALSE (child->getBounds().intersects (toolbar.getTitleArea())) << width;
            EXPECT_LE (child->getRight(), juce::jmax (30, width - 30)) << width;
            for (auto* other : placed)
            {
                if (other != child)
                {
                    EXPECT_FALSE (child->getBounds().intersects (other->getBounds()))
                        << width << ": " << child->getBounds().toString() << " and " << other->getBounds().toString();
                }
            }
        }
    }

    // At the minimum width nothing is squeezed yet.
    toolbar.setBounds (0, 0, minimum, toolbar.getPreferredHeight());
    EXPECT_EQ (toolbar.getTabStrip().getWidth(), toolbar.getTabStrip().getPreferredWidth());
    EXPECT_EQ (shell.chords.getWidth(), shell.chords.getPreferredWidth());
    EXPECT_EQ (shell.chords.keySelector.getWidth(), 64);
    EXPECT_EQ (shell.chords.scaleSelector.getWidth(), 150);
    EXPECT_EQ (toolbar.getVolumeKnob().getWidth(), 104);

    // At 300 px the items placed last give way first.
    toolbar.setBounds (0, 0, 300, toolbar.getPreferredHeight());
    // The tabs and the key bar shrink to zero width while the flats switch keeps its full size, so
    // space is given up item by item and not shared out evenly.
    EXPECT_EQ (toolbar.getTabStrip().getWidth(), 0);
    EXPECT_EQ (shell.chords.getWidth(), 0);
    EXPECT_EQ (toolbar.getFlatsSwitch().getWidth(), toolbar.getFlatsSwitch().getPreferredWidth());
}

class AppToolbarRender : public ToolbarTest, public testing::WithParamInterface<NamedTheme>
{};

TEST_P (AppToolbarRender, TitleBoxCardsShadowsAndLamp)
{
    // Put in force before the toolbar is built, and before the colours are read on the next line,
    // so the image and the expected values come from the same theme.
    ScopedTheme theme (GetParam().make());
    const auto& colours = published();

    ShellToolbar shell;
    auto& toolbar = shell.toolbar;
    shell.chords.setKey (1, false);
    shell.chords.getNotesField().setChordNotes ({ "Db4", "F4", "Ab4" }, colours.shellAccent);
    // A little more than the minimum, so no control is squeezed and the sampled positions hold.
    const int width = toolbar.getMinimumWidth() + 40;
    toolbar.setBounds (0, 0, width, toolbar.getPreferredHeight());
    toolbar.setMidiActive (true);
    const auto image = render (toolbar, juce::String ("pages_app_toolbar_") + GetParam().name);

    // The "QEL" box at the left of the title area, filled in the accent colour.
    const auto title = toolbar.getTitleArea();
    // The box is 28 px high and centred in the title area. A point 3 px in from its corner lies in
    // the fill, while one on the left edge at half height, 14 px down, lies on the outline.
    const int boxTop = title.getY() + (title.getHeight() - 28) / 2;
    EXPECT_TRUE (pixelIsOpaque (image, title.getX() + 3, boxTop + 3, colours.shellAccent));
    EXPECT_TRUE (pixelIs (image, title.getX(), boxTop + 14, colours.shellBorder)) << "box outline";

    // Cards on the window colour, each with a hard shadow 5 px right and down.
    const int right = 16 + width - 32;
    // The cards start at x = 16 and are width - 32 wide. Each is 52 px high: the first runs from
    // 12 to 64 and its shadow ends at 69, so the sample at 66 hits the shadow. To the right the
    // shadow begins 5 px below the card's top, so 2 px below it the window colour still shows.
    for (const int top : { 12, 80 })
    {
        EXPECT_TRUE (pixelIs (image, 20, top + 26, colours.shellCard)) << top;
        EXPECT_TRUE (pixelIs (image, 17, top + 1, colours.shellBorder)) << "card outline " << top;
        EXPECT_TRUE (pixelIs (image, right + 2, top + 30, colours.shellBorder)) << "shadow right of card " << top;
        EXPECT_TRUE (pixelIs (image, 60, top + 52 + 2, colours.shellBorder)) << "shadow below card " << top;
        EXPECT_TRUE (pixelIs (image, right + 2, top + 2, colours.shellWindow)) << "window above the shadow " << top;
    }
    // This point lies left of the cards and in the gap between the first shadow's end at 69 and
    // the second card's top at 80.
    EXPECT_TRUE (pixelIs (image, 10, 74, colours.shellWindow));

    // The lit lamp is filled in the accent colour.
    const auto lamp = toolbar.getMidiLampArea().getCentre();
    EXPECT_TRUE (pixelIs (image, lamp.x, lamp.y, colours.shellAccent));

    // Rendered again with only the lamp switched off. The same pixel must now show the card
    // colour, which ties the accent colour above to the lamp's state.
    toolbar.setMidiActive (false);
    const auto dark = render (toolbar, juce::String ("pages_app_toolbar_lamp_off_") + GetParam().name);
    EXPECT_TRUE (pixelIs (dark, lamp.x, lamp.y, colours.shellCard));

    // The embedded notes field: D flat major with its tonic triad marked.
    const auto notes = shell.chords.getNotesField().getBounds() + shell.chords.getPosition();
    // The field's bounds are relative to its bar, so the bar's position was added to reach toolbar
    // coordinates. Offsets 5 and 35 fall in the cells of the first two scale notes, Db and Eb.
    EXPECT_TRUE (pixelIs (image, notes.getX() + 5, notes.getY() + 18, colours.shellAccent)) << "Db is a chord tone";
    EXPECT_TRUE (pixelIs (image, notes.getX() + 35, notes.getY() + 18, colours.shellElevated)) << "Eb is not";
}

INSTANTIATE_TEST_SUITE_P (Themes, AppToolbarRender, testing::ValuesIn (testThemes),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// Real clicks through a window: every control works, and none takes the keyboard focus.
class AppToolbarWindow : public ToolbarTest
{
protected:
    void SetUp() override
    {
        QEL_REQUIRE_DISPLAY();
        root.setBounds (0, 0, 1400, 200);
        toolbar.setBounds (0, 0, 1400, toolbar.getPreferredHeight());
        // The toolbar is not the parent of the preset bar, so the bar gets a strip of its own
        // lower in the root component.
        presets.setBounds (0, 160, 420, 30);
        root.addAndMakeVisible (toolbar);
        root.addAndMakeVisible (presets);
        toolbar.setPresetNames ({ "Init", "Warm Pad" }, "Warm Pad");
        window = std::make_unique<DesktopWindow> (root, 1400, 200);
        // Hooked up last, so nothing from the set-up can end up in the log.
        record (toolbar, log);
    }

    void TearDown() override
    {
        // Open menus are dismissed and the message loop gets time to close them before the window
        // they belong to goes away. Resetting the window does nothing if SetUp ended before
        // creating it.
        juce::PopupMenu::dismissAllActiveMenus();
        pump (20);
        window.reset();
    }

    juce::Point<float> centreOf (juce::Component& c) { return c.getLocalBounds().getCentre().toFloat(); }

    // The point is in the component's own coordinates. Running the message loop afterwards lets
    // the click take effect before the test goes on to its next step.
    void click (juce::Component& c, juce::Point<float> at, juce::ModifierKeys::Flags button = juce::ModifierKeys::leftButtonModifier)
    {
        window->click (c, at, button);
        window->pause();
        pump (20);
    }

    juce::Component root;
    // The two references below point into this object, so it has to be declared before them.
    ShellToolbar shell;
    AppToolbar& toolbar = shell.toolbar;
    SoundPresetBar& presets = toolbar.getSoundPresetBar();
    std::unique_ptr<DesktopWindow> window;
    ToolbarCallLog log;
};

TEST_F (AppToolbarWindow, ClicksReachTheCallbacksAndLeaveTheFocusAlone)
{
    // Remembered rather than assumed to be null, because something else may hold the focus when
    // the test starts.
    auto* focusedBefore = juce::Component::getCurrentlyFocusedComponent();

    auto& tabs = toolbar.getTabStrip();
    click (tabs, tabs.getSegmentRects()[2].getCentre());
    auto& legato = toolbar.getLegatoSwitch();
    // Legato starts switched on, so this click turns it off; the flats switch further down behaves
    // the same way.
    click (legato, { 10.0f, 12.0f });
    auto& trigger = toolbar.getTriggerModeControl();
    click (trigger, trigger.getSegmentRects()[1].getCentre());
    auto& knob = toolbar.getVolumeKnob();
    // A plain click on the knob, with no drag, must not change the volume, so the expected list
    // has no entry for it between "trigger 2" and "flats off".
    click (knob, knob.getKnobArea().getCentre());
    click (toolbar.getFlatsSwitch(), { 10.0f, 12.0f });
    click (presets.getSaveButton(), centreOf (presets.getSaveButton()));

    EXPECT_EQ (log.calls, expectedCalls ({ "tab 2", "play", "legato off", "change", "play", "trigger 2", "change", "flats off",
                                           "change", "save" }));

    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    EXPECT_EQ (focused, focusedBefore);
    // Passing true also covers components nested inside each child, such as a label within a combo
    // box.
    for (auto* child : toolbar.getChildren())
        EXPECT_FALSE (child->hasKeyboardFocus (true)) << child->getComponentID();
    EXPECT_FALSE (presets.hasKeyboardFocus (true));
}

TEST_F (AppToolbarWindow, RightClickOnThePresetListAsksToDeleteAndOpensNoList)
{
    auto& combo = presets.getPresetCombo();

    click (combo, centreOf (combo), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (log.calls, expectedCalls ({ "delete Warm Pad" }));
    EXPECT_FALSE (combo.isPopupActive());
    // An open list would count as a modal component, so zero confirms that the right click opened
    // none.
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    // On the box's arrow, outside its text label, too.
    log.clear();
    // A point 8 px in from the right edge at half height. The text label is a child component that
    // receives its own mouse events, so the arrow area is a separate path to the same handler.
    click (combo, { (float) combo.getWidth() - 8.0f, (float) combo.getHeight() / 2.0f },
           juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (log.calls, expectedCalls ({ "delete Warm Pad" }));
    EXPECT_FALSE (combo.isPopupActive());

    log.clear();
    // With Init current, a right click on the list and a left click on the disabled button must
    // both leave the log empty.
    toolbar.setPresetNames ({ "Init", "Warm Pad" }, "Init");
    click (combo, centreOf (combo), juce::ModifierKeys::rightButtonModifier);
    click (presets.getDeleteButton(), centreOf (presets.getDeleteButton()));
    EXPECT_TRUE (log.calls.empty()) << "Init is never deleted";

    // A left click still opens the list.
    click (combo, centreOf (combo));
    EXPECT_TRUE (combo.isPopupActive());
    // Closes the list and lets the message loop finish the job, so that no menu is left open for
    // TearDown.
    combo.hidePopup();
    pump (20);
}

} // namespace
